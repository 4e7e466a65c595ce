// The package's editor windows in the main window as a user handles them, through Qt's input
// events on the real widgets: each one closed from its own caption box or keys after the dialogs
// it opens were left by their own buttons; all of them tiled and cascaded from the Fenêtre menu,
// the main window keeping its size. With MZ_SCREENSHOT_DIR set the two arrangements are written
// there.
#include "workbench/shell/tests/PackageFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "common/vqUserProfile.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/tests/QtApp.h"
#include "platform/ui/tests/UserInput.h"
#include "workbench/Modules.h"
#include "workbench/dataeditor/CDataEditor.h"
#include "workbench/dataeditor/CDataPage.h"
#include "workbench/dataeditor/DataEditorIds.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/WindowPicture.h"
#include "workbench/xref/XrefModule.h"

namespace {

struct EditorWindows : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        workbench::registerModules();
        ASSERT_TRUE(start("editorwin_"));
        session->profile().setInteger("AutoOpenEditor", 0);
        // The size the package takes on a screen 1280 pixels wide.
        frame->widget()->resize(1280, 1000);
        frame->ShowWindow(SW_SHOW);
        ui::test::processEvents();
        ASSERT_TRUE(session->newApplication());
    }
    void TearDown() override { stop(); }

    bool isChild(CWnd* w) const
    {
        for (CMDIChildWnd* c : frame->children())
            if (c == w) return true;
        return false;
    }
    QRect clientArea() const { return frame->mdiArea()->viewport()->rect(); }
    // Opens the Fenêtre menu from the menu bar with the mouse.
    QMenu* windowMenu() { return ui::test::openMenu(frame->mainWindow()->menuBar(), QString::fromUtf8("Fe&nêtre")); }
    static bool choose(QMenu* menu, const QString& text)
    {
        QAction* item = ui::test::menuItem(menu, text);
        if (item) ui::test::clickMenuItem(menu, item);
        return item != nullptr;
    }
    void picture(const char* name) const
    {
        const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        ui::test::processEvents();
        EXPECT_TRUE(saveTitledPicture(frame->widget(), "MZ4-62", std::string(dir) + "/" + name)) << name;
    }

    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
};

TEST_F(EditorWindows, EachEditorClosesFromItsCaptionOrItsKeysAfterItsDialogsWereLeftByTheirButtons)
{
    // The data editor: a row inserted from its palette through the edit dialog's OK, then the
    // caption's close box and No to keeping the changed page.
    ASSERT_TRUE(frame->runCommand(ID_DATA_EDITOR));
    ui::test::processEvents();
    CMDIChildWnd* data = frame->dataFrame;
    ASSERT_NE(data, nullptr);
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_DATA_NAME)->userType("%MW1");
        EXPECT_TRUE(ui::test::clickButton(d.button(IDOK)));
    });
    ASSERT_TRUE(ui::test::clickBarButton(ui::test::barWith(data, ID_DATA_INSERT), ID_DATA_INSERT));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].result, IDOK);
    auto* page = dynamic_cast<CData_View*>(data->GetActiveView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page().count(), 1);
    boxes.queueAnswer(IDNO);
    ASSERT_TRUE(ui::test::clickCaptionBox(data, QStyle::SC_TitleBarCloseButton));
    EXPECT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(frame->dataFrame, nullptr);
    EXPECT_FALSE(frame->dataEditorOpen);
    EXPECT_FALSE(isChild(data));

    // The symbol editor: the object browser from its palette, left by Annuler; then its caption.
    ASSERT_TRUE(frame->runCommand(ID_SYMBOL_EDITOR));
    ui::test::processEvents();
    CMDIChildWnd* symbols = frame->symbolFrame;
    ASSERT_NE(symbols, nullptr);
    dialogs.queue([](CDialog& d) { EXPECT_TRUE(ui::test::clickButton(d.button(IDCANCEL))); });
    ASSERT_TRUE(ui::test::clickBarButton(ui::test::barWith(symbols, xref::ID_SYMBOL_INSERT), xref::ID_SYMBOL_INSERT));
    ASSERT_EQ(dialogs.runs().size(), 2u);
    EXPECT_EQ(dialogs.runs()[1].result, IDCANCEL);
    EXPECT_TRUE(dialogs.runs()[1].endedByDriver);
    ASSERT_TRUE(ui::test::clickCaptionBox(symbols, QStyle::SC_TitleBarCloseButton));
    EXPECT_EQ(frame->symbolFrame, nullptr);
    EXPECT_FALSE(frame->symbolEditorOpen);
    EXPECT_FALSE(isChild(symbols));

    // The cross references: their options dialog left by OK, then the caption.
    dialogs.queue([](CDialog& d) { EXPECT_TRUE(ui::test::clickButton(d.button(IDOK))); });
    ASSERT_TRUE(frame->runCommand(ID_CROSS_REFERENCES));
    ui::test::processEvents();
    ASSERT_EQ(dialogs.runs().size(), 3u);
    EXPECT_EQ(dialogs.runs()[2].result, IDOK);
    CMDIChildWnd* xrefs = frame->crossRefFrame;
    ASSERT_NE(xrefs, nullptr);
    ASSERT_TRUE(ui::test::clickCaptionBox(xrefs, QStyle::SC_TitleBarCloseButton));
    EXPECT_EQ(frame->crossRefFrame, nullptr);
    EXPECT_FALSE(frame->crossRefOpen);
    EXPECT_FALSE(isChild(xrefs));

    // The errors window: Ctrl+F4, the Fenêtre menu's Fermer.
    ASSERT_TRUE(frame->runCommand(ID_ERROR_LIST));
    ui::test::processEvents();
    CMDIChildWnd* errors = frame->errorsFrame;
    ASSERT_NE(errors, nullptr);
    errors->GetActiveView()->SetFocus();
    QTest::keyClick(errors->GetActiveView()->widget(), Qt::Key_F4, Qt::ControlModifier);
    ui::test::processEvents();
    EXPECT_EQ(frame->errorsFrame, nullptr);
    EXPECT_FALSE(frame->errorsOpen);
    EXPECT_FALSE(isChild(errors));
    EXPECT_TRUE(frame->children().empty());
}

