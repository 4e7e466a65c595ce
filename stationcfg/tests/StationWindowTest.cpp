// The station program's windows offscreen, driven by control id: the list window with a
// station file of the test's own and a driver parameters server of the test's, the station
// dialog, and the restart window ticked by its timer.
#include <QLineEdit>
#include <QPixmap>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "stationcfg/RestartWindow.h"
#include "stationcfg/StationDialog.h"
#include "stationcfg/StationIds.h"
#include "stationcfg/StationListWindow.h"
#include "stationcfg/tests/FakeServer.h"
#include "tests/support/TempFolder.h"

using namespace station;
using stationtest::FakeServer;
namespace id = station::ids;

namespace {

// Texts with letters beyond ASCII have to be compared as code page 936 bytes, while ASCII texts
// come out of the conversion unchanged.
std::string cp936(const char* utf8) { return ui::toCp936(ui::fromUtf8(utf8)); }

// Each test gets a new fixture, and so an empty folder and a fresh server. The tests call run and
// queue the user of an inner window before the click that opens it, because that click returns
// once the window has ended. Calling run again in the same test acts as the next start of the
// program: a new window over the same station file and server.
class StationWindows : public ::testing::Test {
protected:
    // Runs the list window with body as its user; the window's own messages are in boxes_.
    void run(const std::function<void(StationListWindow&)>& body, bool noRestart = false)
    {
        // The window gets a pointer to server_, so a test can change the server's answers while
        // the window is open and read afterwards what was written.
        StationListWindow w(&server_, dir_.path("stations.db"), noRestart);
        // Queued before DoModal, which does not return until the window ends. Capturing body by
        // reference is enough here because DoModal runs it before run returns.
        modal_.queue([&](CDialog& d) {
            body(static_cast<StationListWindow&>(d));
            // Without this, DoModal would wait for ever after a body that closes nothing. A failed
            // ASSERT leaves only the lambda it stands in, so the window is still ended here and
            // the test goes on after run.
            if (!d.isEnded()) d.EndDialog(IDCANCEL);
        });
        w.DoModal();
        EXPECT_TRUE(w.loadFailure().empty()) << w.loadFailure();
    }
    // Queues the station dialog's user for the next Add or Edit.
    void nextDialog(const std::function<void(StationDialog&)>& body)
    {
        // body is copied because the handler runs after nextDialog has returned, when the caller's
        // temporary function is gone.
        modal_.queue([body](CDialog& d) { body(static_cast<StationDialog&>(d)); });
    }
    // Queues the restart window's user: ticks its timer until it ends (at most 30 times).
    void nextRestart(int* ticks = nullptr)
    {
        modal_.queue([ticks](CDialog& d) {
            // The tick that ends the window is counted too. The tests expect 1, 3 or 20 ticks, so
            // a window that never ends shows up as 30 instead of hanging.
            int n = 0;
            while (!d.isEnded() && n < 30 && ui::test::fireTimer(&d, id::Timer1)) ++n;
            if (ticks) *ticks = n;
        });
    }
    // Adds a station through the dialog as a user would.
    void addStation(StationListWindow& w, const std::string& stationId, int speedIndex = 5)
    {
        // Captured by value, since the handler outlives this call's arguments. What was picked can
        // be traced to the driver: port item 2 arrives as PortName 1, and speed item 6 as 19200.
        nextDialog([=](StationDialog& d) {
            d.edit(id::txtStation)->userType(stationId);
            d.combo(id::ComboPort)->userSelect(2);
            // Speed is hidden while page 0 is shown, so the page is changed first, as a user would
            // have to.
            d.tabs()->userSelect(1);
            d.combo(id::Speed)->userSelect(speedIndex);
            d.button(id::Pair)->click();
            d.button(id::stop2b)->click();
            d.button(IDOK)->click();
        });
        // When the click returns, the dialog has closed and the caller can look at the list at
        // once.
        w.button(id::DataEntry)->click();
    }
    // The texts in the order they were shown. They pile up over several runs until boxes_.clear().
    std::vector<std::string> asked() const
    {
        std::vector<std::string> out;
        for (const auto& r : boxes_.asked()) out.push_back(r.text);
        return out;
    }

