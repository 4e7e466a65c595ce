// A device socket that answers like the driver daemon, scripted by the test, so that the
// library's side of the wire can be checked call by call.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/DeviceProtocol.h"

// One thread accepts a client at a time, reads its frames, records each as a FakeCall and runs the
// test's script on it, sending the FakeAnswer back unless reply is false. A held call can be
// answered later through answer, using the id it arrived with. The connection and writes to it are
// guarded by writeMu_, the recorded calls and the connection count by mu_. The script runs with
// neither lock held, so it may itself use answer and calls.
struct FakeCall {
    uint32_t code = 0;
    uint32_t id = 0;
    std::array<uint8_t, devproto::kBlockSize> block{};
};

struct FakeAnswer {
    bool reply = true;    // false: keep the call unanswered (a queued request held)
    uint32_t result = 0;  // non-zero: the device call fails outright
    uint32_t bytes = 0;   // bytes returned (98 + data for an immediate request)
    std::array<uint8_t, devproto::kBlockSize> block{};
};

class FakeDevice {
public:
    using Script = std::function<FakeAnswer(const FakeCall&, FakeDevice&)>;

    FakeDevice(const std::string& dir, const std::string& name, Script script) : script_(std::move(script))
    {
        path_ = dir + "/" + name;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen on " + path_);
        // Started after bind and listen, so a client can connect as soon as the constructor has
        // returned.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeDevice()
    {
        ::shutdown(listener_, SHUT_RDWR);
        // With the listener already shut down, ending the client makes the blocked read fail, the
        // inner loop end and the next accept4 fail, so the join below can finish.
        closeClient();
        thread_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
    }

    // Answers a call that was held, later.
    void answer(uint32_t id, const FakeAnswer& a)
    {
        std::lock_guard lk(writeMu_);
        if (client_ >= 0)
            devproto::sendFrame(client_, {devproto::kReplyMagic, id, a.result, a.bytes}, a.block.data(),
                                a.block.size());
    }

    void closeClient()
    {
        std::lock_guard lk(writeMu_);
        // The socket is shut down and not closed, because the serving thread still reads from the
        // descriptor and closes it itself.
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }

    std::vector<FakeCall> calls()
    {
        std::lock_guard lk(mu_);
        // A copy, so calls that arrive later do not disturb what the test is looking at.
        return calls_;
    }
    int connections()
    {
        std::lock_guard lk(mu_);
        return connections_;
    }
    // Waits until `n` calls have arrived.
    bool waitCalls(std::size_t n, int ms = 3000)
    {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return calls_.size() >= n; });
    }

private:
    void serve()
    {
        for (;;) {
            int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            {
                std::lock_guard lk(writeMu_);
                client_ = c;
            }
            {
                std::lock_guard lk(mu_);
                ++connections_;
            }
            for (;;) {
                uint8_t h[devproto::kHeaderSize];
                FakeCall call;
                if (!devproto::readAll(c, h, sizeof h)) break;
                devproto::Header hd = devproto::decodeHeader(h);
                if (!devproto::readAll(c, call.block.data(), call.block.size())) break;
                call.code = hd.a;
                call.id = hd.b;
                {
                    std::lock_guard lk(mu_);
                    // Recorded before the script runs: the script finds the current call in
                    // calls(), and waitCalls may return before that call has been answered.
                    calls_.push_back(call);
                    cv_.notify_all();
                }
                FakeAnswer a = script_(call, *this);
                if (a.reply) answer(call.id, a);
            }
            // Closing and resetting client_ under one lock keeps answer from writing to a
            // descriptor that is already closed.
            std::lock_guard lk(writeMu_);
            ::close(c);
            client_ = -1;
        }
    }

    Script script_;
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
    std::thread thread_;
    std::mutex writeMu_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<FakeCall> calls_;
    int connections_ = 0;
};
