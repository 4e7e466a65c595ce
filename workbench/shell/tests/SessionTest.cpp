// The session on a started program: the application slot, the save question and
// the pending action, Save As with its extensions, the title with the access
// level and the password gate with its dialog.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/vqFindFile.h"
#include "common/vqStatus.h"
#include "common/vqWorkFolder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "plc/vqPlcImage.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/tests/PackageFixture.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CPasswordDlg.h"
#include "workbench/shell/CSessionManager.h"

namespace {

namespace fs = std::filesystem;

// Empty classes for the list editor's template; the session deals with the frame window and needs
// no contents.
struct TestDoc : CDocument {};
struct TestFrame : CMDIChildWnd {};
struct TestView : CView {
    void OnDraw(CDC*) override {}
};

std::string messageText(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

// The application password of the local image (blank padding as the field holds it).
void setImagePassword(const char* text)
{
    // A reference, so the bytes are changed in the local image itself and the session sees them
    // without a reload.
    plcimage::Image& image = plcimage::localImage();
    std::memset(&image[plcimage::ident::kPassword], 0, 8);
    // At most 8 characters are copied and no terminator is added. "ABC" fills three bytes and
    // leaves the five zeros from the line above; a longer text is cut.
    std::memcpy(&image[plcimage::ident::kPassword], text, std::strlen(text) > 8 ? 8 : std::strlen(text));
    // Comes last, so that the seal is made over the image with its new password.
    plcimage::seal(image);
}

struct SessionTest : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        ASSERT_TRUE(start("session_test_"));
        ui::test::processEvents();
    }
    void TearDown() override { stop(); }