    mztest::TempFolder dir_{"stationui"};
    // Tests renew it by assignment between runs, which keeps the object and its address and drops
    // what the last run wrote.
    FakeServer server_;
    ui::test::MessageBoxHook boxes_;
    ui::test::ModalDialogHook modal_;
};

TEST_F(StationWindows, AStationAddedAndAppliedIsWrittenAndTheDriverRestarted)
{
    int ticks = 0;
    run([&](StationListWindow& w) {
        // No station file exists yet, and the window comes up with a default station, which cannot
        // be removed.
        EXPECT_EQ(w.GetDlgItemText(id::txtCustomerID), kDefaultStationId);
        EXPECT_FALSE(w.GetDlgItem(id::Remove)->IsWindowEnabled()) << "the default station is shown";
        EXPECT_FALSE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled());
        addStation(w, "ST1", 6);
        EXPECT_TRUE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled());
        EXPECT_TRUE(w.GetDlgItem(id::Remove)->IsWindowEnabled()) << "the new station is shown";
        ASSERT_EQ(w.listCtrl(id::DataGrid2)->GetItemCount(), 2);
        // Identifiers are kept padded with blanks to ten characters: "ST1" gets seven of them.
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetItemText(1, 0), "ST1       ");
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetItemText(1, 8), "19200 Bits/s");

        // The restart window opens from inside the Apply click, so its user has to be waiting
        // before it.
        nextRestart(&ticks);
        w.button(id::ApplyCmd)->click();
        EXPECT_EQ(w.GetDlgItemText(id::txtCustomerID), "ST1       ");
        EXPECT_FALSE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled()) << "nothing left to apply";
    });
    EXPECT_EQ(asked(), std::vector<std::string>{"Reset Driver is OK"});
    EXPECT_EQ(boxes_.asked()[0].caption, "Ferrolink Configuration");
    // type carries the buttons as well as the icon, so the icon bits are masked out before
    // comparing.
    EXPECT_EQ(boxes_.asked()[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(server_.texts["StationID"], "ST1       ");
    EXPECT_EQ(server_.words["PortName"], 1);
    EXPECT_EQ(server_.words["Speed"], 19200);
    EXPECT_EQ(server_.words["ComConf"], 23);
    EXPECT_EQ(server_.words["AutoSpeed"], 1);
    EXPECT_EQ(server_.resets, 1);

    // The next start shows the applied station.
    boxes_.clear();
    // A second start on the same file and server. The messages were cleared before it, so the
    // empty list at the end shows that this start said nothing.
    run([&](StationListWindow& w) {
        EXPECT_EQ(w.GetDlgItemText(id::txtCustomerID), "ST1       ");
        EXPECT_TRUE(w.GetDlgItem(id::Remove)->IsWindowEnabled());
    });
    EXPECT_TRUE(asked().empty());
}

TEST_F(StationWindows, TheIdentifierIsCheckedBeforeAnythingIsStored)
{
    run([&](StationListWindow& w) {
        addStation(w, "ST1");
        // A duplicate, nothing, and blanks alone. The duplicate is found although the list holds
        // it padded to ten characters, and blanks get the same message as an empty box.
        for (const char* typed : {"ST1", "", "    "}) {
            nextDialog([typed](StationDialog& d) {
                d.edit(id::txtStation)->userType(typed);
                d.button(IDOK)->click();
                EXPECT_FALSE(d.isEnded()) << "'" << typed << "'";
                // The refused OK left the dialog open, so Cancel has to end it or the click on
                // DataEntry would not return.
                d.button(IDCANCEL)->click();
            });
            w.button(id::DataEntry)->click();
        }
        // Two rows are the default station and ST1: none of the three attempts added or replaced
        // one.
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetItemCount(), 2);
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetItemText(1, 0), "ST1       ") << "the list kept its station";
    });
    EXPECT_EQ(asked(), (std::vector<std::string>{kStationIdExists, kEnterStationId, kEnterStationId}));
    for (const auto& r : boxes_.asked()) {
        EXPECT_EQ(r.caption, kProgramName);
        EXPECT_EQ(r.type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    }
}

