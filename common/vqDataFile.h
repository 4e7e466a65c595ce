// vqDataFile: the system's binary record files. An 8-byte header (32-bit flag
// word with bit 15 set, 16-bit major and minor version), then records: a 16-bit
// length and that many bytes. All integers little-endian.
//
// A file opened for writing is written to a temporary file in the same folder
// and renamed over the old one by close(), so a failed save never leaves a
// half-written file; after a failed write, close() drops the temporary file.
#pragma once

#include <cstdio>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "common/vqVersion.h"
#include "platform/files/AsideFile.h"

class vqDataFile {
public:
    vqDataFile();
    virtual ~vqDataFile();
    vqDataFile(const vqDataFile&) = delete;  // the open stream cannot be shared
    vqDataFile& operator=(const vqDataFile&) = delete;

    virtual vqStatus openForRead(const char* name);
    // With a backup extension the existing file is first renamed to the name with
    // that extension in place of its own.
    virtual vqStatus openForWrite(const char* name, const vqVersion& version, const char* backupExtension);
    virtual vqStatus close();

    virtual vqStatus read(vqString& text);
    virtual vqStatus read(long& value);
    virtual vqStatus read(int& value);
    // One raw record into buffer; length gets the record's length (0 at the end of the file).
    virtual vqStatus read(void* buffer, int& length, int capacity);

    virtual vqStatus write(const char* text);
    virtual vqStatus write(long value);
    virtual vqStatus write(int value);
    virtual vqStatus write(void* buffer, int length);

    virtual unsigned char eof();
    virtual vqStatus getPositionBefore(long& position, int offset);
    virtual vqStatus seekSet(long position);

    const vqVersion& ver() const { return version_; }
    const std::string& name() const { return name_; }

    // Longest name accepted; a longer one gives 1002.
    static constexpr size_t maxName = 4095;

protected:
    long fileFlagData() const { return flagWord_; }
    void fileFlagData(long flags) { flagWord_ = static_cast<int32_t>(flags); }

private:
    bool isOpen() const { return stream_ != nullptr; }
    void abandonWrite();

    std::string name_;
    std::FILE* stream_ = nullptr;
    unsigned char mode_ = 0;  // 1 reading, 0 writing
    vqVersion version_{0, 0};
    vqStatus status_;
    int32_t flagWord_ = 0x8000;

    files::AsideFile aside_;  // the file being written, renamed over the target by close()
    bool writeFailed_ = false;
};
