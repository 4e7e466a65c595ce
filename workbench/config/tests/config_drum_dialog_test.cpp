// The drum and schedule-block dialogs' logic on a real object list: what they load, the checks
// of what was typed, the stores attribute by attribute, and the frame's level and running checks
// on OK, Previous and Next.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigDrum.h"
#include "workbench/config/CConfigDrumOutput.h"
#include "workbench/config/CConfigSchedule.h"
#include "workbench/config/tests/config_fake_access.h"

namespace {

using Outcome = CConfigDialogFrame::Outcome;

// Each test drives a dialog frame directly, with no window, against the application's own object
// list. The frame's questions and running checks go to the fake access, and its message boxes to
// the recorder. A test stores start values with set, opens a frame, types into its fields, runs
// OK, Previous or Next, and then reads the attributes back from the list. Nearly every test ends
// by checking that no configuration transaction was left open.
class DrumDialogLogicTest : public ApplicationFixture {
protected:
    void TearDown() override
    {
        // A fatal assertion can end a test with a transaction still open, so it is cancelled
        // before the base fixture tears down. The test on app covers a set-up that failed before
        // the application existed.
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }
    // Builds a frame in the order it needs: instance, application and access are filled in first,
    // because init loads the fields from them. With inWindow set, the frame works inside a
    // transaction that the caller has already started and will complete.
    template <class Frame> std::unique_ptr<Frame> open(int instance, bool inWindow)
    {
        auto d = std::make_unique<Frame>();
        d->instance = instance;
        d->navigation = d->inWindow = inWindow;
        d->application = app.get();
        d->access = &access;
        d->init();
        return d;
    }
    // Returns both words of an attribute, as dates, times and schedule outputs use two. The checks
    // are EXPECT ones because a fatal assertion needs a void function, so a failed lookup goes on
    // and is reported by name.
    std::pair<unsigned, unsigned> read(const std::string& name)
    {
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString(name.c_str()), ref, 2, 0)) << name;
        vqValue v;
        ref.read(v);
        unsigned a = 0, b = 0;
        v.get(a, b);
        return {a, b};
    }
    unsigned word(const std::string& name) { return read(name).first; }
    // Stores one attribute in a transaction of its own, so none may be open when it is called. A
    // fatal assertion leaves only this helper, not the test, and may leave the transaction open
    // for TearDown to cancel.
    void set(const std::string& name, unsigned w0, unsigned w1 = 0)
    {
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString(name.c_str()), ref, 1, 0)) << name;
        ASSERT_TRUE(ref.write(vqValue(w0, w1))) << name;
        ASSERT_TRUE(objects().write(ref)) << name;
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // Probes by trying to start a transaction: code 3013 means that one is already running. If the
    // start succeeds, the probe's own transaction is cancelled at once, so the list is left as it
    // was found.
    bool transactionOpen()
    {
        vqStatus st = objects().startConfigTransaction();
        if (st.code() == 3013) return true;
        EXPECT_TRUE(st);
        EXPECT_TRUE(objects().cancelConfigTransaction());
        return false;
    }
    // Joins the ids of all boxes in the order shown, then empties the recorder, so each call
    // reports only what came up since the one before.
    std::vector<long> shownIds()
    {
        std::vector<long> ids;
        for (const vqMessageBoxRequest& r : boxes.asked()) ids.insert(ids.end(), r.ids.begin(), r.ids.end());
        boxes.clear();
        return ids;
    }
    // OK as the dialog runs it: the typed fields first, then the frame.
    template <class Frame> Outcome ok(Frame& d) { return d.prepareStore() ? d.ok() : Outcome::Stay; }

    FakeAccess access;
    vqMessageBoxRecorder boxes;
};