TEST_F(StationWindows, TheDialogsControlsFollowTheirBoxesAndOptions)
{
    run([&](StationListWindow& w) {
        nextDialog([](StationDialog& d) {
            EXPECT_EQ(d.page(), 0);
            EXPECT_TRUE(d.GetDlgItem(id::txtStation)->IsWindowVisible());
            EXPECT_FALSE(d.GetDlgItem(id::Speed)->IsWindowVisible());
            EXPECT_EQ(d.combo(id::ComboPort)->GetLBText(d.combo(id::ComboPort)->GetCurSel()), "COM1");
            // The echo mode is read from the Qt widget below the control, where the hiding of the
            // typed characters is decided.
            auto* pass = qobject_cast<QLineEdit*>(d.GetDlgItem(id::txtPassword)->widget());
            ASSERT_NE(pass, nullptr);
            EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
            // The modem boxes stay disabled until IsModem is ticked.
            for (int box : {id::txtHayes, id::txtPhoneNumber, id::txtPassword})
                EXPECT_FALSE(d.GetDlgItem(box)->IsWindowEnabled());

            d.edit(id::txtStation)->userType("MODEM");
            d.button(id::IsModem)->click();
            for (int box : {id::txtHayes, id::txtPhoneNumber, id::txtPassword})
                EXPECT_TRUE(d.GetDlgItem(box)->IsWindowEnabled());
            d.edit(id::txtPassword)->userType("pw");
            d.edit(id::txtPhoneNumber)->userType("0612");

            d.tabs()->userSelect(2);
            EXPECT_TRUE(d.GetDlgItem(id::OptPC)->IsWindowVisible());
            EXPECT_FALSE(d.GetDlgItem(id::txtStation)->IsWindowVisible());
            d.combo(id::ListLink)->userSelect(1);  // "0"
            d.button(id::OptPC)->click();
            for (int c : {id::ListLink, id::ListRxTx, id::checknumplc, id::IsModem, id::List2})
                EXPECT_FALSE(d.GetDlgItem(c)->IsWindowEnabled()) << c;
            // Going back from OptPC enables the password box again as well, because IsModem is
            // still ticked underneath.
            d.button(id::Optferrolink)->click();
            EXPECT_TRUE(d.GetDlgItem(id::ListLink)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(id::txtPassword)->IsWindowEnabled());
            // Chosen again so that this is the option stored; it is read back below as LinkType 1.
            d.button(id::OptPC)->click();

            d.tabs()->userSelect(1);
            EXPECT_FALSE(d.GetDlgItem(id::Rtsctsdelay)->IsWindowEnabled());
            // These three choices are made to be undone: DefaultCom puts the line settings back,
            // and the record read at the end has 9600 Bits/s, odd parity and 8 bits.
            d.button(id::Sans)->click();
            d.button(id::bits7)->click();
            d.combo(id::Speed)->userSelect(0);
            d.button(id::DefaultCom)->click();
            d.button(IDOK)->click();
        });
        w.button(id::DataEntry)->click();
        // The grid shows eight stars for a password of two characters, so its length is hidden
        // too. The record itself holds "pw".
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetItemText(1, 2), "********") << "no password shown in the grid";

        // Edit shows what was stored, the identifier locked.
        nextDialog([](StationDialog& d) {
            EXPECT_EQ(d.GetDlgItemText(id::txtStation), "MODEM     ");
            auto* idBox = qobject_cast<QLineEdit*>(d.GetDlgItem(id::txtStation)->widget());
            EXPECT_TRUE(idBox && idBox->isReadOnly());
            EXPECT_TRUE(d.IsDlgButtonChecked(id::IsModem));
            EXPECT_EQ(d.GetDlgItemText(id::txtPassword), "pw");
            EXPECT_TRUE(d.IsDlgButtonChecked(id::OptPC));
            // Ticked yet disabled: the stored OptPC is applied to the controls when the dialog
            // opens, not just when it is clicked.
            EXPECT_FALSE(d.GetDlgItem(id::IsModem)->IsWindowEnabled());
            d.button(IDCANCEL)->click();
        });
        w.button(id::Edit)->click();
        EXPECT_TRUE(w.IsEdit);
    });
    // The file is read directly once the window has closed, so these checks cover what was stored
    // and not what the grid shows.
    rs::Connection c;
    c.ConnectionString = dir_.path("stations.db");
    c.Open();
    rs::Recordset list;
    list.Open(kStationTable, c);
    // The added station comes after the default one, so it is the last record.
    list.MoveLast();
    const StationRecord r = StationRecord::current(list);
    EXPECT_EQ(r.Password, rs::Value("pw"));
    EXPECT_EQ(r.PhoneNumber, rs::Value("0612"));
    EXPECT_EQ(r.Hayes, rs::Value(""));
    EXPECT_EQ(r.LinkType, 1);
    EXPECT_EQ(r.LinkTimeout, 0);
    EXPECT_EQ(r.Speed, rs::Value("9600 Bits/s"));
    // The stored texts end in a blank, which is part of the comparison.
    EXPECT_EQ(r.Parity, rs::Value("Odd "));
    EXPECT_EQ(r.DataBits, rs::Value("8 bits "));
    EXPECT_EQ(r.SelfAdapt, 1);
    EXPECT_EQ(r.ctsDelay, 0);
}

