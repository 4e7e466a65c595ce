// MDI child windows driven as a user drives them, through Qt's input events on the real
// widgets: a child closing itself from its toolbar, a key or its caption's close box; the
// caption's minimise and maximise boxes and dragging; where new children open; Cascade and
// Tile against the client area; the window menu's list of children.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOptionComplex>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "platform/ui/tests/UserInput.h"

namespace {

enum : UINT { kMainMenu = 720, kChild = 721, kCloseCommand = 50, kButtons = 28 };

// A child whose bar, as wide as the package's palettes, ends with a button that closes it.
struct PaletteFrame : CMDIChildWnd {
    int OnCreate() override
    {
        if (CMDIChildWnd::OnCreate() == -1) return -1;
        auto b = std::make_unique<CToolBar>();
        if (!b->Create(this)) return -1;
        std::vector<UINT> ids(kButtons, 51);
        ids.back() = kCloseCommand;
        b->SetButtons(ids.data(), static_cast<int>(ids.size()));
        bar = static_cast<CToolBar*>(AddChild(std::move(b)));
        OnUpdateCommandUI(kCloseCommand, [](CCmdUI* ui) { ui->Enable(TRUE); });
        OnCommandId(kCloseCommand, [this] { SendMessage(WM_CLOSE); });
        return 0;
    }
    CToolBar* bar = nullptr;
};
// Escape closes the view's frame.
struct EscapeView : CView {
    void OnDraw(CDC*) override {}
    void OnKeyDown(UINT key, UINT, UINT) override
    {
        if (key == VK_ESCAPE) GetParentFrame()->SendMessage(WM_CLOSE);
    }
};

const MenuResource mainMenu = {kMainMenu,
                               {MenuItem::sub("&Fichier", {MenuItem::item("&Quitter", ID_APP_EXIT)}),
                                MenuItem::sub("Fe&nêtre", {MenuItem::item("&Cascade", ID_WINDOW_CASCADE),
                                                           MenuItem::item("&Mosaïque", ID_WINDOW_TILE_HORZ)})}};

struct MdiFrames : ::testing::Test {
    void SetUp() override
    {
        ui::registerMenu(&mainMenu);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(kMainMenu));
        app.m_pMainWnd = main;
        main->widget()->resize(1280, 960);
        main->ShowWindow(SW_SHOW);
        app.AddDocTemplate(makeDocTemplate<CDocument, PaletteFrame, EscapeView>(kChild, "\nNote\nNote\n"));
        ui::test::processEvents();
    }
    void TearDown() override
    {
        app.CloseAllDocuments(TRUE);
        ui::test::processEvents();
        delete main;
    }
    PaletteFrame* open()
    {
        if (!app.templates()[0]->OpenDocumentFile(nullptr)) return nullptr;
        ui::test::processEvents();
        return dynamic_cast<PaletteFrame*>(main->MDIGetActive());
    }
    static QMdiSubWindow* sub(CMDIChildWnd* child) { return ui::test::subWindowOf(child); }
    QRect clientArea() const { return main->mdiArea()->viewport()->rect(); }
    // While a child is maximised its boxes stand at the right of the main window's menu bar.
    bool clickMenuBarBox(QStyle::SubControl box) const
    {
        QWidget* boxes = main->mainWindow()->menuBar()->cornerWidget(Qt::TopRightCorner);
        if (!boxes || !boxes->isVisible()) return false;
        QStyleOptionComplex opt;
        opt.initFrom(boxes);
        opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
        const QPoint at = boxes->style()->subControlRect(QStyle::CC_MdiControls, &opt, box, boxes).center();
        QTest::mouseMove(boxes, at);
        QTest::mouseClick(boxes, Qt::LeftButton, Qt::NoModifier, at);
        ui::test::processEvents();
        return true;
    }
    static int barWidth(CToolBar* bar)
    {
        CRect last;
        bar->GetItemRect(bar->GetCount() - 1, &last);
        return last.right;
    }

    CWinApp app{"test"};
    CMDIFrameWnd* main = nullptr;
};

