/*
 * Replaces files by writing a temporary beside the target and renaming it into place. Calls run
 * open, write or stream, finish, install; commit joins the last two. Two pieces of state decide
 * what is allowed: finished_ says the content is synced, and a non-empty tempPath_ says a
 * temporary still awaits its rename. Clearing tempPath_ after the rename stops abandon, and so the
 * destructor, from unlinking a name it no longer owns. installPair reads the same state of two
 * objects and orders their renames so that a failure can be undone.
 */
#include "platform/files/AsideFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

std::function<int(const char*, const char*)>& renameHook()
{
    static std::function<int(const char*, const char*)> hook;
    return hook;
}

int doRename(const std::string& from, const std::string& to)
{
    // An empty std::function tests false, so passing nullptr to setRenameForTests brings the
    // system call back. A hook that returns non-zero must set errno, because callers report it.
    auto& hook = renameHook();
    return hook ? hook(from.c_str(), to.c_str()) : ::rename(from.c_str(), to.c_str());
}

Result failed(Step step, int error) { return Result{step, error}; }

std::string folderOf(const std::string& path)
{
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0666 less the umask, read without setting it: umask() would change it for every thread
// for a moment.
mode_t newFileMode()
{
    // Stands when the status file cannot be opened or has no Umask line; new files then get 0644.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// Creates ".<name>.XXXXXX" beside path, exclusively and without following a link; the
// descriptor, or -1 with errno set.
int createBeside(const std::string& path, std::string& made)
{
    size_t slash = path.rfind('/');
    // The slash stays in folder, so "/d/x.ini" splits into "/d/" and "x.ini", and a bare name
    // gives an empty folder.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = path.substr(folder.size());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "." + name + ".";
        for (int i = 0; i < 6; ++i) candidate += letters[random() % (sizeof letters - 1)];
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            made = candidate;
            return fd;
        }
        // Only a taken name is worth another draw; a missing folder, for one, would fail all 100
        // times.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string Result::text() const
{
    // Indexed by the value of Step, so the order must follow the enum.
    static const char* const names[] = {"", "create", "write", "sync", "close", "rename", "sync folder"};
    if (step == Step::None) return std::string();
    return std::string(names[static_cast<int>(step)]) + ": " + std::strerror(error);
}

AsideFile::~AsideFile() { abandon(); }

Result AsideFile::open(const std::string& target)
{
    abandon();
    target_ = target;
    // realpath fails for a file that does not exist yet, and the path then stays as given.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    struct stat old {};
    bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return failed(Step::Open, EINVAL);
    int fd = createBeside(target_, tempPath_);
    if (fd < 0) return failed(Step::Open, errno);
    fd_ = fd;
    finished_ = false;
    // fchmod ignores the umask, unlike the mode passed to ::open, so an old 0666 stays 0666 even
    // under umask 022.
    mode_t mode = exists ? (old.st_mode & 07777) : newFileMode();
    if (::fchmod(fd_, mode) != 0) {
        int e = errno;
        abandon();
        return failed(Step::Open, e);
    }
    return Result{};
}

std::FILE* AsideFile::stream()
{
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

Result AsideFile::write(const void* data, size_t size)
{
    if (fd_ < 0 || finished_) return failed(Step::Write, EBADF);
    // Once a stream exists, bytes go through it, so they land after what it still buffers.
    if (stream_) {
        if (std::fwrite(data, 1, size, stream_) != size) return failed(Step::Write, errno ? errno : EIO);
        return Result{};
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // ::write may take only part: with 10 bytes asked and 4 taken, p moves on by 4 and the
        // loop asks for 6.
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(Step::Write, n < 0 ? errno : EIO);
        p += n;
        size -= static_cast<size_t>(n);
    }
    return Result{};
}

int AsideFile::release()
{
    if (!finished_ || !tempPath_.empty()) return -1;  // only once installed
    int fd = fd_;
    fd_ = -1;
    if (stream_) {
        // The stream cannot give its descriptor away: hand over a copy.
        fd = ::dup(fd);
        std::fclose(stream_);
        stream_ = nullptr;
    }
    return fd;
}

Result AsideFile::finish()
{
    if (fd_ < 0 || finished_) return failed(Step::Write, EBADF);
    // fsync covers only what the kernel has received, so the stream's buffer must go out first.
    if (stream_ && std::fflush(stream_) != 0) return failed(Step::Write, errno);
    if (::fsync(fd_) != 0) return failed(Step::Sync, errno);
    if (!keepOpen_) {
        // fclose also closes fd_, so just one of the two may run.
        int r = stream_ ? std::fclose(stream_) : ::close(fd_);
        int e = errno;
        stream_ = nullptr;
        fd_ = -1;
        if (r != 0) return failed(Step::Close, e);
    }
    finished_ = true;
    return Result{};
}

Result AsideFile::install()
{
    if (!finished_ || tempPath_.empty()) return failed(Step::Rename, EBADF);
    if (doRename(tempPath_, target_) != 0) return failed(Step::Rename, errno);
    tempPath_.clear();
    // The new content is in place by now: a SyncFolder failure comes back with the target already
    // replaced.
    return syncFolderOf(target_);
}

Result AsideFile::commit()
{
    Result r = finish();
    if (r) r = install();
    // After a failed folder sync tempPath_ is empty, so nothing is abandoned and a kept descriptor
    // stays open for release.
    if (!r && !tempPath_.empty()) abandon();
    return r;
}

void AsideFile::closeQuietly()
{
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
}

void AsideFile::abandon()
{
    closeQuietly();
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    finished_ = false;
}

Result syncFolderOf(const std::string& path)
{
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failed(Step::SyncFolder, errno);
    int r = ::fsync(dir);
    int e = errno;
    ::close(dir);
    // Some file systems cannot sync a folder; the rename itself stands.
    if (r != 0 && e != EINVAL && e != EROFS) return failed(Step::SyncFolder, e);
    return Result{};
}

Result installPair(AsideFile& companion, AsideFile& table)
{
    auto giveUp = [&](Result r) {
        companion.abandon();
        table.abandon();
        return r;
    };
    if (!companion.finished_ || companion.tempPath_.empty() || !table.finished_ || table.tempPath_.empty())
        return giveUp(failed(Step::Rename, EBADF));

    // The old companion goes to a name of its own first, so it can come back.
    std::string backup;
    struct stat st {};
    if (::lstat(companion.target_.c_str(), &st) == 0) {
        // This leaves an empty file that reserves the name; the rename below replaces it.
        int fd = createBeside(companion.target_, backup);
        if (fd < 0) return giveUp(failed(Step::Open, errno));
        ::close(fd);
        if (doRename(companion.target_, backup) != 0) {
            int e = errno;
            ::unlink(backup.c_str());
            return giveUp(failed(Step::Rename, e));
        }
    }
    auto putBack = [&]() {
        // Without a backup there was no old companion, so undoing means removing the new one.
        if (!backup.empty()) doRename(backup, companion.target_);
        else ::unlink(companion.target_.c_str());
    };
    if (doRename(companion.tempPath_, companion.target_) != 0) {
        int e = errno;
        if (!backup.empty()) doRename(backup, companion.target_);
        return giveUp(failed(Step::Rename, e));
    }
    companion.tempPath_.clear();
    if (doRename(table.tempPath_, table.target_) != 0) {
        int e = errno;
        putBack();
        return giveUp(failed(Step::Rename, e));
    }
    table.tempPath_.clear();
    // Kept until both renames have succeeded, since putBack needs it.
    if (!backup.empty()) ::unlink(backup.c_str());
    Result r = syncFolderOf(table.target_);
    // When both files share a folder, one sync covers both renames.
    if (r && folderOf(companion.target_) != folderOf(table.target_)) r = syncFolderOf(companion.target_);
    return r;
}

void setRenameForTests(std::function<int(const char*, const char*)> fn) { renameHook() = std::move(fn); }

}  // namespace files