TEST_F(StationWindows, MovesAndTheGridChooseTheStationAndRemoveFollowsIt)
{
    run([&](StationListWindow& w) {
        addStation(w, "ST1");
        addStation(w, "ST2");
        // The rows are now the default station, ST1 and ST2, at 0, 1 and 2. Adding leaves the new
        // station shown, hence the move back to the first.
        w.button(id::First)->click();
        EXPECT_FALSE(w.GetDlgItem(id::Remove)->IsWindowEnabled());
        w.button(id::Prev)->click();
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetNextItem(-1, LVNI_SELECTED), 0) << "Prev on the first stays";
        w.listCtrl(id::DataGrid2)->userClick(2);
        EXPECT_TRUE(w.GetDlgItem(id::Remove)->IsWindowEnabled());
        w.button(id::Remove)->click();
        ASSERT_EQ(w.listCtrl(id::DataGrid2)->GetItemCount(), 2);
        // Removing the last row moves the selection to the one before it, from 2 to 1, and Remove
        // follows the station now shown.
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetNextItem(-1, LVNI_SELECTED), 1);
        EXPECT_TRUE(w.GetDlgItem(id::Remove)->IsWindowEnabled()) << "ST1 is shown now";
        w.button(id::Remove)->click();
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetItemCount(), 1);
        EXPECT_FALSE(w.GetDlgItem(id::Remove)->IsWindowEnabled()) << "only the default station is left";
        // With a single row Next has nowhere to go and stays on 0, as Prev does on the first row.
        w.button(id::Next)->click();
        EXPECT_EQ(w.listCtrl(id::DataGrid2)->GetNextItem(-1, LVNI_SELECTED), 0);
    });
    // Removing a station asks for no confirmation.
    EXPECT_TRUE(asked().empty());
}

TEST_F(StationWindows, ApplyRefusesWhatTheDriverCannotUseAndReportsFailedWrites)
{
    run([&](StationListWindow& w) {
        nextDialog([](StationDialog& d) {
            d.edit(id::txtStation)->userType("NOPORT");
            // Item 0 of the port list means no port. The dialog accepts it, and the refusal comes
            // later, at Apply.
            d.combo(id::ComboPort)->userSelect(0);
            d.button(IDOK)->click();
        });
        w.button(id::DataEntry)->click();
        w.button(id::ApplyCmd)->click();
        EXPECT_TRUE(server_.written.empty());
        EXPECT_TRUE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled());

        // Back to the default station, which has a port, so that this Apply gets as far as
        // writing.
        w.button(id::First)->click();
        server_.failWrites = {"Speed"};
        w.button(id::ApplyCmd)->click();
        EXPECT_EQ(server_.resets, 0) << "no restart after a failed write";

        // Cleared so that the failure to open the key is the one thing left to report.
        server_.failWrites.clear();
        server_.openCode = 5;
        w.button(id::ApplyCmd)->click();
    });
    const Texts& t = englishTexts();
    // One message for each of the three Apply clicks, in order. The failed write names the value
    // it stopped at.
    EXPECT_EQ(asked(),
              (std::vector<std::string>{t.noPort, std::string(t.cannotWrite) + " Speed", t.cannotOpenRegistry}));
}

