/*
 * Runs the operations on a PLC application, either in the local image or in the controller, and
 * turns the numeric codes of the lower modules into vqStatus through FormatError. Routines wrapped
 * in onController need an open link and reach the controller whatever the current target is; the
 * others act on the target that SetPlcApp or SetLocalApp chose last. The target, the local image,
 * the capability flags, the remembered checksum and the asynchronous list belong to the process,
 * so all vqPlc objects share them, while linkOpen_ belongs to one object. Line changes run between
 * CheckAppCks and MemoAppCks, which refuses a change when the controller's application is no
 * longer the remembered one.
 */
#include "plc/vqPlc.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/vqDataFile.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "platform/datagram/dtgr5.h"
#include "plc/vqPlcCodec.h"
#include "plc/vqPlcConfig.h"
#include "plc/vqPlcEmulate.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcLines.h"
#include "plc/vqPlcRequests.h"
#include "plc/vqPlcTransfer.h"

namespace {

// The controller's application checksum as last read; 0 while the target is local.
unsigned g_checksum = 0;

// The records of the asynchronous list read live until it is done.
plcx::ReferenceRecord g_asyncRecords[plcx::kListMax];
// How many entries of g_asyncRecords the last send filled; the receive uses it to bound what it
// stores.
unsigned g_asyncCount = 0;

// These codes share one number space with those of the lower modules, and FormatError gives them
// their message ids. For example 101 becomes 3016 and 205 becomes 3020, while 204 has no case of
// its own and becomes the general 3022.
constexpr int kNotOpen = 101;
constexpr int kChanged = 205;
constexpr int kUnusable = 206;
constexpr int kNotAnImage = 209;
constexpr int kNoMemory = 204;

// Copies the type and address of a reference but not its value; WriteReference adds the value
// itself.
plcx::ReferenceRecord recordOf(const vqReference& ref)
{
    plcx::ReferenceRecord r;
    r.kind = ref.getAttrType();
    r.x = ref.getXAddr();
    r.y = ref.getYAddr();
    r.z = ref.getZAddr();
    return r;
}

// A transfer buffer of its own; null when there is no memory for it.
std::unique_ptr<plcimage::Image> freshImage()
{
    return std::unique_ptr<plcimage::Image>(new (std::nothrow) plcimage::Image);
}

// An image file read whole and checked for the leading bytes of an application.
int readImage(const char* file, plcimage::Image& image)
{
    // A null name gives the same code as a missing file. An error of the read comes before the
    // look at the leading bytes, so kNotAnImage means that the file was read but does not start
    // like an application.
    if (!file) return plcimage::kFileNotFound;
    if (const int r = plcimage::readImageFile(file, image)) return r;
    return plcimage::hasImageLead(image) ? 0 : kNotAnImage;
}

// The capability flags that the version code of the application's identification gives.
void takeVersion(uint8_t code) { codec::setCapabilities(code != 0, code != 0 && code != 1); }

// The object list reads and writes references, and its project-file section, through these.
void installHooks()
{
    // The static initialiser runs once per process, when the first vqPlc is constructed. The hooks
    // therefore capture no object and get the vqPlc to work on as an argument. SetPlcEmulation
    // returns what was installed before, so an emulation already in place is swapped back in.
    static const bool installed = [] {
        vqPlcHooks hooks;
        hooks.createDefaultApp = [](vqPlc& plc) { return plc.CreateDefaultApp(); };
        hooks.readReference = [](vqPlc& plc, vqReference& ref) { return plc.ReadReference(ref); };
        hooks.writeReference = [](vqPlc& plc, vqReference& ref) { return plc.WriteReference(ref); };
        hooks.readIn = [](vqPlc& plc, vqDataFile& file) { return plc.readIn(file); };
        hooks.writeOut = [](vqPlc& plc, vqDataFile& file) { return plc.writeOut(file); };
        hooks.attachConfiguration = [](vqPlc& plc) { return plc.AttachConfiguration(); };
        hooks.detachConfiguration = [](vqPlc& plc) { return plc.DetachConfiguration(); };
        hooks.flushConfiguration = [](vqPlc& plc) { return plc.FlushConfiguration(); };
        vqPLCObjectList::setPlcHooks(hooks);
        // Offline requests go to the emulation of the local image, unless one is in place.
        if (plcx::vqPlcEmulation* previous = plcx::SetPlcEmulation(&plcemu::localEmulation()))
            plcx::SetPlcEmulation(previous);
        return true;
    }();
    (void)installed;
}

}  // namespace

