// Values read from the controller reach their references whatever kind of value they hold.
#include <gtest/gtest.h>

#include "model/program/tests/application_fixture.h"

namespace {

class ReadStore : public ApplicationFixture {
protected:
    vqReference ref(const char* name)
    {
        vqReference r;
        EXPECT_TRUE(app->GetObjList()->getReference(vqString(name), r, 1, 0)) << name;
        return r;
    }
};

TEST_F(ReadStore, EveryKindOfValueIsStoredAndAStepCounterIsLeftAlone)
{
    const struct {
        const char* name;
        unsigned w0;
        unsigned expected;
    } cases[] = {
        {"%M3", 1, 1},
        {"%MW4", 1234, 1234},
        {"%TM0.V", 77, 77},
        // An unsigned word: the word store used to drop it, so its live value never changed.
        {"%FC.V", 40000, 40000},
    };
    for (const auto& c : cases) {
        vqReference r = ref(c.name);
        ASSERT_TRUE(vqPlc::StoreReadValue(r, c.w0, 0)) << c.name;
        EXPECT_EQ(r.getValueAsUInt(), c.expected) << c.name;
    }
    vqReference step = ref("%SC0");
    const unsigned before = step.getValueAsUInt();
    EXPECT_TRUE(vqPlc::StoreReadValue(step, 5, 0));
    EXPECT_EQ(step.getValueAsUInt(), before);
}

}  // namespace