TEST_F(DrumDialogLogicTest, DrumLoadsStepsAndOutputsAndStoresOnlyTheRowsInUse)
{
    set("%DR0.NBSTEP", 4);
    set("%DR0.STEP3", 0x1234);
    set("%DR0.STEP4", 0x00F0);
    set("%DR0.BIT0", 0x2120);
    set("%DR0.BIT5", 0x8110);
    // .NBSTEP holds the number of steps less one, so the 4 stored above loads as five steps.
    auto d = open<CConfigDrumFrame>(0, false);
    EXPECT_EQ(d->stepCount(), 5);
    // 0x1234 ends in binary 0011 0100, so bit 2 is the lowest box checked in step 3.
    EXPECT_TRUE(d->isChecked(3, 2));
    EXPECT_EQ(d->outputText(0), "%Q0.5");
    // 0x8110 is a %M word: byte 1 and mask 0x10, which is bit 4, give 1 * 8 + 4 = 12.
    EXPECT_EQ(d->outputText(5), "%M12");
    EXPECT_EQ(d->outputText(1), "");

    // Three steps leave rows 0 to 2 enabled. Row 3 is disabled, though its mask was loaded, which
    // prepares the check below that such masks survive the store.
    EXPECT_EQ(d->stepCountChanged("3"), "3");
    EXPECT_TRUE(d->stepEnabled(2));
    EXPECT_FALSE(d->stepEnabled(3));
    d->setChecked(0, 0, true);
    // Lower-case addresses are accepted. Only the encoded word is stored, so the case that was
    // typed is lost and a later load shows capitals.
    d->setOutputText(0, "%q1.3");
    d->setOutputText(1, "%Q0.9");
    d->setOutputText(2, "%m127");
    d->setOutputText(5, "");
    EXPECT_EQ(ok(*d), Outcome::Close);
    EXPECT_TRUE(d->modified());
    // One level question covers the whole store, however many attributes changed.
    EXPECT_EQ(access.questions, std::vector<long>{2366});
    EXPECT_EQ(access.runningChecks, 1);
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(word("%DR0.NBSTEP"), 2u);
    EXPECT_EQ(word("%DR0.STEP0"), 1u);
    // %Q1.3 becomes 0x2308: 0x2000 marks a %Q, the 3 selects outputs 0 to 7 of module 1, and 0x08
    // is the mask of bit 3.
    EXPECT_EQ(word("%DR0.BIT0"), 0x2308u);
    // Outputs 8 and 9 sit in a byte of their own, so %Q0.9 has selector 0 and the mask of bit 1.
    EXPECT_EQ(word("%DR0.BIT1"), 0x2002u);
    EXPECT_EQ(word("%DR0.BIT2"), 0x8F80u);
    // An emptied field stores 0, the word for no output.
    EXPECT_EQ(word("%DR0.BIT5"), 0u);
    // Steps beyond the count keep their stored masks.
    EXPECT_EQ(word("%DR0.STEP3"), 0x1234u);
    EXPECT_EQ(word("%DR0.STEP4"), 0x00F0u);

    auto again = open<CConfigDrumFrame>(0, false);
    EXPECT_EQ(again->outputText(0), "%Q1.3");
}

TEST_F(DrumDialogLogicTest, DrumOutputTextsOutsideTheAllowedOutputsAreRefused)
{
    // A message of 0 marks a text that gets past the dialog's own check, so some box other than
    // 2404 must appear.
    struct Case {
        const char* text;
        long message;
    } cases[] = {
        {"%Q2.3", 2404}, {"%Q0.12", 2404}, {"%MW3", 2404}, {"%I0.1", 2404},
        {"%M128", 2404}, {"Q0.1", 2404},   {"%M5.2", 0},   {"%Q0.3X", 0},
    };
    for (const Case& c : cases) {
        // A fresh frame for each case keeps a refused text from reaching the next one.
        auto d = open<CConfigDrumFrame>(1, false);
        d->setOutputText(4, c.text);
        EXPECT_FALSE(d->prepareStore()) << c.text;
        const std::vector<long> ids = shownIds();
        ASSERT_EQ(ids.size(), 1u) << c.text;
        if (c.message) {
            EXPECT_EQ(ids[0], c.message) << c.text;
        } else {
            EXPECT_NE(ids[0], 2404) << c.text;  // the list's own refusal of the name
        }
        EXPECT_EQ(d->instance, 1);
    }
    // prepareStore refuses before the frame's level question and leaves no transaction behind.
    EXPECT_TRUE(access.questions.empty());
    EXPECT_FALSE(transactionOpen());
}

