/*
 * Answers a controller's requests from state held in memory, so that a client can be tested
 * against it. respond() takes the leading bytes off a frame, records the request, applies a queued
 * misbehaviour and otherwise calls answerLocked(), which picks the handler by the first byte;
 * answerSub() does the same for the sub-codes of 0x90. The handlers work on the image, objects,
 * bits, clocks and forcing tables that tests set and inspect through the other methods. One mutex,
 * m_, covers this state: the entry points take it, and the handlers below them expect it to be
 * held.
 */
#include "tests/support/SimController.h"

#include "plc/vqPlcEmulate.h"
#include "plc/vqPlcImage.h"

#include <algorithm>
#include <chrono>

namespace mztest {

namespace {

// Most replies start with the request code plus this offset: 0x38 is answered with 0x68, 0x90 with
// 0xC0. The mirror request is an exception, 0xFA giving 0xFB.
constexpr uint8_t kReplyOffset = 0x30;
constexpr std::size_t kLinkAddress = 6;
constexpr std::size_t kIdentSize = 27;

// Low byte first: 0x34, 0x12 gives 0x1234. The caller must have checked that at + 1 is inside the
// request.
uint16_t word(const Bytes& b, std::size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Whether a list item's value is a word (else a byte), by the kinds each segment serves.
bool wordValue(uint8_t segment, uint8_t type, uint8_t field)
{
    // The width matters beyond its own item: values in a list reply follow each other without
    // lengths, so one wrong width would shift all the items after it.
    switch (segment) {
    case 104:
    case 105:
    case 143:
    case 144: return true;
    case 129:
        switch (type) {
        case 11: return field >= 3 && field <= 6;
        case 10:
        case 2:
        case 6: return field == 3 || field == 4;
        case 3: return field == 2 || field == 3;
        case 4: return field == 4;
        default: return false;
        }
    case 100:
    case 141:
    case 142: return false;
    default: return false;
    }
}

bool knownSegment(uint8_t segment)
{
    switch (segment) {
    case 100:
    case 104:
    case 105:
    case 129:
    case 141:
    case 142:
    case 143:
    case 144: return true;
    default: return false;
    }
}

Bytes refusal(const Bytes& request, uint8_t reason)
{
    // The refusal repeats the request's third byte, or 0 when the request is too short to have
    // one.
    return {SimController::kRefusal, uint8_t(request.size() > 2 ? request[2] : 0), reason};
}

}  // namespace

SimController::SimController() : image_(kImageSize, 0), ident_(kIdentSize, 0)
{
    // Range 1, version 0x10, name "SIMPLC", skill 1, product type 2, catalogue reference 3.
    const Bytes id = {0x00, 0x01, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 0x03};
    // The 15 bytes fill the start of the 27-byte identification; the rest stays zero.
    std::copy(id.begin(), id.end(), ident_.begin());
    // Monday 3 January 2000, 00:00:00.
    clocks_[3] = clocks_[4] = {0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x20};
}

SimController::~SimController()
{
    // No more requests first, so that no late reply starts after the join.
    if (master_) master_->setResponder(nullptr);
    // Late threads hold a pointer to the link master, so the master must live until these joins
    // are done.
    for (auto& t : late_) t.join();
}

void SimController::attach(SimLinkMaster& master)
{
    {
        std::lock_guard<std::mutex> g(m_);
        master_ = &master;
    }
    // Called with m_ released: respond() takes m_ inside the master's call, so holding it here
    // could leave the two sides waiting for each other's lock.
    master.setResponder([this](uint8_t address, const Bytes& data) { return respond(address, data); });
}

std::optional<Bytes> SimController::respond(uint8_t address, const Bytes& frameData)
{
    // A frame with nothing after its first six bytes holds no request and gets no answer. Past
    // this check request[0] exists, which the lines below rely on.
    if (frameData.size() <= kLinkAddress) return std::nullopt;
    const Bytes request(frameData.begin() + kLinkAddress, frameData.end());
    std::lock_guard<std::mutex> g(m_);
    // Recorded before any misbehaviour is applied, so refused and unanswered requests are counted
    // too. Sub-codes of 0x90 are counted a second time under 0x9000 plus the sub-code, clear of
    // the one-byte codes.
    last_ = request;
    ++seen_[request[0]];
    if (request[0] == 0x90 && request.size() > 2) ++seen_[0x9000 + request[2]];

    std::optional<Misbehaviour> mis = takeMisbehaviour(request);
    Bytes reply;
    // Refuse and Silent leave the controller's state alone, since the request is never carried
    // out. Short and Late do carry it out and only spoil the delivery of the reply.
    if (mis && mis->kind == Misbehaviour::Kind::Refuse) {
        reply = refusal(request, mis->reason);
    } else if (mis && mis->kind == Misbehaviour::Kind::Silent) {
        return std::nullopt;
    } else {
        reply = answerLocked(request);
        if (mis && mis->kind == Misbehaviour::Kind::Short) reply.resize(std::min(reply.size(), mis->keep));
    }
    // The six leading bytes go back unchanged in front of the reply.
    Bytes out(frameData.begin(), frameData.begin() + kLinkAddress);
    out.insert(out.end(), reply.begin(), reply.end());
    if (mis && mis->kind == Misbehaviour::Kind::Late && master_) {
        // The link master calls us under its lock: the late frame is queued from elsewhere.
        SimLinkMaster* master = master_;
        const int delay = mis->delayMs;
        // The thread gets copies of all it needs and so never touches m_ or the controller's
        // state.
        late_.emplace_back([master, address, out, delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            master->queueFrame(address, out);
        });
        return std::nullopt;
    }
    return out;
}

Bytes SimController::answer(const Bytes& request)
{
    // Goes straight to the handlers: no misbehaviour is used up, and neither the counters nor the
    // last request change.
    std::lock_guard<std::mutex> g(m_);
    return answerLocked(request);
}

std::optional<SimController::Misbehaviour> SimController::takeMisbehaviour(const Bytes& request)
{
    const uint8_t code = request[0];
    for (auto it = misbehaviours_.begin(); it != misbehaviours_.end(); ++it) {
        // The first entry in queue order that fits is taken. An entry without a code fits any
        // code; one with an address fits only 0x90 requests of at least six bytes whose bytes 4
        // and 5, low byte first, hold that address.
        if (it->code && *it->code != code) continue;
        if (it->address && (code != 0x90 || request.size() < 6 || (request[4] | request[5] << 8) != *it->address))
            continue;
        // Copied before the entry can be erased. With a count of 2 the entry serves two matching
        // requests and is removed at the second.
        Misbehaviour m = *it;
        if (--it->count <= 0) misbehaviours_.erase(it);
        return m;
    }
    return std::nullopt;
}

void SimController::misbehave(const Misbehaviour& m)
{
    // takeMisbehaviour() counts down after use, so an entry queued with 0 would still strike once.
    if (m.count <= 0) return;
    std::lock_guard<std::mutex> g(m_);
    misbehaviours_.push_back(m);
}

Bytes SimController::answerLocked(const Bytes& r)
{
    if (r.empty()) return refusal(r, kMalformed);
    const uint8_t code = r[0];
    const uint8_t ok = uint8_t(code + kReplyOffset);
    // A request of the wrong length or with a value out of range breaks out of the switch and ends
    // in the malformed refusal at the bottom.
    switch (code) {
    case 0x01:  // read of system bits: the byte that holds the addressed bit
        if (r.size() != 4 || word(r, 2) >= 128) break;
        return {ok, systemBits_[word(r, 2) / 8]};
    case 0xFA:  // mirror: the bytes after the first two, echoed
        if (r.size() < 2) break;
        {
            Bytes reply = {0xFB};
            reply.insert(reply.end(), r.begin() + 2, r.end());
            return reply;
        }
    case 0x0F: {
        if (r.size() != 2) break;
        Bytes reply = {ok};
        reply.insert(reply.end(), ident_.begin(), ident_.end());
        return reply;
    }
    case 0x10:
    case 0x11:  // one bit of segment 100: type 5 or 6
        if (r.size() != 5) break;
        {
            auto& bits = bits_[code == 0x11 ? 6 : 5];
            // The bit store grows on demand. Bit 10 lives in byte 1 under mask 0x04, so the first
            // write to it makes the store two bytes long.
            const uint16_t n = word(r, 2);
            if (bits.size() <= n / 8u) bits.resize(n / 8u + 1, 0);
            if (r[4]) bits[n / 8] = uint8_t(bits[n / 8] | (1 << (n % 8)));
            else bits[n / 8] = uint8_t(bits[n / 8] & ~(1 << (n % 8)));
        }
        return {ok};
    case 0x14:
    case 0x15:  // a word of segment 104: type 7 or 9
        if (r.size() != 6) break;
        // Stored with field 0, so a list read finds the word only when its item asks for field 0.
        objects_[{104, uint8_t(code == 0x15 ? 9 : 7), r[2], r[3], 0}] = word(r, 4);
        return {ok};
    case 0x24:
    case 0x25:
        if (r.size() != 2) break;
        run_ = code == 0x24;
        return {ok};
    case 0x2A: {
        if (r.size() != 4) break;
        Bytes reply = {ok};
        reply.insert(reply.end(), grafcet_.begin(), grafcet_.end());
        return reply;
    }
    case 0x33:
        if (r.size() != 3) break;
        return {ok};
    case 0x38: return listRead(r);
    case 0x49: {
        // Byte 4 chooses the module, 0 or 1, whose 16-byte forcing table is returned.
        if (r.size() != 6 || r[4] > 1) break;
        Bytes reply = {ok, r[2], 0};
        reply.insert(reply.end(), forcing_[r[4]].begin(), forcing_[r[4]].end());
        return reply;
    }
    case 0x4A: return forcingWrite(r);
    case 0x4F: {
        if (r.size() != 3) break;
        const auto s = stateLocked();
        Bytes reply = {ok, r[2]};
        reply.insert(reply.end(), s.begin(), s.end());
        return reply;
    }
    case 0x82: return objectRead(r);
    case 0x83: return objectWrite(r);
    case 0x90: return answerSub(r);
    default: break;
    }
    return refusal(r, kMalformed);
}

Bytes SimController::listRead(const Bytes& r)
{
    if (r.size() < 4) return refusal(r, kMalformed);
    const std::size_t count = r[3];
    // Each item takes six bytes: segment, type, address low and high, a fixed 2, and the field.
    // Two items thus make a request of 6 * 2 + 4 = 16 bytes.
    if (count < 1 || count > 20 || r.size() != 6 * count + 4) return refusal(r, kMalformed);
    Bytes reply = {0x68, r[2], 0, uint8_t(count)};
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* item = &r[4 + 6 * i];
        const uint8_t segment = item[0], type = item[1], field = item[5];
        const uint16_t address = uint16_t(item[2] | (item[3] << 8));
        if (!knownSegment(segment) || item[4] != 2) {
            // An unknown item does not spoil the list: it adds this single byte and the next items
            // are still answered.
            reply.push_back(1);  // no such object: a status, no value
            continue;
        }
        reply.push_back(0);
        if (segment == 100) {
            // The byte that holds the bit, in its place.
            const auto it = bits_.find(type);
            // Bit 19 is in byte 2, so that whole byte is sent and the client finds its bit at
            // position 3. Bits beyond the store read as 0.
            const std::size_t at = address / 8u;
            reply.push_back(it != bits_.end() && at < it->second.size() ? it->second[at] : 0);
            continue;
        }
        const auto it = objects_.find({segment, type, item[2], item[3], field});
        // An object never written reads as 0 with a good status, and the read does not create it.
        const uint16_t v = it == objects_.end() ? 0 : it->second;
        reply.push_back(uint8_t(v));
        if (wordValue(segment, type, field)) reply.push_back(uint8_t(v >> 8));
    }
    return reply;
}

Bytes SimController::forcingWrite(const Bytes& r)
{
    if (r.size() < 6 || r[4] > 1 || r.size() != 6 + 3 * std::size_t(r[5])) return refusal(r, kMalformed);
    for (std::size_t i = 0; i < r[5]; ++i) {
        // Logged before it is applied, so forcingWrites() also shows orders that applyForcing()
        // ignores.
        forcingWrites_[r[4]].push_back({r[6 + 3 * i], r[7 + 3 * i], r[8 + 3 * i]});
        applyForcing(r[4], r[6 + 3 * i], r[7 + 3 * i], r[8 + 3 * i]);
    }
    return {0x7A};
}

void SimController::applyForcing(uint8_t module, uint8_t order, uint8_t channel, uint8_t valueAndKind)
{
    // The table's layout as the client reads it: n channels, the inputs below the boundary k,
    // one forced bit per channel from byte 7 + (n - 1) / 8.
    std::array<uint8_t, 16>& t = forcing_[module];
    // A table with no channels takes no forcing; this also keeps (n - 1) below from going
    // negative.
    const int n = t[4];
    if (n == 0) return;
    int k = 0;
    // Bit 0 of byte 5 set means no inputs. Otherwise the first set bit from 1 upwards is the
    // boundary: with 12 channels and byte 5 at 0x10, bit 4 gives k = 4, so four inputs and eight
    // outputs. With no bit found all channels are inputs.
    if (!(t[5] & 1)) {
        k = n + 1;
        for (int p = 1; p <= n + 1; ++p)
            if (5 + p / 8 < 16 && (t[5 + p / 8] >> (p % 8)) & 1) {
                k = p;
                break;
            }
        if (k > n) k = n;
    }
    // With n = 12 the forced bits start at byte 7 + 11 / 8 = 8. Output 5 with k = 4 is channel 9,
    // which is bit 1 of byte 9.
    const int base = 7 + (n - 1) / 8;
    const auto forcedBit = [&](int m, bool on) {
        const int at = base + m / 8;
        if (at >= 16) return;
        t[at] = uint8_t(on ? t[at] | (1 << (m % 8)) : t[at] & ~(1 << (m % 8)));
    };
    // Order 255 releases all channels whatever channel the request names. The values they were
    // forced to stay in the objects.
    if (order == 255) {
        for (int m = 0; m < n; ++m) forcedBit(m, false);
        return;
    }
    const bool output = valueAndKind & 1;
    const int y = channel;
    // Channels count from 0 within their own kind, so with k = 4 the inputs end at 3; a number
    // past the end is ignored.
    if (y >= (output ? n - k : k)) return;
    if (order == 2) forcedBit(output ? k + y : y, false);
    if (order != 1) return;
    forcedBit(output ? k + y : y, true);
    // A forced channel reads as its forced value, in the bit of the byte the list read returns.
    uint16_t& v = objects_[{uint8_t(output ? 142 : 141), module, channel, 0, 0}];
    const uint16_t mask = uint16_t(1u << (y % 8));
    // Bit 4 of the last byte is the value and bit 0 the kind: 0x11 forces an output on, 0x01
    // forces it off.
    v = uint16_t((valueAndKind >> 4) & 1 ? v | mask : v & ~mask);
}

Bytes SimController::objectRead(const Bytes& r)
{
    // Only the clocks: segment 128, type 1, address 3 or 4, count 255.
    if (r.size() != 9 || r[2] != 128 || r[3] != 1 || r[5] != 0 || (r[4] != 3 && r[4] != 4) || r[6] != 255)
        return refusal(r, kMalformed);
    Bytes reply = {0xB2};
    // The request's own address bytes are repeated, then a zero status and the eight clock bytes.
    reply.insert(reply.end(), r.begin() + 2, r.begin() + 9);
    reply.push_back(0);
    const auto& c = clocks_[r[4]];
    reply.insert(reply.end(), c.begin(), c.end());
    return reply;
}

Bytes SimController::objectWrite(const Bytes& r)
{
    if (r.size() < 7) return refusal(r, kMalformed);
    uint8_t status = 0;
    const uint8_t segment = r[2], type = r[3];
    if (segment == 128) {
        // The clock: 1, 0, 0, then the eight BCD bytes.
        if (type == 1 && r[5] == 0 && (r[4] == 3 || r[4] == 4) && r.size() == 18 && r[7] == 1 && r[8] == 0 && r[9] == 0)
            std::copy(r.begin() + 10, r.end(), clocks_[r[4]].begin());
        else status = 1;
    } else if (knownSegment(segment) && segment != 100 && r[6] == 2 && r.size() == 10) {
        // Segment 100 is kept out because its bits live in bits_, not in objects_. The length is
        // tested before the field and value bytes are read.
        objects_[{segment, type, r[4], r[5], r[7]}] = word(r, 8);
    } else {
        status = 1;
    }
    // A write that cannot be done is still answered in the normal form, with 1 in the last byte;
    // only a request under seven bytes is refused outright.
    return {0xB3, r[2], r[3], r[4], r[5], r[6], 0, status};
}

Bytes SimController::answerSub(const Bytes& r)
{
    if (r.size() < 4) return refusal(r, kMalformed);
    const uint8_t sub = r[2];
    // A protected application gives nothing of itself away and takes no change.
    if (sub <= 23 && image_[kProtectedByte] == 1) return refusal(r, 11);
    switch (sub) {
    case 20:
        if (r.size() != 50) break;
        identificationWrite(r);
        return {0xC0, sub, 0};
    case 21:
        if (r.size() != 4) break;
        image_[kProtectedByte] = 1;
        sealIdentification();
        return {0xC0, sub, 0};
    case 25:
        if (r.size() != 4) break;
        // Reason 8 is the answer to requests that need a stopped controller.
        if (run_) return refusal(r, 8);
        deleteApplication();
        return {0xC0, sub, 0};
    case 28:
        if (r.size() != 5 || r[4] > 1) break;
        image_[kAutoloadByte] = r[4];
        sealIdentification();
        return {0xC0, sub, 0};
    case 38:
        if (r.size() != 5 || r[4] > 1) break;
        // A 1 saves the image and is allowed while running. A 0 brings the saved copy back, which
        // needs a stopped controller and an earlier save; with none the reason is 10.
        if (r[4] == 1) {
            eeprom_ = image_;
        } else {
            if (run_) return refusal(r, 8);
            if (eeprom_.empty()) return refusal(r, 10);
            image_ = eeprom_;
        }
        return {0xC0, sub, 0};
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 16:
    case 17:
    case 18:
    case 19:
    case 24:
    case 26:
        // While the controller runs, only sub-codes 1, 8 and 16 of this group go through.
        if (run_ && sub != 1 && sub != 8 && sub != 16) return refusal(r, 8);
        return programRequest(r);
    case 22: return memoryRead(r);
    case 23: return memoryWrite(r);
    case 35:
        if (r.size() != 4) break;
        if (run_) return refusal(r, 8);
        // Only a flag for transferOpen() to report: the memory writes do not look at it.
        transfer_ = true;
        return {0xC0, sub, 0};
    case 39:
        if (run_) return refusal(r, 8);
        return memoryWrite(r);
    case 36:
        if (r.size() != 4) break;
        transfer_ = false;
        return {0xC0, sub, 0};
    default: break;
    }
    return refusal(r, kMalformed);
}

Bytes SimController::programRequest(const Bytes& r)
{
    // The program's lines, tables and scheduler blocks are kept as the offline emulation keeps
    // them: one memory manager for both sides of a download.
    if (r.size() > plcx::kRequestMax) return refusal(r, kMalformed);
    plcimage::Image image;
    std::copy(image_.begin(), image_.end(), image.begin());
    uint8_t buffer[plcx::kRequestMax] = {};
    std::copy(r.begin(), r.end(), buffer);
    int n = 0;
    // The emulation works on copies and turns the buffer into the reply in place. A failed request
    // returns here before the copy back, so image_ keeps its old content.
    if (plcemu::EmulateRequest(image, buffer, int(r.size()), &n) != 0 || n < 4) return refusal(r, kMalformed);
    std::copy(image.begin(), image.end(), image_.begin());
    // The emulation lays its reply out as the client does (a zero after the code).
    Bytes reply = {buffer[0]};
    // Leaves out buffer[1], the extra zero: a result of n = 4 bytes becomes a reply of three.
    reply.insert(reply.end(), buffer + 2, buffer + n);
    return reply;
}

void SimController::identificationWrite(const Bytes& r)
{
    // The 46 bytes after the header go to image bytes 0 to 24, 29 to 43 and 44 to 49. Bytes 25 to
    // 28 are not part of the request and keep their values.
    const uint8_t* d = r.data() + 4;
    for (std::size_t i = 0; i < 25; ++i) image_[i] = d[i];
    std::swap(image_[2], image_[3]);  // the word travels low byte first
    for (std::size_t i = 0; i < 15; ++i) image_[29 + i] = d[25 + i];
    for (std::size_t i = 0; i < 3; ++i) {
        // These three words also arrive low byte first and are stored high byte first.
        image_[44 + 2 * i] = d[41 + 2 * i];
        image_[45 + 2 * i] = d[40 + 2 * i];
    }
    sealIdentification();
}

void SimController::deleteApplication()
{
    // Works on the image alone; a copy saved in eeprom_ survives and can be restored afterwards.
    image_[25] = 0;
    image_[26] = 1;
    image_[62] = 0;
    image_[kProtectedByte] = 0;
    image_[kAutoloadByte] = 0;
    image_[60] = 0xDC;
    image_[61] = 0x7E;
    sealIdentification();
}

void SimController::sealIdentification()
{
    uint8_t sum = 0;
    for (std::size_t i = 0; i < 63; ++i) sum = uint8_t(sum + image_[i]);
    // The one-byte sum must be in place before the image checksum is worked out, because that
    // checksum counts it. Changes to the identification bytes therefore end with a call to this
    // method.
    image_[63] = sum;
    // The checksum takes the last two bytes of the low window, high byte first.
    const std::size_t at = kLowWindowEnd - 1 - kLowWindow;
    const uint16_t checksum = imageChecksum(image_);
    image_[at] = uint8_t(checksum >> 8);
    image_[at + 1] = uint8_t(checksum);
}

Bytes SimController::eeprom() const
{
    std::lock_guard<std::mutex> g(m_);
    return eeprom_;
}

Bytes SimController::memoryRead(const Bytes& r)
{
    if (r.size() != 7) return refusal(r, kMalformed);
    const uint16_t address = word(r, 4);
    const std::size_t length = r[6];
    // The last address may be used but not passed: 0xFFFF with length 1 is accepted, with length 2
    // refused. The additions below therefore cannot wrap round to 0.
    if (length < 1 || length > kMaxMemoryBlock || address + length > 0x10000) return refusal(r, kMalformed);
    Bytes reply = {0xC0, r[2], 0, r[4], r[5], r[6]};
    for (std::size_t i = 0; i < length; ++i) reply.push_back(readByte(uint16_t(address + i)));
    return reply;
}

Bytes SimController::memoryWrite(const Bytes& r)
{
    if (r.size() < 7) return refusal(r, kMalformed);
    const uint16_t address = word(r, 4);
    const std::size_t length = r[6];
    if (length < 1 || length > kMaxMemoryBlock || r.size() != 7 + length || address + length > 0x10000)
        return refusal(r, kMalformed);
    // Bytes land as sent, and no checksum is renewed; a client that writes the image this way has
    // to send matching checksum bytes itself.
    for (std::size_t i = 0; i < length; ++i) writeByte(uint16_t(address + i), r[7 + i]);
    return {0xC0, r[2], 0, r[4], r[5], r[6]};
}

std::optional<std::size_t> SimController::imageOffset(uint16_t a)
{
    if (a >= kLowWindow && a <= kLowWindowEnd) return std::size_t(a - kLowWindow);
    // The two windows lie end to end in the image: the first byte of the high window follows the
    // last byte of the low one.
    if (a >= kHighWindow && a <= kHighWindowEnd) return std::size_t(a - kHighWindow) + (kLowWindowEnd - kLowWindow + 1);
    return std::nullopt;
}

uint8_t SimController::readByte(uint16_t address) const
{
    if (auto off = imageOffset(address)) return image_[*off];
    const auto it = otherMemory_.find(address);
    // Memory outside the windows is kept only where written; the rest reads as 0.
    return it == otherMemory_.end() ? 0 : it->second;
}

void SimController::writeByte(uint16_t address, uint8_t value)
{
    if (auto off = imageOffset(address)) image_[*off] = value;
    else otherMemory_[address] = value;
}

uint16_t SimController::imageChecksum(const Bytes& image)
{
    const std::size_t checksumAt = kLowWindowEnd - 1 - kLowWindow;
    unsigned sum = 0;
    // The checksum's own two bytes are left out, so storing it does not change the result. A sum
    // of 0x0123 gives 0xFEDC.
    for (std::size_t i = 0; i < image.size() && i < kImageSize; ++i)
        if (i != checksumAt && i != checksumAt + 1) sum += image[i];
    return uint16_t(~sum);
}

std::array<uint8_t, 13> SimController::stateLocked() const
{
    // An override replaces all 13 bytes, whatever the run flag and image say.
    if (stateOverride_) return *stateOverride_;
    std::array<uint8_t, 13> s{};
    s[0] = uint8_t((run_ ? 0x01 : 0x00) | 0x40);  // run LED on while running; link LED on
    s[1] = run_ ? 0x01 : 0x00;
    const std::size_t checksumAt = kLowWindowEnd - 1 - kLowWindow;
    const bool present = image_[0] == 1;
    const bool checksumOk = imageChecksum(image_) == uint16_t((image_[checksumAt] << 8) | image_[checksumAt + 1]);
    // A present application with a good checksum gives 0x01 + 0x02 + 0x04 + 0x20 = 0x27. A fresh
    // all-zero image gives 0x20: its checksum would be 0xFFFF, but 0 is stored.
    s[11] = uint8_t((present ? 0x01 : 0) | (checksumOk ? 0x02 : 0) | (present && checksumOk ? 0x04 : 0) |
                    (image_[27] == 1 ? 0x08 : 0) | 0x20);
    s[12] = uint8_t(image_[28] == 1 ? 0x10 : 0);
    return s;
}

Bytes SimController::image() const
{
    std::lock_guard<std::mutex> g(m_);
    return image_;
}
void SimController::setImage(const Bytes& image)
{
    std::lock_guard<std::mutex> g(m_);
    image_ = image;
    // Cut or padded with zeros to the fixed size that the offsets elsewhere rely on. The checksum
    // is taken as given, so a test can load an image with a bad one.
    image_.resize(kImageSize, 0);
}
void SimController::poke(uint16_t address, const Bytes& bytes)
{
    std::lock_guard<std::mutex> g(m_);
    // Goes through the same window mapping as a client's write, but is not held back by
    // protection, the run state or the block limit.
    for (std::size_t i = 0; i < bytes.size(); ++i) writeByte(uint16_t(address + i), bytes[i]);
}
Bytes SimController::peek(uint16_t address, std::size_t length) const
{
    std::lock_guard<std::mutex> g(m_);
    Bytes out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(readByte(uint16_t(address + i)));
    return out;
}
bool SimController::running() const
{
    std::lock_guard<std::mutex> g(m_);
    return run_;
}
void SimController::setRunning(bool run)
{
    std::lock_guard<std::mutex> g(m_);
    run_ = run;
}
std::array<uint8_t, 13> SimController::state() const
{
    std::lock_guard<std::mutex> g(m_);
    return stateLocked();
}
void SimController::overrideState(std::optional<std::array<uint8_t, 13>> s)
{
    std::lock_guard<std::mutex> g(m_);
    stateOverride_ = s;
}
void SimController::setIdentification(const Bytes& bytes)
{
    std::lock_guard<std::mutex> g(m_);
    ident_ = bytes;
    ident_.resize(kIdentSize, 0);
}
std::array<uint8_t, 8> SimController::clock(uint8_t address) const
{
    std::lock_guard<std::mutex> g(m_);
    // Looked up with find so that asking for an unknown clock gives zeros and adds none.
    const auto it = clocks_.find(address);
    return it == clocks_.end() ? std::array<uint8_t, 8>{} : it->second;
}
void SimController::setClock(uint8_t address, const std::array<uint8_t, 8>& bcd)
{
    std::lock_guard<std::mutex> g(m_);
    clocks_[address] = bcd;
}
uint16_t SimController::object(uint8_t segment, uint8_t type, uint16_t address, uint8_t field) const
{
    std::lock_guard<std::mutex> g(m_);
    // The address is split low byte first, as requests carry it: 0x0102 is looked up as 2, 1.
    const auto it = objects_.find({segment, type, uint8_t(address), uint8_t(address >> 8), field});
    return it == objects_.end() ? 0 : it->second;
}
void SimController::setObject(uint8_t segment, uint8_t type, uint16_t address, uint8_t field, uint16_t value)
{
    std::lock_guard<std::mutex> g(m_);
    // All 16 bits are kept, though a list read sends only the low byte for items that are not
    // words.
    objects_[{segment, type, uint8_t(address), uint8_t(address >> 8), field}] = value;
}
bool SimController::bit(uint8_t type, uint16_t number) const
{
    std::lock_guard<std::mutex> g(m_);
    const auto it = bits_.find(type);
    if (it == bits_.end() || it->second.size() <= number / 8u) return false;
    return (it->second[number / 8] >> (number % 8)) & 1;
}
void SimController::setBit(uint8_t type, uint16_t number, bool value)
{
    std::lock_guard<std::mutex> g(m_);
    auto& bits = bits_[type];
    if (bits.size() <= number / 8u) bits.resize(number / 8u + 1, 0);
    bits[number / 8] =
        uint8_t(value ? bits[number / 8] | (1 << (number % 8)) : bits[number / 8] & ~(1 << (number % 8)));
}
std::array<uint8_t, 16> SimController::forcingTable(uint8_t module) const
{
    std::lock_guard<std::mutex> g(m_);
    // at() throws std::out_of_range for a module that has no table.
    return forcing_.at(module);
}
void SimController::setForcingTable(uint8_t module, const std::array<uint8_t, 16>& table)
{
    std::lock_guard<std::mutex> g(m_);
    forcing_.at(module) = table;
}
void SimController::setTwelveChannels()
{
    std::array<uint8_t, 16> table{};
    table[4] = 12;    // channels
    table[5] = 0x10;  // four inputs
    // Does not take m_ itself: setForcingTable() does, and locking a std::mutex twice on one
    // thread is not allowed.
    setForcingTable(0, table);
}
std::vector<std::array<uint8_t, 3>> SimController::forcingWrites(uint8_t module) const
{
    std::lock_guard<std::mutex> g(m_);
    return forcingWrites_.at(module);
}
void SimController::setGrafcetBits(const std::array<uint8_t, 16>& bits)
{
    std::lock_guard<std::mutex> g(m_);
    grafcet_ = bits;
}
void SimController::setSystemBit(uint8_t number, bool value)
{
    std::lock_guard<std::mutex> g(m_);
    // 128 bits fill 16 bytes, so a higher number would fall outside the store and is ignored.
    if (number >= 128) return;
    uint8_t& b = systemBits_[number / 8];
    b = uint8_t(value ? b | (1 << (number % 8)) : b & ~(1 << (number % 8)));
}
bool SimController::transferOpen() const
{
    std::lock_guard<std::mutex> g(m_);
    return transfer_;
}
int SimController::seen(uint8_t code) const
{
    std::lock_guard<std::mutex> g(m_);
    const auto it = seen_.find(code);
    return it == seen_.end() ? 0 : it->second;
}
int SimController::seenSub(uint8_t subCode) const
{
    std::lock_guard<std::mutex> g(m_);
    // The same key respond() counts under: sub-code 20 is found at 0x9014.
    const auto it = seen_.find(0x9000 + subCode);
    return it == seen_.end() ? 0 : it->second;
}
Bytes SimController::lastRequest() const
{
    std::lock_guard<std::mutex> g(m_);
    // The request without its six leading bytes; empty until respond() has seen one.
    return last_;
}

}  // namespace mztest
