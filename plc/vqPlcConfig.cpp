// The configuration snapshot, the transaction that writes it back and the configuration
// objects that read and write it.
#include "plc/vqPlcConfig.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ByteOrder.h"
#include "plc/vqPlcCodec.h"
#include "plc/vqPlcImage.h"

namespace plcconfig {

namespace {

ConfigSnapshot g_snapshot;
Route g_defaultRoute;
Route* g_route = &g_defaultRoute;

// Requests go to the local image for the life of the object.
class OnLocal {
public:
    OnLocal() : was_(g_route->TargetPlc()) { g_route->SetTargetPlc(false); }
    ~OnLocal() { g_route->SetTargetPlc(was_); }
    OnLocal(const OnLocal&) = delete;
    OnLocal& operator=(const OnLocal&) = delete;

private:
    bool was_;
};

// A request's status or result: 0 and 1 are success.
bool ok(uint8_t r) { return r <= 1; }

// Identification block offsets 0-24, 29-48 and 49 are the settings' bytes 0-45.
int settingOf(int offset) { return offset < 25 ? offset : offset - 4; }

void settingsFromBlock(const uint8_t* block, uint8_t* s)
{
    std::memcpy(s, block, 25);
    le::putU16(s + 2, plcimage::getBE16(block + 2));
    std::memcpy(s + 25, block + 29, 15);
    for (int k = 0; k < 3; ++k) le::putU16(s + 40 + 2 * k, plcimage::getBE16(block + 44 + 2 * k));
}

uint8_t readTable(uint16_t* table)
{
    uint8_t bytes[2 * kTableWords];
    for (int half = 0; half < 2; ++half) {
        const uint8_t r = plcx::ReadMemory(uint16_t(kTableAddress + 64 * half), 64, bytes + 64 * half);
        if (!ok(r)) return plcx::TranslateTransfer(r);
    }
    for (int i = 0; i < kTableWords; ++i) table[i] = plcimage::getBE16(bytes + 2 * i);
    return 0;
}

uint8_t writeTable(const uint16_t* table)
{
    for (int i = 0; i < kTableWords; ++i) {
        uint8_t word[2];
        plcimage::putBE16(word, table[i]);
        const uint8_t r = plcx::WriteMemory(uint16_t(kTableAddress + 2 * i), 2, word);
        if (!ok(r)) return plcx::TranslateTransfer(r);
    }
    return 0;
}

// One detach step to the target and, online, to the local image as well.
template <typename Step> uint8_t toBoth(bool online, Step step)
{
    if (const uint8_t r = step()) return r;
    if (!online) return 0;
    OnLocal local;
    return step();
}

uint8_t schedulerRequest(uint8_t subCode, const SchedulerBlock& block)
{
    uint8_t bytes[kSchedulerSize];
    std::memcpy(bytes, block.bytes, sizeof bytes);
    // A removal answers with the bytes it took away; they are not kept.
    const uint8_t r = subCode == 19 ? plcx::SendSubRequestRead(subCode, bytes, kSchedulerSize)
                                    : plcx::SendSubRequest(subCode, bytes, kSchedulerSize);
    return plcx::TranslateTransfer(r);
}

uint8_t writeScheduler(bool online)
{
    const ConfigSnapshot& s = g_snapshot;
    int before = 0;
    for (const auto& b : s.blocks) before += b.existed;
    auto pass = [&](uint8_t subCode, bool existed, bool exists) -> uint8_t {
        for (const auto& b : s.blocks) {
            if (b.existed != existed || b.exists != exists) continue;
            if (const uint8_t r = toBoth(online, [&] { return schedulerRequest(subCode, b); })) return r;
        }
        return 0;
    };
    // Above 9 blocks the controller keeps its room only while none are missing.
    const uint8_t order[2][3] = {{19, 18, 17}, {18, 19, 17}};
    for (const uint8_t subCode : order[before > 9]) {
        const bool existed = subCode != 18, exists = subCode != 19;
        if (const uint8_t r = pass(subCode, existed, exists)) return r;
    }
    return 0;
}

void clearChanges()
{
    g_snapshot.identChanged = g_snapshot.areaChanged = g_snapshot.tableChanged = g_snapshot.schedulerChanged = false;
}

// The value's bytes 0-7, little-endian words.
uint8_t valueByte(const plcx::ReferenceRecord& r, int i) { return uint8_t(r.value[i / 4] >> (8 * (i % 4))); }
void setValueByte(plcx::ReferenceRecord& r, int i, uint8_t b)
{
    const int shift = 8 * (i % 4);
    r.value[i / 4] = (r.value[i / 4] & ~(0xFFu << shift)) | uint32_t(b) << shift;
}

uint8_t toBcd(uint32_t v) { return uint8_t(((v / 10) % 10) * 16 + v % 10); }
uint32_t fromBcd(uint8_t b) { return uint32_t(b >> 4) * 10 + (b & 0x0F); }

// Input groups of the application record: bits of its words at 2 and 4.
constexpr uint16_t kGroupMask[3] = {0x000F, 0x00F0, 0x3F00};

// Identification settings of kinds 0-11: the first offset and the length.
bool identField(int kind, int* offset, int* length)
{
    switch (kind) {
    case 0: *offset = 5, *length = 8; return true;
    case 1: *offset = 13, *length = 8; return true;
    case 2: *offset = 21, *length = 1; return true;
    case 3: *offset = 22, *length = 1; return true;
    case 4: *offset = 23, *length = 2; return true;
    case 5: *offset = 29, *length = 1; return true;
    case 6: *offset = 30, *length = 1; return true;
    case 7: *offset = 34, *length = 5; return true;
    case 8: *offset = 31, *length = 1; return true;
    case 9: *offset = 32, *length = 1; return true;
    case 11: *offset = 33, *length = 1; return true;
    default: return false;
    }
}

// Application record bytes of the kinds that are one byte of it.
int appliByte(int kind)
{
    if (kind >= 122 && kind <= 127) return kind - 122 + 7;
    if (kind >= 140 && kind <= 152) return kind - 140 + 18;
    return -1;
}

// Pulse record fields: byte offset and whether it is a word.
bool pulseField(int kind, int* at, bool* word)
{
    switch (kind) {
    case 40:
    case 96: *at = pulse::kWord0, *word = true; return true;
    case 41:
    case 97: *at = pulse::kWord2, *word = true; return true;
    case 42:
    case 98: *at = pulse::kBase, *word = false; return true;
    case 43:
    case 99: *at = pulse::kFlag, *word = false; return true;
    case 44:
    case 95: *at = pulse::kType, *word = false; return true;
    case 45: *at = pulse::kLoop, *word = false; return true;
    default: return false;
    }
}

// Fast-counter fields read and written as they are.
bool fastCounterField(int kind, int* at, bool* word)
{
    if (kind >= 24 && kind <= 26) {
        *at = 2 * (kind - 24), *word = true;
        return true;
    }
    if (kind == 27) {
        *at = fc::kFlag, *word = false;
        return true;
    }
    if (kind >= 29 && kind <= 32) {
        *at = fc::kInput + kind - 29, *word = false;
        return true;
    }
    return false;
}

int lowestPosition(uint8_t selection, int positions)
{
    for (int p = 0; p < positions; ++p)
        if ((selection >> p) & 1) return p + 1;
    return 0;
}

bool inRange(int x, int count) { return x >= 0 && x < count; }

// Both directions of the objects kept in the configuration area. Reading fills value;
// writing takes it and goes through the record's Write path.
uint8_t areaObject(plcx::ReferenceRecord& r, bool write)
{
    const int kind = r.kind;
    const uint32_t v = r.value[0];
    int at = 0;
    bool word = false;

    if ((kind >= 12 && kind <= 23) || appliByte(kind) >= 0) {
        uint8_t a[kAppliSize];
        ReadAppliConf(a);
        uint16_t one = le::getU16(a + appli::kGroupsOne), two = le::getU16(a + appli::kGroupsTwo);
        if (!write) {
            if (kind == 12) r.value[0] = a[appli::kCycle];
            else if (kind <= 15) {
                const uint16_t m = kGroupMask[kind - 13];
                r.value[0] = (one & m) ? 1 : (two & m) ? 2 : 0;
            } else if (kind == 16) r.value[0] = uint32_t(lowestPosition(a[appli::kSelect], 6));
            else if (kind == 17) r.value[0] = uint32_t(lowestPosition(a[appli::kOutput], 4));
            else if (kind <= 23) r.value[0] = (a[appli::kSet] >> (kind - 18)) & 1u;
            else r.value[0] = a[appliByte(kind)];
            return 0;
        }
        if (kind == 12) {
            if (v == 1 || v > 150) return ConfValue;
            a[appli::kCycle] = uint8_t(v);
        } else if (kind <= 15) {
            const uint16_t m = kGroupMask[kind - 13];
            one = uint16_t(v == 1 ? one | m : one & ~m);
            two = uint16_t(v == 2 ? two | m : two & ~m);
            le::putU16(a + appli::kGroupsOne, one);
            le::putU16(a + appli::kGroupsTwo, two);
        } else if (kind == 16) {
            if (v > 6) return ConfValue;
            a[appli::kSelect] = v ? uint8_t(1u << (v - 1)) : 0;
        } else if (kind == 17) {
            if (v > 4) return ConfValue;
            a[appli::kOutput] = v ? uint8_t(1u << (v - 1)) : 0;
        } else if (kind <= 23) {
            const uint8_t m = uint8_t(1u << (kind - 18));
            a[appli::kSet] = uint8_t(v ? a[appli::kSet] | m : a[appli::kSet] & ~m);
        } else {
            a[appliByte(kind)] = uint8_t(v);
        }
        return uint8_t(WriteAppliConf(a));
    }

    if ((kind >= 24 && kind <= 32) || kind == 120 || kind == 121) {
        uint8_t f[kFastCounterSize];
        ReadFastCounterConf(f);
        if (!write) {
            if (fastCounterField(kind, &at, &word)) r.value[0] = word ? le::getU16(f + at) : f[at];
            else if (kind == 28) r.value[0] = f[fc::kMode];
            // 120 and 121 are bits: they read as the 1 that set their byte, not as the byte.
            else if (kind == 120) r.value[0] = f[9] == 8;
            else r.value[0] = f[12] == 6;
            return 0;
        }
        if (fastCounterField(kind, &at, &word)) {
            if (word) le::putU16(f + at, uint16_t(v));
            else f[at] = uint8_t(v);
        } else if (kind == 28) {
            f[fc::kMode] = uint8_t(v);
            const bool both = f[fc::kMode] == 0x40 || f[fc::kMode] == 0x42;
            f[11] = both ? 4 : 0;
            f[8] = both ? 2 : 0;
        } else if (kind == 120) {
            f[9] = v == 1 ? 8 : 0;
        } else {
            f[12] = v == 1 ? 6 : 0;
        }
        return uint8_t(WriteFastCounterConf(f));
    }

    if (pulseField(kind, &at, &word)) {
        uint8_t p[kPulseSize];
        ReadPulseConf(p);
        if (!write) {
            r.value[0] = word ? le::getU16(p + at) : p[at];
            return 0;
        }
        if (word) le::putU16(p + at, uint16_t(v));
        else p[at] = uint8_t(v);
        return uint8_t(WritePulseConf(p));
    }

    if (kind >= 50 && kind <= 53) {
        TimerConf t;
        if (const unsigned c = ReadTimerConf(&t, unsigned(r.x))) return uint8_t(c);
        uint8_t* bytes[] = {nullptr, &t.bit, &t.first, &t.second};
        if (!write) {
            r.value[0] = kind == 50 ? t.preset : *bytes[kind - 50];
            return 0;
        }
        if (kind == 50) t.preset = uint16_t(v);
        else *bytes[kind - 50] = uint8_t(v);
        return uint8_t(WriteTimerConf(&t, unsigned(r.x)));
    }

    if (kind == 57 || kind == 58) {
        CounterConf c;
        if (const unsigned code = ReadCounterConf(&c, unsigned(r.x))) return uint8_t(code);
        if (!write) {
            r.value[0] = kind == 57 ? c.preset : c.bit;
            return 0;
        }
        if (kind == 57) c.preset = uint16_t(v);
        else c.bit = uint8_t(v);
        return uint8_t(WriteCounterConf(&c, unsigned(r.x)));
    }

    if (kind >= 64 && kind <= 68) {
        DrumConf d;
        if (const unsigned code = ReadDrumConf(&d, unsigned(r.x))) return uint8_t(code);
        if ((kind == 64 && !inRange(r.y, 8)) || (kind == 65 && !inRange(r.y, 16))) return ConfIndex;
        uint16_t* field = kind == 64 ? &d.words8[r.y] : kind == 65 ? &d.words16[r.y] : nullptr;
        if (!write) {
            if (field) r.value[0] = *field;
            else if (kind == 67) r.value[0] = d.stepsAndBit & 0xFFu;
            else if (kind == 68) r.value[0] = d.stepsAndBit >> 8;
            return 0;
        }
        if (field) *field = uint16_t(v);
        else if (kind == 67) d.stepsAndBit = uint16_t((d.stepsAndBit & 0xFF00u) | (v & 0xFFu));
        else if (kind == 68) d.stepsAndBit = uint16_t((d.stepsAndBit & 0x00FFu) | (v & 0xFFu) << 8);
        return uint8_t(WriteDrumConf(&d, unsigned(r.x)));
    }

    if (kind == 71 || kind == 72) {
        // The type (FIFO 0, LIFO 1) is the high byte and the length the low byte: the default
        // register (high 0, low 16) is then a FIFO of 16 words, within both attributes' ranges.
        uint16_t value = 0;
        if (const unsigned code = ReadRegisterConf(&value, unsigned(r.x))) return uint8_t(code);
        if (!write) {
            r.value[0] = kind == 72 ? value & 0xFFu : unsigned(value) >> 8;
            return 0;
        }
        value = kind == 72 ? uint16_t((value & 0xFF00u) | (v & 0xFFu)) : uint16_t((value & 0x00FFu) | (v & 0xFFu) << 8);
        return uint8_t(WriteRegisterConf(&value, unsigned(r.x)));
    }

    if (kind >= 153 && kind <= 156) {
        ExtConf e;
        const unsigned index = unsigned(r.x - 1);
        if (const unsigned code = ReadExtConf(&e, index)) return uint8_t(code);
        if (!write) {
            const uint16_t fields[] = {e.byte0, e.byte1, e.word2, e.word4};
            r.value[0] = fields[kind - 153];
            return 0;
        }
        if (kind == 153) e.byte0 = uint8_t(v);
        else if (kind == 154) e.byte1 = uint8_t(v);
        else if (kind == 155) e.word2 = uint16_t(v);
        else e.word4 = uint16_t(v);
        return uint8_t(WriteExtConf(&e, index));
    }
    return ConfKind;
}

uint8_t identObject(plcx::ReferenceRecord& r, bool write)
{
    int offset = 0, length = 0;
    if (!identField(r.kind, &offset, &length)) return ConfKind;
    uint8_t* s = g_snapshot.ident + settingOf(offset);
    for (int i = 0; i < length; ++i) {
        if (write) s[i] = valueByte(r, i);
        else setValueByte(r, i, s[i]);
    }
    return 0;
}

int existingBlocks()
{
    int n = 0;
    for (const auto& b : g_snapshot.blocks) n += b.exists;
    return n;
}

uint8_t schedulerObject(plcx::ReferenceRecord& r, bool write)
{
    if (!inRange(r.x, kSchedulerBlocks)) return ConfIndex;
    SchedulerBlock& b = g_snapshot.blocks[r.x];
    uint8_t* bytes = b.bytes;
    switch (r.kind) {
    case 128:
        if (!write) {
            r.value[0] = b.exists;
        } else {
            const bool want = r.value[0] != 0;
            // Older controllers cannot change across 9 and 10 blocks while they hold them.
            const uint8_t probe = g_snapshot.probe;
            if (want != b.exists && g_route->TargetPlc() && (probe < 14 || probe == 255)) {
                const int n = existingBlocks();
                if ((want && n == 9) || (!want && n == 10)) return ConfSchedulerOnline;
            }
            b.exists = want;
        }
        return 0;
    case 129:
        if (write) bytes[4] = valueByte(r, 0), bytes[5] = valueByte(r, 4);
        else r.value[0] = bytes[4], r.value[1] = bytes[5];
        return 0;
    case 130:
    case 131:
    case 132:
    case 133: {
        const int at = 6 + 2 * (r.kind - 130);
        if (write) bytes[at] = toBcd(r.value[0]), bytes[at + 1] = toBcd(r.value[1]);
        else r.value[0] = fromBcd(bytes[at]), r.value[1] = fromBcd(bytes[at + 1]);
        return 0;
    }
    case 134:
        if (write) bytes[1] = uint8_t(r.value[0] & 0x7F);
        else r.value[0] = bytes[1];
        return 0;
    default: return ConfKind;
    }
}

uint8_t tableObject(plcx::ReferenceRecord& r, bool write)
{
    if (r.kind != 89) return ConfKind;
    if (!inRange(r.x, kTableWords)) return ConfIndex;
    if (write) g_snapshot.table[r.x] = uint16_t(r.value[0]);
    else r.value[0] = g_snapshot.table[r.x];
    return 0;
}

uint8_t object(plcx::ReferenceRecord& r, bool write)
{
    const plcx::ObjectAccess* row = plcx::FindObjectAccess(r.kind);
    if (!row || !IsConfigKind(r.kind) || r.kind == 90) return ConfKind;
    if (write && !g_snapshot.open) return ConfNotOpen;
    if (!write) r.value[0] = r.value[1] = 0;
    switch (row->segment) {
    case 254:
        if (write) g_snapshot.identChanged = true;
        return identObject(r, write);
    case 255:
        if (write) g_snapshot.areaChanged = true;
        // Drum rewritten unchanged: the record goes back as it reads.
        if (r.kind == 66) {
            DrumConf d;
            if (const unsigned code = ReadDrumConf(&d, unsigned(r.x))) return uint8_t(code);
            return write ? uint8_t(WriteDrumConf(&d, unsigned(r.x))) : 0;
        }
        return areaObject(r, write);
    case 105:
        if (write) g_snapshot.tableChanged = true;
        return tableObject(r, write);
    default:
        if (write) g_snapshot.schedulerChanged = true;
        return schedulerObject(r, write);
    }
}

}  // namespace

ConfigSnapshot& Snapshot() { return g_snapshot; }

void DefaultSchedulerBlock(int number, uint8_t block[kSchedulerSize])
{
    const uint8_t rest[kSchedulerSize] = {0, 127, 0, 114, 16, 0, 1, 1, 18, 49, 0, 0, 35, 89};
    std::memcpy(block, rest, kSchedulerSize);
    block[0] = uint8_t(number);
    block[2] = uint8_t(number + 32);
}

bool Route::TargetPlc() const { return plcx::IsTargetPlc(); }
void Route::SetTargetPlc(bool plc) { plcx::SetTargetPlc(plc); }

Route* SetRoute(Route* route)
{
    Route* previous = g_route;
    g_route = route ? route : &g_defaultRoute;
    return previous;
}

uint8_t Reload()
{
    ConfigSnapshot& s = g_snapshot;
    if (s.open) return 0;
    clearChanges();
    OnLocal local;
    // Read into a copy, so that a failure leaves the snapshot as it was.
    uint8_t block[plcimage::kIdentSize];
    uint8_t ident[kIdentSettingsSize];
    uint16_t table[kTableWords];
    SchedulerBlock blocks[kSchedulerBlocks];
    const std::array<uint8_t, kAreaSize> before = std::to_array(s.area);
    if (const uint8_t r = TranslateArea(uint8_t(ecGetConf()))) return r;
    auto fail = [&](uint8_t r) {
        std::memcpy(s.area, before.data(), kAreaSize);
        return r;
    };
    if (const uint8_t r = plcx::ReadMemory(plcimage::kLowFirst, plcimage::kIdentSize, block); !ok(r))
        return fail(plcx::TranslateTransfer(r));
    settingsFromBlock(block, ident);
    if (const uint8_t r = readTable(table)) return fail(r);
    for (int n = 0; n < kSchedulerBlocks; ++n) {
        SchedulerBlock& b = blocks[n];
        b.bytes[0] = uint8_t(n);
        b.existed = b.exists = VqReadScheduler(b.bytes) == 0;
        if (!b.exists) DefaultSchedulerBlock(n, b.bytes);
        // Whatever the reply held, the block keeps its number.
        b.bytes[0] = uint8_t(n);
    }
    std::memcpy(s.ident, ident, sizeof ident);
    std::memcpy(s.table, table, sizeof table);
    std::copy(std::begin(blocks), std::end(blocks), std::begin(s.blocks));
    return 0;
}

uint8_t Attach()
{
    ConfigSnapshot& s = g_snapshot;
    if (s.open) return ConfOpen;
    if (g_route->TargetPlc()) {
        uint8_t probe = 0;
        if (const uint8_t r = plcx::ProbeListCapacity(&probe)) return r;
        s.probe = probe;
    }
    if (const uint8_t r = Reload()) return r;
    s.open = true;
    return 0;
}

uint8_t Detach()
{
    ConfigSnapshot& s = g_snapshot;
    if (!s.open) return ConfNotOpen;
    const bool online = g_route->TargetPlc();
    if (s.schedulerChanged) {
        unsigned added = 0;
        for (const auto& b : s.blocks) added += b.exists && !b.existed;
        const unsigned room = plcimage::freeMemory(plcimage::identOfImage(plcimage::localImage()));
        if (room < added * kSchedulerSize) return ConfSchedulerMemory;
    }
    if (s.identChanged) {
        const uint8_t r = toBoth(online, [&] {
            uint8_t data[kIdentSettingsSize];
            std::memcpy(data, s.ident, sizeof data);
            return plcx::TranslateTransfer(plcx::SendSubRequest(20, data, kIdentSettingsSize));
        });
        if (r) return r;
    }
    if (s.areaChanged)
        if (const uint8_t r = toBoth(online, [] { return TranslateArea(uint8_t(ecPutConf())); })) return r;
    if (s.tableChanged)
        if (const uint8_t r = toBoth(online, [&] { return writeTable(s.table); })) return r;
    if (s.schedulerChanged)
        if (const uint8_t r = writeScheduler(online)) return r;
    if (online && (s.areaChanged || s.schedulerChanged))
        if (const uint8_t r = plcx::TranslateTransfer(plcx::SendInit())) return r;
    s.open = false;
    clearChanges();
    // What was written is there; a reload that fails keeps the snapshot as it was written.
    Reload();
    return 0;
}

void Flush()
{
    g_snapshot.open = false;
    clearChanges();
    Reload();
}

bool IsConfigKind(int kind)
{
    const plcx::ObjectAccess* row = plcx::FindObjectAccess(kind);
    return row && (row->segment == 105 || row->segment >= 253);
}

uint8_t ReadObject(plcx::ReferenceRecord& record) { return object(record, false); }

uint8_t WriteObject(const plcx::ReferenceRecord& record)
{
    plcx::ReferenceRecord r = record;
    return object(r, true);
}

uint8_t WriteDefaultConfiguration()
{
    ConfigSnapshot& s = g_snapshot;
    std::memset(s.area, 0, sizeof s.area);
    uint8_t a[kAppliSize] = {};
    a[0] = 152;
    le::putU16(a + appli::kGroupsTwo, 0x3FFF);
    a[6] = 255;
    a[9] = 1;
    a[10] = a[11] = a[12] = 2;
    a[16] = 4;
    a[17] = 5;
    a[18] = a[19] = 1;
    a[24] = 3;
    a[26] = a[29] = 1;
    // Both records without their mode: they encode as reset.
    const uint8_t f[kFastCounterSize] = {};
    const uint8_t p[kPulseSize] = {};
    const TimerConf timer{9999, 1, 3, 0};
    const CounterConf counter{9999, 1};
    DrumConf drum;
    drum.stepsAndBit = 0x0107;
    const uint16_t reg = 16;
    for (unsigned i = 0; i < unsigned(kTimers); ++i) WriteTimerConf(&timer, i);
    for (unsigned i = 0; i < unsigned(kCounters); ++i) WriteCounterConf(&counter, i);
    for (unsigned i = 0; i < unsigned(kDrums); ++i) WriteDrumConf(&drum, i);
    for (unsigned i = 0; i < unsigned(kRegisters); ++i) WriteRegisterConf(&reg, i);
    WriteAppliConf(a);
    WriteFastCounterConf(f);
    WritePulseConf(p);
    const uint8_t zeros[64] = {};
    for (const uint16_t at : {kTableAddress, uint16_t(kTableAddress + 64)})
        if (const uint8_t r = plcx::WriteMemory(at, 64, zeros); !ok(r)) return plcx::TranslateTransfer(r);
    std::memset(s.table, 0, sizeof s.table);
    return TranslateArea(uint8_t(ecPutConf()));
}

uint8_t SetAppVersion(unsigned version)
{
    if (version > 2) version = 2;
    if (g_route->TargetPlc()) return ConfNotOffline;
    if (Attach() != 0) return ConfVersionNoAttach;
    auto write = [](int kind, uint32_t value) {
        plcx::ReferenceRecord r;
        r.kind = kind;
        r.value[0] = value;
        return WriteObject(r);
    };
    // Object 7 holds the version code in its value byte 4 (identification offset 38).
    plcx::ReferenceRecord settings;
    settings.kind = 7;
    uint8_t r = ReadObject(settings);
    if (!r) {
        setValueByte(settings, 4, uint8_t(version));
        r = WriteObject(settings);
    }
    const uint32_t mode = version ? 32 : 16;
    if (!r) r = write(11, mode);
    if (!r) r = write(9, mode);
    if (!r) r = write(5, version ? 1 : 0);
    if (!r) r = Detach();
    if (r) {
        Flush();
        return r;
    }
    codec::setCapabilities(version >= 1, version >= 2);
    return 0;
}

}  // namespace plcconfig
