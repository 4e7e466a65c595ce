// The station list window: the stations in a grid, moves, Add, Edit and Remove through the
// station dialog, and Apply of the current station to the driver, then its restart.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drvparams/IDrvregparam.h"
#include "platform/ui/CDialog.h"
#include "stationcfg/StationList.h"
#include "stationcfg/StationStore.h"
#include "stationcfg/StationTexts.h"
#include "stationcfg/TabCtrl.h"

namespace station {

class StationDialog;

class StationListWindow : public CDialog {
public:
    // server: the driver parameters server to use (the window holds a reference); null makes
    // one through the class registry. storePath: the station file (empty: the default one).
    StationListWindow(drvparams::IDrvregparam* server, std::string storePath, bool noDriverRestart);
    ~StationListWindow() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Why the window closed itself at load (no server, no station list); empty otherwise.
    const std::string& loadFailure() const { return loadFailure_; }
    const Texts& texts() const { return *texts_; }
    StationList* stations() const { return stations_.get(); }
    bool IsEdit = false;

private:
    // True when the station's values were written (the restart's outcome aside).
    bool apply();
    void addStation();
    void editStation();
    void removeStation();
    void moved(StationList::Move m);
    void gridClicked();
    // The grid's rows from the list, the current station's row selected; Remove's state.
    void refresh();
    void showError(const rs::Error& e);
    void message(const char* utf8, UINT icon, const char* captionUtf8);

    drvparams::IDrvregparam* server_ = nullptr;
    std::string storePath_;
    bool noDriverRestart_;
    const Texts* texts_;
    std::unique_ptr<StationStore> store_;
    std::unique_ptr<StationList> stations_;
    std::unique_ptr<StationDialog> dialog_;
    CTabCtrl* tabs_ = nullptr;
    std::vector<long> rowMarks_;
    std::string loadFailure_;
};

}  // namespace station
