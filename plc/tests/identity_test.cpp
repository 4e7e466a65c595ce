// The controller's identification and state as decoded from their replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plc/vqPlcIdentity.h"

namespace {

// An identification reply: range 3, version 0x21, the name, two unused bytes, then skill,
// type and reference.
void ident(unsigned char out[27], const std::string& name, int declared = -1)
{
    // The filler is neither 0 nor one of the expected values, so a field read from the wrong byte
    // fails its comparison. The two bytes after the name keep it.
    std::memset(out, 0xCC, 27);
    out[1] = 3;
    out[2] = 0x21;
    // A declared length changes this byte alone. The three fields below are still placed by the
    // real size of the name, which lets a test announce more characters than it supplies.
    out[3] = uint8_t(declared < 0 ? int(name.size()) : declared);
    for (std::size_t i = 0; i < name.size() && 4 + i < 27; ++i) out[4 + i] = uint8_t(name[i]);
    const std::size_t n = name.size();
    if (6 + n < 27) out[6 + n] = 0x41;
    if (7 + n < 27) out[7 + n] = 0x42;
    if (8 + n < 27) out[8 + n] = 0x43;
}

// The fields have no fixed offset: they start two bytes after the end of the name, at 6 plus its
// length. With 18 characters they take bytes 24, 25 and 26, the last of the reply; with 19 the
// third would be byte 27, so it must read 0.
TEST(PlcIdent, FieldsFollowTheName)
{
    const struct {
        std::string name;
        unsigned skill, type, reference;
    } cases[] = {
        {"", 0x41, 0x42, 0x43},                    // bytes 6, 7, 8
        {"ABCDE", 0x41, 0x42, 0x43},               // bytes 11, 12, 13
        {"ABCDEFGHIJKLMNOPQR", 0x41, 0x42, 0x43},  // 18 characters: the last fit exactly
        {"ABCDEFGHIJKLMNOPQRS", 0x41, 0x42, 0},    // the reference would lie past the reply
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char r[27];
        ident(r, c.name);
        vqPlcIdent id;
        id.SetValue(r);
        EXPECT_EQ(id.ProductRange(), 3u);
        EXPECT_EQ(id.ProductVersion(), 0x21u);
        EXPECT_EQ(std::string(id.ProductName().charText()), c.name);
        EXPECT_EQ(id.MainModuleSkill(), c.skill);
        EXPECT_EQ(id.MainModuleProductType(), c.type);
        EXPECT_EQ(id.CatalogueReference(), c.reference);
    }
}

TEST(PlcIdent, LongNamesStayInsideTheReply)
{
    // A declared length beyond the 23 bytes that follow it takes only what the reply holds,
    // and the fields that would follow read 0, not memory behind the reply.
    for (int declared : {24, 25, 200, 255}) {
        SCOPED_TRACE(declared);
        unsigned char r[27];
        // The 23 characters fill bytes 4 to 26, so only the length byte differs between the cases.
        // The helper drops its three field bytes as well, since the first would land at 29.
        ident(r, "ABCDEFGHIJKLMNOPQRSTUVW", declared);
        vqPlcIdent id;
        id.SetValue(r);
        EXPECT_EQ(std::string(id.ProductName().charText()), "ABCDEFGHIJKLMNOPQRSTUVW");
        EXPECT_EQ(id.MainModuleSkill(), 0u);
        EXPECT_EQ(id.MainModuleProductType(), 0u);
        EXPECT_EQ(id.CatalogueReference(), 0u);
    }
}

// A decoded name must belong to its object, not point into the reply or into the object it was
// copied from. Both the copy constructor and the assignment are exercised.
TEST(PlcIdent, CopiesKeepTheirOwnName)
{
    unsigned char r[27];
    ident(r, "SIM");
    vqPlcIdent copy;
    {
        vqPlcIdent id;
        id.SetValue(r);
        vqPlcIdent constructed(id);
        copy = constructed;
        // Reusing the buffer and decoding into the source again would change a shared name. The
        // end of the scope then destroys both sources before the assigned copy is read.
        ident(r, "OTHER");
        id.SetValue(r);
        EXPECT_EQ(std::string(constructed.ProductName().charText()), "SIM");
    }
    EXPECT_EQ(std::string(copy.ProductName().charText()), "SIM");
    EXPECT_EQ(copy.MainModuleSkill(), 0x41u);
}

// Byte 0 holds two bits per LED, from the lowest up: run, err, IO, com. The lower bit of a pair
// means on and the upper one blinking, and blinking wins when both are set. So 0x28 has bits 3 and
// 5 set, which makes err and IO blink.
TEST(PlcState, LedsTakeTheSecondBitFirst)
{
    const struct {
        unsigned char byte0;
        LEDSTATE run, err, io, com;
    } cases[] = {
        {0x03, LedBlink, LedOff, LedOff, LedOff},   {0x01, LedOn, LedOff, LedOff, LedOff},
        {0x02, LedBlink, LedOff, LedOff, LedOff},   {0x04, LedOff, LedOn, LedOff, LedOff},
        {0x28, LedOff, LedBlink, LedBlink, LedOff}, {0x40, LedOff, LedOff, LedOff, LedOn},
        {0xC0, LedOff, LedOff, LedOff, LedBlink},   {0x00, LedOff, LedOff, LedOff, LedOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte0));
        unsigned char r[13] = {c.byte0};
        vqPlcState s;
        s.SetValue(r);
        EXPECT_EQ(s.LedRun(), c.run);
        EXPECT_EQ(s.LedErr(), c.err);
        EXPECT_EQ(s.LedIO(), c.io);
        EXPECT_EQ(s.LedCom(), c.com);
    }
}

