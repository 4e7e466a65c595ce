// The records of the configuration area: decoding from the snapshot's raw copy, the checks that
// keep the fast counter, the pulse output and the application's selections from claiming the
// same inputs, and encoding back.
#include <cstring>

#include "platform/ByteOrder.h"
#include "plc/vqPlcConfig.h"
#include "plc/vqPlcImage.h"

namespace plcconfig {

namespace {

// Area offsets.
constexpr int kAreaFcBytes7 = 32;   // 10 bytes
constexpr int kAreaFcWord2 = 42;    // and 44
constexpr int kAreaFcBytes17 = 46;  // 18 bytes
// Starts right behind the 18 bytes at 46 to 63; the 14 bytes at 66 then end at 79, just before the
// timer presets.
constexpr int kAreaPulseWord2 = 64;
constexpr int kAreaPulseBytes6 = 66;  // 14 bytes
constexpr int kAreaTimerPresets = 80;
constexpr int kAreaCounterPresets = 144;
constexpr int kAreaFcWord0 = 176;
constexpr int kAreaPulseWord0 = 178;
// One bit per timer, eight to a byte, so 32 timers fill bytes 180 to 183 and the 16 counters fill
// 184 and 185.
constexpr int kAreaTimerBits = 180;
constexpr int kAreaCounterBits = 184;
constexpr int kAreaFlags = 186;  // bit 0 fast counter, bit 1 pulse
constexpr int kAreaDrumBits = 187;
constexpr int kAreaTimerFirst = 192;
constexpr int kAreaPulseBase = 224;
constexpr int kAreaTimerSecond = 240;
constexpr int kAreaDrumSteps = 272;
constexpr int kAreaDrumWords8 = 288;
constexpr int kAreaDrumWords16 = 352;
// Register values are split: the four high bytes lie together here and the four low bytes follow
// at 484.
constexpr int kAreaRegisterHigh = 480;
constexpr int kAreaRegisterLow = 484;
// Three records of 6 bytes end at 505, the last byte of the 506-byte area.
constexpr int kAreaExt = 488;

// Points into the one shared snapshot, so what a Write function stores is seen at once by the next
// Read function and by the conflict checks.
uint8_t* area() { return Snapshot().area; }

// No bounds check here: the offset has to be valid already, which is why the indexed functions
// test their index before they come this far.
uint16_t areaWord(int at) { return plcimage::getBE16(area() + at); }
void setAreaWord(int at, uint16_t v) { plcimage::putBE16(area() + at, v); }

bool areaBit(int at, int bit) { return (area()[at] >> bit) & 1; }
// Changes one bit and keeps the other seven. Byte 186 depends on this, since the fast counter and
// the pulse record each own one bit of it.
void setAreaBit(int at, int bit, bool on)
{
    const uint8_t mask = uint8_t(1u << bit);
    area()[at] = on ? uint8_t(area()[at] | mask) : uint8_t(area()[at] & ~mask);
}

// Takes check results only. ConfIndex is already a final code and is returned directly; passed
// through here, 52 would come out as 51.
unsigned done(int check) { return TranslateConfig(check); }

// Area and record share the same layout here, so the block is copied whole and then the two group
// words are rewritten from big-endian to little-endian. The copy must come first or it would undo
// the swap.
void decodeAppli(uint8_t r[kAppliSize])
{
    std::memcpy(r, area(), kAppliSize);
    le::putU16(r + appli::kGroupsOne, areaWord(appli::kGroupsOne));
    le::putU16(r + appli::kGroupsTwo, areaWord(appli::kGroupsTwo));
}

void encodeAppli(const uint8_t r[kAppliSize])
{
    std::memcpy(area(), r, kAppliSize);
    setAreaWord(appli::kGroupsOne, le::getU16(r + appli::kGroupsOne));
    setAreaWord(appli::kGroupsTwo, le::getU16(r + appli::kGroupsTwo));
}

// Record bytes 32-33 travel as one word: the area's big-endian word at 61.
constexpr int kFcWord32 = 32;

// Gathers the record from four separate places of the area: the word at 176, the words at 42 and
// 44, one flag bit, and the byte runs at 32 and 46.
void decodeFastCounter(uint8_t r[kFastCounterSize])
{
    le::putU16(r + fc::kWord0, areaWord(kAreaFcWord0));
    le::putU16(r + fc::kWord2, areaWord(kAreaFcWord2));
    le::putU16(r + fc::kWord4, areaWord(kAreaFcWord2 + 2));
    r[fc::kFlag] = areaBit(kAreaFlags, 0);
    std::memcpy(r + fc::kMode, area() + kAreaFcBytes7, 10);
    std::memcpy(r + fc::kInput, area() + kAreaFcBytes17, 18);
    // 46 + 32 - 17 gives 61. This must follow the 18-byte copy, which has just placed the same two
    // bytes in the record in the area's order.
    le::putU16(r + kFcWord32, areaWord(kAreaFcBytes17 + kFcWord32 - fc::kInput));
}

void encodeFastCounter(const uint8_t r[kFastCounterSize])
{
    setAreaWord(kAreaFcWord0, le::getU16(r + fc::kWord0));
    setAreaWord(kAreaFcWord2, le::getU16(r + fc::kWord2));
    setAreaWord(kAreaFcWord2 + 2, le::getU16(r + fc::kWord4));
    // Any nonzero flag byte is stored as a set bit, so it reads back as 1.
    setAreaBit(kAreaFlags, 0, r[fc::kFlag] != 0);
    std::memcpy(area() + kAreaFcBytes7, r + fc::kMode, 10);
    std::memcpy(area() + kAreaFcBytes17, r + fc::kInput, 18);
    // Overwrites two bytes that the copy above stored in little-endian order; placed before the
    // copy, the swap would be lost.
    setAreaWord(kAreaFcBytes17 + kFcWord32 - fc::kInput, le::getU16(r + kFcWord32));
}

void decodePulse(uint8_t r[kPulseSize])
{
    le::putU16(r + pulse::kWord0, areaWord(kAreaPulseWord0));
    le::putU16(r + pulse::kWord2, areaWord(kAreaPulseWord2));
    r[pulse::kBase] = area()[kAreaPulseBase];
    r[pulse::kFlag] = areaBit(kAreaFlags, 1);
    std::memcpy(r + pulse::kType, area() + kAreaPulseBytes6, 14);
}

void encodePulse(const uint8_t r[kPulseSize])
{
    setAreaWord(kAreaPulseWord0, le::getU16(r + pulse::kWord0));
    setAreaWord(kAreaPulseWord2, le::getU16(r + pulse::kWord2));
    area()[kAreaPulseBase] = r[pulse::kBase];
    setAreaBit(kAreaFlags, 1, r[pulse::kFlag] != 0);
    std::memcpy(area() + kAreaPulseBytes6, r + pulse::kType, 14);
}

bool selects(uint8_t selection, int position) { return (selection >> position) & 1; }

// The inputs the fast counter takes, by the positions that application byte 13 selects.
bool takenByFastCounter(const uint8_t* f, int position)
{
    switch (position) {
    case 0: return f[fc::kMode] != 0;
    case 1: return f[9] == 8;
    case 2: return (f[fc::kMode] & 0x02) != 0;
    case 3: return (f[fc::kMode] & 0x40) != 0;
    case 4: return f[12] == 6;
    default: return false;
    }
}

// Compares the new record with the stored one and checks only the selection bytes that differ, so
// writing back an unchanged record succeeds even if the area already holds a conflict. The first
// conflict found is the result.
int checkAppli(const uint8_t* now, const uint8_t* next)
{
    uint8_t f[kFastCounterSize], p[kPulseSize];
    decodeFastCounter(f);
    decodePulse(p);
    const uint8_t select = next[appli::kSelect], set = next[appli::kSet], output = next[appli::kOutput];
    if (select != now[appli::kSelect]) {
        // Only bits 0 to 5 count. With select 0x04 and set 0x05, bit 2 is in both, which gives -11
        // and so code 57.
        if (select & set & 0x3F) return CheckSelectedInSet;
        if (selects(select, 0)) {
            if (f[fc::kMode] != 0) return CheckTakenByFastCounter;
            if (p[pulse::kType] == 2 && p[pulse::kLoop] != 0) return CheckTakenByPulse;
        }
        if (selects(select, 2) && (f[fc::kMode] & 0x02)) return CheckFastCounterMode;
        // Positions 1, 3 and 4 look at fast-counter bytes 9, 11 and 12; any nonzero value there
        // blocks the selection.
        for (int position : {1, 3, 4})
            if (selects(select, position) && f[8 + position] != 0) return CheckTakenByFastCounter;
    }
    if (set != now[appli::kSet]) {
        // Only bits newly set are tested, so clearing bits is always allowed. Going from 0x01 to
        // 0x03 leaves 0x02 to compare with the selection.
        const uint8_t added = uint8_t(set & ~now[appli::kSet]);
        if (added & select & 0x3F) return CheckSelection;
    }
    if (output != now[appli::kOutput]) {
        if (selects(output, 0) && p[pulse::kType] != 0) return CheckTakenByPulse;
        if ((selects(output, 1) || selects(output, 2)) && f[fc::kInput] == 1) return CheckFastCounterInput;
    }
    return CheckOk;
}

// The counterpart of checkAppli, run when the counter is the record being written: f is the new
// record, the other two come from the raw copy. Its caller skips it for mode 0, so a selected
// position 0 always conflicts here.
int checkFastCounter(const uint8_t* f)
{
    uint8_t a[kAppliSize], p[kPulseSize];
    decodeAppli(a);
    decodePulse(p);
    for (int position = 0; position < 6; ++position)
        if (selects(a[appli::kSelect], position) && takenByFastCounter(f, position)) return CheckSelection;
    // The base is not tested: WritePulseConf keeps a nonzero loop byte only with base 5 or 6.
    if (p[pulse::kLoop] == 1) return CheckTakenByPulse;
    if ((selects(a[appli::kOutput], 1) || selects(a[appli::kOutput], 2)) && f[fc::kInput] == 1) return CheckPulseOutput;
    return CheckOk;
}

// Called only for a nonzero type. Output bit 0 excludes the pulse whatever its base, while the
// fast counter and selection 0 matter only for base 5 or 6 with the loop byte at 1.
int checkPulse(const uint8_t* p)
{
    uint8_t a[kAppliSize], f[kFastCounterSize];
    decodeAppli(a);
    decodeFastCounter(f);
    if (selects(a[appli::kOutput], 0)) return CheckPulseOutput;
    if ((p[pulse::kBase] == 5 || p[pulse::kBase] == 6) && p[pulse::kLoop] == 1) {
        if (f[fc::kMode] != 0) return CheckFastCounterMode;
        if (selects(a[appli::kSelect], 0)) return CheckSelection;
    }
    return CheckOk;
}

}  // namespace

uint8_t TranslateConfig(int result)
{
    switch (result) {
    case 1: return 0;
    case 3: return 50;
    case -1: return 53;
    case -2: return 54;
    case -3: return 55;
    case -4: return 56;
    // The conflicts map in reverse order: -11 gives 57, -14 gives 60 and -17 gives 63.
    default: return result <= -11 && result >= -17 ? uint8_t(57 + (-11 - result)) : 51;
    }
}

uint8_t TranslateArea(uint8_t r)
{
    switch (r) {
    // Both 0 and 1 are success for a memory request, which matches the r > 1 tests in ecGetConf
    // and ecPutConf.
    case 0:
    case 1: return 0;
    case 3: return 50;
    case 8: return 37;
    case 10: return 38;
    case 11: return 30;
    case 80: return 81;
    case 82: return 82;
    case 83:
    case 253: return 80;
    case 100: return 83;
    case 103: return 84;
    default: return 51;
    }
}

}  // namespace plcconfig