TEST_F(DrumDialogLogicTest, DrumStepCountFieldAndItsEmptyState)
{
    auto d = open<CConfigDrumFrame>(2, false);
    // An empty field is tolerated while typing: no box appears, and the count is -1 until
    // something valid is entered or the store is tried.
    EXPECT_EQ(d->stepCountChanged(""), "");
    EXPECT_EQ(d->stepCount(), -1);
    EXPECT_FALSE(d->prepareStore());  // an empty field is refused as a blank: 1750, count 1
    EXPECT_EQ(shownIds(), std::vector<long>{1750});
    EXPECT_EQ(d->stepCount(), 1);
    // The valid range is 1 to 8. A number outside it brings up 1750, and the returned text is the
    // last good count, here the 1 set by the refused store.
    EXPECT_EQ(d->stepCountChanged("9"), "1");
    EXPECT_EQ(shownIds(), std::vector<long>{1750});
    EXPECT_EQ(d->stepCountChanged("0"), "1");
    EXPECT_EQ(shownIds(), std::vector<long>{1750});
    EXPECT_EQ(d->stepCountChanged("8"), "8");
    EXPECT_TRUE(d->stepEnabled(7));
}

TEST_F(DrumDialogLogicTest, DrumNextAndPreviousPassTheLevelAndRunningChecksAndWrap)
{
    auto d = open<CConfigDrumFrame>(3, false);
    // Flips the box from its loaded state, so there is a real change to store whatever the drum
    // held before.
    d->setChecked(0, 15, !d->isChecked(0, 15));
    const unsigned wanted = d->isChecked(0, 15) ? (word("%DR3.STEP0") | 0x8000u) : (word("%DR3.STEP0") & 0x7FFFu);
    // Only the first question is answered with no; once the list is used up, later questions pass.
    access.answers = {false};
    ASSERT_TRUE(d->prepareStore());
    d->next();
    EXPECT_EQ(d->instance, 3);  // refused level: stays, nothing written
    EXPECT_NE(word("%DR3.STEP0"), wanted);
    EXPECT_FALSE(transactionOpen());

    // Puts the box in the wanted state again, so the next attempt has a change to store whatever
    // the refusal did to the fields.
    d->setChecked(0, 15, (wanted & 0x8000u) != 0);
    access.running = true;
    ASSERT_TRUE(d->prepareStore());
    d->next();
    EXPECT_EQ(d->instance, 3);  // running: stays with its transaction open
    access.running = false;
    // Called without prepareStore, since the change already waits in the transaction that the
    // running check left open.
    d->next();
    // The drums are numbered 0 to 3, so Next on drum 3 wraps to 0, and Previous further down wraps
    // back.
    EXPECT_EQ(d->instance, 0);
    EXPECT_EQ(word("%DR3.STEP0"), wanted);
    EXPECT_FALSE(transactionOpen());
    // The second Next finds its change in the open transaction: no second question.
    EXPECT_EQ(access.questions.size(), 2u);
    // The level question comes before the running check: the refused first Next never reached it,
    // so three calls make two checks.
    EXPECT_EQ(access.runningChecks, 2);
    d->previous();
    EXPECT_EQ(d->instance, 3);
    EXPECT_EQ(access.questions.size(), 2u);  // nothing changed: no question
}

TEST_F(DrumDialogLogicTest, DrumOkOnAnUnchangedDrumWritesNothing)
{
    // Closing does not depend on a change, but the question and the modified flag do.
    auto d = open<CConfigDrumFrame>(1, false);
    EXPECT_EQ(ok(*d), Outcome::Close);
    EXPECT_FALSE(d->modified());
    EXPECT_TRUE(access.questions.empty());
    EXPECT_FALSE(transactionOpen());
}

