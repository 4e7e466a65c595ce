// A controller at the far end of the road, written from the request and reply layouts on
// their own (not from any client): the responder of a SimLinkMaster. It reads the request
// behind the six-byte link address of each frame and answers with the same link address and
// its reply. It keeps what it is sent (its 8192-byte image over the two address windows,
// objects, clocks, forcing tables, run state) and gives it back; it runs no program. A forcing
// write marks its channel in the module's forcing table (once the table names its channels).
//
// Program lines, their blocks, the scheduler blocks, clear program and program check are kept
// in the image by the client's own offline emulation, as the controller's memory manager would;
// they are refused while the controller runs, reads excepted.
//
// Whole-application commands: protect sets byte 27 of the identification block, after which
// every sub-code up to 23 is refused with reason 11 until a delete; autoload sets byte 28; a
// delete marks the application as gone and unprotected; the identification write places its 46
// bytes; a backup copies the image to an EEPROM copy or back (back refused while running). Each
// renews the block's sum and the checksum word.
//
// Replies: the request code + 0x30 with the reply bytes, or 0xFD (refusal) with the request's
// byte 2 echoed and a reason. A request it does not know, or whose length or fields do not
// fit, is refused with reason kMalformed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/SimPeer.h"

namespace mztest {

class SimController {
public:
    static constexpr std::size_t kImageSize = 8192;
    static constexpr uint16_t kLowWindow = 0xC000, kLowWindowEnd = 0xDC7F;
    static constexpr uint16_t kHighWindow = 0xFB80, kHighWindowEnd = 0xFEFF;
    static constexpr uint8_t kRefusal = 0xFD;
    static constexpr uint8_t kMalformed = 0xFF;  // refusal reason of a request that does not fit
    static constexpr std::size_t kMaxMemoryBlock = 121;
    static constexpr std::size_t kProtectedByte = 27, kAutoloadByte = 28;

    // Something the controller does instead of its normal answer, to the next `count`
    // requests (of `code` only, when given; of 0x90 requests whose address field, bytes 4-5 low
    // byte first, is `address` only, when given).
    struct Misbehaviour {
        enum class Kind { Refuse, Silent, Late, Short } kind = Kind::Refuse;
        uint8_t reason = 0;    // Refuse
        int delayMs = 0;       // Late: the reply goes out this much later
        std::size_t keep = 0;  // Short: reply bytes kept (reply code first)
        std::optional<uint8_t> code;
        int count = 1;
        std::optional<uint16_t> address{};
    };

    SimController();
    ~SimController();
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // Becomes the master's responder (the master must outlive this object's use of it).
    void attach(SimLinkMaster& master);
    // The responder: frame data (link address, request) in, link address and reply out.
    std::optional<Bytes> respond(uint8_t address, const Bytes& frameData);
    // The reply to one request (reply code first), misbehaviour left aside.
    Bytes answer(const Bytes& request);

    void misbehave(const Misbehaviour& m);

    // The image; offsets as the windows map (0xC000 at 0, 0xFB80 at 0x1C80).
    Bytes image() const;
    void setImage(const Bytes& image);  // 8192 bytes
    // Writes memory as a request would, behind the client's back.
    void poke(uint16_t address, const Bytes& bytes);
    Bytes peek(uint16_t address, std::size_t length) const;
    // Image offset of a controller address in one of the windows, or nothing.
    static std::optional<std::size_t> imageOffset(uint16_t address);
    // The ones' complement of the 16-bit sum of both windows but the checksum word.
    static uint16_t imageChecksum(const Bytes& image);

    bool running() const;
    void setRunning(bool run);
    // 13 state bytes, computed from run and the image unless overridden.
    std::array<uint8_t, 13> state() const;
    void overrideState(std::optional<std::array<uint8_t, 13>> s);
    void setIdentification(const Bytes& bytes);  // 27 bytes (cut or padded with zeros)
    // Eight BCD bytes (weekday, second, minute, hour, day, month, year, century) of clock 3 or 4.
    std::array<uint8_t, 8> clock(uint8_t address) const;
    void setClock(uint8_t address, const std::array<uint8_t, 8>& bcd);
    // Objects of the list read and the object write, by segment, type, address and field.
    uint16_t object(uint8_t segment, uint8_t type, uint16_t address, uint8_t field) const;
    void setObject(uint8_t segment, uint8_t type, uint16_t address, uint8_t field, uint16_t value);
    // Bits of segment 100 (set by 0x10 and 0x11), by type and number.
    bool bit(uint8_t type, uint16_t number) const;
    void setBit(uint8_t type, uint16_t number, bool value);
    std::array<uint8_t, 16> forcingTable(uint8_t module) const;
    void setForcingTable(uint8_t module, const std::array<uint8_t, 16>& table);
    // Module 0 with twelve forcible channels: inputs 0 to 3, outputs 0 to 7, none forced.
    void setTwelveChannels();
    // The items of every forcing write, three bytes each, in order.
    std::vector<std::array<uint8_t, 3>> forcingWrites(uint8_t module) const;
    void setGrafcetBits(const std::array<uint8_t, 16>& bits);
    void setSystemBit(uint8_t number, bool value);
    bool transferOpen() const;
    // The copy that a backup from RAM made (empty before the first).
    Bytes eeprom() const;

    // Requests seen (misbehaved ones too), by code, and of 0x90 by sub-code.
    int seen(uint8_t code) const;
    int seenSub(uint8_t subCode) const;
    Bytes lastRequest() const;

private:
    Bytes answerLocked(const Bytes& request);
    Bytes answerSub(const Bytes& request);
    Bytes listRead(const Bytes& request);
    Bytes forcingWrite(const Bytes& request);
    // Order 1 forces a channel (and sets its value), 2 unforces it, 255 unforces the module.
    void applyForcing(uint8_t module, uint8_t order, uint8_t channel, uint8_t valueAndKind);
    Bytes objectRead(const Bytes& request);
    Bytes objectWrite(const Bytes& request);
    Bytes memoryRead(const Bytes& request);
    Bytes programRequest(const Bytes& request);
    void identificationWrite(const Bytes& request);
    void deleteApplication();
    // Renews the identification block's sum and the application checksum word.
    void sealIdentification();
    Bytes memoryWrite(const Bytes& request);
    uint8_t readByte(uint16_t address) const;
    void writeByte(uint16_t address, uint8_t value);
    std::array<uint8_t, 13> stateLocked() const;
    std::optional<Misbehaviour> takeMisbehaviour(const Bytes& request);

    mutable std::mutex m_;
    SimLinkMaster* master_ = nullptr;
    Bytes image_;
    std::map<uint16_t, uint8_t> otherMemory_;  // outside the windows
    bool run_ = false;
    bool transfer_ = false;
    Bytes eeprom_;
    std::optional<std::array<uint8_t, 13>> stateOverride_;
    Bytes ident_;
    std::map<uint8_t, std::array<uint8_t, 8>> clocks_;
    std::map<std::array<uint8_t, 5>, uint16_t> objects_;  // segment, type, address, field
    std::map<uint8_t, std::vector<uint8_t>> bits_;        // segment 100, by type
    std::array<std::array<uint8_t, 16>, 2> forcing_{};
    std::array<std::vector<std::array<uint8_t, 3>>, 2> forcingWrites_;
    std::array<uint8_t, 16> grafcet_{};
    std::array<uint8_t, 16> systemBits_{};
    std::deque<Misbehaviour> misbehaviours_;
    std::map<int, int> seen_;  // code, or 0x9000 + sub-code
    Bytes last_;
    std::vector<std::thread> late_;
};

}  // namespace mztest
