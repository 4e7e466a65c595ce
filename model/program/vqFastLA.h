#pragma once
// Ordered, 1-based store of program lines. Code word, info word and operand texts stay in an
// index in memory; index texts and comment go to a private file of fixed 374-byte records.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/vqString.h"

class vqDBLine;

// One line of the index.
struct vqLineIndexEntry {
    uint32_t instruc = 0;
    uint32_t info = 0;
    std::string operand[3];
    int32_t record = -1;  // file record with the rest of the line, -1 when it has none
    // A comment longer than the record's field (a line kept as typed can carry 269
    // characters) keeps its remainder here.
    std::string commentTail;
};

// The store's record file, private to the process and removed with the store.
class vqRecordFile {
public:
    vqRecordFile(int recordSize, const char* name);
    ~vqRecordFile();
    vqRecordFile(const vqRecordFile&) = delete;
    vqRecordFile& operator=(const vqRecordFile&) = delete;

    bool isOpen() const { return stream != nullptr; }
    // Number of the record written, -1 when the write failed.
    int32_t write(const unsigned char* buffer);
    // False when the record cannot be read whole.
    bool read(unsigned char* buffer, int32_t n);
    void zap() { count = 0; }
    int32_t recordCount() const { return count; }
    const vqString& getPath() const { return path; }

private:
    std::FILE* stream = nullptr;
    int size;
    int32_t count = 0;
    vqString path;
};

class vqFastLA {
public:
    // Record layout: three index texts of 38 bytes, then the comment in 260 bytes.
    static constexpr int kRecordSize = 374;
    static constexpr int kIndexOffset[3] = {0, 38, 76};
    static constexpr int kCommentOffset = 114;
    static constexpr int kCommentSize = 260;

    explicit vqFastLA(int n);
    ~vqFastLA();
    vqFastLA(const vqFastLA&) = delete;
    vqFastLA& operator=(const vqFastLA&) = delete;

    // Binds the line and makes the record file in the work folder: 0, or 1 when the name is
    // not a plain file name or the file cannot be made.
    int create(vqDBLine* line, const char* name);

    // Code and info word of line i from the index; 0 outside 1..count.
    long directInstruc(int i) const;
    long directInfo(int i) const;

    // 0 done, 1 past the end or an empty slot, 2 when the record file cannot be read or
    // holds a malformed record (the bound line is then left unchanged).
    int readIn(int i);
    int readIn() { return readIn(currentPos); }
    // 0 done, 1 past the end, 2 when the record cannot be written.
    int writeOut(int i, int keepIndex);
    int append(int i);
    void deleteRec(int i);
    void zap();
    void skip() { ++currentPos; }
    void go(int i) { currentPos = i; }
    int current() const { return currentPos; }
    void memoCompress() {}
    // Forgets which line the bound line holds, so that the next readIn loads from the store
    // (after a caller compiled into the bound line and stored nothing).
    void invalidate() { loaded = -1; }

    int numLines() const { return count; }
    int capacity() const { return slotCount; }
    const vqRecordFile* recordFile() const { return file.get(); }

private:
    void increaseRecA();

    int currentPos = 0;
    int loaded = -1;
    int count = 0;
    unsigned char record[kRecordSize] = {};
    vqString name;
    vqDBLine* line = nullptr;
    std::unique_ptr<vqRecordFile> file;
    std::vector<std::unique_ptr<vqLineIndexEntry>> index;
    int slotCount;
    int growth;
};