TEST_F(MdiFrames, AChildClosedFromItsToolbarItsKeysOrItsCaptionIsLeftAlone)
{
    // The address sanitiser of the test build sees any use of the frame after it went.
    for (const char* way : {"toolbar", "key", "caption", "Ctrl+F4"}) {
        PaletteFrame* f = open();
        ASSERT_NE(f, nullptr) << way;
        if (std::string(way) == "toolbar") ASSERT_TRUE(ui::test::clickBarButton(f->bar, kCloseCommand));
        else if (std::string(way) == "key") QTest::keyClick(f->GetActiveView()->widget(), Qt::Key_Escape);
        else if (std::string(way) == "caption")
            ASSERT_TRUE(ui::test::clickCaptionBox(f, QStyle::SC_TitleBarCloseButton));
        else QTest::keyClick(f->GetActiveView()->widget(), Qt::Key_F4, Qt::ControlModifier);
        ui::test::processEvents();
        EXPECT_TRUE(main->children().empty()) << way;
        EXPECT_TRUE(app.templates()[0]->documents().empty()) << way;
    }
}

TEST_F(MdiFrames, TheCaptionsBoxesAndDraggingWorkAsThePlatformsDo)
{
    PaletteFrame* f = open();
    ASSERT_NE(f, nullptr);
    QMdiSubWindow* s = sub(f);

    const QPoint before = s->pos();
    const QPoint grip(s->width() / 3, ui::test::captionBox(s, QStyle::SC_TitleBarLabel).y());
    QTest::mouseMove(s, grip);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(s, grip + QPoint(40, 30));
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, grip + QPoint(40, 30));
    ui::test::processEvents();
    EXPECT_EQ(s->pos(), before + QPoint(40, 30));

    const QRect normal = s->geometry();
    ui::test::clickCaptionBox(f, QStyle::SC_TitleBarMaxButton);
    EXPECT_TRUE(s->isMaximized());
    EXPECT_EQ(s->geometry(), clientArea());
    EXPECT_TRUE(f->bar->widget()->isVisible());
    EXPECT_EQ(main->widget()->size(), QSize(1280, 960));
    // Restored by the box that the menu bar shows while a child is maximised.
    ASSERT_TRUE(clickMenuBarBox(QStyle::SC_MdiNormalButton));
    EXPECT_FALSE(s->isMaximized());
    EXPECT_EQ(s->geometry(), normal);

    ui::test::clickCaptionBox(f, QStyle::SC_TitleBarMinButton);
    EXPECT_TRUE(s->isMinimized());
    EXPECT_TRUE(clientArea().contains(s->geometry())) << s->geometry().x() << "," << s->geometry().y();

    s->showNormal();
    ui::test::processEvents();
    ui::test::clickCaptionBox(f, QStyle::SC_TitleBarCloseButton);
    EXPECT_TRUE(main->children().empty());
}

TEST_F(MdiFrames, NewChildrenOpenStaggeredInsideTheClientAreaWithTheirWholeBar)
{
    // A main window narrower than the default child is wide and the bar needs.
    main->widget()->resize(900, 700);
    ui::test::processEvents();
    std::vector<QMdiSubWindow*> subs;
    for (int i = 0; i < 3; ++i) {
        PaletteFrame* f = open();
        ASSERT_NE(f, nullptr);
        subs.push_back(sub(f));
        EXPECT_TRUE(clientArea().contains(subs.back()->geometry())) << i;
        EXPECT_GE(f->mainWindow()->width(), barWidth(f->bar)) << i;
        EXPECT_EQ(f->bar->widget()->width(), barWidth(f->bar) + 2) << i;
    }
    // Each one a step down and to the right of the one before, as far as the area allows.
    EXPECT_EQ(subs[0]->y(), 0);
    EXPECT_GT(subs[1]->y(), subs[0]->y());
    EXPECT_GT(subs[2]->y(), subs[1]->y());
    EXPECT_EQ(subs[2]->y() - subs[1]->y(), subs[1]->y() - subs[0]->y());
    // With all of them closed, the next one starts at the top left again.
    app.CloseAllDocuments(FALSE);
    ui::test::processEvents();
    ASSERT_TRUE(main->children().empty());
    PaletteFrame* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sub(again)->pos(), QPoint(0, 0));
}

