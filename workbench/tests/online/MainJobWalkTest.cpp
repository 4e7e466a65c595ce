// The main job of a controller programmer, walked through Qt's input events only: keys and
// clicks on the real widgets of the package against the simulated controller (dfrrlkd on a
// pty). A new application, an instruction list typed with one faulty line, the check and the
// errors window, the ladder view, a rung drawn in the rung editor with its operand typed in
// place, the configuration window edited and left by its palette's OK, save, close, open,
// connect, download, run, an output forced in the data editor, stop, disconnect. Questions are
// answered through the message-box hook, file names through the file-dialog hook; the dialogs'
// fields and buttons are used with keys and clicks inside the modal-dialog hook.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/tests/QtApp.h"
#include "platform/ui/tests/UserInput.h"
#include "tests/support/SimController.h"
#include "workbench/Modules.h"
#include "workbench/config/CConfigWindow.h"
#include "workbench/config/CTimerDlg.h"
#include "workbench/dataeditor/CDataEditor.h"
#include "workbench/dataeditor/CDataPage.h"
#include "workbench/dataeditor/DataEditorIds.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/listeditor/CErrorsWnd.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/rungeditor/CRungEditor.h"
#include "workbench/rungeditor/CRungView.h"
#include "workbench/shell/ShellIds.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace mztest;

namespace {

namespace fs = std::filesystem;

class MainJobWalk : public PackageOnlineSuite {
protected:
    MainJobWalk() : PackageOnlineSuite("walk_") {}

    static void SetUpTestSuite()
    {
        workbench::registerModules();
        PackageOnlineSuite::SetUpTestSuite();
    }
    void prepareController(SimController& sim) override
    {
        // So that outputs can be forced.
        sim.setTwelveChannels();
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        // The editors open as a user finds them.
        session->profile().setInteger("AutoOpenEditor", 1);
        frame->widget()->resize(1280, 1000);
        frame->ShowWindow(SW_SHOW);
        frame->widget()->activateWindow();
        ui::test::processEvents();
    }

    QWidget* main() const { return frame->widget(); }
    // A key on the widget that has the keyboard, as the desktop delivers it.
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the keyboard";
        QTest::keyClick(to, k, m);
        ui::test::processEvents();
    }
    static void type(const char* text)
    {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the keyboard";
        QTest::keyClicks(to, text);
        ui::test::processEvents();
    }
    // A menu command chosen with the mouse: the menu bar's title, then each item down the path.
    bool choose(const std::vector<QString>& path)
    {
        QMenu* menu = ui::test::openMenu(frame->mainWindow()->menuBar(), path[0]);
        for (size_t k = 1; k < path.size(); ++k) {
            if (!menu || !menu->isVisible()) {
                ADD_FAILURE() << path[k - 1].toStdString() << " did not open";
                return false;
            }
            QAction* item = ui::test::menuItem(menu, path[k]);
            if (!item || !item->isEnabled()) {
                ADD_FAILURE() << path[k].toStdString() << (item ? " is disabled" : " is not there");
                return false;
            }
            ui::test::clickMenuItem(menu, item);
            // A submenu opens after its delay.
            menu = item->menu();
            if (menu) waitFor([menu] { return menu->isVisible(); }, 1000);
        }
        ui::test::processEvents();
        return true;
    }
    // The main window's bar holding the command's button.
    CToolBar* mainBar(UINT id) const { return ui::test::barWith(frame, id); }
    // A field of a dialog emptied and typed into with the keys.
    static void retype(CDialog& d, int id, const char* text)
    {
        CEdit* e = d.edit(id);
        ASSERT_NE(e, nullptr) << id;
        QWidget* w = e->widget();
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClicks(w, text);
    }
    std::vector<std::string> lines() const { return programLines(false); }
    bool has(const std::string& line) const
    {
        const auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    CList_View* listView() const
    {
        auto* f = dynamic_cast<CList_Frm*>(frame->listFrame);
        return f ? f->listView() : nullptr;
    }
    template <class View> static View* viewOf(CMDIChildWnd* f)
    {
        return f ? dynamic_cast<View*>(f->GetActiveView()) : nullptr;
    }
    static CPoint centre(CRung_View* view, int x, int y)
    {
        const vqGridNode& c = *view->editor().grid->cell(x, y);
        return CPoint((c.rect[0] + c.rect[2]) / 2, (c.rect[1] + c.rect[3]) / 2);
    }
    unsigned preset(const char* name) const
    {
        vqReference ref;
        EXPECT_TRUE(session->currentApplication()->GetObjList()->getReference(vqString(name), ref, 2, 0)) << name;
        return ref.getValueAsUInt();
    }
    std::string pane(int i) const { return frame->m_wndStatusBar.GetPaneText(i); }

    ui::test::ModalDialogHook dialogs;
    ui::test::FileDialogHook files;
};

TEST_F(MainJobWalk, FromANewApplicationToAForcedOutputOnTheRunningController)
{
    // A new application: the list editor opens on its empty program.
    QTest::keyClick(main(), Qt::Key_N, Qt::ControlModifier);
    ui::test::processEvents();
    ASSERT_NE(session->currentApplication(), nullptr);
    CList_View* list = listView();
    ASSERT_NE(list, nullptr) << "the list editor opens with the new application";
    QTest::mouseClick(list->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(60, list->rowHeight() / 2));
    ui::test::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list->widget());