TEST_F(DrumDialogLogicTest, DrumWordThatNamesNoOutputIsKept)
{
    set("%DR2.BIT7", 0x0104);
    auto d = open<CConfigDrumFrame>(2, false);
    // 0x0104 carries neither the %Q nor the %M mark, so it is shown in hexadecimal. That text is
    // no valid output, yet it must not block the store as long as the row is untouched.
    EXPECT_EQ(d->outputText(7), "16#0104");
    // Changing another row forces a real store, which has to pass over row 7.
    d->setOutputText(8, "%Q0.0");
    EXPECT_EQ(ok(*d), Outcome::Close);
    EXPECT_EQ(word("%DR2.BIT7"), 0x0104u);
    EXPECT_EQ(word("%DR2.BIT8"), 0x2101u);
}

TEST_F(DrumDialogLogicTest, DrumIdsByPosition)
{
    // The ids do not follow the bit order within a step, so each group of bits has its own sample.
    EXPECT_EQ(CConfigDrumFrame::stepBoxId(0, 0), 1303);
    EXPECT_EQ(CConfigDrumFrame::stepBoxId(0, 2), 1295);
    EXPECT_EQ(CConfigDrumFrame::stepBoxId(0, 9), 1288);
    EXPECT_EQ(CConfigDrumFrame::stepBoxId(0, 10), 1301);
    // Each step lies 16 ids below the one before: 1288 for step 0, bit 9, less 7 * 16 gives 1176.
    EXPECT_EQ(CConfigDrumFrame::stepBoxId(7, 9), 1176);
    EXPECT_EQ(CConfigDrumFrame::outputEditId(0), 1323);
    EXPECT_EQ(CConfigDrumFrame::outputEditId(9), 1308);
    EXPECT_EQ(CConfigDrumFrame::outputEditId(15), 1316);
    std::vector<int> ids;
    for (int s = 0; s < 8; ++s)
        for (int b = 0; b < 16; ++b) ids.push_back(CConfigDrumFrame::stepBoxId(s, b));
    for (int b = 0; b < 16; ++b) ids.push_back(CConfigDrumFrame::outputEditId(b));
    std::sort(ids.begin(), ids.end());
    // Sorting brings equal ids together, so finding no equal neighbours proves that all 144
    // differ.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.front(), 1176);
    EXPECT_EQ(ids.back(), 1323);
}

TEST(ScheduleText, TimesAndDays)
{
    // Reading stops at the first character that does not fit, so 12h30 gives 12:00, and missing
    // minutes count as 0. A leading blank, a missing hour or a third part is refused.
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"7", true, "07:00"},   {"7:5", true, "07:05"},    {"12h30", true, "12:00"}, {"23:59", true, "23:59"},
        {"7:", true, "07:00"},  {"1:2:3", false, "00:00"}, {"24", false, "00:00"},   {"7:60", false, "00:00"},
        {" 7", false, "00:00"}, {"", false, "00:00"},      {":30", false, "00:00"},  {"99999999999", false, "00:00"},
    };
    for (const Case& c : cases) {
        std::string text;
        vqStatus st = CConfigScheduleFrame::parseTimeText(c.in, 0, 0, text);
        EXPECT_EQ(static_cast<bool>(st), c.ok) << c.in;
        if (!c.ok) {
            EXPECT_EQ(st.code(), 1750) << c.in;
        }
        // The text is checked for refused input too, as it is set to 00:00 then.
        EXPECT_EQ(text, c.out) << c.in;
    }
    // The check gets no year, so 29 February always passes.
    EXPECT_TRUE(CConfigScheduleFrame::checkDayOfMonth(2, 29));
    EXPECT_EQ(CConfigScheduleFrame::checkDayOfMonth(4, 31).code(), 2407);
    EXPECT_TRUE(CConfigScheduleFrame::checkDayOfMonth(12, 31));
    EXPECT_EQ(CConfigScheduleFrame::checkDayOfMonth(1, 0).code(), 2407);
    EXPECT_EQ(CConfigScheduleFrame::checkDayOfMonth(0, 1).code(), 2407);
}

