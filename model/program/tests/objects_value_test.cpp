/*
 * Checks vqValue, a pair of words with a value type, and vqReference, which joins an object with
 * an attribute and holds a value for them. The value tests cover the byte order, the type's effect
 * on reading and the bounds of the bit calls. The reference tests build on prototypes from the
 * object and attribute tables; the attribute decides which values a store accepts and what is
 * appended to the object's text. Refused stores are followed by a read, to show that the former
 * value is kept.
 */
#include <gtest/gtest.h>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"

namespace {

// An unknown type falls back to a default attribute, whose value type has no range check.
const vqAttribute& attr(int type)
{
    for (const vqAttribute& a : vqPLCObjectList::attributeTable)
        if (a.getAttribType() == type) return a;
    static vqAttribute none;
    return none;
}

const vqPLCObject& kind(int type)
{
    for (const vqPLCObject& o : vqPLCObjectList::objectTable)
        if (o.getType() == type) return o;
    static vqPLCObject none;
    return none;
}

TEST(ObjectsValue, BytesAreLittleEndianWords)
{
    // The lowest byte of the first word comes out first: 0x04030201 gives 1, 2, 3, 4, and the
    // second word continues with 5 to 8.
    vqValue v(0x04030201u, 0x08070605u);
    unsigned char b[8] = {};
    EXPECT_EQ(v.get(b, 8), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], i + 1);
    EXPECT_EQ(v.getType(), 2);
    unsigned char in[8] = {0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
    v.put(in, 8);
    unsigned w0 = 0, w1 = 0;
    v.get(w0, w1);
    EXPECT_EQ(w0, 0xFFFFu);
    EXPECT_EQ(w1, 1u);
}

TEST(ObjectsValue, ByteConstructorTypes)
{
    unsigned char b[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The length picks the type: 0 and 1 give type 5, 2 gives 6, 5 gives 7, and 3, 8 and 12 give
    // 8. Length 0 still copies one byte, 12 is cut to the 8 that two words hold, and bytes not
    // supplied read as zero.
    struct Case {
        int n;
        int type;
        int copied;
    } cases[] = {
        {0, 5, 1}, {1, 5, 1}, {2, 6, 2}, {3, 8, 3}, {5, 7, 5}, {8, 8, 8}, {12, 8, 8},
    };
    for (const Case& c : cases) {
        vqValue v(b, c.n);
        EXPECT_EQ(v.getType(), c.type) << c.n;
        unsigned char out[8] = {};
        v.get(out, 8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], i < c.copied ? b[i] : 0) << c.n << " byte " << i;
    }
}

TEST(ObjectsValue, GetBoundsAndBits)
{
    vqValue v(0, 0);
    unsigned char out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A negative count copies nothing and returns 0, so the 9s stay.
    EXPECT_EQ(v.get(out, -3), 0);
    EXPECT_EQ(out[0], 9);
    v.setBit(15);
    unsigned w = 0;
    v.get(w);
    EXPECT_EQ(w, 0x8000u);
    // Bit numbers run from 0 to 15 here; 16 and -1 are ignored and the word stays 0x8000.
    v.setBit(16);
    v.setBit(-1);
    v.get(w);
    EXPECT_EQ(w, 0x8000u);
    v.clrBit(15);
    v.get(w);
    EXPECT_EQ(w, 0u);
}

TEST(ObjectsValue, TrueValueByType)
{
    // Type 2 reads the low 16 bits as signed, so 65535 becomes -1. Type 3 reads them as unsigned,
    // so 0x12345 becomes 0x2345. Type 5 returns 40000 unchanged. The second word passes through
    // untouched in each case.
    struct Case {
        unsigned w0;
        int type;
        long value;
    } cases[] = {
        {65535, 2, -1},    {65535, 3, 65535},     {32767, 2, 32767},
        {32767, 3, 32767}, {0x12345u, 3, 0x2345}, {40000, 5, 40000},
    };
    for (const Case& c : cases) {
        vqValue v(c.w0, 7);
        v.setType(c.type);
        long value = 0;
        unsigned second = 0;
        v.getTrue(value, second);
        EXPECT_EQ(value, c.value) << c.w0 << " type " << c.type;
        EXPECT_EQ(second, 7u);
    }
}

TEST(ObjectsValue, EqualityCountsTheType)
{
    vqValue a(5, 6), b(5, 6);
    EXPECT_TRUE(a == b);
    // The words still match; the type alone makes the two differ.
    b.setType(3);
    EXPECT_TRUE(a != b);
    b = a;
    b = 9u;  // sets w0 only
    unsigned w0 = 0, w1 = 0;
    b.get(w0, w1);
    EXPECT_EQ(w0, 9u);
    EXPECT_EQ(w1, 6u);
}

TEST(ObjectsReference, EmptyReference)
{
    vqReference r;
    EXPECT_FALSE(r.defined());
    vqValue out;
    // Reading needs a defined reference and fails with 2013, although the write below is accepted
    // and its number can be fetched.
    vqStatus st = r.read(out);
    EXPECT_EQ(st.code(), 2013);
    // The default attribute's value type 9 has no check.
    EXPECT_TRUE(r.write(vqValue(70000, 0)));
    EXPECT_EQ(r.getValueAsUInt(), 70000u);
    EXPECT_EQ(r.getObjectType(), 1000);
    EXPECT_EQ(r.getSortOrder(), -1);
    vqString s;
    r.getResolved(s);
    EXPECT_STREQ(s, "");
}

TEST(ObjectsReference, GuardedStores)
{
    vqPLCObject mw(kind(20));
    mw.setResolved("%MW3");
    vqReference r(&mw, &attr(83));  // %MWi: value type 2, 0-65535
    EXPECT_TRUE(r.write(vqValue(65535, 0)));
    vqStatus st = r.write(vqValue(70000, 0));
    EXPECT_EQ(st.code(), 1750);
    EXPECT_EQ(r.getValueAsUInt(), 65535u);
    // The same stored 65535 reads as -1 here because the attribute's value type 2 is signed, while
    // getValueAsUInt ignores the sign.
    EXPECT_EQ(r.getValueAsLong(), -1);
    // The two-word form applies the same range, and a refusal leaves 65535 in place.
    st = r.write(70000, 0);
    EXPECT_EQ(st.code(), 1750);
    EXPECT_EQ(r.getValueAsUInt(), 65535u);
    EXPECT_TRUE(r.write(12, 34));

    vqPLCObject tm(kind(9));
    tm.setResolved("%TM1");
    vqReference whole(&tm, &attr(110));  // %TMi as a whole: value type 12
    EXPECT_EQ(whole.write(vqValue(1, 0)).code(), 2021);
    EXPECT_TRUE(whole.write(1, 0));  // stores nothing, succeeds
    EXPECT_EQ(whole.getValueAsUInt(), 0u);
    EXPECT_TRUE(whole.isBaseReference());

    vqReference sp(&tm, &attr(50));  // %TMi_SP 0-9999
    // The upper limit is inclusive: 9999 is taken and 10000 refused.
    EXPECT_EQ(sp.write(vqValue(10000, 0)).code(), 1750);
    EXPECT_TRUE(sp.write(vqValue(9999, 0)));
    vqValue out;
    EXPECT_TRUE(sp.read(out));
    EXPECT_EQ(out.getType(), 2);
    unsigned char bytes[12] = {};
    // The buffer has 12 bytes but a value is two 4-byte words, so 8 are copied. 9999 is 0x270F,
    // hence 0x0F then 0x27.
    EXPECT_EQ(sp.getValueAsBytes(bytes, 12), 8);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 9999);
}

