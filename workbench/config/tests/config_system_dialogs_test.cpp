// The logic of the system, port, pulse-output and fast-counter dialogs on a real object list:
// what each store writes, the conflicts the validation refuses, stored codes that no button
// stands for, and the transaction of a standalone dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigPortDialogs.h"
#include "workbench/config/CConfigPulseDialog.h"
#include "workbench/config/CConfigSystemDialogs.h"
#include "workbench/config/CFastCounterDialog.h"
#include "workbench/config/tests/config_fake_access.h"

namespace {

using Outcome = CConfigDialogFrame::Outcome;

// Fixture for dialogs without a window. A test opens a frame, works it through its choose and
// change methods, calls ok or cancel, then reads the stored values back from the object list. The
// message ids come from the recorder boxes, the level questions from access.
class SystemDialogsTest : public ApplicationFixture {
protected:
    void TearDown() override
    {
        // A test that ends on a failed assertion can leave a transaction open, so it is dropped
        // while app still exists. The result is ignored because usually there is nothing to
        // cancel.
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }

    // Builds a frame and hands it over loaded. With inWindow false the frame runs a transaction of
    // its own; with true the test must have started one first, as the surrounding window would.
    // Extra arguments go to the frame's constructor, for example the port to edit.
    template <class F, class... A> std::unique_ptr<F> open(bool inWindow, A... args)
    {
        auto f = std::make_unique<F>(args...);
        f->inWindow = inWindow;
        f->application = app.get();
        f->access = &access;
        // init comes last, once the frame has its application and its access.
        f->init();
        return f;
    }
    // Reads a value by name. Within an open transaction this gives the pending value, which the
    // latch test relies on when it reads %CAPT.IN0 before cancelling.
    unsigned read(const char* name)
    {
        vqReference ref;
        // EXPECT and not ASSERT, because ASSERT can return only from a void function. A name that
        // does not resolve is reported and the value of an unfilled reference comes back.
        EXPECT_TRUE(objects().getReference(vqString(name), ref, 2, 0)) << name;
        return ref.getValueAsUInt();
    }
    // Commits several values in one transaction, so checks between them see the final set. It must
    // not be called while another transaction is open, since the start would be refused. A failed
    // ASSERT leaves this helper but not the calling test.
    void set(std::initializer_list<std::pair<const char*, unsigned>> values)
    {
        ASSERT_TRUE(objects().startConfigTransaction());
        for (const auto& [name, value] : values) {
            vqReference ref;
            ASSERT_TRUE(objects().getReference(vqString(name), ref, 1, 0)) << name;
            ASSERT_TRUE(ref.write(vqValue(value, 0))) << name;
            ASSERT_TRUE(objects().write(ref)) << name << "=" << value;
        }
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // Finds out whether a transaction is open by trying to start one. Code 3013 is the answer when
    // one is running already.
    bool transactionOpen()
    {
        vqStatus st = objects().startConfigTransaction();
        if (st.code() == 3013) return true;
        EXPECT_TRUE(st);
        // The probe did start a transaction, so it is cancelled at once and the test's state stays
        // as it was.
        EXPECT_TRUE(objects().cancelConfigTransaction());
        return false;
    }
    // Collects the message ids in the order shown. One request can carry several ids, so the list
    // may be longer than the number of boxes.
    std::vector<long> shownIds() const
    {
        std::vector<long> ids;
        for (const vqMessageBoxRequest& r : boxes.asked()) ids.insert(ids.end(), r.ids.begin(), r.ids.end());
        return ids;
    }
    bool shown(long id) const
    {
        // Matches a message from any earlier step of the test too; boxes.clear() in between limits
        // it to what follows.
        for (long i : shownIds())
            if (i == id) return true;
        return false;
    }

    FakeAccess access;
};

TEST_F(SystemDialogsTest, RunStopInputOnALatchedInputIsRefusedAndNothingWritten)
{
    auto latch = open<CLatchInputFrame>(false);
    // Input 2 is switched to latching. The close commits it, so the RUN/STOP dialog below meets a
    // stored value and not a pending one.
    latch->choose(2, 1);
    ASSERT_EQ(latch->ok(), Outcome::Close);
    EXPECT_EQ(read("%CAPT.IN2"), 1u);

    auto rs = open<CRunStopInputFrame>(false);
    // The code is the input number plus one, with 0 for no input: 3 stands for %I0.2, the input
    // latched above.
    rs->choose(0, 3);  // %I0.2
    EXPECT_EQ(rs->ok(), Outcome::Stay);
    EXPECT_TRUE(shown(2016)) << shownIds().size();
    // The refused dialog is still open; cancel must give up its transaction, which the two checks
    // below confirm.
    rs->cancel();
    EXPECT_EQ(read("%RS.IN"), 0u);
    EXPECT_FALSE(transactionOpen());

    // The other way round: the latch refused on the RUN/STOP input.
    set({{"%CAPT.IN2", 0}, {"%RS.IN", 3}});
    // Cleared so that the ids checked below come from the second refusal alone.
    boxes.clear();
    // The new frame is built and loaded before the assignment destroys the old one, so both exist
    // for a moment. That is harmless here because the old one has closed.
    latch = open<CLatchInputFrame>(false);
    latch->choose(2, 1);
    EXPECT_EQ(latch->ok(), Outcome::Stay);
    EXPECT_TRUE(shown(2015));
    latch->cancel();
    EXPECT_EQ(read("%CAPT.IN2"), 0u);
}

TEST_F(SystemDialogsTest, LatchStopsAtTheFirstRefusedInputInsideTheWindow)
{
    set({{"%RS.IN", 3}});
    // The test plays the window and owns this transaction; the frame only writes into it.
    ASSERT_TRUE(objects().startConfigTransaction());
    auto latch = open<CLatchInputFrame>(true);
    latch->choose(0, 1);
    latch->choose(2, 1);  // refused: the RUN/STOP input
    latch->choose(4, 1);
    EXPECT_EQ(latch->ok(), Outcome::Stay);
    EXPECT_TRUE(shown(2015));
    // The write of input 0 already counts as a modification, although ok did not close the dialog.
    EXPECT_TRUE(latch->modified());
    // Input 0 went into the window's transaction before the refusal, input 4 never.
    EXPECT_EQ(read("%CAPT.IN0"), 1u);
    EXPECT_EQ(read("%CAPT.IN4"), 0u);
    // The cancel succeeds only if the transaction is still open, so it also shows that a refused
    // frame leaves the window's transaction alone.
    EXPECT_TRUE(objects().cancelConfigTransaction());
}

TEST_F(SystemDialogsTest, StoredCodesWithoutAButtonComeBackUnchanged)
{
    // Baud codes 2 to 4 have no button in the programming port: OK keeps them.
    for (unsigned baud : {2u, 3u, 4u}) {
        set({{"%PROG.BAUD", baud}});
        auto port = open<CConfigPortFrame>(false, CConfigPortFrame::Port::Programming);
        // The code is held as loaded even though no button shows it.
        EXPECT_EQ(port->value(CConfigPortFrame::BAUD), static_cast<long>(baud));
        EXPECT_EQ(port->ok(), Outcome::Close);
        // Writing back the same code is no change, so modified stays false.
        EXPECT_FALSE(port->modified()) << baud;
        EXPECT_EQ(read("%PROG.BAUD"), baud);
    }
    // A group left as loaded keeps its object's code.
    set({{"%CAPT.IN5", 1}});
    auto latch = open<CLatchInputFrame>(false);
    EXPECT_EQ(latch->ok(), Outcome::Close);
    EXPECT_FALSE(latch->modified());
    EXPECT_EQ(read("%CAPT.IN5"), 1u);
    // Holds for the three port rounds and the latch dialog together: without a change no level is
    // asked.
    EXPECT_TRUE(access.questions.empty());
}

TEST_F(SystemDialogsTest, ScanModePeriodRangeAndNormalScan)
{
    auto scan = open<CScanModeFrame>(false);
    scan->choosePeriodic();
    // Switching from normal to periodic scan starts with a period of 10.
    EXPECT_EQ(scan->period(), 10);
    std::string shownText;
    for (const char* bad : {"1", "151", "x", ""}) {
        // A refused text leaves the period alone, and the last accepted period comes back through
        // shownText. The texts cover a value below the range, one above it, a non-number and an
        // empty field.
        EXPECT_FALSE(scan->takePeriod(bad, shownText)) << bad;
        EXPECT_EQ(shownText, "10");
    }
    EXPECT_TRUE(shown(1750));
    // 2 and 150 are the two ends of the accepted range.
    for (unsigned good : {2u, 150u}) {
        ASSERT_TRUE(scan->takePeriod(std::to_string(good), shownText));
        EXPECT_EQ(scan->ok(), Outcome::Close);
        EXPECT_EQ(read("%CYCLE.TIME"), good);
        // Opened again so that the frame loads the value just stored: a period other than 0 must
        // come up as periodic. The last round leaves a frame loaded with 150 for the steps below.
        scan = open<CScanModeFrame>(false);
        EXPECT_TRUE(scan->periodic());
    }
    scan->chooseNormal();
    // 0 lies outside the periodic range but is accepted once normal scan is chosen.
    ASSERT_TRUE(scan->takePeriod("0", shownText));
    EXPECT_EQ(scan->ok(), Outcome::Close);
    // A stored 0 means normal scan. The value was 150 before, so reading 0 proves that the write
    // took place.
    EXPECT_EQ(read("%CYCLE.TIME"), 0u);
}

TEST_F(SystemDialogsTest, ApplicationNamePaddedRefusedBeyondEightAndAFailedWriteShown)
{
    auto name = open<CAppNameFrame>(false);
    // Nine characters are refused. Later the ok stores ABC, so nothing of the refused text may
    // remain.
    EXPECT_FALSE(name->nameChanged("ABCDEFGHI"));
    ASSERT_TRUE(name->nameChanged("ABC"));
    EXPECT_EQ(name->ok(), Outcome::Close);
    unsigned char bytes[8];
    vqReference ref;
    ASSERT_TRUE(objects().getReference(vqString("%APP.NAME"), ref, 2, 0));
    ref.getValueAsBytes(bytes, 8);
    // The eight bytes have no terminating zero, so the string is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "ABC     ");

    // The same name again: closed at once, no level asked.
    access.questions.clear();
    name = open<CAppNameFrame>(false);
    // The name loads with its padding, so comparing it with the stored name finds no difference.
    EXPECT_EQ(name->name(), "ABC     ");
    EXPECT_EQ(name->ok(), Outcome::Close);
    EXPECT_TRUE(access.questions.empty());

    // In a window whose transaction is gone the write fails: shown, and the dialog stays.
    name = open<CAppNameFrame>(true);
    // The name has to differ from the stored one: an unchanged name closes at once and would never
    // reach the failing write.
    ASSERT_TRUE(name->nameChanged("LOST"));
    EXPECT_EQ(name->ok(), Outcome::Stay);
    EXPECT_FALSE(shownIds().empty());
}

TEST_F(SystemDialogsTest, ProgrammingPortTypesPresetAndEnable)
{
    auto port = open<CConfigPortFrame>(false, CConfigPortFrame::Port::Programming);
    using P = CConfigPortFrame;
    // Parity is moved off 0 first, so that the 0 checked below can only come from the presets of
    // the new type.
    port->choose(P::PARITY, 2);
    port->chooseType(2);  // link master
    EXPECT_EQ(port->value(P::BAUD), 0);
    EXPECT_EQ(port->value(P::DATA), 0);
    EXPECT_EQ(port->value(P::PARITY), 0);
    EXPECT_EQ(port->value(P::STOP), 0);
    P::Enabling e;
    // enabling returns true when the type is one it knows, and fills e with what the dialog may
    // edit for it.
    ASSERT_TRUE(port->enabling(e));
    EXPECT_FALSE(e.slaveAddress);
    EXPECT_FALSE(e.serial);
    EXPECT_TRUE(e.timeout);
    port->chooseType(3);  // Modbus slave
    // A slave needs an address, so this type presets 1, and it sets parity to 1 where the link
    // master has 0.
    EXPECT_EQ(port->value(P::SLVADDR), 1);
    EXPECT_EQ(port->value(P::PARITY), 1);
    ASSERT_TRUE(port->enabling(e));
    EXPECT_TRUE(e.slaveAddress && e.serial && e.timeout);
    port->chooseType(0);
    ASSERT_TRUE(port->enabling(e));
    EXPECT_FALSE(e.slaveAddress || e.timeout);

    // The method returns the text the field must show next: the typed text if accepted, otherwise
    // the last accepted one. So 98, one above the limit of this port, gives 97 again.
    EXPECT_EQ(port->slaveAddressChanged("97"), "97");
    EXPECT_EQ(port->slaveAddressChanged("98"), "97");
    EXPECT_TRUE(shown(1750));
    // A blank address is no address: the field takes 1.
    EXPECT_EQ(port->slaveAddressChanged(""), "");
    EXPECT_EQ(port->slaveAddressChanged(" "), "1");
    // The timeout has a lower limit as well: 29 is too small and 256 too large, while 255 is
    // taken.
    EXPECT_FALSE(port->takeProgTimeout("29"));
    EXPECT_FALSE(port->takeProgTimeout("256"));
    ASSERT_TRUE(port->takeProgTimeout("255"));
    // Choosing this type after the timeout was typed must not reset it, as the 255 read below
    // shows.
    port->chooseType(1);
    EXPECT_EQ(port->ok(), Outcome::Close);
    EXPECT_EQ(read("%PROG.TYP"), 1u);
    EXPECT_EQ(read("%PROG.TIMEOUT"), 255u);
    EXPECT_EQ(read("%PROG.SLVADDR"), 1u);
}

TEST_F(SystemDialogsTest, ExtensionPortRatesRangesAndStations)
{
    using P = CConfigPortFrame;
    auto port = open<P>(false, P::Port::Extension);
    port->chooseType(0);
    // Type 0 presets baud code 1 and works with stations in place of serial settings.
    EXPECT_EQ(port->value(P::BAUD), 1);
    P::Enabling e;
    ASSERT_TRUE(port->enabling(e));
    EXPECT_TRUE(e.stations);
    EXPECT_FALSE(e.lowRates || e.serial || e.slaveAddress);
    port->chooseType(1);
    EXPECT_EQ(port->value(P::BAUD), 0);
    // The limit here is 98, one higher than on the programming port.
    EXPECT_EQ(port->slaveAddressChanged("98"), "98");
    EXPECT_EQ(port->slaveAddressChanged("99"), "98");
    EXPECT_EQ(port->timeoutChanged("127"), "127");
    // 127 is the largest timeout of this port, against 255 on the programming port.
    EXPECT_EQ(port->timeoutChanged("128"), "127");
    // Going back to type 0 presets the baud code again: type 1 had set it to 0, and the value
    // stored at the end is 1.
    port->chooseType(0);
    port->choose(P::STWO, 2);
    EXPECT_EQ(port->ok(), Outcome::Close);
    EXPECT_EQ(read("%XBNET.STWO"), 2u);
    EXPECT_EQ(read("%XBNET.BAUD"), 1u);
}

TEST_F(SystemDialogsTest, SecondOkAfterARefusedRunningCheckCommitsThePendingChanges)
{
    auto port = open<CConfigPortFrame>(false, CConfigPortFrame::Port::Programming);
    port->choose(CConfigPortFrame::STOP, 1);
    // The running check now fails, so ok stops with its values written to the transaction but not
    // committed.
    access.running = true;
    EXPECT_EQ(port->ok(), Outcome::Stay);
    // The frame keeps its transaction, because the pending values would be lost without it.
    EXPECT_TRUE(port->ownsTransaction());
    access.running = false;
    // At the second ok the control already equals the pending value. The frame must still commit,
    // not take this for a dialog without changes.
    EXPECT_EQ(port->ok(), Outcome::Close);
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%PROG.STOP"), 1u);

    // The same sequence for the fast counter, with two values pending.
    auto counter = open<CFastCounterFrame>(false);
    counter->choose(CFastCounterFrame::KIND, CFastCounterFrame::kindUp);
    counter->choose(CFastCounterFrame::SS0, 100);
    access.running = true;
    EXPECT_EQ(counter->ok(), Outcome::Stay);
    access.running = false;
    EXPECT_EQ(counter->ok(), Outcome::Close);
    // modified must survive the second ok, although that one finds nothing new to write.
    EXPECT_TRUE(counter->modified());
    EXPECT_EQ(read("%FC.TYP"), 0x80u);
    EXPECT_EQ(read("%FC.SS0"), 100u);
}

TEST_F(SystemDialogsTest, PulseOutputTypesBasesAndPresetRange)
{
    using F = CPlsPwmFrame;
    auto pulse = open<F>(false);
    EXPECT_EQ(pulse->value(F::TYPE), F::typeNone);
    // Without a type the symbol field holds ten blanks, not an empty text.
    EXPECT_EQ(pulse->shownSymbol(), "          ");
    pulse->chooseType(F::typePls);
    EXPECT_EQ(std::string(pulse->objectShown()), "%PLS");
    pulse->chooseBase(F::base10ms);
    // With the 10 ms base a preset of 300 is fine. It is typed now so that the change of base
    // below leaves it out of range.
    EXPECT_EQ(pulse->presetChanged("300"), "300");
    EXPECT_FALSE(pulse->enabling().counting);
    pulse->chooseBase(F::baseTenthMs);
    EXPECT_TRUE(pulse->enabling().counting);
    // Changing the base does not correct the preset. The 300 exceeds the limit of 255 for this
    // base, and ok refuses it with message 2409.
    EXPECT_EQ(pulse->ok(), Outcome::Stay);
    EXPECT_TRUE(shown(2409));
    // A refused preset brings back the last accepted text. That is still 300, although 300 no
    // longer fits the base either.
    EXPECT_EQ(pulse->presetChanged("256"), "300");
    EXPECT_EQ(pulse->presetChanged("255"), "255");
    pulse->choose(F::LOOP, 1);
    pulse->choose(F::ADJUST, 1);
    EXPECT_EQ(pulse->ok(), Outcome::Close);
    EXPECT_EQ(read("%PLS.TYP"), 2u);
    // Code 5 is the 0.1 ms base, the one that allows the counting loop.
    EXPECT_EQ(read("%PLS.TB"), 5u);
    EXPECT_EQ(read("%PLS.SP"), 255u);
    EXPECT_EQ(read("%PLS.LOOP"), 1u);

    // The same values again are no change.
    access.questions.clear();
    // The frame loads what was just stored, so ok compares equal values.
    pulse = open<F>(false);
    EXPECT_EQ(pulse->ok(), Outcome::Close);
    EXPECT_FALSE(pulse->modified());
    EXPECT_TRUE(access.questions.empty());

    // A %PWM takes neither the counting loop nor the adjust.
    pulse = open<F>(false);
    pulse->chooseType(F::typePwm);
    EXPECT_EQ(std::string(pulse->objectShown()), "%PWM");
    pulse->chooseBase(F::base1s);
    EXPECT_EQ(pulse->ok(), Outcome::Close);
    // The earlier %PLS had loop and adjust set to 1. Both must be cleared here, or they would
    // remain stored for an output that cannot use them.
    EXPECT_EQ(read("%PLS.TYP"), 1u);
    EXPECT_EQ(read("%PLS.LOOP"), 0u);
    EXPECT_EQ(read("%PLS.ADJ"), 0u);
    // The base is read through the %PWM name; 2 is the code for 1 s.
    EXPECT_EQ(read("%PWM.TB"), 2u);
}

TEST_F(SystemDialogsTest, PulseCountingOnAnInputTheFastCounterUsesIsRefused)
{
    set({{"%FC.TYP", 128}});
    using F = CPlsPwmFrame;
    auto pulse = open<F>(false);
    // The settings up to here are valid by themselves: the type, a base that allows counting and a
    // preset within 255.
    pulse->chooseType(F::typePls);
    pulse->chooseBase(F::baseTenthMs);
    pulse->presetChanged("10");
    // The counting loop is what brings the input into play. The table tests show %I0.0 both for
    // this loop and as the counter's input.
    pulse->choose(F::LOOP, 1);
    EXPECT_EQ(pulse->ok(), Outcome::Stay);
    EXPECT_FALSE(shownIds().empty());
    pulse->cancel();
    // After cancel the output is as unconfigured as before, so no part of the refused settings
    // stays behind.
    EXPECT_EQ(read("%PLS.TYP"), 0u);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(SystemDialogsTest, FastCounterEachKindWritesItsOwnValues)
{
    using F = CFastCounterFrame;
    // Each row gives the kind and the values expected in the store. %FC.TYP joins the kind bit
    // with bit 0 for the frequency and bit 1 for the enable input: up counting gives 0x80 + 1 + 2
    // = 0x83. Up/down counting has no frequency choice, so it gives 0x40 + 2 = 0x42.
    const struct {
        long kind;
        // A value the kind does not use gets a fixed one in place of what the control holds:
        // preset 0, adjust 1, read input 0 and thresholds 65535.
        unsigned typ, sp, adj, capt, ss0, ss1;
    } cases[] = {
        // The controls hold 10 kHz, %I0.2, preset 9, adjust no, read input, thresholds 5 and 6.
        {F::kindUp, 0x83, 0, 1, 0, 5, 6},
        {F::kindFrequency, 0x23, 0, 1, 0, 65535, 65535},
        {F::kindUpDown, 0x42, 9, 0, 1, 5, 6},
        {F::kindNone, 0, 0, 1, 0, 65535, 65535},
    };
    // The rounds build on each other. The last kind, none, follows up/down counting, so it has to
    // replace the 9, 0, 1, 5 and 6 stored there.
    for (const auto& c : cases) {
        auto counter = open<F>(false);
        // The kind comes first and the controls are then set the same in each round, so the
        // differences in the store come from the kind alone.
        counter->choose(F::KIND, c.kind);
        counter->choose(F::FREQUENCY, 1);
        counter->choose(F::VALIDATION, 1);
        counter->choose(F::PRESET, 9);
        counter->choose(F::ADJ, 0);
        counter->choose(F::CAPT, 1);
        counter->choose(F::SS0, 5);
        counter->choose(F::SS1, 6);
        EXPECT_EQ(counter->ok(), Outcome::Close) << c.kind;
        EXPECT_EQ(read("%FC.TYP"), c.typ) << c.kind;
        EXPECT_EQ(read("%FC.SP"), c.sp) << c.kind;
        EXPECT_EQ(read("%FC.ADJ"), c.adj) << c.kind;
        EXPECT_EQ(read("%FC.CAPT"), c.capt) << c.kind;
        EXPECT_EQ(read("%FC.SS0"), c.ss0) << c.kind;
        EXPECT_EQ(read("%FC.SS1"), c.ss1) << c.kind;
    }
}

TEST_F(SystemDialogsTest, FastCounterReflexStatesWrittenAsCheckedAndKindBitsOfNoFunctionLoadAsNone)
{
    using F = CFastCounterFrame;
    auto counter = open<F>(false);
    counter->choose(F::KIND, F::kindUpDown);
    counter->choose(F::SS0, 10);
    counter->choose(F::SS1, 20);
    // Switches the reflex outputs off, which disables the state boxes but does not clear them.
    counter->choose(F::RFX, 0);
    counter->choose(F::INF1, 1);
    // The number after SUP or INF is the output's bit: SUP1 adds 2 and SUP2 adds 4, hence the 6
    // read below, and INF1 alone gives 2.
    counter->choose(F::SUP1, 1);
    counter->choose(F::SUP2, 1);
    F::Enabling e;
    ASSERT_TRUE(counter->enabling(e));
    EXPECT_FALSE(e.states);
    EXPECT_FALSE(e.frequency);
    EXPECT_TRUE(e.readInput && e.preset && e.adjust);
    EXPECT_EQ(counter->ok(), Outcome::Close);
    // Still checked though disabled: written.
    EXPECT_EQ(read("%FC.INF"), 2u);
    EXPECT_EQ(read("%FC.MID"), 0u);
    EXPECT_EQ(read("%FC.SUP"), 6u);

    // Off on a counter that is off already: nothing changes, nothing is asked.
    set({{"%FC.TYP", 0}});
    // Questions of the first ok are dropped, so the check below sees just the second dialog.
    access.questions.clear();
    counter = open<F>(false);
    counter->choose(F::KIND, F::kindNone);
    EXPECT_EQ(counter->ok(), Outcome::Close);
    EXPECT_FALSE(counter->modified());
    EXPECT_TRUE(access.questions.empty());

    // Each word sets two kind bits at once: 0x60 is 0x40 with 0x20, and 0xA0 is 0x80 with 0x20.
    // Such a mix is no kind, so enabling returns false and e must not be used.
    for (unsigned word : {0x60u, 0xA0u}) {
        set({{"%FC.TYP", 0}});
        auto f = open<F>(false);
        f->choose(F::KIND, static_cast<long>(word));
        ASSERT_FALSE(f->enabling(e));
    }
}

}  // namespace
