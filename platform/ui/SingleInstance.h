// One running copy of a program per user: the first instance holds a lock and listens on a
// socket beside it; a later instance asks the first to raise its window, then ends.
// Both live in the user's runtime folder ($XDG_RUNTIME_DIR/mz462, else /tmp/mz462-<uid>),
// made 0700 and refused when another user owns it or others may open it.
#pragma once

#include <memory>
#include <string>

class CWnd;
class QSocketNotifier;

namespace ui {

class SingleInstance {
public:
    // name: a plain file name of the program ("lynkset3").
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This process holds the lock (and answers the later ones).
    bool isFirst() const { return lockFd_ >= 0; }
    // The window the first instance raises (its top-level window).
    void setWindow(CWnd* wnd) { window_ = wnd; }
    // A later instance: asks the first to raise its window; true once it answered, within waitMs.
    bool activateFirst(int waitMs = 2000);
    // Requests the first instance has answered.
    int raised() const { return raised_; }
    // Why neither side could be set up (folder refused, no socket); empty otherwise.
    const std::string& failure() const { return failure_; }

private:
    void answer();

    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    CWnd* window_ = nullptr;
    int raised_ = 0;
    std::string failure_;
};

}  // namespace ui