TEST_F(MdiFrames, CascadeKeepsTheSizesAndTileFillsTheClientAreaWithoutGrowingTheFrame)
{
    std::vector<QMdiSubWindow*> subs;
    for (int i = 0; i < 5; ++i) {
        PaletteFrame* f = open();
        ASSERT_NE(f, nullptr);
        subs.push_back(sub(f));
        subs.back()->resize(980 - 40 * i, 600 - 30 * i);
    }
    QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
    ASSERT_EQ(active, subs.back());
    const QSize frameSize = main->widget()->size();

    ASSERT_TRUE(main->runCommand(ID_WINDOW_CASCADE));
    ui::test::processEvents();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(subs[i]->size(), QSize(980 - 40 * i, 600 - 30 * i)) << i;
    // The active one stays active and in front, furthest down the stagger.
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), active);
    EXPECT_EQ(main->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), active);
    for (QMdiSubWindow* s : subs) EXPECT_LE(s->y(), active->y());
    EXPECT_GT(active->y(), 0);

    // Tile: one of the five maximised first, and its bar wider than a tile.
    subs[1]->showMaximized();
    main->mdiArea()->setActiveSubWindow(active);
    ui::test::processEvents();
    ASSERT_TRUE(main->runCommand(ID_WINDOW_TILE_HORZ));
    ui::test::processEvents();
    EXPECT_EQ(main->widget()->size(), frameSize);
    long covered = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(subs[i]->isMaximized()) << i;
        EXPECT_TRUE(clientArea().contains(subs[i]->geometry())) << i;
        covered += long(subs[i]->width()) * subs[i]->height();
        for (int j = 0; j < i; ++j) EXPECT_FALSE(subs[i]->geometry().intersects(subs[j]->geometry())) << i << j;
    }
    EXPECT_EQ(covered, long(clientArea().width()) * clientArea().height());
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), active);
    // The active one takes the first place.
    EXPECT_EQ(active->pos(), QPoint(0, 0));

    // A tile narrower than its bar, maximised and restored by the boxes, comes back to its tile.
    const QRect tile = subs[2]->geometry();
    ASSERT_LT(tile.width(), barWidth(static_cast<PaletteFrame*>(main->children()[2])->bar));
    main->mdiArea()->setActiveSubWindow(subs[2]);
    ui::test::processEvents();
    ui::test::clickCaptionBox(main->children()[2], QStyle::SC_TitleBarMaxButton);
    ASSERT_TRUE(subs[2]->isMaximized());
    ASSERT_TRUE(clickMenuBarBox(QStyle::SC_MdiNormalButton));
    EXPECT_EQ(subs[2]->geometry(), tile);
    EXPECT_EQ(main->widget()->size(), frameSize);
    main->mdiArea()->setActiveSubWindow(active);
    ui::test::processEvents();

    // A minimised child keeps its place in the row along the bottom, which tiling leaves free.
    subs[0]->showMinimized();
    ui::test::processEvents();
    ASSERT_TRUE(main->runCommand(ID_WINDOW_TILE_HORZ));
    ui::test::processEvents();
    EXPECT_TRUE(subs[0]->isMinimized());
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(subs[i]->geometry().intersects(subs[0]->geometry())) << i;
    EXPECT_EQ(main->widget()->size(), frameSize);
}

TEST_F(MdiFrames, TheWindowMenuListsTheChildrenAndActivatesTheOneChosen)
{
    std::vector<PaletteFrame*> frames;
    for (const char* title : {"Liste", "Donnees & co", "Symboles"}) {
        frames.push_back(open());
        ASSERT_NE(frames.back(), nullptr);
        frames.back()->GetActiveView()->GetDocument()->SetTitle(title);
    }
    sub(frames[0])->showMinimized();
    frames[1]->MDIActivate();
    ui::test::processEvents();

    QMenuBar* bar = main->mainWindow()->menuBar();
    QAction* title = bar->actions().at(1);
    ASSERT_EQ(title->text(), QString::fromUtf8("Fe&nêtre"));
    QMenu* menu = title->menu();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    ui::test::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QStringList texts;
    QAction* checked = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        texts << a->text();
        if (a->isChecked()) checked = a;
    }
    EXPECT_EQ(texts,
              (QStringList{"&Cascade", QString::fromUtf8("&Mosaïque"), "&1 Liste", "&2 Donnees && co", "&3 Symboles"}));
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), "&2 Donnees && co");

    // The minimised one, chosen by its number, comes back and becomes the active window.
    QTest::keyClick(menu, Qt::Key_1);
    ui::test::processEvents();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(main->MDIGetActive(), frames[0]);
    EXPECT_FALSE(sub(frames[0])->isMinimized());

    // The list follows the windows: a closed one is gone from it.
    frames[2]->SendMessage(WM_CLOSE);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    ui::test::processEvents();
    int listed = 0;
    for (QAction* a : menu->actions())
        if (a->text().startsWith('&') && a->text().at(1).isDigit()) ++listed;
    EXPECT_EQ(listed, 2);
    QTest::keyClick(menu, Qt::Key_Escape);
}

}  // namespace