// The order matters: CreateDefaultApp sends requests, and offline they need the emulation that
// installHooks puts in place. Each object constructed this way resets the current application to
// the default one.
vqPlc::vqPlc()
{
    installHooks();
    codec::loadTemplates();
    codec::setCapabilities(true, true);
    CreateDefaultApp();
}

// Takes nothing from the source and, unlike the default constructor, creates no default
// application, so making a copy leaves the current application as it is.
vqPlc::vqPlc(const vqPlc&) {}

// Keeps this object's own linkOpen_, so an assignment neither passes on nor loses the duty to
// close the link.
vqPlc& vqPlc::operator=(const vqPlc&) { return *this; }

// Runs the routine with the controller as target and returns its code, or 101 without running it
// when the link is closed. If the target was local it is switched for this one call and switched
// back even when the routine fails.
template <class F> int vqPlc::onController(F&& routine)
{
    // The link must really be open: a copy of the opener, or an object whose link was closed
    // by another, must not send through a link that is gone.
    if (!plcx::IsLinkOpen()) return kNotOpen;
    // With the controller already the target there is no switch, so the remembered checksum
    // survives the call; the path below ends in SetLocalApp, which clears it.
    if (plcx::IsTargetPlc()) return routine();
    SetPlcApp();
    const int r = routine();
    SetLocalApp();
    return r;
}

// ---- Link and target ----

vqStatus vqPlc::OpenCommunication()
{
    // A second open by the same object succeeds without touching the link. The flag is set on
    // success alone, so a failed open can be tried again.
    if (linkOpen_) return vqStatus();
    const int r = plcx::LinkOpen("FRRLK01");
    if (r == 0) linkOpen_ = 1;
    return FormatError(r);
}

// Closes the link if this object opened it; for any other object it does nothing and still reports
// success.
vqStatus vqPlc::CloseCommunication()
{
    if (linkOpen_ == 1) {
        plcx::LinkClose();
        linkOpen_ = 0;
    }
    return vqStatus();
}

// The target has to be switched before the checksum is read, because the value to remember is the
// controller's. A failed read is not reported and leaves the earlier value in place.
void vqPlc::SetPlcApp()
{
    plcx::SetTargetPlc(true);
    unsigned checksum = 0;
    if (plcx::VqReadAppCks(&checksum) == 0) g_checksum = checksum;
}

// Clears the checksum together with the target, keeping the rule that it is 0 while the
// application is local.
void vqPlc::SetLocalApp()
{
    plcx::SetTargetPlc(false);
    g_checksum = 0;
}

uint8_t vqPlc::IsPlcApp() const { return plcx::IsTargetPlc() ? 1 : 0; }

// Checks an address and rewrites it in the caller's buffer in the form the datagram library
// prints. A return of 0 means that the text is no address or that its result does not fit; a
// shorthand may by then already have been replaced by its address. Shorthands must match exactly,
// including case.
uint8_t vqPlc::IsAdrFrlkCorrect(char* text, std::size_t size)
{
    if (!text || size == 0) return 0;
    static const struct {
        const char* shorthand;
        const char* address;
    } kShorthands[] = {{"SYS", "0.254.0"}, {"LOC", "0.254.5.254.4"}, {"REM", "0.254.5.0.104"}};
    for (const auto& s : kShorthands) {
        // The 1 is for the terminating zero: "0.254.0" has 7 characters, so "SYS" needs a buffer
        // of at least 8 bytes, and with 7 the text stays "SYS".
        if (std::strcmp(text, s.shorthand) != 0) continue;
        // The caller's buffer may be shorter than the address: nothing is written past it.
        if (std::strlen(s.address) + 1 > size) return 0;
        std::strcpy(text, s.address);
        break;
    }
    DTGR5_ADR adr{};
    adr.mark = DTGR5_ADR_MARK;
    dtgr5_init_def_adr(&adr);
    if (dtgr5_init_zeml_adr(1, &adr, text) < 0) return 0;
    char written[DTGR5_TEXT_SIZE] = {};
    const int n = dtgr5_str_zeml_adr(1, &adr, written);
    // The printed form can be longer than what the caller typed, so its length is checked again
    // before it is copied back with its terminator.
    if (n < 0 || std::size_t(n) + 1 > size) return 0;
    std::memcpy(text, written, std::size_t(n) + 1);
    return 1;
}