    // The program typed line by line, one of its lines faulty.
    for (const char* line : {"LD %I0.1", "AND %I0.2", "ST %Q0.1", "LD %I0.3", "ST %Z0.2", "END"}) {
        type(line);
        key(Qt::Key_Return);
    }
    EXPECT_TRUE(has("LD%I0.1"));
    EXPECT_TRUE(has("ST%Q0.1"));
    EXPECT_TRUE(has("ST%Z0.2")) << "offline a faulty line is kept with its mark";

    // The check finds it and the errors window says so.
    ASSERT_TRUE(choose({"&Outils", "&Valider programme"}));
    EXPECT_FALSE(session->currentApplication()->GetLA()->validated());
    ASSERT_TRUE(choose({"&Outils", "Liste des &erreurs"}));
    auto* errors = viewOf<CErrors_View>(frame->errorsFrame);
    ASSERT_NE(errors, nullptr);
    EXPECT_FALSE(errors->lines().empty());
    // Closed by its keys.
    QTest::keyClick(errors->widget(), Qt::Key_F4, Qt::ControlModifier);
    ui::test::processEvents();
    EXPECT_EQ(frame->errorsFrame, nullptr);

    // The faulty line mended: clicked, its operand rubbed out with Backspace and retyped.
    list = listView();
    ASSERT_NE(list, nullptr);
    int faulty = 0;
    for (int i = 1; i <= session->currentApplication()->GetLA()->NumLines(); ++i) {
        vqString t;
        (*session->currentApplication()->GetLA())[i].text(t, 0, 1, 0);
        if (unspaced(t) == "ST%Z0.2") faulty = i;
    }
    ASSERT_GT(faulty, 0);
    frame->listFrame->MDIActivate();
    QTest::mouseClick(list->widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(60, (faulty - 1) * list->rowHeight() + list->rowHeight() / 2));
    ui::test::processEvents();
    ASSERT_EQ(list->currentLine(), faulty);
    key(Qt::Key_End);
    for (size_t i = 0; i < std::strlen("ST %Z0.2"); ++i) key(Qt::Key_Backspace);
    type("ST %Q0.2");
    key(Qt::Key_Down);
    EXPECT_TRUE(has("ST%Q0.2")) << ::testing::PrintToString(lines());
    EXPECT_FALSE(has("ST%Z0.2"));
    ASSERT_TRUE(choose({"&Outils", "&Valider programme"}));
    EXPECT_TRUE(session->currentApplication()->GetLA()->validated());