TEST_F(DrumDialogLogicTest, ScheduleStoresABlockAndReadsItBack)
{
    auto d = open<CConfigScheduleFrame>(5, false);
    d->configured = true;
    d->output = "%q1.3";
    d->startMonth = 1;
    d->startDay = "2";
    d->endMonth = 12;
    d->endDay = "24";
    // An hour alone is enough: it is stored as 7 and 0 and comes back as 07:00.
    d->startTime = "7";
    d->stopTime = "18:30";
    d->week = 0x1F;
    EXPECT_EQ(ok(*d), Outcome::Close);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(word("%SCH5.CONF"), 1u);
    // The first word is 17, or 0x11, for %Q on module 1; the second is the output number.
    EXPECT_EQ(read("%SCH5.OUT"), std::make_pair(17u, 3u));
    // Dates are stored month first, then day, and times hour first, then minute.
    EXPECT_EQ(read("%SCH5.SDATE"), std::make_pair(1u, 2u));
    EXPECT_EQ(read("%SCH5.EDATE"), std::make_pair(12u, 24u));
    EXPECT_EQ(read("%SCH5.STIME"), std::make_pair(7u, 0u));
    EXPECT_EQ(read("%SCH5.ETIME"), std::make_pair(18u, 30u));
    EXPECT_EQ(word("%SCH5.WEEK"), 0x1Fu);

    auto again = open<CConfigScheduleFrame>(5, false);
    EXPECT_TRUE(again->configured);
    EXPECT_EQ(again->output, "%Q1.3");
    EXPECT_EQ(again->startTime, "07:00");
    EXPECT_EQ(again->endDay, "24");
    // A configured block counts as changed on every OK.
    EXPECT_EQ(ok(*again), Outcome::Close);
    EXPECT_TRUE(again->modified());
    EXPECT_EQ(access.questions.size(), 2u);

    // Unchecked: only .CONF is written; the rest stays as it was (here pending in the window's
    // transaction, since the controller keeps no record of an unconfigured block).
    ASSERT_TRUE(objects().startConfigTransaction());
    auto inWindow = open<CConfigScheduleFrame>(5, true);
    inWindow->configured = false;
    // A valid output is typed on purpose: with the block unchecked it must not replace the stored
    // %Q1.3.
    inWindow->output = "%M1";
    EXPECT_EQ(ok(*inWindow), Outcome::Close);
    EXPECT_EQ(word("%SCH5.CONF"), 0u);
    EXPECT_EQ(read("%SCH5.OUT"), std::make_pair(17u, 3u));
    EXPECT_EQ(read("%SCH5.ETIME"), std::make_pair(18u, 30u));
    ASSERT_TRUE(objects().completeConfigTransaction());
    // Left unconfigured, OK asks nothing.
    auto unconfigured = open<CConfigScheduleFrame>(5, false);
    EXPECT_FALSE(unconfigured->configured);
    EXPECT_EQ(ok(*unconfigured), Outcome::Close);
    EXPECT_FALSE(unconfigured->modified());
    // The two earlier stores and the one that unchecked the block asked once each; this last OK
    // adds none.
    EXPECT_EQ(access.questions.size(), 3u);
}