TEST(PlcState, EachFlagFromItsBit)
{
    using Get = uint8_t (vqPlcState::*)() const;
    const struct {
        const char* name;
        int byte;
        int bit;
        Get get;
    } cases[] = {
        {"run", 1, 0, &vqPlcState::IsRun},
        {"breakpoint", 1, 4, &vqPlcState::IsStopOnBkp},
        {"watchdog", 1, 5, &vqPlcState::IsWatchDogDone},
        {"grafcet overrun", 1, 7, &vqPlcState::IsOverRunGrafcet},
        {"forced", 1, 3, &vqPlcState::IsForceIO},
        {"ram executable", 11, 2, &vqPlcState::IsAppRamExecutable},
        {"ram checksum", 11, 1, &vqPlcState::IsAppRamWithCksOk},
        {"ram protected", 11, 3, &vqPlcState::IsAppRamProtected},
        {"ram differs", 11, 4, &vqPlcState::IsAppRamDifferentWithEEP},
        {"ram compatible", 11, 5, &vqPlcState::IsAppRamCompatibleWithOS},
        {"scheduler", 11, 6, &vqPlcState::IsPlcWithSchedulerBlock},
        {"eep executable", 12, 2, &vqPlcState::IsAppEEPExecutable},
        {"eep checksum", 12, 1, &vqPlcState::IsAppEEPWithCksOk},
        {"eep protected", 12, 3, &vqPlcState::IsAppEEPProtected},
        {"eep autoload", 12, 4, &vqPlcState::IsAppEEPAutoload},
        {"eep compatible", 12, 5, &vqPlcState::IsAppEEPCompatibleWithOS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bit alone sets the flag and no other; every other bit leaves it clear.
        unsigned char only[13] = {};
        only[c.byte] = uint8_t(1 << c.bit);
        vqPlcState s;
        s.SetValue(only);
        // Comparing addresses within the table tells whether this is the row under test, so that
        // row must give 1 and the others 0. Two getters that read the same bit would show here.
        for (const auto& other : cases) EXPECT_EQ((s.*other.get)(), &other == &c ? 1 : 0) << other.name;
        unsigned char rest[13];
        std::memset(rest, 0xFF, sizeof rest);
        // The cast drops the high bits that the complement sets in an int: bit 4 gives 0xEF.
        rest[c.byte] = uint8_t(~(1 << c.bit));
        // The object still holds the flag set by the first decoding, so this also proves that
        // SetValue clears what an earlier reply left.
        s.SetValue(rest);
        EXPECT_EQ((s.*c.get)(), 0);
    }
}

}  // namespace