const char* vqPlc::ReadAdrFrlk() const { return plcx::ReadAddress(); }

void vqPlc::WriteAdrFrlk(const char* text) { plcx::WriteAddress(text); }

// ---- Checksum and version ----

unsigned vqPlc::RememberedChecksum() { return g_checksum; }

// Makes the application as it is now the one that later checks compare with. If the read fails,
// the old value stays and the error is returned.
vqStatus vqPlc::MemoAppCks()
{
    if (!plcx::IsTargetPlc()) {
        g_checksum = 0;
        return vqStatus();
    }
    unsigned checksum = 0;
    const uint8_t r = plcx::VqReadAppCks(&checksum);
    if (r == 0) g_checksum = checksum;
    return FormatError(r);
}

// Fails with code 205 when the controller's application differs from the remembered one, as after
// a change from another station. Offline there is nothing to compare and the check passes.
vqStatus vqPlc::CheckAppCks()
{
    if (!plcx::IsTargetPlc()) return vqStatus();
    unsigned checksum = 0;
    if (const uint8_t r = plcx::VqReadAppCks(&checksum)) return FormatError(r);
    return FormatError(checksum == g_checksum ? 0 : kChanged);
}

// The inverse of takeVersion: no extended flag reads as 0, extended alone as 1, both flags as 2.
// Version codes above 2 also set both flags and so read back as 2.
unsigned vqPlc::ReadAppVers() const
{
    if (!codec::extendedFlag()) return 0;
    return codec::secondFlag() ? 2 : 1;
}

// Builds the default application step by step on the current target and stops at the first step
// that fails, so a failure can leave it partly built. Commands and transfers have separate result
// tables, hence the two translators.
vqStatus vqPlc::CreateDefaultApp()
{
    if (const uint8_t r = plcx::TranslateCommand(plcx::DeleteApplication())) return FormatError(r);
    uint8_t ident[plcx::kIdentWriteSize];
    plcx::DefaultIdentification(ident);
    if (const uint8_t r = plcx::TranslateTransfer(plcx::WriteIdentification(ident))) return FormatError(r);
    if (const uint8_t r = plcconfig::WriteDefaultConfiguration()) return FormatError(r);
    if (const uint8_t r = plcx::TranslateCommand(plcx::ClearProgram())) return FormatError(r);
    uint8_t check[4];
    const uint8_t status = plcx::CheckProgram(check);
    // Status 1 of the check is taken out before TranslateCommand, so that it reaches FormatError
    // as code 1 and gives message 3000.
    if (status == 1) return FormatError(1);
    if (const uint8_t r = plcx::TranslateCommand(status)) return FormatError(r);
    return FormatError(plcconfig::SetAppVersion(1));
}

// Brings the flags and the configuration in line with the application's identification; it is
// called after the local image has been replaced as a whole. If the identification cannot be read,
// the flags stay as they were.
vqStatus vqPlc::MemoAppVersFromBinary()
{
    plcimage::IdentRecord record;
    if (const uint8_t r = plcx::ReadIdentApp(record)) return FormatError(r);
    takeVersion(record.version());
    return FormatError(plcconfig::Reload());
}

vqStatus vqPlc::SetAppVers(unsigned version) { return FormatError(plcconfig::SetAppVersion(version)); }

vqStatus vqPlc::AttachConfiguration() { return FormatError(plcconfig::Attach()); }

// Follows the same bracket as a line change: the application must still be the remembered one
// before the detach, and its checksum is remembered anew afterwards. Without the second step the
// next check could take our own change for a foreign one.
vqStatus vqPlc::DetachConfiguration()
{
    if (vqStatus s = CheckAppCks(); !s) return s;
    if (const uint8_t r = plcconfig::Detach()) return FormatError(r);
    return MemoAppCks();
}

vqStatus vqPlc::FlushConfiguration()
{
    plcconfig::Flush();
    return vqStatus();
}

// ---- References ----

vqStatus vqPlc::ReadReference(vqReference& ref)
{
    // A list of one, so that the split between configuration objects and live values exists in one
    // place.
    vqReference* one = &ref;
    return ReadReferenceList(&one, 1);
}

