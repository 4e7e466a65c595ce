// Configuration changes through the object list and the PLC object, inside transactions on the
// local image: the check that a change does not take inputs or outputs another function uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqTableList.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"

namespace {

// The text is resolved to a reference by getReference and the value is written to that reference,
// so a brace list of these spells out a whole configuration.
struct Setting {
    const char* text;
    unsigned value;
};

class ConfigValidation : public ::testing::Test {
protected:
    // The list holds a raw pointer to the PLC object, so the PLC object must be created first and
    // outlive the list.
    void SetUp() override
    {
        plcx::SetTargetPlc(false);
        plc_ = std::make_unique<vqPlc>();
        list_ = std::make_unique<vqPLCObjectList>(0, nullptr, &tables_, plc_.get(), nullptr);
    }
    void TearDown() override
    {
        // The result is ignored because a test normally ends with no transaction open; one is left
        // over only when an assertion returned early.
        list_->cancelConfigTransaction();
        list_.reset();
    }

    // The settings written and the transaction completed, as a configuration dialog does.
    void configure(const std::vector<Setting>& settings)
    {
        // A failing ASSERT returns from this helper only, so the calling test carries on with
        // whatever was configured so far.
        ASSERT_TRUE(list_->startConfigTransaction());
        for (const Setting& s : settings) {
            vqReference ref;
            ASSERT_TRUE(list_->getReference(vqString(s.text), ref, 2, 0)) << s.text;
            ASSERT_TRUE(ref.write(s.value, 0u)) << s.text;
            // Writing the reference changes only the reference; this call passes it on to the
            // list, inside the transaction.
            ASSERT_TRUE(list_->write(ref)) << s.text;
        }
        ASSERT_TRUE(list_->completeConfigTransaction());
    }
    // The change checked inside a transaction of its own, which is then cancelled.
    vqStatus check(const std::vector<Setting>& change)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(list_->startConfigTransaction());
        std::vector<vqReference> refs(change.size());
        for (size_t i = 0; i < change.size(); ++i) {
            EXPECT_TRUE(list_->getReference(vqString(change[i].text), refs[i], 2, 0)) << change[i].text;
            EXPECT_TRUE(refs[i].write(change[i].value, 0u)) << change[i].text;
        }
        // The changed references go straight to the check without list_->write, so they are
        // compared with the configured values. The status is kept before the cancel, whose own
        // result is tested separately.
        vqStatus st = list_->validateConfig(refs.data(), int(refs.size()));
        EXPECT_TRUE(list_->cancelConfigTransaction());
        return st;
    }
    // Opens its own transaction, so it must not be called while another is open. The value is
    // taken from the reference, which stays usable after the cancel.
    unsigned read(const char* text)
    {
        EXPECT_TRUE(list_->startConfigTransaction());
        vqReference ref;
        EXPECT_TRUE(list_->getReference(vqString(text), ref, 2, 0)) << text;
        EXPECT_TRUE(list_->cancelConfigTransaction());
        return ref.getValueAsUInt();
    }

    CODE4St context_;
    // Built from context_, so it must stay declared after it.
    vqTableList tables_{context_, 6};
    vqMessageBoxRecorder boxes_;
    std::unique_ptr<vqPlc> plc_;
    std::unique_ptr<vqPLCObjectList> list_;
};

