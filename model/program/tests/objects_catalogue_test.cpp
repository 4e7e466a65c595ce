/*
 * Checks the two static tables of vqPLCObjectList, object kinds and attributes, and the range,
 * flag and copy behaviour of a table row. Rows are found by their template name, in which i and j
 * stand for the addresses of an instance. An attribute points to its object through the owner's
 * kind number, so the table test gathers the kinds first and then looks up each owner. The tables
 * are shared by the whole program, so a test that changes a row works on its own copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "model/program/vqPLCObjectList.h"

namespace {

// A linear search by exact template name. The result points into the static table, or is null when
// no row has that name.
const vqAttribute* byName(const char* name)
{
    for (const vqAttribute& a : vqPLCObjectList::attributeTable)
        if (std::strcmp(a.name(), name) == 0) return &a;
    return nullptr;
}

TEST(ObjectsCatalogue, TablesHoldEveryKindAndAttributeOnce)
{
    std::set<int> kinds, types;
    for (const vqPLCObject& o : vqPLCObjectList::objectTable) {
        // insert() reports false in second when the number is already there, so a repeated kind
        // fails here; the attribute types below are tested in the same way. Addresses of -1 mark a
        // row as a template without an instance.
        EXPECT_TRUE(kinds.insert(o.getType()).second) << o.resolvedText();
        EXPECT_EQ(o.getXAddr(), -1);
        EXPECT_EQ(o.getYAddr(), -1);
        EXPECT_EQ(o.ownedBy(), -1);
        EXPECT_STREQ(o.symbolicText(), "");
    }
    EXPECT_EQ(kinds.size(), 36u);
    for (const vqAttribute& a : vqPLCObjectList::attributeTable) {
        EXPECT_TRUE(types.insert(a.getAttribType()).second) << a.name();
        EXPECT_TRUE(kinds.count(a.getOwner())) << a.name();
        EXPECT_EQ(a.getXAddr(), -1);
    }
    EXPECT_EQ(types.size(), 145u);
    // Second instances of %FC_Si and %FC_THi, and the third of %FILT_BLKi, are no entries.
    for (int t : {14, 15, 36, 38}) EXPECT_EQ(types.count(t), 0u) << t;
    // Type 34 stands between 27 and 28.
    EXPECT_EQ(vqPLCObjectList::objectTable[28].getType(), 34);
    EXPECT_STREQ(vqPLCObjectList::objectTable[28].resolvedText(), "%PROG");
}

TEST(ObjectsCatalogue, DefaultAttribute)
{
    vqAttribute a;
    // Both start with values that differ from the expected 0 and 65535, so a call that left them
    // alone would fail.
    unsigned lo = 1, hi = 0;
    a.getValueRange(lo, hi);
    EXPECT_EQ(a.getAttribType(), 1000);
    EXPECT_EQ(a.getOwner(), 1000);
    EXPECT_STREQ(a.name(), "");
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 65535u);
    EXPECT_EQ(a.getSizeOfValue(), 9);
    EXPECT_EQ(a.getPosition(), 0);
    EXPECT_EQ(a.getXAddr(), -1);
    EXPECT_TRUE(a.isDataAttr());
}

// Ranges are held as unsigned numbers. The unsigned 32-bit form of -32768 is 4294934528, and a
// 64-bit long would keep it as that large positive number unless the sign is restored first. The
// int32_t variant must agree on the low end.
TEST(ObjectsCatalogue, TrueRangesStaySignedOn64Bits)
{
    struct Case {
        const char* name;
        long low, high;
    } cases[] = {
        {"%MWi", -32768, 32767},  // signed word over 0-65535
        {"%TMi_P", 0, 9999},       {"%PLS_SP", 0, 32767},
        {"i", -32768, 32767},  // stored as the unsigned form of -32768
        {"%FC_SP", 0, 65535},  // unsigned word keeps its range
        {"%XBNET_SLVADDR", 1, 98},
    };
    for (const Case& c : cases) {
        const vqAttribute* a = byName(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        long lo = 0, hi = 0;
        a->getTrueRangeForValue(lo, hi);
        EXPECT_EQ(lo, c.low) << c.name;
        EXPECT_EQ(hi, c.high) << c.name;
        int32_t l32 = 0, h32 = 0;
        a->getTrueRangeForValue(l32, h32);
        EXPECT_EQ(l32, c.low) << c.name;
    }
}

// This is the range of the index inside an instance. Bit chains and word tables give a length and
// start at 1; numbered parts and bits start at 0. An attribute without such an index answers -1
// for both ends.
TEST(ObjectsCatalogue, AttributeIndexRanges)
{
    struct Case {
        const char* name;
        int first, last;
    } cases[] = {
        {"%FILT_BLKi", 0, 2}, {"%CAPT_INi", 0, 5}, {"%FC_SSi", 0, 1},  {"%FC_THi", 0, 1},  {"%DRi_STEPj", 0, 7},
        {"%DRi_BITj", 0, 15}, {"%MWi:Xj", 0, 15},  {"%SBRi_j", 0, 15}, {"%SCi_j", 0, 255}, {"%Mi:j", 1, 16},
        {"%MWi:j", 1, 256},   {"%SWi:j", 1, 128},  {"%KWi:j", 1, 64},  {"%TMi_P", -1, -1}, {"%MWi", -1, -1},
    };
    for (const Case& c : cases) {
        const vqAttribute* a = byName(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        int f = 0, l = 0;
        a->getAddrRange(f, l);
        EXPECT_EQ(f, c.first) << c.name;
        EXPECT_EQ(l, c.last) << c.name;
    }
}

// The kind is a set of flags, so one attribute can answer true to several questions: 0x16 has
// three bits set, and three of the calls below say yes.
TEST(ObjectsCatalogue, KindFlags)
{
    const vqAttribute* kw = byName("%KWi");  // 0x16: internal and external configuration, animatable
    ASSERT_NE(kw, nullptr);
    EXPECT_TRUE(kw->isIntConfigAttr());
    EXPECT_TRUE(kw->isExtConfigAttr());
    EXPECT_TRUE(kw->isAnimatable());
    EXPECT_FALSE(kw->isDataAttr());
    EXPECT_TRUE(byName("%APP_NAME")->isHeaderAttr());
    EXPECT_TRUE(byName("%TMi")->isBaseAttr());
    EXPECT_TRUE(byName("%Mi:j")->isBitChain());
    EXPECT_TRUE(byName("%MWi:j")->isWordTable());
    EXPECT_TRUE(byName("%TMi_V")->isDataAttr());
}

TEST(ObjectsCatalogue, CopyKeepsEveryField)
{
    // Copied by value, so that setXAddr() changes this copy and leaves the shared table row as it
    // was.
    vqAttribute a = *byName("%DRi_BITj");
    a.setXAddr(4);
    vqAttribute b;
    b = a;
    b = b;  // self-assignment does nothing
    vqString s;
    b.getAttribString(s);
    // The attribute text drops the object part and writes a dot for the underscore: "%DRi_BITj"
    // gives ".BITj". Owner 11 below is the kind of %DR.
    EXPECT_STREQ(s, ".BITj");
    EXPECT_EQ(b.getXAddr(), 4);
    EXPECT_EQ(b.getPosition(), 8);
    EXPECT_EQ(b.getOwner(), 11);
}

}  // namespace