    void load(const std::vector<std::string>& lines)
    {
        vqLineArray& la = *session->currentApplication()->GetLA();
        la.clearApplication();
        for (size_t k = 0; k < lines.size(); ++k) {
            vqString t(lines[k].c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        // An assertion in a helper leaves the helper and not the test, which would go on with the
        // wrong program but be marked as failed.
        ASSERT_EQ(la.NumLines(), int(lines.size()));
    }
    std::vector<std::string> lines() const { return programLines(true); }
    // Opens a project file as the Open command does.
    bool openFile(const std::string& p)
    {
        // The slot has to be free before an application is made in it, and the file is opened into
        // that application. With one already open the function stops here.
        if (!session->allocateSlot() || !session->createApplication()) return false;
        vqStatus s = session->currentApplication()->open(p.c_str());
        session->currentApplication()->Name(vqString(p.c_str()));
        session->addApplication();
        return static_cast<int>(s) != 0;
    }
    // A registered list frame that records the session's notifications.
    CMDIChildWnd* registerListFrame(std::vector<WPARAM>& codes)
    {
        app->AddDocTemplate(
            makeDocTemplate<TestDoc, TestFrame, TestView>(132, "\nList\nList\n\n\nMz462Win.Document\nList Document"));
        frame->openListEditor();
        EXPECT_EQ(frame->children().size(), 1u);
        CMDIChildWnd* list = frame->children()[0];
        // The handler keeps a reference to the caller's vector. Tests therefore set listFrame back
        // to null before their vector goes.
        list->OnMessage(WM_SESSION_NOTIFY, [&codes](WPARAM w, LPARAM) {
            codes.push_back(w);
            return LRESULT(0);
        });
        // The frame does not register itself, and the session reaches the list editor through this
        // pointer.
        frame->listFrame = list;
        return list;
    }

    // No box ever waits for a person, whatever a test forgets to answer.
    ui::test::MessageBoxHook unanswered;
};

// Written without blanks because lines() takes them out; a loaded program can so be compared with
// this list directly.
const std::vector<std::string> kProgram = {"LD%I0.1", "AND%I0.2", "ST%Q0.1", "END"};

TEST_F(SessionTest, PasswordsAreComparedWholeUpToTheFieldsPadding)
{
    // The two sides are not treated alike, so the columns cannot be exchanged. The typed text goes
    // through setPassword, which cuts it to 8 characters and clears the high bit: 0xC1 becomes
    // 0x41, the letter A. The application's field loses its trailing blanks but keeps its high
    // bits.
    struct Case {
        const char* typed;
        const char* application;
        int equal;
    };
    const Case cases[] = {
        {"ABCDEFGHIJ", "ABCDEFGH", 1},  // typed text cut to 8 characters
        {"ABC", "ABC     ", 1},         // blank padding of the field
        {"ABC", "ABC", 1},
        {"ABC", "ABCD", 0},
        {"AB", "AB CD", 0},  // a blank inside the password is part of it
        {"", " X", 0},       // so is a leading one
        {" X", " X", 1},
        {"abc", "ABC", 0},
        {"\xC1", "A", 1},     // high bit of what was typed is cleared
        {"A", "\xC1", 0},     // the application's is not
        {"ABCDEFGH", "", 0},  // never equal to a shorter one
    };
    for (const Case& c : cases) {
        session->setPassword(c.typed);
        EXPECT_EQ(session->isPasswordEqual(c.application), c.equal)
            << '"' << c.typed << "\" / \"" << c.application << '"';
    }
}

TEST_F(SessionTest, TitleCarriesTheNameAndAccessLevelAndNotifiesOnChangeOnly)
{
    std::vector<WPARAM> codes;
    // Registered before the application is made, so that the notice of the first title is recorded
    // too.
    registerListFrame(codes);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62");
    ASSERT_TRUE(session->newApplication());
    EXPECT_EQ(session->openCount, 1);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62 - DEFAULT");  // no password: no suffix
    EXPECT_EQ(codes, std::vector<WPARAM>{3});
    session->updateTitle(-1);
    EXPECT_EQ(codes, std::vector<WPARAM>{3});  // same level: no second notice

    // Written straight into the image, behind the session's back; the title follows at the next
    // updateTitle.
    setImagePassword("SECRET");
    session->updateTitle(-1);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62 - DEFAULT" + messageText(2372));
    int level = -1;
    EXPECT_TRUE(session->getAccessLevel(level));
    EXPECT_EQ(level, 1);
    // The typed password now matches, so the suffix changes from message 2372 to 2371.
    session->setPassword("SECRET");
    session->updateTitle(-1);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62 - DEFAULT" + messageText(2371));
    // Four title updates but three notices: for the new application, for the password set and for
    // the password matched. The repeated update at the same level gave none.
    EXPECT_EQ(codes, (std::vector<WPARAM>{3, 3, 3}));
    // Stops the notices before codes goes out of scope.
    frame->listFrame = nullptr;
}

TEST_F(SessionTest, PasswordGateAsksThenKeepsTheDialogOpenUntilThePasswordMatches)
{
    ASSERT_TRUE(session->newApplication());
    setImagePassword("ABC");
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
    // Answers are queued beforehand, because checkPassword shows the question and the dialog and
    // returns after both.
    boxes.queueAnswer(IDOK);  // the gate's question
    // Runs while the dialog is open. XYZ brings up message 2350 and leaves the dialog standing, so
    // ABC can be typed into the same one; that is why a single run is counted below.
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_PASSWORD_EDIT)->SetWindowText("XYZ");
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_FALSE(d.isEnded());  // wrong: 2350 and the dialog stays
        d.edit(IDC_PASSWORD_EDIT)->SetWindowText("ABC");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    vqStatus s = session->checkPassword(5210);
    EXPECT_TRUE(s) << s.code();
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_PASSWORD);
    EXPECT_EQ(dialogs.runs()[0].result, IDOK);
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5210});
    EXPECT_EQ(boxes.asked()[1].ids, std::vector<long>{2350});
    // ABC is the application's password, which must not appear in the text of any box.
    for (const auto& b : boxes.asked()) EXPECT_EQ(b.text.find("ABC"), std::string::npos);
    // The gate itself renewed the title; the test has not called updateTitle.
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62 - DEFAULT" + messageText(2371));
    // At administrator level the gate lets changes through without asking.
    boxes.clear();
    EXPECT_TRUE(session->checkPassword(5210));
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SessionTest, PasswordGateDeclinedAtTheQuestionOrInTheDialog)
{
    ASSERT_TRUE(session->newApplication());
    setImagePassword("ABC");
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
    boxes.queueAnswer(IDCANCEL);
    // Declining the question gives 2351 at once, and the dialog is not opened.
    EXPECT_EQ(session->checkPassword(5210).code(), 2351);
    EXPECT_TRUE(dialogs.runs().empty());

    // A wrong password keeps the gate closed, and gives Cancel something to clear.
    session->setPassword("WRONG");
    boxes.queueAnswer(IDOK);
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(session->checkPassword(5210).code(), 2351);
    EXPECT_EQ(session->isPasswordEqual(""), 1);  // Cancel clears it
    // Question 0 goes straight to the dialog.
    boxes.clear();
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(session->checkPassword(0).code(), 2351);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SessionTest, SecondApplicationIsRefusedAndTheFirstKept)
{
    ui::test::MessageBoxHook boxes;
    ASSERT_TRUE(session->newApplication());
    vqApplication* first = session->currentApplication();
    EXPECT_FALSE(session->newApplication());
    // The same pointer shows that the first application was kept and not replaced by a new one.
    EXPECT_EQ(session->currentApplication(), first);
    EXPECT_EQ(session->openCount, 1);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{1507});
}

