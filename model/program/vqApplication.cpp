/*
 * Keeps a program and its object list together as one project, moves them to and from a file, and
 * passes connection and transfer requests on to the controller. Opening runs in two passes: a
 * layout check walks the whole file through its own stream, and the program and list are read in
 * after it succeeds. The two file versions differ in the order of those parts, and the check and
 * the read must agree on it. Saving copies the old file to a backup if one is configured, then
 * writes header, objects and program, and restores the change flags if any step fails.
 */
#include "model/program/vqApplication.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/vqDataFile.h"
#include "common/vqUserProfile.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcImage.h"
#include "platform/files/AsideFile.h"

namespace {

constexpr char kTitle[] = "MZ462 APPLICATION";
constexpr int kFormatNumber = 14;
constexpr char kMarker[] = "fooBar666";
constexpr char kEndRecord[] = "~!@#$%^&*()";
constexpr int kNameRoom = 80;
constexpr unsigned kExtensionRoom = 11;

enum : long {
    kHeaderUnreadable1 = 1005,
    kHeaderUnreadable2 = 1006,
    kBackupFailed = 1007,
    kCannotRead = 1011,
    kEndOfFile = 1012,
    kBadSymbolRecord = 1004,
    kBadApplicationFile = 1250,
    kProgramFull = 5002,
    kWriteFailed = 1251,
    kIncompatibleVersion = 1252,
    kInternal = 6666,
};

const vqVersion kCurrent(1, 0);
const vqVersion kOld(0, 1);
const vqVersion kRefused(99, 0);

// One raw record of at most room bytes; false with the status when it is missing, too long or
// cut short.
bool rawRecord(vqDataFile& file, std::vector<char>& buffer, int room, int& length, vqStatus& s)
{
    // The extra byte leaves space for the terminator set below, so callers may treat the record as
    // a C string even at full length.
    buffer.resize(size_t(room) + 1);
    s = file.read(buffer.data(), length, room);
    // An empty read at the end of the file counts as a missing record, while an empty record
    // earlier in the file is valid.
    if (s && length == 0 && file.eof()) s = vqStatus(kEndOfFile);
    if (!s) return false;
    buffer[size_t(length)] = '\0';
    return true;
}

// Walks a project file's layout without keeping anything, so that a file that is short or
// damaged anywhere is refused before the program and the object list are replaced.
class LayoutCheck {
public:
    // plcRecord tells whether a controller record is expected after the symbols; it has to match
    // what the object list will read.
    LayoutCheck(bool plcRecord) : plcRecord_(plcRecord) {}

    // old: the name and type records in place of the header; programFirst: version 0.1.
    vqStatus run(const char* fileName, bool old, bool programFirst)
    {
        // The check opens the file itself, so the caller's stream keeps its position.
        vqDataFile file;
        vqStatus s = file.openForRead(fileName);
        if (!s) return s;
        if (old) {
            int length = 0;
            if (!rawRecord(file, buffer_, kNameRoom, length, s)) return s;
            if (!rawRecord(file, buffer_, 4, length, s)) return s;
            if (length != 4) return vqStatus(kBadApplicationFile);
        } else {
            vqString text;
            int number = 0;
            if (!(s = file.read(text)) || !(s = file.read(number)) || !(s = file.read(text))) return s;
        }
        if (programFirst) {
            if ((s = program(file))) s = objects(file);
        } else {
            if ((s = objects(file))) s = program(file);
        }
        file.close();
        return s;
    }

private:
    vqStatus objects(vqDataFile& file)
    {
        long count = 0;
        vqStatus s = file.read(count);
        if (!s) return s;
        // A count read at the very end of the file has no records behind it, so it is refused like
        // a negative one.
        if (file.eof() || count < 0) return vqStatus(kEndOfFile);
        for (long i = 0; i < count; ++i) {
            vqString text;
            if (!(s = file.read(text))) return s;
            if (file.eof()) return vqStatus(kEndOfFile);
            // A record the object list would refuse after emptying its table.
            vqPLCObject o;
            if (text.length() >= vqPLCObject::lineBufferSize || o.getDataFromBuffer(text) != 0)
                return vqStatus(kBadSymbolRecord);
        }
        if (plcRecord_) {
            int length = 0;
            if (!rawRecord(file, buffer_, vqPlc::kRecordSize, length, s)) return s;
            // The exact length is required before the bytes are copied into the image, so a short
            // record never reaches the copy.
            if (length != vqPlc::kRecordSize) return vqStatus(kEndOfFile);
            plcimage::Image image;
            std::memcpy(image.data(), buffer_.data(), image.size());
            if (!plcimage::hasImageLead(image)) return vqStatus(kBadApplicationFile);
        }
        return s;
    }

