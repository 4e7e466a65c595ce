// The daemon's device sockets: one listening stream socket per device name in the device
// folder; every client connection is served on threads of its own (a reader that dispatches
// each call, a writer that sends the replies in the order they were made), so that one
// client's calls never wait behind another's. A connection that closes, however it closes,
// is cleaned up: its sockets are detached and its requests dropped.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/DfrrlkDevice.h"

namespace dfrrlk {

class DfrrlkConnection;

class DfrrlkServer {
public:
    explicit DfrrlkServer(DfrrlkExtension& dev);
    ~DfrrlkServer();

    // Creates the device sockets in dir (the folder must already be private). False with a
    // reason when one cannot be made.
    bool listen(const std::string& dir, const std::vector<std::string>& names, std::string* why);
    // Serves until stop(), then closes every connection (cleaning each up) and removes the
    // sockets; runs on the calling thread.
    void serve();
    // Makes serve() end; safe from any thread.
    void stop();

private:
    void reap(bool all);

    DfrrlkExtension& dev_;
    std::vector<int> listeners_;
    std::vector<std::string> paths_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex connLock_;
    std::list<std::unique_ptr<DfrrlkConnection>> connections_;
};

}  // namespace dfrrlk