TEST_F(StationWindows, TheKeyIsCheckedAtLoad)
{
    // Set before run because the key is tried while the window loads.
    server_.openCode = 5;
    // The window still opens on its default station, and run finds loadFailure empty: a key that
    // cannot be opened is told in a message and does not count as a failed load.
    run([&](StationListWindow& w) { EXPECT_EQ(w.GetDlgItemText(id::txtCustomerID), kDefaultStationId); });
    EXPECT_EQ(asked(), std::vector<std::string>{"Cannot open Registry !!!"});
}

TEST_F(StationWindows, OkAppliesWhatIsLeftAndStaysOpenForAStationThatCannotBeApplied)
{
    struct Case {
        int port;  // of the station added; 0 none
        bool closed;
        int resets;
    } cases[] = {{0, false, 0}, {3, true, 1}};
    for (const Case& c : cases) {
        server_ = FakeServer();
        boxes_.clear();
        // Each case has to start from the default station alone; otherwise OKST would already
        // exist in the second case and be refused as a duplicate.
        std::filesystem::remove(dir_.path("stations.db"));
        bool ended = false;
        run([&](StationListWindow& w) {
            nextDialog([&](StationDialog& d) {
                d.edit(id::txtStation)->userType("OKST");
                d.combo(id::ComboPort)->userSelect(c.port);
                d.button(IDOK)->click();
            });
            w.button(id::DataEntry)->click();
            // Without a port no restart window opens, and a user queued for it would be left
            // waiting for some later window.
            if (c.port) nextRestart();
            w.button(id::OKCmd)->click();
            // Read inside the body, because run ends a window that is still open and would hide
            // the difference.
            ended = w.isEnded();
        });
        EXPECT_EQ(ended, c.closed) << c.port;
        EXPECT_EQ(server_.resets, c.resets) << c.port;
        EXPECT_EQ(server_.texts.count("StationID"), c.port ? 1u : 0u);
    }

    // Cancel applies nothing; the list keeps the station.
    server_ = FakeServer();
    // The file still holds OKST from the last case, so there is a station that Cancel could have
    // applied.
    run([&](StationListWindow& w) {
        w.button(id::Next)->click();
        w.button(id::CancelCmd)->click();
        EXPECT_TRUE(w.isEnded());
    });
    EXPECT_TRUE(server_.written.empty());
}

TEST_F(StationWindows, WithoutRestartApplyWritesAndLeavesApplyEnabled)
{
    run(
        [&](StationListWindow& w) {
            // The list has just the default station, so Next does not move, yet it enables Apply,
            // which is disabled after loading.
            w.button(id::Next)->click();
            ASSERT_TRUE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled());
            w.button(id::ApplyCmd)->click();
            EXPECT_TRUE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled());
        },
        true);
    EXPECT_EQ(server_.resets, 0);
    EXPECT_EQ(server_.texts["StationID"], kDefaultStationId);
    // The one modal run counted is the list window itself.
    EXPECT_EQ(modal_.runs().size(), 1u) << "no restart window";
}