using namespace plcconfig;

extern "C" {

unsigned ReadAppliConf(uint8_t record[kAppliSize])
{
    decodeAppli(record);
    return done(CheckOk);
}

unsigned WriteAppliConf(const uint8_t record[kAppliSize])
{
    uint8_t now[kAppliSize];
    decodeAppli(now);
    // The check comes before the encoding, so a refused record leaves the raw copy as it was.
    if (const int check = checkAppli(now, record); check != CheckOk) return done(check);
    encodeAppli(record);
    return done(CheckOk);
}

unsigned ReadFastCounterConf(uint8_t record[kFastCounterSize])
{
    decodeFastCounter(record);
    return done(CheckOk);
}

unsigned WriteFastCounterConf(const uint8_t record[kFastCounterSize])
{
    // Works on a copy because the caller's record is const and may have to be reset before it is
    // stored.
    uint8_t r[kFastCounterSize];
    std::memcpy(r, record, sizeof r);
    // A counter without a mode is off: nothing of it is kept.
    if (r[fc::kMode] == 0) {
        // The conflict check is skipped on this path, so a counter can be switched off whatever
        // the other records hold. The flag and the two words must be set after the clearing.
        std::memset(r, 0, sizeof r);
        r[fc::kFlag] = 1;
        le::putU16(r + fc::kWord2, 0xFFFF);
        le::putU16(r + fc::kWord4, 0xFFFF);
    } else if (const int check = checkFastCounter(r); check != CheckOk) {
        return done(check);
    }
    encodeFastCounter(r);
    return done(CheckOk);
}

unsigned ReadPulseConf(uint8_t record[kPulseSize])
{
    decodePulse(record);
    return done(CheckOk);
}

unsigned WritePulseConf(const uint8_t record[kPulseSize])
{
    uint8_t r[kPulseSize];
    std::memcpy(r, record, sizeof r);
    if (r[pulse::kType] == 0) {
        // Clears bytes 0 to 10 only; bytes 11 to 19 are stored as the caller gave them. The base
        // is set afterwards because byte 4 lies in the cleared range.
        std::memset(r, 0, 11);
        r[pulse::kBase] = 2;
    } else {
        if (const int check = checkPulse(r); check != CheckOk) return done(check);
        // The loop byte is kept only for base 5 or 6, so checkFastCounter does not see a conflict
        // from a pulse with another base.
        if (r[pulse::kBase] != 5 && r[pulse::kBase] != 6) r[pulse::kLoop] = 0;
    }
    encodePulse(r);
    return done(CheckOk);
}

unsigned ReadTimerConf(TimerConf* record, unsigned i)
{
    if (i >= unsigned(kTimers)) return ConfIndex;
    record->preset = areaWord(kAreaTimerPresets + 2 * int(i));
    // Timer 10 has its bit in byte 181, bit 2, and its preset at 100.
    record->bit = areaBit(kAreaTimerBits + int(i / 8), int(i % 8));
    record->first = area()[kAreaTimerFirst + i];
    record->second = area()[kAreaTimerSecond + i];
    return done(CheckOk);
}

unsigned WriteTimerConf(const TimerConf* record, unsigned i)
{
    if (i >= unsigned(kTimers)) return ConfIndex;
    setAreaWord(kAreaTimerPresets + 2 * int(i), record->preset);
    setAreaBit(kAreaTimerBits + int(i / 8), int(i % 8), record->bit != 0);
    area()[kAreaTimerFirst + i] = record->first;
    area()[kAreaTimerSecond + i] = record->second;
    return done(CheckOk);
}

unsigned ReadCounterConf(CounterConf* record, unsigned i)
{
    if (i >= unsigned(kCounters)) return ConfIndex;
    record->preset = areaWord(kAreaCounterPresets + 2 * int(i));
    // Counter 9 has its bit in byte 185, bit 1, and its preset at 162.
    record->bit = areaBit(kAreaCounterBits + int(i / 8), int(i % 8));
    return done(CheckOk);
}

unsigned WriteCounterConf(const CounterConf* record, unsigned i)
{
    if (i >= unsigned(kCounters)) return ConfIndex;
    setAreaWord(kAreaCounterPresets + 2 * int(i), record->preset);
    setAreaBit(kAreaCounterBits + int(i / 8), int(i % 8), record->bit != 0);
    return done(CheckOk);
}

unsigned ReadDrumConf(DrumConf* record, unsigned d)
{
    if (d >= unsigned(kDrums)) return ConfIndex;
    // Each drum takes 16 bytes in this table and 32 in the next: drum 2 starts at 320 and at 416.
    for (int k = 0; k < 8; ++k) record->words8[k] = areaWord(kAreaDrumWords8 + 16 * int(d) + 2 * k);
    for (int k = 0; k < 16; ++k) record->words16[k] = areaWord(kAreaDrumWords16 + 32 * int(d) + 2 * k);
    const unsigned steps = area()[kAreaDrumSteps + d] & 0x07u;
    // Five steps with the drum's bit set read as 0x0105.
    record->stepsAndBit = uint16_t(steps | unsigned(areaBit(kAreaDrumBits, int(d))) << 8);
    return done(CheckOk);
}

unsigned WriteDrumConf(const DrumConf* record, unsigned d)
{
    if (d >= unsigned(kDrums)) return ConfIndex;
    for (int k = 0; k < 8; ++k) setAreaWord(kAreaDrumWords8 + 16 * int(d) + 2 * k, record->words8[k]);
    for (int k = 0; k < 16; ++k) setAreaWord(kAreaDrumWords16 + 32 * int(d) + 2 * k, record->words16[k]);
    uint8_t& steps = area()[kAreaDrumSteps + d];
    // Replaces the low three bits and keeps the upper five of the area byte, which the record does
    // not carry. A step count above 7 is cut, so 9 is stored as 1.
    steps = uint8_t((steps & ~0x07u) | (record->stepsAndBit & 0x07u));
    setAreaBit(kAreaDrumBits, int(d), (record->stepsAndBit >> 8) != 0);
    return done(CheckOk);
}

unsigned ReadRegisterConf(uint16_t* value, unsigned d)
{
    if (d >= unsigned(kRegisters)) return ConfIndex;
    *value = uint16_t(area()[kAreaRegisterHigh + d] << 8 | area()[kAreaRegisterLow + d]);
    return done(CheckOk);
}

unsigned WriteRegisterConf(const uint16_t* value, unsigned d)
{
    if (d >= unsigned(kRegisters)) return ConfIndex;
    // For register 1 the value 0x1234 puts 0x12 at 481 and 0x34 at 485.
    area()[kAreaRegisterHigh + d] = uint8_t(*value >> 8);
    area()[kAreaRegisterLow + d] = uint8_t(*value);
    return done(CheckOk);
}

unsigned ReadExtConf(ExtConf* record, unsigned e)
{
    if (e >= unsigned(kExtensions)) return ConfIndex;
    const int at = kAreaExt + 6 * int(e);
    record->byte0 = area()[at];
    record->byte1 = area()[at + 1];
    record->word2 = areaWord(at + 2);
    record->word4 = areaWord(at + 4);
    return done(CheckOk);
}

unsigned WriteExtConf(const ExtConf* record, unsigned e)
{
    if (e >= unsigned(kExtensions)) return ConfIndex;
    // Record 2 starts at 500 and its last word fills 504 and 505.
    const int at = kAreaExt + 6 * int(e);
    area()[at] = record->byte0;
    area()[at + 1] = record->byte1;
    setAreaWord(at + 2, record->word2);
    setAreaWord(at + 4, record->word4);
    return done(CheckOk);
}

namespace {
// The sizes must add up to kAreaSize: a larger sum would overrun the buffer in ecGetConf, a
// smaller one would leave its tail unset.
constexpr int kAreaBlocks[] = {120, 120, 120, 120, 26};
}

unsigned ecGetConf()
{
    // A read that fails half way leaves the raw copy as it was.
    uint8_t read[kAreaSize];
    int at = 0;
    for (const int n : kAreaBlocks) {
        const uint8_t r = plcx::ReadMemory(uint16_t(kAreaAddress + at), n, read + at);
        if (r > 1) return r;
        at += n;
    }
    // Replaces the whole raw copy, so record changes made there and not yet written to the target
    // are lost.
    std::memcpy(area(), read, sizeof read);
    return 0;
}

unsigned ecPutConf()
{
    int at = 0;
    for (const int n : kAreaBlocks) {
        const uint8_t r = plcx::WriteMemory(uint16_t(kAreaAddress + at), n, area() + at);
        // Stops at the first failure without undoing anything: if the third block fails, the first
        // 240 bytes are already on the target.
        if (r > 1) return r;
        at += n;
    }
    return 0;
}

unsigned VqReadScheduler(uint8_t block[kSchedulerSize])
{
    // Unlike ecGetConf and ecPutConf, this returns a translated code, so it must not go through
    // TranslateArea again.
    return plcx::TranslateTransfer(plcx::SendSubRequestRead(16, block, kSchedulerSize));
}

}  // extern "C"
