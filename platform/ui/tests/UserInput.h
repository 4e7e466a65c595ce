// What a hand on the mouse does to the layer's windows, through Qt's own input events on the
// real widgets: a click on a dialog's button, on a toolbar button, on a menu's title and item,
// on a box of a child window's caption.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

#include "platform/ui/CToolBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"

namespace ui::test {

// A click on a dialog's button; false when there is none or it is disabled.
inline bool clickButton(CButton* b)
{
    if (!b || !b->button() || !b->button()->isEnabled()) return false;
    QTest::mouseClick(b->button(), Qt::LeftButton);
    return true;
}

// A click on the bar's button of command id; false when the bar has no such button.
inline bool clickBarButton(CToolBar* bar, UINT id)
{
    const int index = bar ? bar->CommandToIndex(id) : -1;
    if (index < 0 || !bar->widget()) return false;
    CRect r;
    bar->GetItemRect(index, &r);
    QTest::mouseClick(bar->widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return true;
}

// The bar among the window's children that carries the command's button, or null.
inline CToolBar* barWith(CWnd* window, UINT id)
{
    for (QWidget* c : window->widget()->findChildren<QWidget*>())
        if (auto* bar = dynamic_cast<CToolBar*>(CWnd::FromWidget(c)); bar && bar->CommandToIndex(id) >= 0) return bar;
    return nullptr;
}

// A click on a title of the menu bar: its menu when that opened, else null.
inline QMenu* openMenu(QMenuBar* bar, const QString& title)
{
    for (QAction* a : bar->actions()) {
        if (a->text() != title) continue;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(a).center());
        processEvents();
        return a->menu() && a->menu()->isVisible() ? a->menu() : nullptr;
    }
    return nullptr;
}

// The item of the menu with that text, or null.
inline QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// A click on an item of an open menu, the pointer brought over it first as a hand does.
inline void clickMenuItem(QMenu* menu, QAction* item)
{
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    processEvents();
}

// The subwindow that holds a child frame's window, or null.
inline QMdiSubWindow* subWindowOf(CWnd* child)
{
    QWidget* w = child ? child->widget() : nullptr;
    while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
    return qobject_cast<QMdiSubWindow*>(w);
}

// Where the style draws a box of the caption (SC_TitleBarCloseButton, SC_TitleBarMinButton,
// SC_TitleBarMaxButton, SC_TitleBarLabel), in the subwindow's coordinates.
inline QPoint captionBox(QMdiSubWindow* s, QStyle::SubControl box)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = s->windowFlags();
    opt.titleBarState = int(s->windowState());
    opt.rect = QRect(0, 0, s->width(), s->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, s));
    return s->style()->subControlRect(QStyle::CC_TitleBar, &opt, box, s).center();
}

// A click on a box of a child window's caption, the pointer brought over it first; false when
// the window has no subwindow.
inline bool clickCaptionBox(CWnd* child, QStyle::SubControl box)
{
    QMdiSubWindow* s = subWindowOf(child);
    if (!s) return false;
    const QPoint at = captionBox(s, box);
    // From the middle of the window, so that the pointer moves even when it stood on that spot
    // (a window closed there just before).
    QTest::mouseMove(s, s->rect().center());
    QTest::mouseMove(s, at);
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, at);
    processEvents();
    return true;
}

}  // namespace ui::test