// Works in two passes. Configuration objects are stored at once in the first; the rest are packed
// into records, with sent[] keeping their original positions. With three references of which the
// middle one is configuration, sent is {0, 2}, and records[1] goes back to refs[2]. An error ends
// the call, but values stored before it remain.
vqStatus vqPlc::ReadReferenceList(vqReference** refs, unsigned count)
{
    if (count > kListMax) return FormatError(plcx::RefBadCount);
    if (count == 0) return vqStatus();
    // Objects of the configuration come from its snapshot; the others in one list request.
    plcx::ReferenceRecord records[plcx::kListMax];
    unsigned sent[plcx::kListMax];
    unsigned n = 0;
    for (unsigned i = 0; i < count; ++i) {
        plcx::ReferenceRecord r = recordOf(*refs[i]);
        if (plcconfig::IsConfigKind(r.kind)) {
            if (const uint8_t c = plcconfig::ReadObject(r)) return FormatError(c);
            // The guarded store of a whole value: the word store keeps only signed words and bits.
            vqStatus s = refs[i]->write(vqValue(r.value[0], r.value[1]));
            if (!s) return s;
            continue;
        }
        sent[n] = i;
        records[n++] = r;
    }
    // A list made up of configuration objects needs no request at all.
    if (n == 0) return vqStatus();
    if (const uint8_t r = plcx::ReadReferences(records, int(n))) return FormatError(r);
    for (unsigned k = 0; k < n; ++k) {
        vqStatus s = StoreReadValue(*refs[sent[k]], records[k].value[0], records[k].value[1]);
        if (!s) return s;
    }
    return vqStatus();
}

// Stores a value read live, for both the direct and the asynchronous list. Sizes 0 and 2 can take
// the word store; size 12 is skipped and counts as success; anything else goes in as a whole
// vqValue.
vqStatus vqPlc::StoreReadValue(vqReference& ref, unsigned w0, unsigned w1)
{
    const int kind = ref.getSizeOfValue();
    if (kind == 0 || kind == 2) return ref.write(w0, w1);
    // A step counter's reference holds no value of its own.
    if (kind == 12) return vqStatus();
    // The word store would drop these (an unsigned word such as the fast counter's value).
    return ref.write(vqValue(w0, w1));
}

// The value comes from the reference itself, and a failure to read it there ends the call before
// anything is written. The kind then decides between the configuration and a request to the
// target.
vqStatus vqPlc::WriteReference(vqReference& ref)
{
    vqValue value;
    vqStatus s = ref.read(value);
    if (!s) return s;
    plcx::ReferenceRecord record = recordOf(ref);
    unsigned w0 = 0, w1 = 0;
    value.get(w0, w1);
    record.value[0] = w0;
    record.value[1] = w1;
    if (plcconfig::IsConfigKind(record.kind)) return FormatError(plcconfig::WriteObject(record));
    return FormatError(plcx::WriteReferenceRecord(record));
}

// Gives 20 only when the controller answers the probe with something other than 255. Offline, and
// when the probe fails, the smaller limit of 10 applies.
unsigned vqPlc::MaxReferencesInList()
{
    if (!plcx::IsTargetPlc()) return 10;
    uint8_t byte = 0;
    return plcx::ProbeListCapacity(&byte) == 0 && byte != 255 ? 20 : 10;
}

// Copies the references into the shared records, which must outlive this call because the reply is
// fetched later. There is one such set, so a second send overwrites the records of the first.
vqStatus vqPlc::SendAsyncReadReferenceList(vqReference** refs, unsigned count)
{
    if (count > kListMax) return FormatError(plcx::RefBadCount);
    for (unsigned i = 0; i < count; ++i) g_asyncRecords[i] = recordOf(*refs[i]);
    g_asyncCount = count;
    return FormatError(plcx::SendListAsync(g_asyncRecords, int(count)));
}

// Poll this until done is 1: a good status with done at 0 means that the reply is not complete
// yet. Values go back by position, so refs must have the order used for the send; with 5 sent and
// a count of 8, the last 3 stay untouched.
vqStatus vqPlc::ReceiveAsyncReadReferenceList(unsigned char& done, vqReference** refs, unsigned count,
                                              unsigned char withState, vqPlcState* state)
{
    done = 0;
    if (count > kListMax) return FormatError(plcx::RefBadCount);
    int finished = 0;
    uint8_t bytes[plcx::kStateSize] = {};
    if (const uint8_t r = plcx::ReceiveListAsync(&finished, g_asyncRecords, withState != 0, bytes))
        return FormatError(r);
    if (!finished) return vqStatus();
    // Set before the values are stored, so an error from a store comes back with done at 1: the
    // list is finished and need not be polled again.
    done = 1;
    // Only the references that were sent have values.
    for (unsigned i = 0; i < count && i < g_asyncCount; ++i) {
        vqStatus s = StoreReadValue(*refs[i], g_asyncRecords[i].value[0], g_asyncRecords[i].value[1]);
        if (!s) return s;
    }
    if (withState && state) state->SetValue(bytes);
    return vqStatus();
}

