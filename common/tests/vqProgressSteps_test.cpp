/*
 * Checks the progress bars that long operations advance through plain step functions.
 * SetProgressBar puts a bar in the slot for its type, the matching step function moves it and
 * handles waiting messages, and a null bar runs the old one to its end and empties the slot. The
 * slots outlive a test, so each bar must be taken out before it is destroyed.
 */
#include <gtest/gtest.h>

#include "common/vqProgressRecorder.h"

namespace {

class ProgressSteps : public ::testing::Test {
protected:
    // Each test clears the slots it fills before its bars go.
    void SetUp() override { rec_.recordSleeps(); }
    // Catches the waits, so the tests do not really sleep. Message handling goes to the newest
    // recorder, which is this one only while a test has no bar of its own.
    vqProgressRecorder rec_;
};

TEST_F(ProgressSteps, EachStepAdvancesOnlyItsOwnSlot)
{
    struct Case {
        ProgressBarType type;
        void (*step)();
        int wait;
        const char* why;
    } cases[] = {
        {ProgressLoad, LoadStepIt, 0, "load"},
        {ProgressLoad1, LoadStepIt, 0, "load, second type"},
        {ProgressCompare, CompLocalAppToPlcStepIt, 0, "compare"},
        {ProgressEeprom, EepromStepIt, 100, "EEPROM waits 100 ms"},
        {ProgressEeprom1, EepromStepIt, 100, "EEPROM, second type"},
        {ProgressOpenComm, OpenCommStepIt, 0, "open communication"},
    };
    void (*all[])() = {LoadStepIt, CompLocalAppToPlcStepIt, EepromStepIt, OpenCommStepIt};
    for (const auto& c : cases) {
        vqProgressRecorder bar;  // the newest recorder is the pump
        SetProgressBar(&bar, c.type);
        // All four functions are called though one bar is set, so one step and one pump show that
        // the other three did nothing.
        for (auto s : all) s();
        EXPECT_EQ(bar.steps, 1) << c.why;
        EXPECT_EQ(bar.pumps, 1) << c.why << ": messages handled after the step";
        EXPECT_EQ(rec_.sleeps, c.wait ? std::vector<int>{c.wait} : std::vector<int>{}) << c.why;
        rec_.sleeps.clear();
        // Clearing then adds no steps and no waits, and the slot is empty before bar goes out of
        // scope.
        bar.pos = 500;  // at its end: clearing the slot adds nothing
        SetProgressBar(nullptr, c.type);
        EXPECT_EQ(bar.steps, 1) << c.why;
    }
}

TEST_F(ProgressSteps, WithoutABarNothingHappens)
{
    LoadStepIt();
    CompLocalAppToPlcStepIt();
    EepromStepIt();
    OpenCommStepIt();
    EXPECT_TRUE(rec_.sleeps.empty()) << "EEPROM step does not wait without a bar";
    EXPECT_EQ(rec_.pumps, 0);
    HandleMessage();
    EXPECT_EQ(rec_.pumps, 1);
}

TEST_F(ProgressSteps, ClearingRunsTheBarToItsEnd)
{
    // The remaining steps share about 1500 ms, rounded down: 1500 / 100 = 15, 1500 / 130 = 11 and
    // 1500 / 1 = 1500. With no steps left, at the end or past it, there is no wait at all.
    struct Case {
        ProgressBarType type;
        int pos;
        int steps;
        int wait;
        const char* why;
    } cases[] = {
        {ProgressEeprom, 400, 100, 15, "EEPROM at 400 of 500"}, {ProgressLoad, 0, 130, 11, "load from the start"},
        {ProgressCompare, 129, 1, 1500, "one step left"},       {ProgressOpenComm, 500, 0, 0, "at its end"},
        {ProgressCompare, 200, 0, 0, "past its end"},
    };
    for (const auto& c : cases) {
        vqProgressRecorder bar;
        bar.pos = c.pos;
        rec_.sleeps.clear();
        SetProgressBar(&bar, c.type);
        SetProgressBar(nullptr, c.type);
        EXPECT_EQ(bar.steps, c.steps) << c.why;
        EXPECT_EQ(rec_.sleeps.size(), static_cast<size_t>(c.steps)) << c.why;
        if (!rec_.sleeps.empty()) {
            EXPECT_EQ(rec_.sleeps.front(), c.wait) << c.why;
        }
        LoadStepIt();
        CompLocalAppToPlcStepIt();
        EepromStepIt();
        OpenCommStepIt();
        EXPECT_EQ(bar.steps, c.steps) << c.why << ": the slot is empty";
    }
}

TEST_F(ProgressSteps, TypesOutsideTheRangeChangeNothing)
{
    vqProgressRecorder bar;
    SetProgressBar(&bar, ProgressLoad);
    // Had either call reached the load slot, the bar would have run its 130 steps.
    SetProgressBar(nullptr, static_cast<ProgressBarType>(6));
    SetProgressBar(nullptr, static_cast<ProgressBarType>(-1));
    EXPECT_EQ(bar.steps, 0);
    LoadStepIt();
    EXPECT_EQ(bar.steps, 1) << "still registered";
    SetProgressBar(&bar, static_cast<ProgressBarType>(9));
    EepromStepIt();
    EXPECT_EQ(bar.steps, 1);
    // 130 is the end for this type, so the clearing call only empties the slot.
    bar.pos = 130;
    SetProgressBar(nullptr, ProgressLoad);
}

}  // namespace
