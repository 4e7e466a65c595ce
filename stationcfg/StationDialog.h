// The station dialog: one station's identifier, port, slave addresses, modem, line format and
// link settings on three tabbed pages; OK checks the identifier and stores the station.
#pragma once

#include <memory>

#include "platform/recordset/Recordset.h"
#include "platform/ui/CDialog.h"
#include "stationcfg/StationForm.h"
#include "stationcfg/StationTexts.h"
#include "stationcfg/TabCtrl.h"

namespace station {

class StationDialog : public CDialog {
public:
    StationDialog(const Texts& texts, rs::Recordset& list, CWnd* parent = nullptr);

    // What the dialog shows when it opens (Add or Edit).
    void prepare(const StationForm& form) { prepared_ = form; }
    // The controls as a form, and the form shown in the controls with their enabled states.
    StationForm readForm() const;
    void showForm(const StationForm& form);
    // The page in front (0 to 2).
    int page() const { return page_; }
    CTabCtrl* tabs() const { return tabs_; }

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void showPage(int page);
    void update(const std::function<void(StationForm&)>& change);
    int listValue(int id, int offset) const;
    void setListValue(int id, int value, int offset);

    const Texts& texts_;
    rs::Recordset& list_;
    StationForm prepared_;
    CTabCtrl* tabs_ = nullptr;
    int page_ = 0;
};

}  // namespace station