void vqPlc::FlushAsyncReadReferenceList() { plcx::FlushListAsync(); }

// ---- Identification data ----

vqStatus vqPlc::PlcType(vqPlcIdent& ident)
{
    uint8_t bytes[plcx::kIdentSize];
    // The translation sits inside the routine so that it sees controller results alone; the 101 of
    // a closed link goes to FormatError as it is.
    const int r = onController([&] { return int(plcx::TranslateCommand(plcx::ReadPlcIdent(bytes))); });
    if (r == 0) ident.SetValue(bytes);
    return FormatError(r);
}

vqStatus vqPlc::PlcState(vqPlcState& state)
{
    uint8_t bytes[plcx::kStateSize];
    const int r = onController([&] { return int(plcx::TranslateCommand(plcx::ReadPlcState(bytes))); });
    if (r == 0) state.SetValue(bytes);
    return FormatError(r);
}

vqStatus vqPlc::IsPlcRunning(unsigned char& running)
{
    vqPlcState state;
    vqStatus s = PlcState(state);
    // After a failed state read, running keeps the value that the caller gave it.
    if (s) running = state.IsRun();
    return s;
}

// Reads from the current target, not through onController. The buffer needs one byte more than the
// password field for the terminator, and holds an empty string after a failure.
vqStatus vqPlc::AppPassword(char* buffer)
{
    if (!buffer) return vqStatus();
    buffer[0] = 0;
    plcimage::IdentRecord record;
    const uint8_t r = plcx::ReadIdentApp(record);
    if (r == 0) {
        std::memcpy(buffer, record.password, sizeof record.password);
        buffer[sizeof record.password] = 0;
    }
    return FormatError(r);
}

// Unlike AppPassword this asks the controller whatever the target is, and so needs an open link.
// The buffer must hold the name field and a terminator.
vqStatus vqPlc::PlcAppName(char* buffer)
{
    if (!buffer) return vqStatus();
    buffer[0] = 0;
    plcimage::IdentRecord record;
    const int r = onController([&] { return int(plcx::ReadIdentApp(record)); });
    if (r == 0) {
        std::memcpy(buffer, record.name, sizeof record.name);
        buffer[sizeof record.name] = 0;
    }
    return FormatError(r);
}

vqStatus vqPlc::AppFreeMemory(unsigned* free)
{
    // Computed from the local image even while the controller is the target, and 0 when that image
    // holds no valid application. With the program end at 0xC800 and the records starting at
    // 0xDC7E the result is 5242.
    if (free) *free = plcx::FreeMemory();
    return vqStatus();
}

// ---- Commands ----

vqStatus vqPlc::CdRun()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::SendRunStop(true))); }));
}

vqStatus vqPlc::CdStop()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::SendRunStop(false))); }));
}

vqStatus vqPlc::CdInit()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::SendInit())); }));
}

vqStatus vqPlc::CdProtectApp()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::ProtectApplication())); }));
}

vqStatus vqPlc::CdSetAutoload()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::SetAutoload(true))); }));
}

vqStatus vqPlc::CdResetAutoload()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::SetAutoload(false))); }));
}

vqStatus vqPlc::CdBackupRamtoEEP()
{
    // BackupCopy already returns codes for FormatError, so no translator is applied: a refusal for
    // protection arrives as 30 and becomes 3003. While the controller is busy copying, the call
    // can block for about ten seconds.
    return FormatError(onController([] { return int(plcx::BackupCopy(true)); }));
}

vqStatus vqPlc::CdBackupEEPtoRam()
{
    return FormatError(onController([] { return int(plcx::BackupCopy(false)); }));
}

vqStatus vqPlc::CdUnforcAllIO(unsigned module)
{
    plcx::ReferenceRecord record;
    record.kind = 79;
    record.x = int32_t(module);
    record.value[0] = 0;
    record.value[1] = 255;
    // Goes to the current target, so offline it is answered by the emulation and needs no link.
    return FormatError(plcx::WriteReferenceRecord(record));
}

