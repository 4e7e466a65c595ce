// A client that speaks the daemon's wire form directly (one 16-byte header and the 2150-byte
// request block each way), standing in for the network library in driver tests.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mztest {

using Block = std::array<uint8_t, 2150>;

// Fields of the request block, by their offsets.
struct BlockView {
    static int16_t status(const Block& b);
    static uint16_t error(const Block& b);
    static int16_t socket(const Block& b);
    static uint16_t rcvLength(const Block& b);
    static std::vector<uint8_t> data(const Block& b, std::size_t n);
};

// A block for one call: socket, lengths, time-out and the send data.
Block makeBlock(int16_t socket, const std::vector<uint8_t>& send = {}, uint16_t rcvCapacity = 0,
                uint32_t timeoutMs = 0xFFFFFFFF);

class DeviceClient {
public:
    static constexpr uint32_t kAttach = 0x80002005, kDetach = 0x80002009, kLocalInfo = 0x8000200D, kFlush = 0x80002011,
                              kSend = 0x80002015, kReceive = 0x80002019, kSendRcv = 0x8000201D, kSpy = 0x80002029,
                              kCancel = 0x8000202D;
    struct Reply {
        uint32_t result = 0;
        uint32_t bytes = 0;
        Block block{};
    };

    DeviceClient() = default;
    ~DeviceClient();
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;

    bool connect(const std::string& path, std::string* why = nullptr);
    void close();
    // Sends one call; returns its id (0 on failure).
    uint32_t submit(uint32_t code, const Block& block);
    // The reply of call id, waiting at most timeoutMs.
    std::optional<Reply> wait(uint32_t id, int timeoutMs);
    std::optional<Reply> call(uint32_t code, const Block& block, int timeoutMs = 5000);

    // Attach: the socket attached, or -(error).
    int attach(int16_t socket);

private:
    bool readReply(int timeoutMs);
    int fd_ = -1;
    uint32_t nextId_ = 1;
    std::map<uint32_t, Reply> replies_;
};

}  // namespace mztest