// However a frame goes, it leaves the main frame neither its pointer nor its open flag. Here
// all documents are closed at once, which destroys the frames without asking them to close;
// then the main frame uses its frames as a validation does (the editors refreshed, the errors
// window focused) and as opening the ladder view does (it takes the list or rung frame's place).
TEST_F(EditorWindows, FramesDestroyedWithoutBeingClosedAreForgottenByTheMainFrame)
{
    session->profile().setInteger("CloseLadderViewer", 0);
    const std::vector<std::vector<UINT>> rounds = {
        {ID_LIST_EDITOR, ID_CONFIG_EDITOR, ID_DATA_EDITOR, ID_SYMBOL_EDITOR, ID_CROSS_REFERENCES, ID_ERROR_LIST},
        {ID_LADDER_EDITOR, ID_LADDER_INSERT_RUNG},
    };
    for (const std::vector<UINT>& round : rounds) {
        SCOPED_TRACE(round.front());
        dialogs.queue([](CDialog& d) { EXPECT_TRUE(ui::test::clickButton(d.button(IDOK))); });
        for (UINT id : round) {
            ASSERT_TRUE(frame->runCommand(id)) << id;
            ui::test::processEvents();
        }
        ASSERT_EQ(frame->children().size(), round.size());
        app->CloseAllDocuments(FALSE);
        ui::test::processEvents();
        ASSERT_TRUE(frame->children().empty());
        const struct {
            const char* name;
            CMDIChildWnd* frame;
        } pointers[] = {{"list", frame->listFrame},     {"ladder", frame->ladderFrame},
                        {"rung", frame->rungFrame},     {"errors", frame->errorsFrame},
                        {"config", frame->configFrame}, {"symbol", frame->symbolFrame},
                        {"data", frame->dataFrame},     {"cross references", frame->crossRefFrame}};
        for (const auto& p : pointers) EXPECT_EQ(p.frame, nullptr) << p.name;
        EXPECT_FALSE(frame->listEditorOpen);
        EXPECT_FALSE(frame->ladderViewOpen);
        EXPECT_FALSE(frame->rungEditorOpen);
        EXPECT_FALSE(frame->errorsOpen);
        EXPECT_FALSE(frame->configEditorOpen);

        frame->refreshEditors();
        ASSERT_TRUE(frame->runCommand(ID_LADDER_EDITOR));
        ui::test::processEvents();
        EXPECT_NE(frame->ladderFrame, nullptr);
        EXPECT_EQ(frame->children().size(), 1u);
        ASSERT_TRUE(session->closeEditorWindows());
        ui::test::processEvents();
    }
}