    // The ladder view in place of the list; Ins there opens the rung editor on a new rung.
    ASSERT_TRUE(choose({"&Outils", "Editeur L&adder"}));
    auto* ladder = viewOf<CLadder_View>(frame->ladderFrame);
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(frame->listFrame, nullptr);
    QTest::mouseClick(ladder->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    ui::test::processEvents();
    key(Qt::Key_Insert);
    auto* rung = viewOf<CRung_View>(frame->rungFrame);
    ASSERT_NE(rung, nullptr);
    rung->Invalidate();
    rung->UpdateWindow();
    ui::test::processEvents();

    // A contact put down with the right button, a coil chosen by its key and put down after it,
    // then each operand typed in the field that a double-click opens over its cell.
    const CPoint contact = centre(rung, 0, 0), after = centre(rung, 1, 0);
    QTest::mouseClick(rung->widget(), Qt::RightButton, Qt::NoModifier, QPoint(contact.x, contact.y));
    key(Qt::Key_F2, Qt::ShiftModifier);
    QTest::mouseClick(rung->widget(), Qt::RightButton, Qt::NoModifier, QPoint(after.x, after.y));
    ui::test::processEvents();
    ASSERT_EQ(rung->editor().grid->cell(0, 0)->code, 2u);
    ASSERT_EQ(rung->editor().grid->cell(10, 0)->code, 12u);
    const CPoint coil = centre(rung, 10, 0);
    for (const auto& [at, operand] : {std::pair{contact, "%I0.4"}, std::pair{coil, "%Q0.4"}}) {
        dialogs.queue([operand = operand](CDialog& d) {
            QWidget* w = d.edit(IDC_INPLACE_EDIT)->widget();
            QTest::keyClicks(w, operand);
            QTest::keyClick(w, Qt::Key_Return);
        });
        QTest::mouseDClick(rung->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
        ui::test::processEvents();
        ASSERT_TRUE(dialogs.runs().back().endedByDriver) << operand;
        EXPECT_EQ(dialogs.runs().back().result, IDOK) << operand;
    }
    EXPECT_EQ(std::string(rung->editor().grid->cell(0, 0)->label), "%I0.4");
    EXPECT_EQ(std::string(rung->editor().grid->cell(10, 0)->label), "%Q0.4");
    // Ctrl+Enter at once after the field: the rung goes into the program.
    key(Qt::Key_Return, Qt::ControlModifier);
    ui::test::processEvents();
    EXPECT_EQ(frame->rungFrame, nullptr);
    EXPECT_TRUE(has("LD%I0.4"));
    EXPECT_TRUE(has("ST%Q0.4"));
    ASSERT_NE(frame->ladderFrame, nullptr) << "the ladder view is back";

    // The configuration window: timer 5's preset changed through its dialog, the window left by
    // its palette's OK and the question answered.
    ASSERT_TRUE(choose({"&Outils", "Editeur de &configuration"}));
    auto* config = dynamic_cast<CConfig_Frm*>(frame->configFrame);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(ui::test::clickBarButton(config->palette(), ID_CONFIG_TIMERS));
    ui::test::processEvents();
    CConfig_View* table = config->configView();
    ASSERT_NE(table, nullptr);
    QTest::mouseClick(table->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, table->cell().cy / 2));
    for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_TIMER_PRESET, "250");
        EXPECT_TRUE(ui::test::clickButton(d.button(IDOK)));
    });
    key(Qt::Key_Return);
    EXPECT_EQ(dialogs.runs().back().result, IDOK);
    boxes.clear();
    boxes.queueAnswer(IDOK);
    ASSERT_TRUE(ui::test::clickBarButton(config->palette(), ID_CONFIG_VALIDATE));
    ui::test::processEvents();
    EXPECT_EQ(frame->configFrame, nullptr);
    EXPECT_EQ(askedIds(), std::vector<long>{2414});
    // The package goes on under the mouse.
    QTest::mouseMove(main(), QPoint(300, 300));
    QTest::mouseClick(main(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    ui::test::processEvents();
    EXPECT_EQ(preset("%TM5.SP"), 250u);

    // Saved under a name, closed, opened again: the program and the preset are there.
    const std::string path = (folder / "walk.mz4").string();
    files.queueChoice(path);
    boxes.clear();
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(fs::exists(path)) << ::testing::PrintToString(askedIds());
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());
    boxes.clear();
    ASSERT_TRUE(choose({"&Fichier", "&Fermer"}));
    EXPECT_EQ(session->currentApplication(), nullptr) << ::testing::PrintToString(askedIds());
    EXPECT_TRUE(frame->children().empty());
    files.queueChoice(path);
    QTest::keyClick(main(), Qt::Key_O, Qt::ControlModifier);
    ui::test::processEvents();
    ASSERT_NE(session->currentApplication(), nullptr);
    EXPECT_TRUE(has("LD%I0.4"));
    EXPECT_TRUE(has("ST%Q0.2"));
    EXPECT_EQ(preset("%TM5.SP"), 250u);

    // Downloaded from the menu: OK to overwrite what the controller holds, then No to
    // protecting the application.
    boxes.clear();
    boxes.queueAnswer(IDOK);
    boxes.queueAnswer(IDNO);
    ASSERT_TRUE(choose({"&Automate", "&Transférer", "&PC  => AP"}));
    ASSERT_EQ(askedIds(), (std::vector<long>{3260, 3252}));
    EXPECT_EQ(boxes.asked()[1].shownButtons, (std::vector<std::string>{"是", "否"}));
    EXPECT_EQ(controllerProgram(), lines());

    // Connected from the toolbar: the controller holds the same application, so nothing is asked.
    boxes.clear();
    ASSERT_TRUE(ui::test::clickBarButton(mainBar(ID_CONNECT), ID_CONNECT));
    ui::test::processEvents();
    ASSERT_EQ(session->connectedIndex, 0) << ::testing::PrintToString(askedIds());
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());

    // Run from the toolbar, OK to its question.
    boxes.clear();
    boxes.queueAnswer(IDOK);
    ASSERT_TRUE(ui::test::clickBarButton(mainBar(ID_PLC_RUN), ID_PLC_RUN));
    ASSERT_TRUE(waitFor([&] { return sim_->running(); })) << ::testing::PrintToString(askedIds());
    EXPECT_EQ(askedIds(), std::vector<long>{2265});

    // The data editor: %Q0.1 inserted through its dialog, live values on, forced to 1.
    ASSERT_TRUE(choose({"&Outils", "Editeur de &données"}));
    auto* data = viewOf<CData_View>(frame->dataFrame);
    ASSERT_NE(data, nullptr);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_DATA_NAME, "%Q0.1");
        EXPECT_TRUE(ui::test::clickButton(d.button(IDOK)));
    });
    ASSERT_TRUE(ui::test::clickBarButton(ui::test::barWith(frame->dataFrame, ID_DATA_INSERT), ID_DATA_INSERT));
    ASSERT_EQ(data->page().find("%Q0.1"), 0);
    ASSERT_TRUE(ui::test::clickBarButton(ui::test::barWith(frame->dataFrame, ID_DATA_ANIMATION), ID_DATA_ANIMATION));
    EXPECT_TRUE(data->animating());
    QTest::mouseClick(data->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, data->lineHeight() / 2));
    ASSERT_TRUE(ui::test::clickBarButton(ui::test::barWith(frame->dataFrame, ID_DATA_FORCE_1), ID_DATA_FORCE_1));
    EXPECT_EQ(sim_->forcingTable(0)[8] & 0x20, 0x20) << "the controller holds the force";
    CDataRow& q = data->page().row(0);
    EXPECT_TRUE(waitFor([&] { return q.forced && q.hasCurrent && q.current == 1; }));

    // Stop by its key and OK to its question, then off line from the toolbar.
    boxes.clear();
    boxes.queueAnswer(IDOK);
    QTest::keyClick(main(), Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !sim_->running(); })) << ::testing::PrintToString(askedIds());
    EXPECT_EQ(askedIds(), std::vector<long>{2264});
    boxes.clear();
    ASSERT_TRUE(ui::test::clickBarButton(mainBar(ID_DISCONNECT), ID_DISCONNECT));
    ui::test::processEvents();
    EXPECT_EQ(session->connectedIndex, -1) << ::testing::PrintToString(askedIds());
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());
}

}  // namespace