    vqStatus program(vqDataFile& file)
    {
        vqStatus s;
        int length = 0, lines = 0;
        for (;;) {
            if (!rawRecord(file, buffer_, 65535, length, s)) return s;
            // The end record closes the program. A file without it runs on until rawRecord reports
            // the end of the file, and is refused.
            if (std::strcmp(buffer_.data(), kEndRecord) == 0) break;
            // Empty records before the first line are skipped; more lines than a program holds
            // would be cut off.
            if ((length > 0 || lines > 0) && ++lines > vqLineArray::kMaxLines) return vqStatus(kProgramFull);
        }
        // One more record must follow the end record; if it is missing, its failure becomes the
        // result.
        rawRecord(file, buffer_, 65535, length, s);
        return s;
    }

    bool plcRecord_;
    std::vector<char> buffer_;
};

// Copies the old project file to its backup (replaced whole, never half written).
vqStatus copyToBackup(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return vqStatus(kBackupFailed, to.c_str());
    files::AsideFile out;
    bool ok = static_cast<bool>(out.open(to));
    char chunk[65536];
    while (ok) {
        size_t n = std::fread(chunk, 1, sizeof chunk, in);
        if (n > 0) ok = static_cast<bool>(out.write(chunk, n));
        // A short read means either the end of the file or an error, and ferror tells them apart.
        // A file of 150000 bytes is copied as 65536, 65536 and 18928 bytes; one of exactly 65536
        // bytes takes a second, empty read.
        if (n < sizeof chunk) {
            ok = ok && !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    // The backup is committed after the whole copy has succeeded; any failure abandons it and
    // leaves the earlier backup in place.
    if (ok) ok = static_cast<bool>(out.commit());
    if (!ok) {
        out.abandon();
        return vqStatus(kBackupFailed, to.c_str());
    }
    return vqStatus();
}

bool isFile(const char* path)
{
    struct stat st;
    // A path that cannot be examined, such as the name of a project not yet saved, counts as no
    // file.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

vqApplication::vqApplication(const vqUserProfile* profile_, vqPlc* plc, vqTableList* tables, vqClipBoard* clip)
    : controller(plc), name("DEFAULT"), profile(profile_), clipboard(clip)
{
    // The object list comes first because the program is given a pointer to it.
    objectList = new vqPLCObjectList(type, profile, tables, plc, this);
    program = new vqLineArray(this, plc, tables, clipboard, objectList);
    connected = 0;
    modified = 0;
}

vqApplication::~vqApplication()
{
    // A later application must not take the clipboard's lines as its own, nor reach this
    // one's symbols through them.
    if (clipboard) {
        if (clipboard->getOwner() == this) clipboard->setOwner(nullptr);
        clipboard->setObjList(nullptr);
    }
    // The program goes before the object list, whose pointer it was given.
    delete program;
    delete objectList;
}

vqString vqApplication::backupName(const char* fileName, const char* ext)
{
    std::string n = fileName ? fileName : "";
    std::string e = ext ? ext : "";
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    const size_t slash = n.rfind('/');
    const size_t dot = n.rfind('.');
    // A dot counts as the start of an extension only after the last slash: "a/pump.mz4" with
    // ".bak" gives "a/pump.bak", while "dir.v2/pump" gives "dir.v2/pump.bak".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) n.erase(dot);
    n += ".";
    n += e;
    return vqString(n.c_str());
}

vqStatus vqApplication::readMZ4Header(vqDataFile& file)
{
    vqStatus s;
    vqString title;
    if (!(s = file.read(title))) return s;
    // A wrong value is logged and the remaining fields are skipped, whereas a failed read returns
    // its own status at once.
    if (title != kTitle) s.log(kBadApplicationFile);
    if (s) {
        int number = 0;
        if (!(s = file.read(number))) return s;
        if (number != kFormatNumber) s.log(kBadApplicationFile);
    }
    if (s) {
        vqString marker;
        if (!(s = file.read(marker))) return s;
        if (marker != kMarker) s.log(kBadApplicationFile);
    }
    return s;
}

vqStatus vqApplication::open(const char* fileName)
{
    vqDataFile file;
    vqStatus s = file.openForRead(fileName);
    if (!s) {
        if (s.code() == kHeaderUnreadable1 || s.code() == kHeaderUnreadable2) s.log(kCannotRead);
        return s;
    }
    const vqVersion version = file.ver();
    if (version == kRefused || (version != kCurrent && version != kOld)) {
        file.close();
        return vqStatus(kIncompatibleVersion);
    }
    s = readMZ4Header(file);
    bool oldLayout = false;
    // A version 0.1 file whose header does not match is taken to have the older layout, which
    // starts with a name and a type record. The logged header errors are flushed because this is
    // not yet a failure.
    if (!s && version == kOld) {
        s.flush();
        s = vqStatus();
        file.close();
        oldLayout = true;
    }
    if (!s) {
        file.close();
        s.flush();
        return vqStatus(kBadApplicationFile);
    }

    // The controller record is checked for only when the object list has a control port and a hook
    // to read it in.
    const bool plcRecord = objectList->getCtlport() && vqPLCObjectList::plcHooks().readIn;
    // Nothing in the application has been replaced up to here, so a refusal leaves the current
    // project as it was. With the newer layout, file still stands just after the header, ready for
    // the reads below.
    vqStatus layout = LayoutCheck(plcRecord).run(fileName, oldLayout, version == kOld);
    if (!layout) {
        file.close();
        layout.log(kCannotRead);
        return layout;
    }

    vqString oldName;
    unsigned int oldType = 0;
    if (oldLayout) {
        if (!(s = file.openForRead(fileName))) {
            s.log(kCannotRead);
            return s;
        }
        std::vector<char> buffer;
        int length = 0;
        if (rawRecord(file, buffer, kNameRoom, length, s)) oldName = vqString(buffer.data());
        if (s && rawRecord(file, buffer, 4, length, s)) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer.data());
            // The type is stored low byte first: bytes 2A 01 00 00 give 298. The top byte is made
            // unsigned before the shift so that it cannot run into a sign bit.
            oldType = b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24;
        }
        if (!s) {
            file.close();
            s.log(kCannotRead);
            return s;
        }
        // Name and type are taken over only once both records have been read.
        name = oldName;
        type = oldType;
    }

    // Version 1.0 stores the objects before the program, version 0.1 the program first. The second
    // part is read only if the first succeeded.
    if (version == kCurrent) {
        s = objectList->readIn(file, 0, 0);
        if (s) s = program->readIn(file);
    } else {
        s = program->readIn(file);
        if (s) s = objectList->readIn(file, 0, 0);
    }
    if (!s) s.log(kCannotRead);
    file.close();
    return s;
}

vqStatus vqApplication::save(unsigned char makeBackup)
{
    // The buffer is zero-filled and one byte longer than the room passed on, so the text stays
    // terminated.
    char ext[kExtensionRoom + 1] = {};
    {
        vqUserProfile settings = profile ? *profile : vqUserProfile("AppDefaults", "mz462.ini", nullptr);
        settings.getString("BackupExtension", "", ext, kExtensionRoom);
    }
    // An extension that names another folder is not one: the backup stays beside the project.
    if (std::strchr(ext, '/') || std::strchr(ext, '\\')) ext[0] = '\0';
    // An empty extension or one made only of dots means no backup: ".." matches over its whole
    // length, ".bak" over one character of four.
    const bool dotsOnly = std::strspn(ext, ".") == std::strlen(ext);

    // The new file is written aside and renamed over the old one, so the old file is whole
    // until the new one is; a backup is needed only where one was configured to stay.
    if (!dotsOnly && isFile(name)) {
        const vqString backup = backupName(name, ext);
        // A project already carrying the backup extension, such as "pump.bak" with "bak", would
        // otherwise be copied onto itself.
        if (std::strcmp(backup, name) != 0) {
            vqStatus b = copyToBackup(std::string(name), std::string(backup));
            // A failed backup ends the save before the project file is opened for writing.
            if (!b) return b;
        }
    }
    (void)makeBackup;

    const unsigned char programWasModified = program->modified();
    const unsigned char objectsWereChanged = objectList->isChangedForVQAPP(0);
    vqDataFile file;
    vqStatus s = file.openForWrite(name, kCurrent, nullptr);
    if (!s) return s;
    // Title, number and marker must stay in the order readMZ4Header reads them, and objects before
    // program in the order open uses for version 1.0.
    if (s) s = file.write(kTitle);
    if (s) s = file.write(kFormatNumber);
    if (s) s = file.write(kMarker);
    if (s) s = objectList->writeOut(file, 0);
    if (s) s = program->writeOut(file);
    // The status of close counts as part of the save, so modified is cleared only after the file
    // has closed successfully.
    if (s) s = file.close();
    if (!s) {
        file.close();
        s.flush();
        s.log(kWriteFailed);
        // What was written may have cleared the flags: the project on disk is the old one.
        if (programWasModified) program->modified(1);
        if (objectsWereChanged) objectList->setChangedForVQAPP();
        return s;
    }
    modified = 0;
    return s;
}

vqStatus vqApplication::newApp() { return objectList->createDefault(); }

vqStatus vqApplication::close()
{
    objectList->close();
    return vqStatus();
}

vqStatus vqApplication::connect()
{
    // Without a controller the application still counts as connected, and the object list is
    // attached to a null pointer.
    if (controller) controller->SetPlcApp();
    connected = 1;
    program->connect();
    objectList->attachPLC(controller);
    return vqStatus();
}

vqStatus vqApplication::disconnect()
{
    if (controller) controller->SetLocalApp();
    connected = 0;
    program->disconnect();
    objectList->detachPLC();
    return vqStatus();
}

vqStatus vqApplication::createBinary()
{
    if (!controller) return vqStatus(kInternal);
    // The controller's lines are cleared before the program sends its own.
    controller->ClearAllLine();
    return program->download();
}

vqStatus vqApplication::download()
{
    if (!controller) return vqStatus(kInternal);
    return controller->WriteLocalAppToPlc();
}

vqStatus vqApplication::upload()
{
    if (!controller) return vqStatus(kInternal);
    vqStatus s = controller->WritePlcToLocalApp();
    // After a failed transfer the controller is set to the local application, and the failure is
    // still returned.
    if (!s) controller->SetLocalApp();
    return s;
}

unsigned char vqApplication::programValidForRun() const { return program->validated(); }

unsigned char vqApplication::Modified() const
{
    // Changes are tracked in three places, and one of them is enough. The argument 0 asks the
    // object list for its flag, unlike the 1 passed when the state is reset.
    return modified || objectList->isChangedForVQAPP(0) || program->modified() ? 1 : 0;
}

void vqApplication::Modified(unsigned char m)
{
    modified = m;
    if (!m) objectList->isChangedForVQAPP(1);
}
