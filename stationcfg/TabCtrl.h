// A tab strip control: a row of tabs whose choice is told to the parent as TCN_SELCHANGE.
// The windowing layer has none yet; this one is made by code over the layer's control base.
#pragma once

#include <string>

#include "platform/ui/Controls.h"

class QTabBar;

namespace station {

inline constexpr UINT TCN_SELCHANGE = 0x0F20;

class CTabCtrl : public CControl {
public:
    CTabCtrl() : CControl(CtlKind::Static) {}
    int InsertItem(int index, const ui::Utf8& text);
    void SetItemText(int index, const ui::Utf8& text);
    std::string itemText(int index) const;  // UTF-8
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // no notification, as the platform's
    // A tab chosen by the user: selects it and tells the parent.
    void userSelect(int index);

protected:
    void createFrom(QWidget* parent, const DlgItem& item) override;

private:
    QTabBar* bar_ = nullptr;
    bool quiet_ = false;
};

}  // namespace station
