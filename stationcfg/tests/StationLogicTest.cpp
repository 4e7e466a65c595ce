// The station program's logic without its windows: text conversions, the dialog's rules and
// checks, what Apply writes, the restart's ticks and the list's moves, on a station file of
// the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stationcfg/RestartSequence.h"
#include "stationcfg/StationApply.h"
#include "stationcfg/StationForm.h"
#include "stationcfg/StationList.h"
#include "stationcfg/StationStore.h"
#include "stationcfg/tests/FakeServer.h"
#include "tests/support/TempFolder.h"

using namespace station;
using stationtest::FakeServer;

namespace {

// The expected numbers are sums: 2 for 7 data bits or 3 for 8, plus 4 for two stop bits, plus 8
// for odd or 16 for even parity. Odd, 8 bits and 1 stop bit make 8 + 3 = 11. Three empty texts
// make 0. The trailing spaces belong to the stored texts.
TEST(StationTexts, CharacterFormat)
{
    struct Case {
        const char *parity, *data, *stop;
        int32_t conf;
    } cases[] = {
        {"Odd ", "8 bits ", "1 bit ", 11},  {"None ", "7 bits ", "2 bits ", 6}, {"Even ", "8 bits ", "2 bits ", 23},
        {"Even ", "7 bits ", "1 bit ", 18}, {"Odd ", "7 bits ", "2 bits ", 14}, {"", "", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ComConf(c.parity, c.data, c.stop), c.conf) << c.parity << c.data << c.stop;
}

// A port text counts by its beginning, so "COM2 (USB)" is port 2. Lower case, numbers above 4 and
// texts without a port give 0, which the callers treat as no port.
TEST(StationTexts, PortsAndSpeeds)
{
    struct Port {
        const char* text;
        int index;
    } ports[] = {{"COM1", 1}, {"COM4", 4}, {"COM2 (USB)", 2}, {"", 0}, {"com1", 0}, {"COM5", 0}, {"(none)", 0}};
    for (const Port& p : ports) EXPECT_EQ(PortFromText(p.text), p.index) << p.text;

    // kSpeedTexts and kSpeedValues run in parallel: the index found for a text must also pick its
    // value. A speed added to one table needs its entry at the same place in the other, and the
    // driver must know it.
    for (std::size_t i = 0; i < kSpeedTexts.size(); ++i) {
        const auto s = SpeedFromText(kSpeedTexts[i]);
        ASSERT_TRUE(s) << kSpeedTexts[i];
        EXPECT_EQ(s->index, int(i));
        EXPECT_EQ(s->value, kSpeedValues[i]);
        EXPECT_TRUE(driverKnowsSpeed(s->value));
    }
    // A number alone does not make a speed. "14400 Bits/s" has the right form but is not in the
    // table, and "9 600" is not read as 9600.
    for (const char* none : {"", "14400 Bits/s", "9 600", "Bits/s"}) EXPECT_FALSE(SpeedFromText(none)) << none;
    EXPECT_FALSE(driverKnowsSpeed(14400));
}

// Sets only the three modem texts, because these alone decide the connection mode.
StationRecord modem(rs::Value pass, rs::Value phone, rs::Value hayes)
{
    StationRecord r;
    r.Password = pass;
    r.PhoneNumber = phone;
    r.Hayes = hayes;
    return r;
}

// The mode is 0 when the three texts are all null or all empty, and 1 otherwise. A mixture counts
// as a modem even without any characters: null, empty, empty gives 1. Code that stores a station
// must therefore write the three fields alike when no modem is used.
TEST(StationTexts, ConnectionMode)
{
    const rs::Value null, empty = std::string(), some = std::string("x");
    struct Case {
        rs::Value pass, phone, hayes;
        int32_t mode;
    } cases[] = {
        {null, null, null, 0},   {empty, empty, empty, 0}, {null, some, null, 1},
        {empty, some, empty, 1}, {null, empty, empty, 1},  {some, some, some, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnMode(modem(c.pass, c.phone, c.hayes)), c.mode);
}

// Identifiers are exactly ten characters: "ST1" gains seven spaces, and of "ABCDEFGHIJKL" the last
// two letters are dropped. Two long identifiers with the same first ten characters thus become the
// same one. Blank means empty or spaces only, so the check works before and after padding.
TEST(StationTexts, IdentifiersArePaddedToTen)
{
    EXPECT_EQ(padStationId("ST1"), "ST1       ");
    EXPECT_EQ(padStationId("ABCDEFGHIJKL"), "ABCDEFGHIJ");
    EXPECT_EQ(padStationId(""), std::string(10, ' '));
    EXPECT_TRUE(isBlankStationId("   "));
    EXPECT_TRUE(isBlankStationId(""));
    EXPECT_FALSE(isBlankStationId("  a "));
}

// Gives each test a station file of its own in a temporary folder, holding just the default
// station at the start.
class StationFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.path("cfg/stations.db");
        std::string why;
        // Comes before open, since it creates the file with its table and default row.
        ASSERT_TRUE(ensureStore(path_, &why)) << why;
        store_.open(path_);
    }
    // Takes the same path as the dialog's OK: check first, store only what was accepted.
    // Afterwards the list stands on the new record. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    void add(const std::string& id, const std::string& port = "COM2")
    {
        StationForm f = StationForm::forAdd();
        f.stationId = id;
        f.portIndex = PortFromText(port);
        ASSERT_EQ(checkOk(f, list()), OkCheck::Accepted);
        storeForm(f, list());
    }
    rs::Recordset& list() { return store_.list; }

    // Declared before store_ and so destroyed after it: the connection is closed before the folder
    // goes.
    mztest::TempFolder dir_{"stations"};
    std::string path_;
    StationStore store_;
};

TEST_F(StationFile, IsTheUsersOwnAndStartsWithTheDefaultStation)
{
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits, which must allow reading and
    // writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(list().fieldCount(), kFieldCount);
    for (int i = 0; i < kFieldCount; ++i) EXPECT_EQ(list().fieldName(i), kFieldNames[std::size_t(i)]);
    ASSERT_EQ(list().RecordCount(), 1);
    const StationRecord d = StationRecord::current(list());
    EXPECT_EQ(d.StationID, rs::Value(kDefaultStationId));
    EXPECT_EQ(d.Password, std::nullopt);

    std::string why;
    ASSERT_TRUE(ensureStore(path_, &why)) << why;
    // A second recordset reads the table anew, so the count comes from the file and not from what
    // list() already holds.
    rs::Recordset again;
    again.Open(kStationTable, store_.connection);
    EXPECT_EQ(again.RecordCount(), 1) << "an existing list keeps its rows and gets no second default";

    // Read permission for group and others is enough for a refusal, and the reason must say so.
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    EXPECT_FALSE(ensureStore(path_, &why));
    EXPECT_NE(why.find("other users"), std::string::npos) << why;

    // A link in the file's place is not followed.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    // Shows that the file is accepted again, so the refusal that follows is due to the link and
    // not to the permissions.
    ASSERT_TRUE(ensureStore(path_, &why)) << why;
    const std::string link = dir_.path("cfg/linked.db");
    ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    // Emptied so that the text checked below must come from the call with the link.
    why.clear();
    EXPECT_FALSE(ensureStore(link, &why));
    EXPECT_FALSE(why.empty());
}

TEST_F(StationFile, AddingChecksTheIdentifier)
{
    add("ST1");
    EXPECT_EQ(StationRecord::current(list()).StationID, rs::Value("ST1       "));
    // Leaves the new record for the default one, so that a check which searches the list and stays
    // on its find would change the bookmark.
    list().MoveFirst();
    const long mark = list().Bookmark();

    struct Case {
        const char* id;
        OkCheck check;
    } cases[] = {
        {"ST1", OkCheck::DuplicateId},
        {"ST1       ", OkCheck::DuplicateId},
        {"", OkCheck::EmptyId},
        {"          ", OkCheck::EmptyId},
        {"   ", OkCheck::EmptyId},
        {"ST2", OkCheck::Accepted},
        {"(Default)", OkCheck::DuplicateId},
    };
    // Comparison happens on the padded form, so "ST1" with and without its spaces is the same
    // duplicate. The accepted "ST2" is not stored, as checkOk only decides and storeForm writes.
    for (const Case& c : cases) {
        StationForm f = StationForm::forAdd();
        f.stationId = c.id;
        EXPECT_EQ(checkOk(f, list()), c.check) << "'" << c.id << "'";
        EXPECT_EQ(list().Bookmark(), mark) << "the list is back at its record";
    }
    // An existing station keeps its identifier, which the form locks, so even an empty text passes
    // here.
    StationForm edit = StationForm::forEdit(StationRecord::current(list()));
    edit.stationId = "";
    EXPECT_EQ(checkOk(edit, list()), OkCheck::Accepted) << "editing checks nothing";
}

// Sends one station through the form twice, first added with a modem, then edited back to a plain
// line, and reads the record after each pass.
TEST_F(StationFile, TheFormStoresWhatItsControlsShow)
{
    StationForm f = StationForm::forAdd();
    f.stationId = "M1";
    f.setUseModem(true);
    f.password = "s3cret";
    f.phoneNumber = "0123";
    f.setLinkPC(true);
    f.linkTimeout = 0;
    f.rxTxDelay = 99;
    f.numPlc = true;
    storeForm(f, list());
    StationRecord r = StationRecord::current(list());
    EXPECT_EQ(r.Password, rs::Value("s3cret"));
    // With a modem in use, a box left blank is stored as an empty text. Null is kept for stations
    // without a modem.
    EXPECT_EQ(r.Hayes, rs::Value(""));
    EXPECT_EQ(r.LinkType, 1);
    EXPECT_EQ(r.SelfAdapt, 1) << "the disabled controls' values are stored as well";
    // Zero is a value of its own here and must not be replaced by the default.
    EXPECT_EQ(r.LinkTimeout, 0);
    EXPECT_EQ(r.RxTxDelay, 99);
    EXPECT_EQ(r.numplc, 1);

    // Edit it back: no modem, no port, the line defaults.
    StationForm e = StationForm::forEdit(r);
    EXPECT_TRUE(e.idLocked);
    EXPECT_TRUE(e.useModem);
    EXPECT_EQ(e.password, "s3cret");
    EXPECT_TRUE(e.linkPC);
    // The direct PC link disables the modem boxes, yet the modem and its password stay in the
    // form.
    EXPECT_FALSE(e.modemBoxesEnabled());
    // Switching the modem off empties its boxes at once, and storing then writes null to the three
    // fields. ConnMode reads that as mode 0.
    e.setUseModem(false);
    EXPECT_TRUE(e.password.empty());
    e.portIndex = 0;
    // These values all differ from the defaults, so the checks below show that lineDefaults really
    // set them back: 9600, odd, 8 data bits, 1 stop bit, self-adaptation on and no CTS delay. The
    // port is not one of them and stays empty.
    e.speedIndex = 0;
    e.parity = StationForm::None;
    e.setUseSelfAdapt(false);
    e.setUseCts(true);
    e.ctsDelay = 7;
    e.lineDefaults();
    storeForm(e, list());
    r = StationRecord::current(list());
    // The identifier survives the edit in its padded form.
    EXPECT_EQ(r.StationID, rs::Value("M1        "));
    EXPECT_EQ(r.Password, std::nullopt);
    EXPECT_EQ(r.PhoneNumber, std::nullopt);
    EXPECT_EQ(r.Hayes, std::nullopt);
    EXPECT_EQ(r.Port, rs::Value(""));
    EXPECT_EQ(r.Speed, rs::Value("9600 Bits/s"));
    EXPECT_EQ(r.Parity, rs::Value("Odd "));
    EXPECT_EQ(r.DataBits, rs::Value("8 bits "));
    EXPECT_EQ(r.StopBits, rs::Value("1 bit "));
    EXPECT_EQ(r.SelfAdapt, 1);
    EXPECT_EQ(r.ctsDelay, 0);
}

// The way back from stored texts to controls. Port and speed become list indexes, COM3 giving 3
// and 57600 giving 8. There is no field for the CTS switch: the delay of 12 turns it on, just as
// SelfAdapt 0 turns self-adaptation and its list off.
TEST(StationFormEdit, FieldsChooseTheControls)
{
    StationRecord r;
    r.StationID = std::string("X         ");
    r.Port = std::string("COM3");
    r.Speed = std::string("57600 Bits/s");
    r.Parity = std::string("Even ");
    r.DataBits = std::string("7 bits ");
    r.StopBits = std::string("2 bits ");
    r.Password = std::string();
    r.PhoneNumber = std::string();
    r.Hayes = std::string();
    r.SelfAdapt = 0;
    r.ctsDelay = 12;
    r.Base = 40;
    r.Number = 128;
    const StationForm f = StationForm::forEdit(r);
    EXPECT_EQ(f.portIndex, 3);
    EXPECT_EQ(f.speedIndex, 8);
    EXPECT_EQ(f.parity, StationForm::Even);
    EXPECT_EQ(f.dataBits, 7);
    EXPECT_EQ(f.stopBits, 2);
    EXPECT_FALSE(f.useModem) << "three empty texts are no modem";
    EXPECT_FALSE(f.useSelfAdapt);
    EXPECT_FALSE(f.selfAdaptListEnabled());
    EXPECT_TRUE(f.useCts);
    EXPECT_EQ(f.ctsDelay, 12);
    EXPECT_TRUE(f.ctsListEnabled());
    EXPECT_EQ(f.base, 40);
    EXPECT_EQ(f.number, 128);
}

// A record that can be applied as it is, given a usable port and speed. The modem texts stay null,
// so its mode is 0, and its line format gives ComConf 23.
StationRecord station(const char* port, const char* speed)
{
    StationRecord r;
    r.StationID = std::string("ST1       ");
    r.Port = std::string(port);
    r.Speed = std::string(speed);
    r.Parity = std::string("Even ");
    r.DataBits = std::string("8 bits ");
    r.StopBits = std::string("2 bits ");
    r.Base = 5;
    r.Number = 2;
    r.SelfAdapt = 0;
    r.ctsDelay = 3;
    return r;
}

TEST(Apply, WritesTheDriversParametersInOrder)
{
    FakeServer server;
    StationRecord r = station("COM2", "19200 Bits/s");
    ApplyResult a = applyStation(r, server);
    ASSERT_TRUE(a.ok());
    EXPECT_FALSE(server.open) << "the key is closed again";
    // The order is part of the check, and so is the absence of the modem values: a station without
    // a modem writes exactly these 13.
    EXPECT_EQ(server.written,
              (std::vector<std::string>{"StationID", "PortName", "Speed", "AdrBase", "AdrNb", "AutoSpeed", "LinkType",
                                        "LinkTimeOut", "RxTxTempo", "NumPlc", "ComConf", "ConnMode", "RtsCtsTempo"}));
    EXPECT_EQ(server.texts["StationID"], "ST1       ");
    // PortName counts from zero while the port texts count from one, so COM2 is written as 1.
    EXPECT_EQ(server.words["PortName"], 1);
    EXPECT_EQ(server.words["Speed"], 19200);
    EXPECT_EQ(server.words["AdrBase"], 5);
    EXPECT_EQ(server.words["AdrNb"], 2);
    EXPECT_EQ(server.words["AutoSpeed"], 0);
    // The record does not set a link timeout, and -1 is what reaches the driver, seen as ~0u when
    // read back as an unsigned word.
    EXPECT_EQ(server.words["LinkTimeOut"], -1);
    EXPECT_EQ(server.words["ComConf"], 23);
    EXPECT_EQ(server.words["ConnMode"], 0);
    EXPECT_EQ(server.words["RtsCtsTempo"], 3);

    // A second server keeps these writes apart from those above. The phone number alone is enough
    // for mode 1.
    FakeServer phoneOnly;
    r.PhoneNumber = std::string("0612");
    ASSERT_TRUE(applyStation(r, phoneOnly).ok());
    EXPECT_EQ(phoneOnly.words["ConnMode"], 1);
    EXPECT_EQ(phoneOnly.texts["ModemNumber"], "0612");
    EXPECT_EQ(phoneOnly.texts["ModemHayes"], "");
    EXPECT_EQ(phoneOnly.texts["ModemPass"], "");
}

TEST(Apply, RefusesWhatTheDriverCannotUseAndNamesEveryFailedWrite)
{
    struct Case {
        const char *port, *speed;
        ApplyResult::Kind kind;
    } cases[] = {
        {"", "9600 Bits/s", ApplyResult::NoPort},
        {"(none)", "9600 Bits/s", ApplyResult::NoPort},
        {"COM1", "14400 Bits/s", ApplyResult::UnknownSpeed},
        {"COM1", "", ApplyResult::UnknownSpeed},
    };
    for (const Case& c : cases) {
        FakeServer server;
        const ApplyResult a = applyStation(station(c.port, c.speed), server);
        EXPECT_EQ(a.kind, c.kind) << c.port << " " << c.speed;
        // Port and speed are judged before the first write, so a refused station leaves the
        // driver's old parameters whole instead of half replaced.
        EXPECT_TRUE(server.written.empty()) << "nothing written for " << c.port << " " << c.speed;
    }

    FakeServer closed;
    closed.openCode = 5;
    ApplyResult a = applyStation(station("COM1", "9600 Bits/s"), closed);
    EXPECT_EQ(a.kind, ApplyResult::CannotOpen);
    // The code from the open is passed on, so that the user can be told why.
    EXPECT_EQ(a.openCode, 5);
    EXPECT_TRUE(closed.written.empty());

    FakeServer failing;
    // One value from the middle and the very last one, which shows that a failure neither stops
    // the writing nor hides a later failure.
    failing.failWrites = {"Speed", "RtsCtsTempo"};
    a = applyStation(station("COM1", "9600 Bits/s"), failing);
    EXPECT_EQ(a.kind, ApplyResult::WriteFailed);
    EXPECT_EQ(a.failed, (std::vector<std::string>{"Speed", "RtsCtsTempo"}));
    // 13 values less the 2 that fail leave 11.
    EXPECT_EQ(failing.written.size(), 11u) << "the other values are still written";
}

TEST(Apply, TheConfiguredStationIsReadBackAndTheOpenChecked)
{
    FakeServer server;
    server.texts["StationID"] = "ST9       ";
    ConfiguredStation c = readConfiguredStation(server);
    EXPECT_EQ(c.openCode, 0);
    EXPECT_EQ(c.id, std::optional<std::string>("ST9       "));
    // Reading has to close the key too, or it would stay open after the window has its station.
    EXPECT_FALSE(server.open);

    server.texts.clear();
    // The key opens but has no StationID, so id is empty while openCode is 0. A key that cannot be
    // opened also gives no id, and only openCode tells the two apart.
    EXPECT_EQ(readConfiguredStation(server).id, std::nullopt);
    server.openCode = 5;
    c = readConfiguredStation(server);
    EXPECT_EQ(c.openCode, 5);
    EXPECT_EQ(c.id, std::nullopt);
}

// Success takes two ticks more than the number of the probe that finds the driver running: probe 1
// ends at tick 3, probe 5 at tick 7 and probe 19 at tick 21. A driver that never runs is given up
// at tick 20, so a find at the last probe still gets its closing tick. A refused reset ends at
// tick 1.
TEST(Restart, TicksFromTheResetToTheOutcome)
{
    using O = RestartSequence::Outcome;
    struct Case {
        const char* what;
        int32_t resetCode;
        int runningAfter;  // running from this probe on; -1 never
        int lastTick;
        O outcome;
    } cases[] = {
        {"refused reset", 1, 1, 1, O::ResetRefused},
        {"running at once", 0, 1, 3, O::Succeeded},
        {"running at the fifth probe", 0, 5, 7, O::Succeeded},
        {"running at the last probe", 0, 19, 21, O::Succeeded},
        {"never running", 0, -1, 20, O::NeverRan},
    };
    for (const Case& c : cases) {
        FakeServer server;
        server.resetCode = c.resetCode;
        server.runningAfterCalls = c.runningAfter;
        RestartSequence seq;
        O o = O::Waiting;
        std::vector<int> bar;
        // The limit lies above the longest expected run of 21 ticks, so a sequence that never
        // decides fails the checks below instead of hanging.
        while (o == O::Waiting && seq.ticks() < 30) {
            o = seq.tick(server);
            bar.push_back(seq.progress());
        }
        EXPECT_EQ(o, c.outcome) << c.what;
        EXPECT_EQ(seq.ticks(), c.lastTick) << c.what;
        // The later ticks only probe; a repeated reset would stop the driver again while it is
        // starting.
        EXPECT_EQ(server.resets, 1) << c.what;
        // The server notes the names of resets and probes in one list, so this covers both calls.
        for (const std::string& n : server.driverNames) EXPECT_EQ(n, "FRRLK01/Dfrrlk");
        if (c.outcome == O::NeverRan) {
            ASSERT_EQ(bar.size(), 20u);
            // Each tick adds 5, which fills the bar to 100 exactly at the twentieth and last tick.
            for (std::size_t i = 0; i < bar.size(); ++i) EXPECT_EQ(bar[i], 5 * int(i + 1)) << "tick " << i + 1;
        }
    }
}

// The list holds the default station, ST1 and ST2 in this order. The steps build on each other,
// since every move or removal sets the station the next one starts from.
TEST_F(StationFile, MovesStayInsideTheListAndRemoveFollowsTheStationShown)
{
    add("ST1");
    add("ST2");
    StationList stations(list());
    // The result is the identifier of the record now shown, which differs from the one asked for
    // when that is not in the list.
    EXPECT_EQ(stations.locate(std::string("NOPE      ")), kDefaultStationId);
    EXPECT_TRUE(stations.currentIsDefault()) << "an unknown station shows the first record";
    EXPECT_FALSE(stations.removeEnabled());
    EXPECT_FALSE(stations.applyEnabled());
    EXPECT_EQ(stations.locate(std::string("ST2       ")), "ST2       ") << "the last record is found";
    EXPECT_TRUE(stations.removeEnabled());

    using M = StationList::Move;
    stations.move(M::Next);
    EXPECT_EQ(stations.current()->StationID, rs::Value("ST2       ")) << "Next on the last stays";
    // The move found no further record, but a restart is still marked as due and Apply is enabled.
    EXPECT_TRUE(stations.resetToDo());
    EXPECT_TRUE(stations.applyEnabled());
    stations.move(M::First);
    stations.move(M::Prev);
    EXPECT_TRUE(stations.currentIsDefault()) << "Prev on the first stays";
    EXPECT_FALSE(stations.removeCurrent()) << "the default station is never removed";
    EXPECT_EQ(list().RecordCount(), 3);

    // Last shows ST2. With no record after it, its removal must fall back to ST1 and not leave the
    // list without a current station.
    stations.move(M::Last);
    ASSERT_TRUE(stations.removeCurrent());
    EXPECT_EQ(list().RecordCount(), 2);
    EXPECT_EQ(stations.current()->StationID, rs::Value("ST1       ")) << "the last removed: the one before";
    EXPECT_TRUE(stations.removeEnabled());
    // Back on the default station, where Remove has to be off again.
    stations.move(M::Prev);
    EXPECT_FALSE(stations.removeEnabled());
    // A finished restart clears the mark, and Apply is disabled until something changes.
    stations.restarted();
    EXPECT_FALSE(stations.resetToDo());
    EXPECT_FALSE(stations.applyEnabled());
}

}  // namespace