vqStatus vqPlc::CdReadClock(unsigned which, unsigned& century, unsigned& year, unsigned& month, unsigned& day,
                            unsigned& weekday, unsigned& hour, unsigned& minute, unsigned& second)
{
    // The clock's values come in their own order, weekday first and century last, which differs
    // from the parameter order. The outputs are left alone when the read fails.
    unsigned v[8] = {};
    const uint8_t r = plcx::ReadClock(int(which), v);
    if (r == 0) {
        weekday = v[0];
        second = v[1];
        minute = v[2];
        hour = v[3];
        day = v[4];
        month = v[5];
        year = v[6];
        century = v[7];
    }
    return FormatError(r);
}

vqStatus vqPlc::CdWriteClock(unsigned century, unsigned year, unsigned month, unsigned day, unsigned weekday,
                             unsigned hour, unsigned minute, unsigned second)
{
    return FormatError(plcx::WriteClock(century, year, month, day, weekday, hour, minute, second));
}

// ---- Transfers and comparisons ----

namespace {

// The comparison's outcome: result 1 of the upload is a difference, and success.
int compared(uint8_t r, unsigned char& same)
{
    // Must come before the assignment: results 0 and 1 are both successful comparisons, giving
    // same as 1 and 0, while a higher one is an error that leaves same untouched.
    if (r > plcx::kDifferent) return plcx::TranslateTransfer(r);
    same = r == 0 ? 1 : 0;
    return 0;
}

}  // namespace

vqStatus vqPlc::CompLocalAppToPlc(unsigned char& same)
{
    // Cleared first because compared does not set it on an error, nor does a closed link get as
    // far as compared.
    same = 0;
    return FormatError(
        onController([&] { return compared(plcx::UploadImage(plcimage::localImage().data(), true), same); }));
}

vqStatus vqPlc::CompFileToPlc(const char* file, unsigned char& same)
{
    same = 0;
    auto image = freshImage();
    if (!image) return FormatError(kNoMemory);
    // The file is checked before the link is used, so a bad file is reported as such even with the
    // link closed.
    if (const int r = readImage(file, *image)) return FormatError(r);
    return FormatError(onController([&] { return compared(plcx::UploadImage(image->data(), true), same); }));
}

vqStatus vqPlc::CompFileToLocalApp(const char* file, unsigned char& same)
{
    same = 0;
    auto image = freshImage();
    if (!image) return FormatError(kNoMemory);
    if (const int r = readImage(file, *image)) return FormatError(r);
    // Compares the images in memory, so neither the link nor the target plays a part.
    same = *image == plcimage::localImage() ? 1 : 0;
    return vqStatus();
}

namespace {

// A download, then INIT when it went through; the checksum is remembered whatever happened.
int download(const uint8_t* source)
{
    int r = plcx::TranslateTransfer(plcx::DownloadImage(source));
    // An error here is returned although the new application is already in the controller; the
    // checksum read below never replaces the result.
    if (r == 0) r = plcx::TranslateCommand(plcx::SendInit());
    unsigned checksum = 0;
    if (plcx::VqReadAppCks(&checksum) == 0) g_checksum = checksum;
    return r;
}

}  // namespace

vqStatus vqPlc::WriteLocalAppToPlc()
{
    return FormatError(onController([] { return download(plcimage::localImage().data()); }));
}

vqStatus vqPlc::WriteFileToPlc(const char* file)
{
    auto image = freshImage();
    if (!image) return FormatError(kNoMemory);
    // An unreadable or wrong file ends the call here, before anything in the controller is
    // changed.
    if (const int r = readImage(file, *image)) return FormatError(r);
    return FormatError(onController([&] { return download(image->data()); }));
}

vqStatus vqPlc::WritePlcToLocalApp()
{
    const int r = onController([&] {
        plcimage::IdentRecord record;
        // The identification is read first, so a missing or unusable application is refused
        // without a long upload. The cast is needed because all returns of the lambda must deduce
        // the same type, int.
        if (const uint8_t i = plcx::ReadIdentApp(record)) return int(i);
        if (plcimage::cannotUse(record)) return kUnusable;
        auto image = freshImage();
        if (!image) return kNoMemory;
        // Uploads into a separate buffer, so that a transfer broken off halfway leaves the local
        // image whole.
        int u = plcx::TranslateTransfer(plcx::UploadImage(image->data(), false));
        // Only a whole upload replaces the image.
        if (u == 0) plcimage::localImage() = *image;
        unsigned checksum = 0;
        if (plcx::VqReadAppCks(&checksum) == 0) g_checksum = checksum;
        return u;
    });
    if (r) return FormatError(r);
    return MemoAppVersFromBinary();
}