TEST(ObjectsReference, CopiesAndSelfAssignment)
{
    vqPLCObject tm(kind(9));
    tm.setResolved("%TM4");
    vqReference r(&tm, &attr(54));
    // Assigning a reference to itself must keep the object and attribute it holds, as the text
    // read next shows.
    r = r;
    vqString s;
    r.getResolved(s);
    EXPECT_STREQ(s, "%TM4.P");
    vqReference c(r);
    tm.setResolved("%TM5");  // the reference holds its own copy
    c.getResolved(s);
    EXPECT_STREQ(s, "%TM4.P");
}

TEST(ObjectsReference, IndicesAndTexts)
{
    struct Case {
        int kindType;
        const char* resolved;
        int attrType;
        int index;
        // The attribute's index always lands in z here and also fills the places the object leaves
        // open. "%MW10" with index 5 gives 10, 5, 5; "%IW0.1" with index 7 keeps its own 0 and 1
        // and gives 0, 1, 7; "%CAPT" has no number, so 3 fills x, y and z.
        int x, y, z;
        const char* text;
    } cases[] = {
        {17, "%I0.3", 79, -1, 0, 3, -1, "%I0.3"},   {20, "%MW10", 106, 5, 10, 5, 5, "%MW10:5"},
        {5, "%CAPT", 18, 3, 3, 3, 3, "%CAPT.IN3"},  {21, "%IW0.1", 86, 7, 0, 1, 7, "%IW0.1:X7"},
        {20, "%MW12", 84, 3, 12, 3, 3, "%MW12:X3"}, {11, "%DR1", 64, 4, 1, 4, 4, "%DR1.STEP4"},
    };
    for (const Case& c : cases) {
        vqPLCObject o(kind(c.kindType));
        o.setResolved(c.resolved);
        // The table's attributes are shared and const, so the index is set on a copy.
        vqAttribute a(attr(c.attrType));
        a.setXAddr(c.index);
        vqReference r(&o, &a);
        EXPECT_EQ(r.getXAddr(), c.x) << c.text;
        EXPECT_EQ(r.getYAddr(), c.y) << c.text;
        EXPECT_EQ(r.getZAddr(), c.z) << c.text;
        vqString s;
        r.getResolved(s);
        EXPECT_STREQ(s, c.text);
    }
}

TEST(ObjectsReference, SymbolTextKeepsItsOwnLetters)
{
    vqPLCObject o(kind(9));
    o.setResolved("%TM2");
    o.setSymbolic("PUMP_j");
    vqReference r(&o, &attr(54));
    vqString s;
    r.getSymbolic(s);
    EXPECT_STREQ(s, "PUMP_j.P");  // the symbol is not passed through the index letters
    o.setSymbolic("");
    // A new reference is needed because r keeps its copy of the object with the old symbol.
    // Without a symbol the text is empty, not a bare ".P".
    vqReference none(&o, &attr(54));
    none.getSymbolic(s);
    EXPECT_STREQ(s, "");
}

TEST(ObjectsReference, Commentable)
{
    // Object kind and attribute must both allow a comment: kind 9 passes with attribute 110 and
    // fails with 54.
    struct Case {
        int kindType;
        int attrType;
        bool commentable;
    } cases[] = {
        {20, 83, true},    // %MWi
        {9, 110, true},    // %TMi as a whole
        {9, 54, false},    // %TMi_P
        {20, 84, false},   // a bit of a word
        {30, 136, false},  // a constant: the kind is not commentable
    };
    for (const Case& c : cases) {
        vqReference r(&kind(c.kindType), &attr(c.attrType));
        EXPECT_EQ(bool(r.isCommentable()), c.commentable) << c.kindType << "/" << c.attrType;
    }
}

}  // namespace