// The bar of a window that is not in front shows the states of that window's own commands, and
// one click on a button brings the window to the front and runs the command there: the data
// editor's Insert behind the symbol editor, the symbol editor's Insert and its Help (a command
// of the main frame's, about the window in front) behind the data editor.
TEST_F(EditorWindows, OneClickOnTheBarOfAWindowBehindRunsItsCommandThere)
{
    ASSERT_TRUE(frame->runCommand(ID_DATA_EDITOR));
    ui::test::processEvents();
    ASSERT_TRUE(frame->runCommand(ID_SYMBOL_EDITOR));
    ui::test::processEvents();
    CMDIChildWnd* data = frame->dataFrame;
    CMDIChildWnd* symbols = frame->symbolFrame;
    ASSERT_NE(data, nullptr);
    ASSERT_NE(symbols, nullptr);
    ASSERT_EQ(frame->MDIGetActive(), symbols);
    auto disabled = [](CToolBar* bar, UINT id) {
        return (bar->GetButtonStyle(bar->CommandToIndex(id)) & TBBS_DISABLED) != 0;
    };
    CToolBar* dataBar = ui::test::barWith(data, ID_DATA_INSERT);
    CToolBar* symbolBar = ui::test::barWith(symbols, xref::ID_SYMBOL_INSERT);
    ASSERT_NE(dataBar, nullptr);
    ASSERT_NE(symbolBar, nullptr);
    // The bars follow their commands while the program is idle.
    QTest::qWait(400);
    EXPECT_FALSE(disabled(dataBar, ID_DATA_INSERT));
    EXPECT_FALSE(disabled(symbolBar, xref::ID_SYMBOL_INSERT));

    dialogs.queue([](CDialog& d) { EXPECT_TRUE(ui::test::clickButton(d.button(IDCANCEL))); });
    ASSERT_TRUE(ui::test::clickBarButton(dataBar, ID_DATA_INSERT));
    ui::test::processEvents();
    EXPECT_EQ(frame->MDIGetActive(), data);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_TRUE(dialogs.runs()[0].endedByDriver);

    QTest::qWait(400);
    EXPECT_FALSE(disabled(symbolBar, xref::ID_SYMBOL_INSERT));
    dialogs.queue([](CDialog& d) { EXPECT_TRUE(ui::test::clickButton(d.button(IDCANCEL))); });
    ASSERT_TRUE(ui::test::clickBarButton(symbolBar, xref::ID_SYMBOL_INSERT));
    ui::test::processEvents();
    EXPECT_EQ(frame->MDIGetActive(), symbols);
    ASSERT_EQ(dialogs.runs().size(), 2u);
    EXPECT_TRUE(dialogs.runs()[1].endedByDriver);

    // No help file in the package's folder: the box says so, for the window brought in front.
    data->MDIActivate();
    ui::test::processEvents();
    QTest::qWait(400);
    EXPECT_FALSE(disabled(symbolBar, ID_HELP_INDEX));
    ASSERT_TRUE(ui::test::clickBarButton(symbolBar, ID_HELP_INDEX));
    ui::test::processEvents();
    EXPECT_EQ(frame->MDIGetActive(), symbols);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{7031});
}

TEST_F(EditorWindows, TileAndCascadeFromTheWindowMenuKeepEveryWindowInsideTheMainWindow)
{
    dialogs.queue([](CDialog& d) { EXPECT_TRUE(ui::test::clickButton(d.button(IDCANCEL))); });
    const std::vector<UINT> editors = {ID_LIST_EDITOR,   ID_CONFIG_EDITOR,    ID_DATA_EDITOR,
                                       ID_SYMBOL_EDITOR, ID_CROSS_REFERENCES, ID_ERROR_LIST};
    for (UINT id : editors) {
        ASSERT_TRUE(frame->runCommand(id)) << id;
        ui::test::processEvents();
    }
    const std::vector<CMDIChildWnd*> children = frame->children();
    ASSERT_EQ(children.size(), editors.size());
    // Each one opened inside the client area, a step further than the one before, its palette whole.
    for (size_t i = 0; i < children.size(); ++i) {
        QMdiSubWindow* s = ui::test::subWindowOf(children[i]);
        EXPECT_TRUE(clientArea().contains(s->geometry())) << i;
        if (i > 0) {
            EXPECT_GT(s->y(), ui::test::subWindowOf(children[i - 1])->y()) << i;
        }
        if (CToolBar* bar = ui::test::barWith(children[i], ID_HELP_INDEX)) {
            CRect last;
            bar->GetItemRect(bar->GetCount() - 1, &last);
            EXPECT_GE(children[i]->mainWindow()->width(), last.right) << i;
        }
    }
    QMdiSubWindow* active = frame->mdiArea()->activeSubWindow();
    const QSize mainSize = frame->widget()->size();

    QMenu* menu = windowMenu();
    ASSERT_NE(menu, nullptr);
    int listed = 0;
    for (QAction* a : menu->actions())
        if (a->text().size() > 1 && a->text().at(0) == '&' && a->text().at(1).isDigit()) ++listed;
    EXPECT_EQ(listed, int(children.size()));
    ASSERT_TRUE(choose(menu, QString::fromUtf8("&Mosaïque")));
    EXPECT_EQ(frame->widget()->size(), mainSize);
    long covered = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const QRect g = ui::test::subWindowOf(children[i])->geometry();
        EXPECT_TRUE(clientArea().contains(g)) << i;
        covered += long(g.width()) * g.height();
    }
    EXPECT_EQ(covered, long(clientArea().width()) * clientArea().height());
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), active);
    picture("mdi-tiled.png");

    std::vector<QSize> sizes;
    for (CMDIChildWnd* c : children) sizes.push_back(ui::test::subWindowOf(c)->size());
    menu = windowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(menu, "&Cascade"));
    EXPECT_EQ(frame->widget()->size(), mainSize);
    for (size_t i = 0; i < children.size(); ++i) {
        QMdiSubWindow* s = ui::test::subWindowOf(children[i]);
        EXPECT_EQ(s->size(), sizes[i]) << i;
        EXPECT_TRUE(clientArea().contains(s->geometry())) << i;
    }
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), active);
    picture("mdi-cascaded.png");
}

}  // namespace