vqStatus vqPlc::WritePlcToFile(const char* file)
{
    if (!file) return FormatError(plcimage::kFileCannotCreate);
    auto image = freshImage();
    if (!image) return FormatError(kNoMemory);
    const int r = onController([&] { return int(plcx::TranslateTransfer(plcx::UploadImage(image->data(), false))); });
    // The file is not opened until the upload has succeeded, so an existing file survives a failed
    // transfer.
    if (r) return FormatError(r);
    return FormatError(plcimage::writeImageFile(file, image->data(), image->size()));
}

vqStatus vqPlc::WriteLocalAppToFile(const char* file)
{
    if (!file) return FormatError(plcimage::kFileCannotCreate);
    const plcimage::Image& image = plcimage::localImage();
    return FormatError(plcimage::writeImageFile(file, image.data(), image.size()));
}

vqStatus vqPlc::WriteFileToLocalApp(const char* file)
{
    auto image = freshImage();
    if (!image) return FormatError(kNoMemory);
    // The local image is replaced after the whole file has been read and recognised; a refused
    // file leaves it as it was.
    if (const int r = readImage(file, *image)) return FormatError(r);
    plcimage::localImage() = *image;
    return MemoAppVersFromBinary();
}

vqStatus vqPlc::DeleteApp() { return FormatError(plcx::TranslateCommand(plcx::DeleteApplication())); }

// Deletes in the controller whatever the target is, whereas DeleteApp deletes the application of
// the current target.
vqStatus vqPlc::PlcDeleteApp()
{
    return FormatError(onController([] { return int(plcx::TranslateCommand(plcx::DeleteApplication())); }));
}

// ---- Program lines ----

template <class F> vqStatus vqPlc::changeLines(unsigned line, F&& routine)
{
    if (vqStatus s = CheckAppCks(); !s) return s;
    // A refused change is reported as such, whatever the memo afterwards says.
    if (const int r = routine()) return FormatError(r, line);
    return MemoAppCks();
}

uint8_t vqPlc::IsLineCorrect(const char* text) { return plclines::IsLineCorrect(text); }

vqStatus vqPlc::NumberOfLine(unsigned& count) { return FormatError(plclines::NumberOfLine(count)); }

vqStatus vqPlc::InsertLine(const char* text, unsigned line)
{
    return changeLines(line, [&] { return plclines::InsertLine(text, line); });
}

vqStatus vqPlc::ModifyLine(const char* text, unsigned line)
{
    return changeLines(line, [&] { return plclines::ModifyLine(text, line); });
}

vqStatus vqPlc::DeleteLine(char* text, unsigned line, std::size_t size)
{
    return changeLines(line, [&] { return plclines::DeleteLine(text, line, size); });
}

vqStatus vqPlc::ReadLine(char* text, unsigned line, std::size_t size)
{
    // Reading changes nothing, so it needs no checksum bracket; the line number is passed on for
    // the error message.
    return FormatError(plclines::ReadLine(text, line, size), line);
}

vqStatus vqPlc::ClearAllLine()
{
    return changeLines(0, [] { return plclines::ClearAllLine(); });
}

void vqPlc::StartOptimizeDownload() { plclines::StartOptimizeDownload(); }

vqStatus vqPlc::EndOptimizeDownload() { return FormatError(plclines::EndOptimizeDownload()); }

void vqPlc::StartOptimizeUpload() { plclines::StartOptimizeUpload(); }

vqStatus vqPlc::EndOptimizeUpload()
{
    plclines::EndOptimizeUpload();
    return vqStatus();
}

// ---- Data pages and the PLC record ----

vqStatus vqPlc::SaveKmbDataTable(const OBJECT* objects, unsigned count, const char* file)
{
    // A null array is accepted with a count of 0, which saves an empty page.
    if (!file || (count && !objects)) return FormatError(plcimage::kFileCannotCreate);
    return FormatError(plcpage::savePage(objects, count, file));
}

vqStatus vqPlc::RestoreKmbDataTable(OBJECT* objects, unsigned* count, const char* file)
{
    unsigned n = 0;
    // The count is purely an output and is not read as a capacity, so objects must have room for
    // whatever the page holds. It is set on failure too, and is 0 when an argument is null.
    const int r = file && objects ? plcpage::restorePage(objects, &n, file) : plcimage::kFileNotFound;
    if (count) *count = n;
    return FormatError(r);
}