TEST_F(SessionTest, NewSavedAsClosedAndOpenedGivesTheSameApplication)
{
    ui::test::MessageBoxHook boxes;
    ui::test::FileDialogHook files;
    ASSERT_TRUE(session->newApplication());
    // Kept to compare with the program read back from the file at the end.
    const std::vector<std::string> before = lines();
    // Given without an extension; filter 1 makes it a project file and adds .mz4.
    const std::string target = (folder / "empty").string();
    files.queueChoice(target, 1);
    session->saveApplicationAs();
    ASSERT_TRUE(fs::exists(target + ".mz4"));
    EXPECT_FALSE(session->currentApplication()->Modified());
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62 - " + target + ".mz4");
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_TRUE(files.asked()[0].save);
    EXPECT_TRUE(files.asked()[0].record.flags & OFN_OVERWRITEPROMPT);
    ASSERT_EQ(files.asked()[0].record.filters.size(), 2u);

    // Set by hand as a command would leave it; the close has to run it and bring it back to 0.
    session->pendingAction = 3;
    session->closeApplication();
    EXPECT_EQ(session->openCount, 0);
    EXPECT_EQ(session->pendingAction, 0);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62");
    EXPECT_TRUE(boxes.asked().empty());  // unmodified: no question

    ASSERT_TRUE(openFile(target + ".mz4"));
    EXPECT_EQ(lines(), before);
    EXPECT_FALSE(session->currentApplication()->Modified());
}

TEST_F(SessionTest, ModifiedApplicationAsksBeforeItIsLeft)
{
    struct Case {
        const char* name;
        int answer;
        bool saveChosen;  // a file is chosen in Save As
        bool staysOpen;
    };
    // The application stays open after Cancel, and also after Yes when Save As is then cancelled.
    // No leaves without writing a file.
    const Case cases[] = {
        {"cancel", IDCANCEL, false, true},
        {"no", IDNO, false, false},
        {"yes, save cancelled", IDYES, false, true},
        {"yes, saved", IDYES, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New hooks for each case, so that the first box recorded belongs to this case.
        ui::test::MessageBoxHook boxes;
        ui::test::FileDialogHook files;
        ASSERT_TRUE(session->newApplication());
        load(kProgram);
        ASSERT_TRUE(session->currentApplication()->Modified());
        const std::string target = (folder / "plant").string();
        // Removes a file left by an earlier run of the loop, so that its presence below tells
        // about this case alone.
        fs::remove(target + ".mz4");
        boxes.queueAnswer(c.answer);
        if (c.saveChosen) files.queueChoice(target, 1);
        else files.queueCancel();
        session->pendingAction = 3;
        session->closeApplication();
        EXPECT_EQ(session->pendingAction, 0);
        EXPECT_EQ(session->openCount, c.staysOpen ? 1 : 0);
        ASSERT_FALSE(boxes.asked().empty());
        EXPECT_EQ(boxes.asked()[0].text, messageText(3257));
        EXPECT_EQ(boxes.asked()[0].caption, "ExitWarning");
        // The low four bits of the type hold the buttons; the icon and other flags lie above them.
        EXPECT_EQ(boxes.asked()[0].type & 0xF, UINT(MB_YESNOCANCEL));
        EXPECT_EQ(fs::exists(target + ".mz4"), c.saveChosen);
        if (c.staysOpen) {
            EXPECT_EQ(lines(), kProgram);
            EXPECT_TRUE(session->currentApplication()->Modified());
            // The slot holds one application, so the next case could not make its own while this
            // one is open.
            session->releaseApplication();
        }
    }
    // A named application is asked about by its name; after a save under the name nothing is left pending.
    ui::test::MessageBoxHook boxes;
    // The file was written by the last case above, the one that saved.
    ASSERT_TRUE(openFile((folder / "plant.mz4").string()));
    session->currentApplication()->Modified(1);
    boxes.queueAnswer(IDCANCEL);
    session->pendingAction = 1;
    session->closeApplication();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, static_cast<const char*>(vqStatus(1504, (folder / "plant.mz4").c_str()).error(0)));
    // The cancelled close has dropped its action, so this save writes the file and leaves the
    // application open.
    session->saveApplication();
    EXPECT_EQ(session->openCount, 1);
    EXPECT_FALSE(session->currentApplication()->Modified());
}

