/*
 * Wraps a QTabBar so that a tab chosen in the bar reaches the parent as TCN_SELCHANGE, while
 * changes made by code stay silent. Both kinds arrive through currentChanged, so InsertItem and
 * SetCurSel raise quiet_ around their call and the handler checks it. Before createFrom has made
 * the bar, the methods do nothing or answer -1, 0 or an empty text.
 */
#include "stationcfg/TabCtrl.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace station {

void CTabCtrl::createFrom(QWidget* parent, const DlgItem&)
{
    nativeInput_ = true;
    bar_ = new QTabBar(parent);
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    QObject::connect(bar_, &QTabBar::currentChanged, guard(), [this](int) {
        if (!quiet_) notify(TCN_SELCHANGE);
    });
    Attach(bar_, false);
}

int CTabCtrl::InsertItem(int index, const ui::Utf8& text)
{
    if (!bar_) return -1;
    // The first tab put into an empty bar becomes current, which emits currentChanged.
    quiet_ = true;
    const int at = bar_->insertTab(index, ui::fromUtf8(text.text));
    quiet_ = false;
    return at;
}

void CTabCtrl::SetItemText(int index, const ui::Utf8& text)
{
    if (bar_) bar_->setTabText(index, ui::fromUtf8(text.text));
}

std::string CTabCtrl::itemText(int index) const { return bar_ ? bar_->tabText(index).toStdString() : std::string(); }

int CTabCtrl::GetItemCount() const { return bar_ ? bar_->count() : 0; }
int CTabCtrl::GetCurSel() const { return bar_ ? bar_->currentIndex() : -1; }

int CTabCtrl::SetCurSel(int index)
{
    if (!bar_ || index < 0 || index >= bar_->count()) return -1;
    const int previous = bar_->currentIndex();
    quiet_ = true;
    bar_->setCurrentIndex(index);
    quiet_ = false;
    return previous;
}

void CTabCtrl::userSelect(int index)
{
    if (!bar_ || index < 0 || index >= bar_->count()) return;
    // Setting the current tab again emits nothing, so this case notifies by itself.
    if (bar_->currentIndex() == index) notify(TCN_SELCHANGE);
    else bar_->setCurrentIndex(index);
}

}  // namespace station
