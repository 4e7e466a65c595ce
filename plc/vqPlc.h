// vqPlc: the one object through which the rest of the program talks to a controller or to the
// local application image. A facade: each operation calls the client's module routines and
// turns their result code into a status through FormatError. The link, the target flag, the
// local image, the remembered checksum and the configuration snapshot are module-wide and
// shared by every vqPlc of the process; an object only knows whether it opened the link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vqStatus.h"
#include "plc/vqPlcIdentity.h"

#include "plc/vqPlcDataPage.h"

class vqDataFile;
class vqReference;

class vqPlc {
public:
    // Room an address text may need once written out (the longest address and its NUL).
    static constexpr std::size_t kAddressTextSize = 132;
    static constexpr unsigned kListMax = 20;

    // Loads the instruction templates, takes the newest version of the application and builds
    // the default application in the current target (the local image at process start).
    vqPlc();
    // A copy has not opened the link, whatever the original did: only the opener closes it.
    vqPlc(const vqPlc& other);
    vqPlc& operator=(const vqPlc& other);
    // Does not close the link.
    ~vqPlc() = default;

    // Link and target.
    vqStatus OpenCommunication();
    vqStatus CloseCommunication();
    uint8_t IsOpenCommunication() const { return linkOpen_; }
    void SetPlcApp();
    void SetLocalApp();
    uint8_t IsPlcApp() const;
    // "SYS", "LOC" and "REM" are replaced by their addresses; a valid address is written back
    // in its written form (within size bytes). 1 when valid; the link's address is unchanged.
    uint8_t IsAdrFrlkCorrect(char* text, std::size_t size = kAddressTextSize);
    const char* ReadAdrFrlk() const;
    void WriteAdrFrlk(const char* text);

    // Application checksum and version.
    vqStatus MemoAppCks();
    vqStatus CheckAppCks();
    // The capability flags from the target's identification block, and the configuration
    // snapshot again.
    vqStatus MemoAppVersFromBinary();
    // 0, 1 or 2 (anything else is 2), through a configuration transaction; refused online.
    vqStatus SetAppVers(unsigned version);
    unsigned ReadAppVers() const;
    vqStatus CreateDefaultApp();

    // Configuration transaction: changes to configuration objects are collected and reach the
    // target when it is detached.
    vqStatus AttachConfiguration();
    vqStatus DetachConfiguration();
    vqStatus FlushConfiguration();

    // References.
    vqStatus ReadReference(vqReference& ref);
    vqStatus ReadReferenceList(vqReference** refs, unsigned count);
    vqStatus WriteReference(vqReference& ref);
    unsigned MaxReferencesInList();
    vqStatus SendAsyncReadReferenceList(vqReference** refs, unsigned count);
    vqStatus ReceiveAsyncReadReferenceList(unsigned char& done, vqReference** refs, unsigned count,
                                           unsigned char withState, vqPlcState* state);
    void FlushAsyncReadReferenceList();

    // Identification data.
    vqStatus PlcType(vqPlcIdent& ident);
    vqStatus PlcState(vqPlcState& state);
    vqStatus IsPlcRunning(unsigned char& running);
    // Nine bytes: the eight-byte field and a NUL; on failure the buffer starts with a NUL.
    vqStatus AppPassword(char* buffer);
    vqStatus PlcAppName(char* buffer);
    vqStatus AppFreeMemory(unsigned* free);

    // Commands.
    vqStatus CdRun();
    vqStatus CdStop();
    vqStatus CdInit();
    vqStatus CdProtectApp();
    vqStatus CdSetAutoload();
    vqStatus CdResetAutoload();
    vqStatus CdBackupRamtoEEP();
    vqStatus CdBackupEEPtoRam();
    vqStatus CdUnforcAllIO(unsigned module);
    vqStatus CdReadClock(unsigned which, unsigned& century, unsigned& year, unsigned& month, unsigned& day,
                         unsigned& weekday, unsigned& hour, unsigned& minute, unsigned& second);
    vqStatus CdWriteClock(unsigned century, unsigned year, unsigned month, unsigned day, unsigned weekday,
                          unsigned hour, unsigned minute, unsigned second);

    // Transfers and comparisons.
    vqStatus CompLocalAppToPlc(unsigned char& same);
    vqStatus CompFileToPlc(const char* file, unsigned char& same);
    vqStatus CompFileToLocalApp(const char* file, unsigned char& same);
    vqStatus WriteLocalAppToPlc();
    vqStatus WriteFileToPlc(const char* file);
    vqStatus WritePlcToLocalApp();
    vqStatus WritePlcToFile(const char* file);
    vqStatus WriteLocalAppToFile(const char* file);
    vqStatus WriteFileToLocalApp(const char* file);
    vqStatus DeleteApp();
    vqStatus PlcDeleteApp();

    // Program lines. Changes are refused (3020) when the controller's application changed
    // behind the client; texts read back fit `size` bytes.
    uint8_t IsLineCorrect(const char* text);
    vqStatus NumberOfLine(unsigned& count);
    vqStatus InsertLine(const char* text, unsigned line);
    vqStatus ModifyLine(const char* text, unsigned line);
    vqStatus DeleteLine(char* text, unsigned line, std::size_t size = 256);
    vqStatus ReadLine(char* text, unsigned line, std::size_t size = 256);
    vqStatus ClearAllLine();
    void StartOptimizeDownload();
    vqStatus EndOptimizeDownload();
    void StartOptimizeUpload();
    vqStatus EndOptimizeUpload();

    // Data pages and the project file's PLC record.
    vqStatus SaveKmbDataTable(const OBJECT* objects, unsigned count, const char* file);
    // objects has room for 64.
    vqStatus RestoreKmbDataTable(OBJECT* objects, unsigned* count, const char* file);
    // The local image (the controller's, uploaded first, while the target is the controller)
    // and the module values after it, as one record.
    vqStatus writeOut(vqDataFile& file);
    // One whole record: a short one, or one whose image is not an application, changes nothing.
    vqStatus readIn(vqDataFile& file);
    static constexpr int kRecordSize = 8396;

    // The status of a result code (0: success); line names the program line of codes 10-20,
    // 27 and 28.
    static vqStatus FormatError(int code, unsigned line = 0);
    // A value read from the controller into its reference: a bit or a signed word through the
    // word store and its range, every other kind whole; a kind that holds no value (a step
    // counter) is left as it is.
    static vqStatus StoreReadValue(vqReference& ref, unsigned w0, unsigned w1);
    // The remembered checksum of the controller's application (0 while the target is local).
    static unsigned RememberedChecksum();

private:
    // Runs an operation on the controller whatever the target: 101 when this object has not
    // opened the link; otherwise, with the target local, switched to the controller for the call.
    template <class F> int onController(F&& routine);
    // A line change between the checksum check and the checksum memo.
    template <class F> vqStatus changeLines(unsigned line, F&& routine);

    uint8_t linkOpen_ = 0;
};