TEST_F(StationWindows, TheRestartsFailuresAreReportedAndLeaveApplyEnabled)
{
    // A non-zero resetCode fails on the first tick. With resetCode 0, a runningAfter of -1 gives
    // up on tick 20, and 1 succeeds on tick 3. English has a text for each failure, French one for
    // both.
    struct Case {
        int32_t language;
        int32_t resetCode;
        int runningAfter;
        int ticks;
        const char* text;
    } cases[] = {
        {0x0409, 1, 1, 1, "Error: Can't reset driver !!!"},
        {0x0409, 0, -1, 20, "Error: Reset driver failed !!!"},
        {0x040C, 1, 1, 1, "Erreur: impossible de redémarrer le driver !!!"},
        {0x040C, 0, -1, 20, "Erreur: impossible de redémarrer le driver !!!"},
        {0x040C, 0, 1, 3, "Redémarrage du driver effectué"},
    };
    for (const Case& c : cases) {
        server_ = FakeServer();
        server_.language = c.language;
        server_.resetCode = c.resetCode;
        server_.runningAfterCalls = c.runningAfter;
        boxes_.clear();
        int ticks = 0;
        bool applyAfter = false;
        run([&](StationListWindow& w) {
            w.button(id::Next)->click();
            nextRestart(&ticks);
            w.button(id::ApplyCmd)->click();
            // Read while the window exists; it is gone when run returns.
            applyAfter = w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled();
        });
        EXPECT_EQ(ticks, c.ticks) << c.text;
        EXPECT_EQ(asked(), std::vector<std::string>{cp936(c.text)});
        // True for the first four cases and false for the last, the one restart that succeeds.
        EXPECT_EQ(applyAfter, c.runningAfter < 0 || c.resetCode != 0) << c.text;
        EXPECT_EQ(boxes_.asked()[0].type & MB_ICONMASK, UINT(c.ticks == 3 ? MB_ICONINFORMATION : MB_ICONERROR));
    }
}

TEST_F(StationWindows, FrenchTexts)
{
    // Set before run, since the window's own texts are checked as soon as it is open.
    server_.language = 0x040C;
    run([&](StationListWindow& w) {
        EXPECT_EQ(w.GetDlgItemText(id::DataEntry), "Ajouter...");
        EXPECT_EQ(w.GetDlgItemText(id::ApplyCmd), "Appliquer");
        EXPECT_EQ(w.GetDlgItemText(id::text1), "Station Cible:");
        nextDialog([](StationDialog& d) {
            EXPECT_EQ(d.GetWindowText(), cp936("Paramétres de la Station"));
            EXPECT_EQ(d.tabs()->itemText(1), "Parametres Liaison");
            EXPECT_EQ(d.tabs()->itemText(2), "Avancés");
            EXPECT_EQ(d.GetDlgItemText(id::Impair), "Impair");
            EXPECT_EQ(d.GetDlgItemText(id::IsModem), "Utilisation Modem");
            EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Annuler");
            d.button(IDOK)->click();  // French or not, this message is English
            d.button(IDCANCEL)->click();
        });
        w.button(id::DataEntry)->click();
    });
    EXPECT_EQ(asked(), std::vector<std::string>{kEnterStationId});
}

// Pictures of the two windows for the design notes (MZ_SCREENSHOT_DIR, else the test's folder).
TEST_F(StationWindows, Screenshots)
{
    // An unset or empty variable falls back to the test's own folder.
    const char* env = std::getenv("MZ_SCREENSHOT_DIR");
    const std::string folder = env && *env ? env : dir_.path("");
    run([&](StationListWindow& w) {
        addStation(w, "ST1", 6);
        w.button(id::First)->click();
        // Lets pending events, such as repaints, be handled before the picture is taken.
        ui::test::processEvents();
        const std::string list = folder + "/station-list.png";
        ASSERT_TRUE(ui::test::saveScreenshot(&w, list));
        // Loading the picture back shows that a readable image was written and not merely a file.
        EXPECT_FALSE(QPixmap(QString::fromStdString(list)).isNull());
        nextDialog([&](StationDialog& d) {
            d.edit(id::txtStation)->userType("ST2");
            d.button(id::IsModem)->click();
            d.edit(id::txtHayes)->userType("ATZ");
            d.edit(id::txtPhoneNumber)->userType("0123456789");
            d.edit(id::txtPassword)->userType("secret");
            ui::test::processEvents();
            const std::string dialog = folder + "/station-dialog.png";
            ASSERT_TRUE(ui::test::saveScreenshot(&d, dialog));
            EXPECT_FALSE(QPixmap(QString::fromStdString(dialog)).isNull());
            d.button(IDCANCEL)->click();
        });
        w.button(id::DataEntry)->click();
    });
}

}  // namespace
