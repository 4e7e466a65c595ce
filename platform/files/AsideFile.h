// Replacing a file without ever leaving it half written: the new content goes to a temporary
// file in the target's own folder (created exclusively, with the target's permissions, or
// 0666 less the umask for a new file), which is flushed and synced, then renamed over the
// target, and the folder synced. Any failure removes the temporary and leaves the target as
// it was; every step reports its own failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace files {

// The step that failed.
enum class Step { None, Open, Write, Sync, Close, Rename, SyncFolder };

struct Result {
    Step step = Step::None;
    int error = 0;  // errno of the failed step
    explicit operator bool() const { return step == Step::None; }
    // "rename: No space left on device" and the like; empty on success.
    std::string text() const;
};

class AsideFile {
public:
    AsideFile() = default;
    ~AsideFile();  // abandons a replacement that was not installed
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    // Starts the replacement of target. Through a symbolic link the file it names is the one
    // replaced, so the link stays. Refused when target exists and is not a regular file.
    Result open(const std::string& target);
    bool active() const { return fd_ >= 0 || !tempPath_.empty(); }

    // The temporary's descriptor, or a stdio stream over it that this object owns (made on
    // the first call; the caller may set its buffering).
    int fd() const { return fd_; }
    std::FILE* stream();
    Result write(const void* data, size_t size);  // all of it, at the current position

    // The descriptor stays open through finish and install; release hands it over then.
    void keepOpen() { keepOpen_ = true; }
    int release();

    // Flushes and syncs the temporary (and closes it unless kept open).
    Result finish();
    // Renames the finished temporary over the target and syncs the folder.
    Result install();
    Result commit();  // finish and install
    // Closes and removes the temporary; the target stays as it was.
    void abandon();

    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return tempPath_; }

private:
    friend Result installPair(AsideFile&, AsideFile&);
    void closeQuietly();

    std::string target_, tempPath_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool keepOpen_ = false;
    bool finished_ = false;
};

// Replaces a table and its companion (the memo file) so that the old pair or the new pair
// stands, never a new companion beside an old table: the old companion is renamed to a backup
// name, the new companion renamed in, then the new table; when the table's rename fails the
// old companion is put back. Both must be finished; on failure both temporaries are removed.
Result installPair(AsideFile& companion, AsideFile& table);

// Syncs the folder that holds path (so that a rename in it is on the disk).
Result syncFolderOf(const std::string& path);

// Test seam: every rename of this library goes through fn (empty: the system's rename).
void setRenameForTests(std::function<int(const char* from, const char* to)> fn);

}  // namespace files
