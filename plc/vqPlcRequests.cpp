/*
 * Builds requests to a controller, sends them and turns the replies into values and result codes.
 * A synchronous request goes through begin, which clears the shared record, then send, which
 * clears the shared reply, and then has, which tells whether a reply byte arrived. The next
 * request overwrites both buffers, so a reply must be copied or decoded before it. Reads and
 * writes by reference look up the kind in an access table for segment, type and value format. The
 * asynchronous list read keeps state of its own and uses local buffers: SendListAsync starts it,
 * ReceiveListAsync is called until it reports done, and FlushListAsync drops it.
 */
#include "plc/vqPlcRequests.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ByteOrder.h"

namespace plcx {

namespace {

uint8_t g_request[kRequestMax];
uint8_t g_length = 0;
uint8_t g_result = 0;
uint8_t g_reply[kRequestMax];
int g_replyLength = 0;  // counts from the reply code; reply byte k is there when k <= this

// Every request starts from a clean record, so that no byte is left from an earlier one.
void begin(uint8_t code)
{
    std::memset(g_request, 0, sizeof g_request);
    g_request[0] = code;
}

// Request words go low byte first; a value wider than 16 bits keeps its low word.
void putWord(uint8_t* at, unsigned value) { le::putU16(at, uint16_t(value)); }

// The result is also kept in g_result, so that a caller can later tell a failed exchange from a
// status byte sent by the controller. After a failure the reply length is 0, and has is then false
// for index 1 and above.
uint8_t send(int length)
{
    g_length = uint8_t(length);
    g_replyLength = 0;
    // Nothing of an earlier reply may be read as part of this one.
    std::memset(g_reply, 0, sizeof g_reply);
    g_result = SendRequest(g_request, length, g_reply, &g_replyLength);
    if (g_result != RequestOk) g_replyLength = 0;
    return g_result;
}

// Reply bytes up to index `last` are there.
bool has(int last) { return g_replyLength >= last; }

// The calls below add exactly 133 rows, which is the size of the array. The add helper does not
// check its index, so a new kind needs the size raised here, in the return type and in
// kAccessTable.
std::array<ObjectAccess, 133> buildTable()
{
    std::array<ObjectAccess, 133> t{};
    std::size_t n = 0;
    auto add = [&](int kind, int segment, int type, int field, int format, int access) {
        t[n++] = {uint8_t(kind), uint8_t(segment), uint8_t(type), uint8_t(field), uint8_t(format), uint8_t(access)};
    };
    // Both ends are included: range(12, 23, 255, 3) adds twelve rows. Type, field and access stay
    // 0, as configuration objects are refused for writing by their segment before the access is
    // looked at.
    auto range = [&](int first, int last, int segment, int format) {
        for (int k = first; k <= last; ++k) add(k, segment, 0, 0, format, 0);
    };
    // Objects kept in the configuration.
    range(0, 1, 254, 6);
    for (int k : {2, 3, 5, 6, 8, 9, 11}) add(k, 254, 0, 0, 3, 0);
    add(4, 254, 0, 0, 4, 0);
    add(7, 254, 0, 0, 5, 0);
    range(12, 23, 255, 3);
    range(27, 32, 255, 3);
    range(42, 45, 255, 3);
    for (int k : {51, 53, 58}) add(k, 255, 0, 0, 3, 0);
    range(65, 68, 255, 3);
    range(71, 72, 255, 3);
    add(95, 255, 0, 0, 3, 0);
    range(98, 99, 255, 3);
    range(120, 127, 255, 3);
    range(140, 154, 255, 3);
    range(24, 26, 255, 1);
    range(40, 41, 255, 1);
    for (int k : {50, 52, 57, 64}) add(k, 255, 0, 0, 1, 0);
    range(96, 97, 255, 1);
    range(155, 156, 255, 4);
    range(128, 134, 253, 3);
    // Controller objects.
    add(33, 129, 11, 3, 1, 10);
    add(34, 129, 11, 4, 1, 10);
    add(35, 129, 11, 5, 1, 10);
    add(36, 129, 11, 6, 1, 10);
    add(37, 129, 11, 8, 0, 11);
    add(38, 129, 11, 9, 0, 11);
    add(39, 129, 11, 7, 0, 11);
    add(46, 129, 10, 3, 1, 10);
    add(47, 129, 10, 4, 1, 10);
    add(48, 129, 10, 5, 0, 11);
    add(49, 129, 10, 6, 0, 11);
    add(54, 129, 2, 3, 1, 10);
    add(55, 129, 2, 4, 1, 10);
    add(56, 129, 2, 6, 0, 11);
    add(59, 129, 3, 2, 1, 10);
    add(60, 129, 3, 3, 1, 10);
    add(61, 129, 3, 4, 0, 11);
    add(62, 129, 3, 5, 0, 11);
    add(63, 129, 3, 6, 0, 11);
    add(69, 129, 4, 4, 1, 11);
    add(70, 129, 4, 6, 0, 11);
    add(73, 129, 6, 4, 1, 11);
    add(74, 129, 6, 3, 1, 10);
    add(75, 129, 6, 5, 0, 11);
    add(76, 129, 6, 6, 0, 11);
    add(77, 100, 6, 0, 0, 10);
    add(78, 100, 5, 0, 0, 10);
    add(79, 141, 255, 0, 0, 10);
    add(80, 142, 255, 0, 0, 10);
    add(81, 104, 9, 0, 1, 10);
    add(82, 104, 9, 0, 2, 11);
    add(83, 104, 7, 0, 1, 10);
    add(84, 104, 7, 0, 2, 11);
    add(85, 143, 255, 0, 1, 10);
    add(86, 143, 255, 0, 2, 11);
    add(87, 144, 255, 0, 1, 10);
    add(88, 144, 255, 0, 2, 11);
    add(89, 105, 7, 0, 1, 11);
    add(90, 105, 7, 0, 2, 11);
    add(91, 129, 7, 3, 0, 11);
    add(92, 129, 8, 3, 0, 11);
    add(93, 129, 12, 2, 0, 11);
    add(94, 129, 12, 3, 0, 11);
    add(100, 129, 9, 4, 3, 10);
    add(109, 100, 7, 0, 0, 11);
    return t;
}

const std::array<ObjectAccess, 133> kAccessTable = buildTable();

// Wider than the test in BuildListItem, which refuses segments 254 and 255: kinds 89 and 90
// (segment 105) and 128 to 134 (segment 253) can be read in a list but not written.
bool isConfigSegment(uint8_t segment) { return segment == 105 || segment >= 253; }

// Three ways to address an object. Rows of type 255 take the type from x and the address from y.
// Types 7 and 8 of segment 129 pack both numbers into the address, so x = 2 and y = 5 give 0x0205.
// The other rows keep their own type and use x as the address.
void typeAndAddress(const ReferenceRecord& r, const ObjectAccess& row, uint8_t* type, uint16_t* address)
{
    if (row.type == 255 && row.segment != 129) {
        *type = uint8_t(r.x);
        *address = uint16_t(r.y);
    } else if (row.segment == 129 && (row.type == 7 || row.type == 8)) {
        *type = row.type;
        *address = uint16_t((r.x << 8) + r.y);
    } else {
        *type = row.type;
        *address = uint16_t(r.x);
    }
}

unsigned bit(unsigned value, unsigned n) { return (value >> n) & 1u; }

// For a bit object the reply holds the whole byte around the bit, so the bit is picked here by its
// number: kind 77 with x = 13 takes bit 13 % 8 = 5. Format 2 picks bit z out of a word. What
// matches neither case is returned as it came.
unsigned reduce(const ReferenceRecord& r, const ObjectAccess& row, unsigned raw)
{
    if (row.format == 0) {
        if (r.kind == 77 || r.kind == 78 || r.kind == 109) return bit(raw, unsigned(r.x) % 8);
        if (r.kind == 79 || r.kind == 80) return bit(raw, unsigned(r.y) % 8);
    }
    if (row.format == 2) return bit(raw, unsigned(r.z) % 32);
    return raw;
}

// The values of a list reply: the echoed count, then a status and (status 0) a value per
// item. A reply cut short reads as an unexpected reply.
uint8_t decodeList(const uint8_t* data, int available, ReferenceRecord* records, int count)
{
    // The count of available bytes starts at the echoed count, so at least that byte must be there
    // before it is compared.
    if (available < 1) return TranslateReference(RequestUnexpected);
    if (data[0] != count) return RefBadCount;
    uint8_t result = 0;
    int at = 1;
    for (int i = 0; i < count; ++i) {
        // The row is used without a null check, because BuildListItem has already refused unknown
        // kinds when the request was built. On the asynchronous path the caller must therefore
        // leave the kinds unchanged between sending and receiving.
        const ObjectAccess* row = FindObjectAccess(records[i].kind);
        if (at >= available) return TranslateReference(RequestUnexpected);
        // A failed item has its status byte but no value bytes, so the position moves by one and
        // the next item follows at once. The value of the record stays at the 0 set before the
        // request.
        if (data[at++] != 0) {
            result = RefItemFailed;
            continue;
        }
        // Formats 1 and 2 take two bytes, low byte first, and the others take one. For kind 77
        // with x = 13 and then kind 81, the bytes 2, 0, 0x20, 0, 0x34, 0x12 give the values 1 and
        // 0x1234.
        const int size = row->format == 1 || row->format == 2 ? 2 : 1;
        if (at + size > available) return TranslateReference(RequestUnexpected);
        unsigned raw = data[at];
        if (size == 2) raw |= unsigned(data[at + 1]) << 8;
        at += size;
        records[i].value[0] = reduce(records[i], *row, raw);
    }
    return result;
}

// The forced indication of a forcing record (kind 79 or 80) from the module's 16-byte table.
uint8_t forcingValue(const uint8_t* t, ReferenceRecord& r)
{
    // The channels fall into two ranges that meet at k: kind 79 counts y from 0 up to k - 1, and
    // kind 80 counts y from k on. k is the number of the first set bit in the field that starts at
    // t[5]; when bit 0 is set, k is 0 and kind 79 has no channel.
    const int n = t[4];
    int k = 0;
    if (!(t[5] & 1)) {
        k = n + 1;
        for (int p = 1; p <= n + 1; ++p) {
            if (5 + p / 8 < kForcingSize && bit(t[5 + p / 8], unsigned(p % 8))) {
                k = p;
                break;
            }
        }
        // The boundary never lies beyond the channels, so that the second range is not negative.
        if (k > n) k = n;
    }
    // With n = 12, t[5] = 0 and t[6] = 1, the first set bit is number 8, so k = 8. Kind 79 then
    // takes y from 0 to 7 and kind 80 takes y from 0 to 3, and y = 1 of kind 80 is channel m = 9.
    const int y = r.y;
    int m;
    if (r.kind == 79) {
        if (y < 0 || y >= k) return RefChannelRange;
        m = y;
    } else {
        if (y < 0 || y >= n - k) return RefChannelRange;
        m = k + y;
    }
    // The second bit field starts two bytes after the last byte of the first. For n = 12 and m = 9
    // this is 7 + 1 + 1, so bit 1 of t[9] is read. The check below keeps a large n from leading
    // past the 16 bytes.
    const int at = 7 + (n - 1) / 8 + m / 8;
    if (at >= kForcingSize) return RefChannelRange;
    // The table says whether the channel is forced: the second word, beside the channel's bit.
    r.value[1] = bit(t[at], unsigned(m % 8));
    return 0;
}

// Brings the link's results into the request results, so that both paths can go through
// TranslateReference.
uint8_t linkResult(int r) { return r == LinkOk ? RequestOk : r == LinkTimeout ? RequestTimeout : RequestLinkFailed; }

unsigned fromBcd(uint8_t b) { return unsigned(b >> 4) * 10 + (b & 0x0F); }
// Keeps the last two decimal digits: 59 becomes 0x59, and 123 becomes 0x23.
uint8_t toBcd(unsigned v) { return uint8_t(((v / 10) % 10) * 16 + v % 10); }

// The asynchronous list read.
int g_phase = 0;
// The record from which phase 1 goes on searching, while g_current is the record whose table phase
// 2 is waiting for. They differ, because the search position is moved on before the reply comes.
int g_index = 0;
int g_current = 0;
int g_asyncCount = 0;
uint8_t g_asyncResult = 0;
// Forcing tables of modules 0 and 1, so that several records of one module need a single request.
// They hold for one list: SendListAsync and FlushListAsync mark them invalid, as the forcing may
// have changed since.
uint8_t g_cache[2][kForcingSize];
bool g_cacheValid[2] = {false, false};

}  // namespace

// The pointer stays valid, but the bytes belong to the latest request and may have been
// overwritten while it was answered, as ReadMemory notes.
const uint8_t* RequestRecord() { return g_request; }
uint8_t RequestLength() { return g_length; }
uint8_t RequestLastResult() { return g_result; }

// A linear search over the table. The returned row lies in a constant with static lifetime, so the
// pointer can be kept.
const ObjectAccess* FindObjectAccess(int kind)
{
    for (const auto& row : kAccessTable)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Results 0 and 1 both count as success here, which suits ReadMemory, where either status comes
// with the bytes asked for. A result without a case, such as 9, becomes 39.
uint8_t TranslateTransfer(uint8_t r)
{
    switch (r) {
    case 0:
    case 1: return 0;
    case 2: return 32;
    case 3: return 31;
    case 4: return 33;
    case 5: return 34;
    case 6: return 35;
    case 7: return 36;
    case 8: return 37;
    case 10: return 38;
    case 11: return 30;
    case 80: return 81;
    case 82: return 82;
    case 83: return 80;
    case 100: return 83;
    case 103: return 84;
    case 253: return 80;
    default: return 39;
    }
}

uint8_t TranslateCommand(uint8_t r)
{
    // As the transfer table but for a result outside it.
    const uint8_t t = TranslateTransfer(r);
    // No case of the transfer table gives 39, so this value can stand for its default without
    // hiding another result.
    return t == 39 ? 80 : t;
}

// Takes an untranslated request result and must not be applied twice: 80 becomes 81, and 81 would
// then become 85. Unlike in the transfer table, 1 is not a success here.
uint8_t TranslateReference(uint8_t r)
{
    switch (r) {
    case 0: return 0;
    case 80: return 81;
    case 82: return 82;
    case 83: return 80;
    case 100: return 83;
    case 103: return 84;
    case 253: return 80;
    default: return 85;
    }
}

// For example, kind 81 with x = 300 gives the bytes 104, 9, 0x2C, 0x01, 2, 0: segment, type,
// address with the low byte first, the fixed 2 and the field.
uint8_t BuildListItem(const ReferenceRecord& record, uint8_t item[6])
{
    const ObjectAccess* row = FindObjectAccess(record.kind);
    if (!row || row->segment == 254 || row->segment == 255) return RefUnknownKind;
    uint8_t type;
    uint16_t address;
    typeAndAddress(record, *row, &type, &address);
    item[0] = row->segment;
    item[1] = type;
    putWord(item + 2, address);
    item[4] = 2;
    item[5] = row->field;
    return 0;
}

uint8_t ReadPlcIdent(uint8_t ident[kIdentSize])
{
    begin(0x0F);
    if (const uint8_t r = send(2)) return r;
    // The last byte copied is reply byte 28, so this index is asked for, not the number of bytes.
    if (!has(1 + kIdentSize)) return RequestUnexpected;
    std::memcpy(ident, g_reply + 2, kIdentSize);
    return 0;
}

uint8_t ReadPlcState(uint8_t state[kStateSize])
{
    begin(0x4F);
    g_request[1] = 7;
    if (const uint8_t r = send(3)) return r;
    if (!has(2 + kStateSize)) return RequestUnexpected;
    std::memcpy(state, g_reply + 3, kStateSize);
    return 0;
}

// Any kind other than 77 is sent as 78, so the caller must have checked the kind. WriteWordObject
// treats 81 and 83 in the same way.
uint8_t WriteBitObject(int kind, uint16_t x, uint8_t value)
{
    begin(kind == 77 ? 0x11 : 0x10);
    putWord(g_request + 2, x);
    g_request[4] = value;
    return send(5);
}

uint8_t WriteWordObject(int kind, uint16_t x, uint16_t value)
{
    begin(kind == 81 ? 0x15 : 0x14);
    putWord(g_request + 2, x);
    putWord(g_request + 4, value);
    return send(6);
}

uint8_t SendRunStop(bool run)
{
    begin(run ? 0x24 : 0x25);
    return send(2);
}

uint8_t ReadG7Bit(uint16_t parameter, uint8_t bits[16])
{
    begin(0x2A);
    putWord(g_request + 2, parameter);
    if (const uint8_t r = send(4)) return r;
    if (!has(17)) return RequestUnexpected;
    std::memcpy(bits, g_reply + 2, 16);
    return 0;
}

// Success gives reply byte 1 and not a fixed 0. As send clears the reply first, the byte reads 0
// when the reply does not reach it.
uint8_t SendInit()
{
    begin(0x33);
    g_request[2] = 1;
    if (const uint8_t r = send(3)) return r;
    return g_reply[1];
}

uint8_t ReadForcing(uint8_t module, uint8_t table[kForcingSize])
{
    begin(0x49);
    g_request[3] = 1;
    g_request[4] = module;
    g_request[5] = 4;
    if (const uint8_t r = send(6)) return r;
    // The status is checked before the full length, so that a short reply with a refusal gives the
    // controller's own status and not RequestUnexpected.
    if (!has(3)) return RequestUnexpected;
    if (g_reply[3] != 0) return g_reply[3];
    if (!has(3 + kForcingSize)) return RequestUnexpected;
    std::memcpy(table, g_reply + 4, kForcingSize);
    return 0;
}

uint8_t WriteForcing(uint8_t module, const uint8_t* items, int count)
{
    // Checked before the record is touched: three bytes per item after a head of six must fit into
    // the record.
    if (count < 1 || 6 + 3 * count > kRequestMax) return RefBadCount;
    begin(0x4A);
    g_request[3] = 1;
    g_request[4] = module;
    g_request[5] = uint8_t(count);
    std::memcpy(g_request + 6, items, std::size_t(3 * count));
    return send(6 + 3 * count);
}

uint8_t ReadObject(uint8_t segment, uint8_t type, uint16_t address, uint8_t count, uint16_t parameter, uint8_t* reply,
                   int maximum, int* got)
{
    *got = 0;
    begin(0x82);
    g_request[2] = segment;
    g_request[3] = type;
    putWord(g_request + 4, address);
    g_request[6] = count;
    putWord(g_request + 7, parameter);
    if (const uint8_t r = send(9)) return r;
    // Reply bytes 2 to g_replyLength make g_replyLength - 1 bytes. A longer reply is cut to the
    // maximum, and a shorter one is no error here, so the caller has to look at *got.
    const int n = std::min(g_replyLength - 1, maximum);
    if (n > 0) std::memcpy(reply, g_reply + 2, std::size_t(n));
    *got = n > 0 ? n : 0;
    return 0;
}

uint8_t WriteObject(uint8_t segment, uint8_t type, uint16_t address, uint8_t count, const uint8_t* data, int length,
                    uint8_t reply7[7])
{
    if (length < 0 || 7 + length > kRequestMax) return RefBadCount;
    begin(kObjectWrite);
    g_request[2] = segment;
    g_request[3] = type;
    putWord(g_request + 4, address);
    g_request[6] = count;
    // With length 0 the data pointer may be null, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (length) std::memcpy(g_request + 7, data, std::size_t(length));
    if (const uint8_t r = send(7 + length)) return r;
    // Reply byte 8 is the last of the seven copied. It ends up in reply7[6], which the callers in
    // this file read as the controller's status.
    if (!has(8)) return RequestUnexpected;
    std::memcpy(reply7, g_reply + 2, 7);
    return 0;
}

uint8_t SendSubRequest(uint8_t subCode, const uint8_t* data, int length)
{
    if (length < 0 || 4 + length > kRequestMax) return RefBadCount;
    begin(kSubRequest);
    g_request[2] = subCode;
    if (length) std::memcpy(g_request + 4, data, std::size_t(length));
    if (const uint8_t r = send(4 + length)) return r;
    if (!has(3)) return RequestUnexpected;
    return g_reply[3];
}

// The buffer is used both ways: its bytes are sent first and replaced by the reply when the status
// is 0 or 1. After another status it still holds what was sent.
uint8_t SendSubRequestRead(uint8_t subCode, uint8_t* data, int length)
{
    const uint8_t status = SendSubRequest(subCode, data, length);
    // A refusal carries no data, whatever its reason byte says: reason 1 would read as a success.
    if (g_result != RequestOk) return status == 1 ? uint8_t(RequestRefused) : status;
    if (status > 1) return status;
    if (!has(3 + length)) return RequestUnexpected;
    if (length) std::memcpy(data, g_reply + 4, std::size_t(length));
    return status;
}

uint8_t CheckProgram(uint8_t data[4])
{
    begin(kSubRequest);
    g_request[2] = 26;
    if (const uint8_t r = send(8)) return r;
    if (!has(3)) return RequestUnexpected;
    const uint8_t status = g_reply[3];
    if (status > 1) return status;
    // Asked for after the status, because a refusal may come without the four data bytes.
    if (!has(7)) return RequestUnexpected;
    std::memcpy(data, g_reply + 4, 4);
    return status;
}

uint8_t ReadMemory(uint16_t address, int length, uint8_t* destination)
{
    if (length < 1 || length > kMemoryBlockMax) return RefBadCount;
    begin(kSubRequest);
    g_request[2] = 22;
    putWord(g_request + 4, address);
    g_request[6] = uint8_t(length);
    // The local answerer overwrites the record: the echo is checked against a copy.
    uint8_t asked[3];
    std::memcpy(asked, g_request + 4, 3);
    // A refusal carries no memory bytes, whatever its reason byte says: reason 1 would read as
    // a success.
    if (const uint8_t r = send(7)) return r == 1 ? uint8_t(RequestRefused) : r;
    if (!has(3)) return RequestUnexpected;
    const uint8_t status = g_reply[3];
    if (status > 1) return status;
    // The echoed address and length tell that these bytes are the ones asked for.
    if (!has(6 + length) || std::memcmp(g_reply + 4, asked, 3) != 0) return RequestUnexpected;
    std::memcpy(destination, g_reply + 7, std::size_t(length));
    return status;
}

// The record holds the address in bytes 4 and 5, the length in byte 6 and the data from byte 7,
// which is why a block may have at most kRequestMax - 7 bytes. The controller's status is handed
// back untranslated.
uint8_t WriteMemory(uint16_t address, int length, const uint8_t* source, uint8_t subCode)
{
    if (length < 1 || length > kMemoryBlockMax) return RefBadCount;
    begin(kSubRequest);
    g_request[2] = subCode;
    putWord(g_request + 4, address);
    g_request[6] = uint8_t(length);
    std::memcpy(g_request + 7, source, std::size_t(length));
    if (const uint8_t r = send(7 + length)) return r;
    if (!has(3)) return RequestUnexpected;
    return g_reply[3];
}

uint8_t ReadReferences(ReferenceRecord* records, int count)
{
    if (count == 0) return 0;
    if (count < 0 || count > kListMax) return RefBadCount;
    // Cleared first, so that an item that fails, or a list that is refused, leaves 0 and no value
    // of an earlier read.
    for (int i = 0; i < count; ++i) records[i].value[0] = records[i].value[1] = 0;
    uint8_t items[kListMax][6];
    // The whole list is built before anything is sent, so one kind that cannot be read stops it
    // without an exchange.
    for (int i = 0; i < count; ++i)
        if (const uint8_t r = BuildListItem(records[i], items[i])) return r;
    begin(0x38);
    g_request[3] = uint8_t(count);
    std::memcpy(g_request + 4, items, std::size_t(6 * count));
    if (const uint8_t r = send(6 * count + 4)) return TranslateReference(r);
    if (!has(3)) return TranslateReference(RequestUnexpected);
    if (g_reply[3] != 0) return TranslateReference(g_reply[3]);
    uint8_t result = decodeList(g_reply + 4, g_replyLength - 3, records, count);
    // A failed item does not end the read, since the other records have valid values and forcing
    // records still need their second word. Other errors mean that the reply could not be decoded.
    if (result != 0 && result != RefItemFailed) return result;
    // This second pass has to follow the decoding, because ReadForcing overwrites the shared reply
    // that holds the list.
    for (int i = 0; i < count; ++i) {
        if (records[i].kind != 79 && records[i].kind != 80) continue;
        uint8_t table[kForcingSize];
        uint8_t r = ReadForcing(uint8_t(records[i].x), table);
        r = r ? TranslateReference(r) : forcingValue(table, records[i]);
        // A later success does not hide an earlier failure.
        if (r) result = r;
    }
    return result;
}

uint8_t WriteReferenceRecord(const ReferenceRecord& record)
{
    const ObjectAccess* row = FindObjectAccess(record.kind);
    if (!row) return RefUnknownKind;
    // Configuration objects are written into the configuration snapshot, only inside a
    // configuration transaction; none can be open without the configuration blocks.
    if (isConfigSegment(row->segment)) return RefConfigNoTransaction;
    // Tested after the segment, so kinds 89 and 90, which are read-only and in segment 105, give
    // the configuration result.
    if (row->access == kAccessReadOnly) return RefReadOnly;
    const int kind = record.kind;
    if (kind == 77 || kind == 78)
        return TranslateReference(WriteBitObject(kind, uint16_t(record.x), uint8_t(record.value[0])));
    if (kind == 81 || kind == 83)
        return TranslateReference(WriteWordObject(kind, uint16_t(record.x), uint16_t(record.value[0])));
    if (kind == 79 || kind == 80) {
        const uint8_t order = uint8_t(record.value[1]);
        if (kind == 79 && order == 0) return RefReadOnly;
        // The third byte holds the value in its upper four bits and marks kind 80 in bit 0: value
        // 1 gives 0x10 for kind 79 and 0x11 for kind 80.
        const uint8_t item[3] = {order, uint8_t(record.y), uint8_t(uint8_t(record.value[0]) * 16 + (kind == 80))};
        return TranslateReference(WriteForcing(uint8_t(record.x), item, 1));
    }
    uint8_t type;
    uint16_t address;
    typeAndAddress(record, *row, &type, &address);
    // The field number goes first, then the low 16 bits of the value, low byte first.
    const uint8_t data[3] = {row->field, uint8_t(record.value[0]), uint8_t(record.value[0] >> 8)};
    uint8_t reply[7];
    if (const uint8_t r = WriteObject(row->segment, type, address, 2, data, 3, reply)) return TranslateReference(r);
    return reply[6] ? RefWriteRefused : 0;
}

// The controller sends sixteen bytes, and the last eight hold the clock as two decimal digits per
// byte: 0x59 reads as 59. A shorter reply is refused before a value is set.
uint8_t ReadClock(int which, unsigned values[8])
{
    uint8_t reply[16];
    int got = 0;
    if (const uint8_t r = ReadObject(128, 1, which == 1 ? 4 : 3, 255, 1, reply, 16, &got)) return TranslateReference(r);
    if (got < 16) return TranslateReference(RequestUnexpected);
    for (int i = 0; i < 8; ++i) values[i] = fromBcd(reply[8 + i]);
    return 0;
}

// The year is passed in two parts, as toBcd keeps two digits: 1998 is century 19 and year 98. The
// values are not checked for their ranges here.
uint8_t WriteClock(unsigned century, unsigned year, unsigned month, unsigned day, unsigned weekday, unsigned hour,
                   unsigned minute, unsigned second)
{
    const uint8_t data[11] = {1,
                              0,
                              0,
                              toBcd(weekday),
                              toBcd(second),
                              toBcd(minute),
                              toBcd(hour),
                              toBcd(day),
                              toBcd(month),
                              toBcd(year),
                              toBcd(century)};
    uint8_t reply[7];
    if (const uint8_t r = WriteObject(128, 1, 3, 255, data, 11, reply)) return TranslateReference(r);
    // The controller's status: a clock it did not take is not set.
    return reply[6] ? RefWriteRefused : 0;
}

// The byte is set only when the read succeeds. TranslateTransfer turns the read's status 1 into 0,
// so 0 is the one success result for the caller.
uint8_t ProbeListCapacity(uint8_t* byte) { return TranslateTransfer(ReadMemory(0x7FFB, 1, byte)); }

uint8_t SendListAsync(ReferenceRecord* records, int count)
{
    // Done before the count is checked, so that tables of an earlier list are dropped even when
    // this list is empty or refused.
    g_cacheValid[0] = g_cacheValid[1] = false;
    if (count == 0) return 0;
    if (count < 0 || count > kListMax) return RefBadCount;
    uint8_t request[kRequestMax] = {0x38, 0, 0, uint8_t(count)};
    for (int i = 0; i < count; ++i) {
        records[i].value[0] = records[i].value[1] = 0;
        if (const uint8_t r = BuildListItem(records[i], request + 4 + 6 * i)) return r;
    }
    // The state of the new list is set after the send has succeeded; a send that fails leaves
    // phase, index and count as they were.
    if (const int r = LinkSendAsync(request, 6 * count + 4)) return TranslateReference(linkResult(r));
    g_phase = 0;
    g_index = 0;
    g_asyncCount = count;
    g_asyncResult = 0;
    return 0;
}

// A result of 0 with *done still 0 means that the reply is not there yet and the caller should
// call again with the same records. The loop runs through the phases until it has to wait, fails
// or finishes, so one call can pass several of them.
uint8_t ReceiveListAsync(int* done, ReferenceRecord* records, bool withState, uint8_t state[kStateSize])
{
    *done = 0;
    uint8_t data[kRequestMax];
    int n = 0, there = 0;
    for (;;) {
        switch (g_phase) {
        case 0: {
            if (const int r = LinkReceiveAsync(&there, data, kRequestMax, &n)) return TranslateReference(linkResult(r));
            if (!there) return 0;
            // The received bytes start at the reply code, one place earlier than in g_reply, so
            // the status is data[2] and not byte 3. The reply code is the request code plus 0x30:
            // 0x38 gives 0x68, 0x49 gives 0x79 and 0x4F gives 0x7F.
            if (n < 3 || data[0] != 0x68 || data[2] != 0) return RefAsyncBadReply;
            const uint8_t r = decodeList(data + 3, n - 3, records, g_asyncCount);
            if (r != 0 && r != RefItemFailed) return r;
            g_asyncResult = r;
            g_phase = 1;
            g_index = 0;
            break;
        }
        case 1: {
            int i = g_index;
            while (i < g_asyncCount && records[i].kind != 79 && records[i].kind != 80) ++i;
            if (i >= g_asyncCount) {
                if (!withState) {
                    *done = 1;
                    g_phase = 0;
                    g_index = 0;
                    return g_asyncResult;
                }
                g_phase = 3;
                break;
            }
            g_index = i + 1;
            g_current = i;
            const int module = records[i].x;
            // A table already held needs no request. Modules other than 0 and 1 have no place in
            // the cache and are asked again for each of their records.
            if (!(module >= 0 && module <= 1 && g_cacheValid[module])) {
                const uint8_t request[6] = {0x49, 0, 0, 1, uint8_t(module), 4};
                if (const int r = LinkSendAsync(request, 6)) {
                    // The index goes back to this record, so that the next call sends the same
                    // request again and does not skip it.
                    g_index = i;
                    return TranslateReference(linkResult(r));
                }
            }
            g_phase = 2;
            break;
        }
        case 2: {
            ReferenceRecord& rec = records[g_current];
            const int module = rec.x;
            // Decided by the same test as in phase 1. It has to agree, because for a cached table
            // nothing was sent and waiting for a reply would not end.
            const bool cached = module >= 0 && module <= 1 && g_cacheValid[module];
            // Without a cached table this points into the local buffer, which the receive below
            // fills before the table is read.
            const uint8_t* table = cached ? g_cache[module] : data + 3;
            if (!cached) {
                if (const int r = LinkReceiveAsync(&there, data, kRequestMax, &n))
                    return TranslateReference(linkResult(r));
                if (!there) return 0;
                if (n < 3 + kForcingSize || data[0] != 0x79 || data[2] != 0) return RefAsyncBadReply;
                if (module >= 0 && module <= 1) {
                    std::memcpy(g_cache[module], table, kForcingSize);
                    g_cacheValid[module] = true;
                }
            }
            // A channel out of range fails this record; the rest of the list is still read.
            if (const uint8_t r = forcingValue(table, rec)) g_asyncResult = r;
            g_phase = 1;
            break;
        }
        // The phase moves on after the send succeeds, so a failed send is tried again by the next
        // call.
        case 3: {
            const uint8_t request[3] = {0x4F, 7, 0};
            if (const int r = LinkSendAsync(request, 3)) return TranslateReference(linkResult(r));
            g_phase = 4;
            break;
        }
        default: {
            if (const int r = LinkReceiveAsync(&there, data, kRequestMax, &n)) return TranslateReference(linkResult(r));
            if (!there) return 0;
            if (n < 2 + kStateSize || data[0] != 0x7F) return RefAsyncBadReply;
            std::memcpy(state, data + 2, kStateSize);
            *done = 1;
            g_phase = 0;
            g_index = 0;
            // The state was read, but the result is that of the list, so an item that failed
            // earlier is still reported.
            return g_asyncResult;
        }
        }
    }
}

// Errors in ReceiveListAsync leave the phase where it was. This call gives up the list, so that
// the next one starts at phase 0.
void FlushListAsync()
{
    LinkFlushAsync();
    g_phase = 0;
    g_index = 0;
    g_cacheValid[0] = g_cacheValid[1] = false;
}

}  // namespace plcx