TEST_F(SessionTest, SaveAsChoosesProjectOrImageByTheExtension)
{
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        bool image;
    };
    // The typed extension is kept when it is exactly .app or .mz4 in small letters. Anything else
    // is replaced by the filter's, .mz4 for 1 and .APP for 2, so b.APP under filter 1 becomes
    // b.mz4. The extension is looked for in the file name alone: the dot in dir.app does not make
    // h an image.
    const Case cases[] = {
        {"a.app", 1, "a.app", true},
        {"b.APP", 1, "b.mz4", false},
        {"c.MZ4", 2, "c.APP", true},
        {"d.txt", 1, "d.mz4", false},
        {"e.txt", 2, "e.APP", true},
        {"f", 1, "f.mz4", false},
        {"g.mz4", 2, "g.mz4", false},  // the extension typed exactly wins over the filter
        {"dir.app/h", 1, "dir.app/h.mz4", false},
    };
    fs::create_directories(folder / "dir.app");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::test::MessageBoxHook boxes;
        ui::test::FileDialogHook files;
        ASSERT_TRUE(session->newApplication());
        load(kProgram);
        files.queueChoice((folder / c.typed).string(), c.filter);
        session->pendingAction = 3;
        session->saveApplicationAs();
        const fs::path written = folder / c.written;
        ASSERT_TRUE(fs::exists(written));
        EXPECT_TRUE(boxes.asked().empty());
        if (c.image) {
            EXPECT_EQ(fs::file_size(written), 8192u);
            // An image is not the project: still modified, still unnamed, the action not run.
            EXPECT_EQ(session->openCount, 1);
            EXPECT_EQ(std::string(session->currentApplication()->Name()), "DEFAULT");
            EXPECT_TRUE(session->currentApplication()->Modified());
            // Writing an image leaves the action waiting, so it is dropped here before the next
            // case starts.
            session->clearPendingAction();
            session->releaseApplication();
        } else {
            EXPECT_EQ(session->openCount, 0);  // the project was written and the action ran
        }
    }
}

TEST_F(SessionTest, ImageOfAProgramThatDoesNotValidateIsNotWritten)
{
    ui::test::MessageBoxHook boxes;
    ASSERT_TRUE(session->newApplication());
    // One line that is no instruction among valid ones is enough to refuse the image.
    load({"LD%I0.1", "NOT AN INSTRUCTION", "ST%Q0.1", "END"});
    const std::string target = (folder / "bad.app").string();
    EXPECT_EQ(session->writeApplicationFile(target.c_str()), 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(boxes.asked().empty());
    EXPECT_TRUE(session->currentApplication()->Modified());
}

TEST_F(SessionTest, FailedSaveLeavesWhatStoodUnderTheNameAndTheFormerName)
{
    ui::test::MessageBoxHook boxes;
    ASSERT_TRUE(session->newApplication());
    load(kProgram);
    // A name the project file cannot replace.
    const fs::path target = folder / "keep.mz4";
    // A folder stands under the wanted name, and a file cannot take its place. The save has to
    // fail with the folder untouched and the application's name and modified mark as before.
    fs::create_directories(target);
    EXPECT_EQ(session->writeApplicationFile(target.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(std::string(session->currentApplication()->Name()), "DEFAULT");
    EXPECT_TRUE(session->currentApplication()->Modified());
    ASSERT_FALSE(boxes.asked().empty());
    // The last id of the last box gives the failed save, whatever messages came before it.
    EXPECT_EQ(boxes.asked().back().ids.back(), 1754);
}

TEST_F(SessionTest, EditorThatStaysOpenKeepsTheApplicationAndDropsTheAction)
{
    std::vector<WPARAM> codes;
    CMDIChildWnd* list = registerListFrame(codes);
    // Answers WM_CLOSE without closing, as an editor does that wants to stay open.
    list->OnMessage(WM_CLOSE, [](WPARAM, LPARAM) { return LRESULT(0); });  // refuses
    ASSERT_TRUE(session->newApplication());
    session->pendingAction = 3;
    session->closeApplication();
    EXPECT_EQ(session->openCount, 1);
    EXPECT_EQ(session->pendingAction, 0);
    EXPECT_EQ(session->closeEditorWindows(), 0);
    // closeEditorWindows goes by the registered frames: without the registration it reports
    // success although the window is still there.
    frame->listFrame = nullptr;
    EXPECT_EQ(session->closeEditorWindows(), 1);
}

TEST_F(SessionTest, StartUpLeavesAPrintProfileInTheCurrentFolderAlone)
{
    // The current folder belongs to the whole process, so it is kept here and put back for the
    // tests that follow.
    const fs::path cwd = fs::current_path();
    fs::current_path(folder);
    {
        std::ofstream(folder / "DEFAULT.prt") << "[Header.Footer]\n@TopTitle1=mine\n";
    }
    {
        // Made and destroyed while the test's folder is current, so both its start and its end
        // have the chance to touch the profile there. Its own default profile lies beside the work
        // folder instead.
        CSessionManager other;
        EXPECT_EQ(fs::path(other.defaultPrintProfile()).parent_path(), fs::path(vqWorkFolder::path()).parent_path());
    }
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(folder / "DEFAULT.prt"));
}

}  // namespace
