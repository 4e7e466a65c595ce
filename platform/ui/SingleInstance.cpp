/*
 * Decides by an exclusive file lock which of a user's processes is the first, and lets later ones
 * ask it over a Unix socket to bring its window forward. The constructor checks the name and the
 * folder and tries the lock; the winner goes on to bind the socket and watch it through a Qt
 * notifier. From then on the event loop leads connections to answer(), so the first instance must
 * keep that loop running. A later instance keeps just the socket path, over which activateFirst()
 * sends one byte and waits for one back.
 */
#include "platform/ui/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QSocketNotifier>
#include <QWidget>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ui/CWnd.h"

namespace ui {

namespace {

constexpr char kRaise = 'A', kRaised = 'R';

// The user's folder for the lock and the socket, or empty (why says why).
std::string runtimeFolder(std::string* why)
{
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    std::string dir =
        base && base[0] == '/' ? std::string(base) + "/mz462" : "/tmp/mz462-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = dir + ": " + std::strerror(errno);
        return {};
    }
    struct stat st;
    // EEXIST from mkdir says nothing about who made the folder or with which mode, so both are
    // checked here: 0700 passes, 0750 does not. lstat does not follow a symbolic link, so a link
    // of this name fails S_ISDIR.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *why = dir + ": not a folder of this user's alone";
        return {};
    }
    return dir;
}

bool fillAddress(const std::string& path, sockaddr_un* a)
{
    // The path needs room for its closing zero: with a sun_path of 108 bytes, 107 characters fit
    // and 108 are refused rather than cut.
    if (path.size() >= sizeof a->sun_path) return false;
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name.find('/') != std::string::npos || name[0] == '.') {
        failure_ = "not a plain name: " + name;
        return;
    }
    const std::string dir = runtimeFolder(&failure_);
    if (dir.empty()) return;
    socketPath_ = dir + "/" + name + ".sock";
    const std::string lockPath = dir + "/" + name + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failure_ = lockPath + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);  // a later instance
        return;
    }
    // Kept open as long as the object lives, because closing the descriptor gives up the lock. The
    // system closes it when the process dies, so a crash leaves no lock behind.
    lockFd_ = fd;
    // The lock makes any socket left there a dead instance's.
    ::unlink(socketPath_.c_str());
    sockaddr_un address;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0 || !fillAddress(socketPath_, &address) ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 8) != 0) {
        failure_ = socketPath_ + ": " + std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this]() { answer(); });
}

SingleInstance::~SingleInstance()
{
    // The notifier goes first, since it must not watch a closed descriptor. The lock goes last:
    // released before the unlink, it would let a new first instance bind its socket and then lose
    // it to that unlink.
    notifier_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SingleInstance::answer()
{
    for (;;) {
        const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        char request = 0;
        // A caller that says nothing within a moment is dropped, and the window stays as it is.
        if (waitReadable(c, 500) && ::read(c, &request, 1) == 1 && request == kRaise) {
            if (window_ && window_->widget()) {
                QWidget* w = window_->widget()->window();
                if (w->isMinimized()) w->showNormal();
                else w->show();
                w->raise();
                w->activateWindow();
            }
            ++raised_;
            (void)!::send(c, &kRaised, 1, MSG_NOSIGNAL);
        }
        ::close(c);
    }
}

bool SingleInstance::activateFirst(int waitMs)
{
    if (isFirst() || socketPath_.empty()) return false;
    sockaddr_un address;
    if (!fillAddress(socketPath_, &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    char reply = 0;
    // connect() can succeed before the first instance accepts, because the kernel queues the
    // connection; the reply byte is what shows that answer() ran.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::send(fd, &kRaise, 1, MSG_NOSIGNAL) == 1 && waitReadable(fd, waitMs) &&
                    ::read(fd, &reply, 1) == 1 && reply == kRaised;
    ::close(fd);
    return ok;
}

}  // namespace ui