namespace {

// Offsets of the module values in the PLC record.
constexpr int kRecordRequestLength = 8192, kRecordRequestResult = 8193, kRecordSecond = 8194, kRecordExtended = 8195;

}  // namespace

vqStatus vqPlc::writeOut(vqDataFile& file)
{
    // The record holds the controller's application when that is the target: a failed upload
    // would store an image that is not it.
    if (plcx::IsTargetPlc()) {
        // Saving thus replaces the local image with the controller's application as a side effect.
        vqStatus s = WritePlcToLocalApp();
        if (!s) return s;
    }
    // The trailing parentheses zero the record, so bytes that nothing below fills reach the file
    // as 0.
    auto record = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kRecordSize]());
    if (!record) return FormatError(kNoMemory);
    std::memcpy(record.get(), plcimage::localImage().data(), plcimage::kImageSize);
    record[kRecordRequestLength] = plcx::RequestLength();
    record[kRecordRequestResult] = plcx::RequestLastResult();
    record[kRecordSecond] = codec::secondFlag() ? 1 : 0;
    record[kRecordExtended] = codec::extendedFlag() ? 1 : 0;
    return file.write(record.get(), kRecordSize);
}

vqStatus vqPlc::readIn(vqDataFile& file)
{
    auto record = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kRecordSize]());
    if (!record) return FormatError(kNoMemory);
    int length = 0;
    vqStatus s = file.read(record.get(), length, kRecordSize);
    if (!s) return s;
    // A record of any other length is refused before the local image is touched.
    if (length != kRecordSize) return FormatError(plcimage::kFileShort);
    plcimage::Image image;
    std::memcpy(image.data(), record.get(), image.size());
    if (!plcimage::hasImageLead(image)) return FormatError(kNotAnImage);
    // An image refused once it is in place is taken out again, with the flags it gave: a later
    // save must still write the application that was open before.
    const plcimage::Image before = plcimage::localImage();
    // The flags are saved as well because MemoAppVersFromBinary can set them from the new image
    // and still fail in the reload of the configuration.
    const bool extended = codec::extendedFlag(), second = codec::secondFlag();
    plcimage::localImage() = image;
    // The values after the image are not used: they follow from the image.
    s = MemoAppVersFromBinary();
    if (!s) {
        plcimage::localImage() = before;
        codec::setCapabilities(extended, second);
    }
    return s;
}

// ---- Result codes ----

vqStatus vqPlc::FormatError(int code, unsigned line)
{
    // Maps a code to a message id. The line number is carried by 3001 alone, that is for codes 10
    // to 20, 27 and 28; for all others it is dropped.
    if (code == 0) return vqStatus();
    if ((code >= 10 && code <= 20) || code == 27 || code == 28) return vqStatus(3001, line);
    // The id for any code without a case below or a place in the range of the default branch, such
    // as 69 or 204.
    long id = 3022;
    switch (code) {
    case 1: id = 3000; break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: id = 3002; break;
    case 30: id = 3003; break;
    case 31: id = 3004; break;
    case 32: id = 3005; break;
    case 33: id = 3006; break;
    case 34: id = 3007; break;
    case 35: id = 3008; break;
    case 36: id = 3009; break;
    case 37: id = 3010; break;
    case 38:
    case 39: id = 3011; break;
    case 40: id = 3025; break;
    case 70: id = 3030; break;
    case 71: id = 3031; break;
    case 72: id = 3032; break;
    case 73: id = 3033; break;
    case 74: id = 3014; break;
    case 80: id = 3015; break;
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 101:
    // A link that is not open (101) gives the same message as the link failures 81 to 85.
    case 102: id = 3016; break;
    case 100: id = 3019; break;
    case 200:
    case 203: id = 1008; break;
    case 201: id = 1003; break;
    case 202: id = 1011; break;
    case 205: id = 3020; break;
    case 206: id = 3021; break;
    case 207: id = 3023; break;
    case 208: id = 3024; break;
    case 209: id = 1004; break;
    case 210: id = 3026; break;
    case 212: id = 3027; break;
    default:
        // Codes 50 to 68 share one message, so 57 gives 3013; a new code in this range needs a
        // case of its own to be told apart.
        if (code >= 50 && code <= 68) id = 3013;
        break;
    }
    return vqStatus(id);
}