TEST_F(DrumDialogLogicTest, ScheduleRefusesWhatWasTypedBeforeItWritesAnything)
{
    // Each row has a single fault, with the box it brings up, the field that gets the focus and
    // the day texts left afterwards.
    struct Case {
        const char* output;
        const char* startDay;
        int endMonth;
        const char* endDay;
        const char* startTime;
        long message;
        CConfigScheduleFrame::Field focus;
        const char* startDayAfter;
        const char* endDayAfter;
    } cases[] = {
        {"%Q0.1", "", 12, "31", "07:00", 1750, CConfigScheduleFrame::Field::StartDay, "1", "31"},
        {"%Q0.1", "1", 12, "", "07:00", 1750, CConfigScheduleFrame::Field::EndDay, "1", "31"},
        {"%Q0.1", "1", 4, "31", "07:00", 2407, CConfigScheduleFrame::Field::EndDay, "1", "31"},
        {"Q0.1", "1", 12, "31", "07:00", 2404, CConfigScheduleFrame::Field::Output, "1", "31"},
        {"%I0.1", "1", 12, "31", "07:00", 2404, CConfigScheduleFrame::Field::Output, "1", "31"},
        {"", "1", 12, "31", "07:00", 2404, CConfigScheduleFrame::Field::Output, "1", "31"},
        // Module 2 would be stored as %Q1.3.
        {"%Q2.3", "1", 12, "31", "07:00", 2404, CConfigScheduleFrame::Field::Output, "1", "31"},
        {"%Q0.1", "1", 12, "31", "25", 1750, CConfigScheduleFrame::Field::StartTime, "1", "31"},
    };
    set("%SCH9.CONF", 1);
    set("%SCH9.OUT", 0, 42);
    // The block holds %M42 beforehand, a value no case types, so any write that slipped through
    // would show at the end.
    for (const Case& c : cases) {
        auto d = open<CConfigScheduleFrame>(9, false);
        d->configured = true;
        d->output = c.output;
        d->startMonth = 1;
        d->startDay = c.startDay;
        d->endMonth = c.endMonth;
        d->endDay = c.endDay;
        d->startTime = c.startTime;
        EXPECT_EQ(ok(*d), Outcome::Stay) << c.output << c.startDay << c.endDay << c.startTime;
        EXPECT_EQ(shownIds(), std::vector<long>{c.message}) << c.output << c.startDay << c.endDay << c.startTime;
        EXPECT_EQ(d->focus(), c.focus);
        // A blank day is replaced by the end of its range, 1 for the start and 31 for the end. A
        // day that is only wrong for its month, such as 31 April, stays as typed.
        EXPECT_EQ(d->startDay, c.startDayAfter);
        EXPECT_EQ(d->endDay, c.endDayAfter);
        // A refused time falls back to the last accepted one, which the frame keeps apart from the
        // edited text.
        if (c.focus == CConfigScheduleFrame::Field::StartTime) {
            EXPECT_EQ(d->startTime, d->startTimeMember());
        }
    }
    EXPECT_TRUE(access.questions.empty());
    EXPECT_EQ(word("%SCH9.CONF"), 1u);
    EXPECT_EQ(read("%SCH9.OUT"), std::make_pair(0u, 42u));
    EXPECT_FALSE(transactionOpen());
}

TEST_F(DrumDialogLogicTest, ScheduleFieldsLosingTheFocus)
{
    auto d = open<CConfigScheduleFrame>(0, false);
    d->startTime = "9:7";
    // Leaving the field rewrites an accepted time in full form and remembers it; the refusal below
    // goes back to that 09:07.
    EXPECT_TRUE(d->startTimeLeft());
    EXPECT_EQ(d->startTime, "09:07");
    d->startTime = "9:77";
    EXPECT_FALSE(d->startTimeLeft());
    EXPECT_EQ(d->startTime, "09:07");
    EXPECT_EQ(d->focus(), CConfigScheduleFrame::Field::StartTime);
    d->stopTime = "x";
    EXPECT_FALSE(d->stopTimeLeft());
    EXPECT_EQ(d->stopTime, d->stopTimeMember());
    EXPECT_EQ(shownIds(), (std::vector<long>{1750, 1750}));
    EXPECT_TRUE(d->dayLeft("31"));
    EXPECT_FALSE(d->dayLeft("32"));
    EXPECT_FALSE(d->dayLeft(""));
    // The recorder was emptied above, so these two boxes come from the days 32 and blank; 31
    // brought up none.
    EXPECT_EQ(shownIds(), (std::vector<long>{1750, 1750}));
}

}  // namespace
