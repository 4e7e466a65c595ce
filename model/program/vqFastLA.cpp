#include "model/program/vqFastLA.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/vqWorkFolder.h"
#include "model/program/vqDBLine.h"

namespace {

// A record file is named by the program itself ("clip.dbf", "la1.fla"): a plain name only,
// so that it always lands in the work folder.
bool plainName(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strchr(name, '/') == nullptr;
}

// Copies a text into a fixed field, always terminated.
void putText(unsigned char* field, int size, const char* text)
{
    std::memset(field, 0, size_t(size));
    size_t n = std::strlen(text);
    if (n > size_t(size - 1)) n = size_t(size - 1);
    std::memcpy(field, text, n);
}

// A field read back must hold its terminator within its width.
bool getText(const unsigned char* field, int size, std::string& out)
{
    const void* end = std::memchr(field, 0, size_t(size));
    if (!end) return false;
    out.assign(reinterpret_cast<const char*>(field), size_t(static_cast<const unsigned char*>(end) - field));
    return true;
}

}  // namespace

vqRecordFile::vqRecordFile(int recordSize, const char* name_) : size(recordSize)
{
    if (!plainName(name_)) return;
    const std::string& folder = vqWorkFolder::path();
    if (folder.empty()) return;
    // The work folder belongs to this process, so a file of the name is another store's of
    // this process (every program has its own "undo.dbf"): take the next free name instead of
    // truncating that one.
    int fd = -1;
    for (int n = 0; n < 1000 && fd < 0; ++n) {
        std::string candidate = vqWorkFolder::file(name_);
        if (n > 0) {
            candidate += '.';
            candidate += std::to_string(n);
        }
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) path = candidate.c_str();
        else if (errno != EEXIST) return;
    }
    if (fd < 0) return;
    stream = ::fdopen(fd, "w+b");
    if (!stream) ::close(fd);
}

vqRecordFile::~vqRecordFile()
{
    if (stream) {
        std::fclose(stream);
        ::unlink(path);
    }
}

int32_t vqRecordFile::write(const unsigned char* buffer)
{
    if (!stream) return -1;
    long offset = long(size) * long(count);
    if (std::fseek(stream, offset, SEEK_SET) != 0) return -1;
    // Flushed at once, so that a full disk shows here and not when the store closes.
    if (std::fwrite(buffer, 1, size_t(size), stream) != size_t(size) || std::fflush(stream) != 0) return -1;
    return count++;
}

bool vqRecordFile::read(unsigned char* buffer, int32_t n)
{
    if (!stream || n < 0 || n >= count) return false;
    if (std::fseek(stream, long(size) * long(n), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size_t(size), stream) == size_t(size);
}

vqFastLA::vqFastLA(int n) : slotCount(n > 1 ? n : 2), growth(n > 1 ? n : 2) { index.resize(size_t(slotCount)); }

vqFastLA::~vqFastLA() = default;

int vqFastLA::create(vqDBLine* boundLine, const char* fileName)
{
    line = boundLine;
    name = fileName ? fileName : "";
    file = std::make_unique<vqRecordFile>(kRecordSize, fileName);
    return file->isOpen() ? 0 : 1;
}

long vqFastLA::directInstruc(int i) const
{
    if (i < 1 || i > count || !index[size_t(i)]) return 0;
    return long(index[size_t(i)]->instruc);
}

long vqFastLA::directInfo(int i) const
{
    if (i < 1 || i > count || !index[size_t(i)]) return 0;
    return long(index[size_t(i)]->info);  // the 32 bits as they are: bit tests and unsigned reads agree
}

int vqFastLA::readIn(int i)
{
    if (i < 1 || i > count || !index[size_t(i)] || !line) return 1;
    if (i == loaded) return 0;
    const vqLineIndexEntry& e = *index[size_t(i)];
    std::string indexText[3], comment;
    if (e.record >= 0) {
        if (!file || !file->read(record, e.record)) return 2;
        for (int k = 0; k < 3; ++k)
            if (!getText(record + kIndexOffset[k], vqDBLine::kFieldSize, indexText[k])) return 2;
        if (!getText(record + kCommentOffset, kCommentSize, comment)) return 2;
        comment += e.commentTail;
    }
    currentPos = loaded = i;
    line->setInstruc(e.instruc);
    line->setInfo(e.info);
    for (int k = 0; k < 3; ++k) {
        line->setField(k + 1, e.operand[k].c_str());
        line->setField(k + 4, indexText[k].c_str());
    }
    line->setComment(comment.c_str());
    return 0;
}

int vqFastLA::writeOut(int i, int keepIndex)
{
    if (i < 1 || i > count || !index[size_t(i)] || !line) return 1;
    currentPos = i;
    vqLineIndexEntry& e = *index[size_t(i)];
    if (!keepIndex) {
        e.instruc = line->getInstruc();
        e.info = line->getInfo();
        for (int k = 0; k < 3; ++k) e.operand[k] = line->field(k + 1);
    }
    const char* comment = line->getComment();
    bool empty = !*line->field(4) && !*line->field(5) && !*line->field(6) && !*comment;
    e.commentTail.clear();
    if (empty) {
        e.record = -1;
        loaded = i;
        return 0;
    }
    for (int k = 0; k < 3; ++k) putText(record + kIndexOffset[k], vqDBLine::kFieldSize, line->field(k + 4));
    putText(record + kCommentOffset, kCommentSize, comment);
    size_t commentLength = std::strlen(comment);
    if (commentLength > size_t(kCommentSize - 1)) e.commentTail.assign(comment + kCommentSize - 1);
    int32_t n = file ? file->write(record) : -1;
    if (n < 0) {
        e.record = -1;
        e.commentTail.clear();
        loaded = -1;
        return 2;
    }
    e.record = n;
    loaded = i;
    return 0;
}

void vqFastLA::increaseRecA()
{
    slotCount += growth;
    index.resize(size_t(slotCount));
}

int vqFastLA::append(int i)
{
    if (i < 1 || i > count + 1 || !line) return 1;
    if (count >= slotCount - 1) increaseRecA();
    ++count;
    for (int k = count; k > i; --k) index[size_t(k)] = std::move(index[size_t(k - 1)]);
    auto e = std::make_unique<vqLineIndexEntry>();
    e->instruc = line->getInstruc();
    e->info = line->getInfo();
    for (int k = 0; k < 3; ++k) e->operand[k] = line->field(k + 1);
    index[size_t(i)] = std::move(e);
    // The bound line now is line i; whatever was loaded moved.
    loaded = -1;
    return writeOut(i, 1);
}

void vqFastLA::deleteRec(int i)
{
    if (i < 1 || i > count) return;
    for (int k = i; k < count; ++k) index[size_t(k)] = std::move(index[size_t(k + 1)]);
    index[size_t(count)].reset();
    --count;
    loaded = -1;
}

void vqFastLA::zap()
{
    for (auto& e : index) e.reset();
    count = 0;
    loaded = -1;
    currentPos = 0;
    if (file) file->zap();
}