TEST_F(ConfigValidation, ConflictsWithWhatIsConfigured)
{
    // Run/stop and security values are the channel number plus one: %RS.IN 3 collides at %I0.2,
    // and %SEC.OUT 2 at %Q0.1. The code depends on which side changes: run/stop against a latch
    // gives 2016, a latch against run/stop 2015.
    const struct {
        const char* what;
        std::vector<Setting> configured;
        std::vector<Setting> change;
        long id;  // 0: accepted
        std::string text;
    } cases[] = {
        {"run/stop on a latch input", {{"%CAPT.IN2", 1}}, {{"%RS.IN", 3}}, 2016, "%I0.2 "},
        {"latch on the run/stop input", {{"%RS.IN", 1}}, {{"%CAPT.IN0", 1}}, 2015, "%I0.0 "},
        {"pulse output on the security output", {{"%SEC.OUT", 1}}, {{"%PLS.TYP", 1}}, 2017, "%Q0.0 "},
        {"counter input on the pulse loop",
         {{"%PLS.TYP", 2}, {"%PLS.TB", 5}, {"%PLS.LOOP", 1}},
         {{"%FC.TYP", 2}},
         7121,
         "%I0.0 "},
        {"security output on the counter's reflex",
         {{"%FC.TYP", 1}, {"%FC.RFX", 1}},
         {{"%SEC.OUT", 2}},
         7122,
         "%Q0.1 "},
        {"run/stop input on a counter input", {{"%FC.TYP", 2}}, {{"%RS.IN", 3}}, 7122, "%I0.2 "},
        {"nothing that takes I/O", {{"%RS.IN", 1}, {"%CAPT.IN2", 1}}, {{"%PLS.NB", 5}}, 0, ""},
        {"latch changes are not set against the counter", {{"%FC.TYP", 1}}, {{"%CAPT.IN0", 1}}, 0, ""},
        {"a free input", {{"%CAPT.IN2", 1}}, {{"%RS.IN", 4}}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The PLC object is shared by all cases, so each starts again from the default
        // application.
        plc_->CreateDefaultApp();
        configure(c.configured);
        const vqStatus st = check(c.change);
        if (c.id == 0) {
            EXPECT_TRUE(st) << st.code();
            continue;
        }
        EXPECT_EQ(st.code(), c.id);
        // The blank is part of the match: "%I0.2 " is looked for as "<%I0.2 >" in the first error.
        EXPECT_NE(std::string(st.error(0)).find("<" + c.text + ">"), std::string::npos) << std::string(st.error(0));
    }
}

TEST_F(ConfigValidation, TransactionsCompleteOrCancel)
{
    configure({{"%RS.IN", 2}});
    EXPECT_EQ(read("%RS.IN"), 2u);
    // The read above has already opened and cancelled a transaction, so the mark must survive
    // that.
    EXPECT_EQ(list_->isChangedForVQAPP(1), 1) << "a completed change marks the application file";

    // Cancelled: the snapshot is dropped, the image keeps the old value, the flag stays clear.
    ASSERT_TRUE(list_->startConfigTransaction());
    vqReference ref;
    ASSERT_TRUE(list_->getReference(vqString("%RS.IN"), ref, 2, 0));
    ASSERT_TRUE(ref.write(5u, 0u));
    // Unlike check(), this hands the 5 to the list, so the cancel has something to undo and 2 must
    // come back.
    ASSERT_TRUE(list_->write(ref));
    ASSERT_TRUE(list_->cancelConfigTransaction());
    EXPECT_EQ(read("%RS.IN"), 2u);
    EXPECT_EQ(list_->isChangedForVQAPP(1), 0);

    // A second transaction cannot open while one is.
    ASSERT_TRUE(list_->startConfigTransaction());
    EXPECT_EQ(list_->startConfigTransaction().code(), 3013);
    // The refused start must not disturb the open transaction, which still has to cancel normally.
    ASSERT_TRUE(list_->cancelConfigTransaction());
}

TEST_F(ConfigValidation, WithoutAPlcObjectNothingHappens)
{
    vqPLCObjectList alone(0, nullptr, &tables_, nullptr, nullptr);
    EXPECT_TRUE(alone.startConfigTransaction());
    EXPECT_TRUE(alone.completeConfigTransaction());
    EXPECT_TRUE(alone.cancelConfigTransaction());
}

TEST_F(ConfigValidation, FunctionsThatNeedTheirInputOrOutput)
{
    // Nothing is configured beforehand, so these answers are for the state SetUp leaves.
    EXPECT_EQ(list_->isAvailable(7), 1);
    EXPECT_EQ(list_->isAvailable(8), 1);
    EXPECT_EQ(list_->isAvailable(25), 1);
    EXPECT_EQ(list_->isAvailable(3), 1);
}

}  // namespace
