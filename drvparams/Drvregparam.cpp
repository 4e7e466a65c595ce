/*
 * Keeps the driver's parameters in the registry and reaches its device to probe, reset or dump it,
 * for a COM client. The registry methods share one key: OpenRegistryBase opens it, the read and
 * write methods fail without it, and CloseRegistryBase or DeleteDriverKey closes it. The device
 * methods do not touch that key; each opens the driver for a single call and closes it before
 * returning. The work runs inside guarded, so a call whose work failed still returns S_OK, and the
 * caller must look at RetCode to learn the outcome.
 */
#include "drvparams/Drvregparam.h"

#include <cstring>
#include <new>

#include <sqlite3.h>

#include "netlib/wnodrix2.h"
#include "platform/datagram/CDtgrVyre.h"
#include "platform/ui/LanguageId.h"

namespace drvparams {

namespace {

using com::E_OUTOFMEMORY;
using com::E_POINTER;
using com::HRESULT;
using com::S_OK;

// Reported for refused arguments and failed device calls. It shares RetCode with the registry's
// own error codes, 0 being success.
constexpr int32_t kFailed = 1;

// A null text stands for an empty one, as a null string argument does.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// A name that becomes one level of a key path: not empty, no separator, within the limit.
bool isKeyName(const std::string& name)
{
    // A separator would turn one name into several levels and lead the path to another key. A name
    // of 127 characters passes, one of 128 does not.
    return !name.empty() && name.size() <= kMaxName && name.find_first_of("\\/") == std::string::npos;
}

// The open names the driver's device answers to are short words (at most 123 characters, so
// that "\\.\" and the name fit 127).
bool isDeviceName(const std::string& name) { return !name.empty() && name.size() + 4 <= kMaxName; }

// Runs body, turning a failed copy of an argument into E_OUTOFMEMORY.
template <class Body> HRESULT guarded(int32_t* RetCode, Body body)
{
    // With no place for the result the body does not run at all, so nothing is opened, written or
    // deleted.
    if (!RetCode) return E_POINTER;
    try {
        *RetCode = body();
        return S_OK;
    } catch (const std::bad_alloc&) {
        // RetCode keeps its old value here, and whatever the body did before the exception stays
        // done; OpenRegistryBase, for one, may already have closed the key.
        return E_OUTOFMEMORY;
    }
}

}  // namespace

std::string parametersKeyPath(const char* OpenPath)
{
    const std::string name = text(OpenPath);
    // The empty path is the sign of refusal that OpenRegistryBase turns into kFailed.
    if (!isKeyName(name)) return {};
    // The comparison is exact: "DQLM207" is a spelling of the protocol driver's name.
    if (name == kOtherProductName) return std::string(kMakerKey) + "\\" + name + "\\Parameters";
    // The name itself does not enter this path: every accepted name but kOtherProductName leads to
    // the same key.
    return kDriverParametersKey;
}

Drvregparam::Drvregparam(com::Module& module) : refs_(module) {}

com::HRESULT Drvregparam::QueryInterface(const com::IID& riid, void** out)
{
    if (!out) return E_POINTER;
    // Both ids get the same pointer, with a reference the caller must release.
    if (riid == com::IUnknown::iid || riid == IDrvregparam::iid) {
        *out = static_cast<IDrvregparam*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

com::ULONG Drvregparam::Release()
{
    // The count is kept in a local because the object, refs_ included, may be gone by the time it
    // is returned.
    const com::ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
}

HRESULT Drvregparam::OpenRegistryBase(const char* OpenPath, int16_t WriteOn, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        // The old key is closed before the new path is checked, so after a refused or failed open
        // no key is left and later reads and writes fail instead of reaching the earlier key.
        key_.close();
        const std::string path = parametersKeyPath(OpenPath);
        if (path.empty()) return kFailed;
        std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
        reg::LONG rc = registry->openKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, key_);
        // Only a WriteOn of exactly 1 allows creation; -1, for example, does not. Creation is
        // tried after any failed open, and when it fails too, RetCode keeps the error of the open.
        if (rc != reg::ERROR_SUCCESS && WriteOn == 1 &&
            registry->createKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, key_) == reg::ERROR_SUCCESS)
            rc = reg::ERROR_SUCCESS;
        if (rc != reg::ERROR_SUCCESS) key_.close();
        return rc;
    });
}

HRESULT Drvregparam::CloseRegistryBase(int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t { return key_.close(); });
}

HRESULT Drvregparam::WriteWordRegistryBase(const char* name, int32_t value, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        const std::string n = text(name);
        if (!key_.isOpen() || n.size() > kMaxName) return kFailed;
        // A negative value is stored by its bit pattern: -1 becomes 0xFFFFFFFF, which
        // ReadWordRegistryBase turns back into -1.
        return key_.setDword(n, uint32_t(value));
    });
}

HRESULT Drvregparam::WriteStringRegistryBase(const char* name, const char* value, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        const std::string n = text(name), v = text(value);
        // A longer text is refused rather than stored cut.
        if (!key_.isOpen() || n.size() > kMaxName || v.size() > kMaxName) return kFailed;
        return key_.setString(n, v);
    });
}

HRESULT Drvregparam::ReadWordRegistryBase(const char* name, int32_t* value, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        // The caller's value is written only on success, so after a failure it still holds what it
        // held before.
        const std::string n = text(name);
        uint32_t word = 0;
        // Only a stored 32-bit number reads as a word, whatever its value.
        if (!key_.isOpen() || !value || n.size() > kMaxName || key_.queryDword(n, word) != reg::ERROR_SUCCESS)
            return kFailed;
        *value = int32_t(word);
        return 0;
    });
}

HRESULT Drvregparam::ReadStringRegistryBase(const char* name, int16_t* value, int32_t valueElements, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        const std::string n = text(name);
        if (!key_.isOpen() || !value || valueElements <= 0 || n.size() > kMaxName) return kFailed;
        uint8_t data[kMaxStringData];
        // Carries the room of the buffer into the query and the length of the stored data out of
        // it.
        uint32_t size = sizeof data;
        // The type is not asked for, so data of any type is copied as raw bytes.
        if (key_.queryValue(n, nullptr, data, &size) != reg::ERROR_SUCCESS) return kFailed;
        // Each byte takes a whole 16-bit element, so the byte count is compared with the element
        // count. Data that does not fit is refused, not cut.
        if (size > uint32_t(valueElements)) return kFailed;
        // Only the low half of an element changes: 0x1234 receiving the byte 0x41 becomes 0x1241.
        // Elements past the data stay as they were, so a caller who wants clean values clears the
        // array first.
        for (uint32_t i = 0; i < size; ++i) value[i] = int16_t((uint16_t(value[i]) & 0xFF00u) | data[i]);
        return 0;
    });
}

HRESULT Drvregparam::ResetDriver(const char* DriverName, const char* DriverFileName, int32_t* RetCode)
{
    (void)DriverFileName;  // the service name of a system that starts drivers as services
    return guarded(RetCode, [&]() -> int32_t {
        const std::string name = text(DriverName);
        if (!isDeviceName(name)) return kFailed;
        CDtgrVyre driver(nullptr);
        if (!driver.IsObjectOk() || driver.OpenDriver(name.c_str()) == -1) return kFailed;
        const uint8_t word[2] = {26, 0};
        // The result is held back so that the driver is closed after a failed reset as well as
        // after a good one.
        const int16_t reset = driver.ResetDriver(word, sizeof word);
        driver.CloseDriver();
        return reset == -1 ? kFailed : 0;
    });
}

HRESULT Drvregparam::DriverIsRunning(const char* DriverName, const char* DriverFileName, int32_t* RetCode)
{
    (void)DriverFileName;
    return guarded(RetCode, [&]() -> int32_t {
        const std::string name = text(DriverName);
        if (!isDeviceName(name)) return kFailed;
        // Opening the device attaches nothing, so other clients keep it as they hold it.
        CDtgrVyre driver(nullptr);
        if (!driver.IsObjectOk() || driver.OpenDriver(name.c_str()) == -1) return kFailed;
        driver.CloseDriver();
        return 0;
    });
}

HRESULT Drvregparam::DeleteDriverKey(const char* DriverKeyName, const char* EnumKeyName, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        // key_ may be open inside the branch about to be deleted, since kDriverParametersKey
        // itself lies under Services\Class.
        key_.close();
        const std::string driverKey = text(DriverKeyName), enumKey = text(EnumKeyName);
        // An empty name would aim the deletion at the whole parent branch. Both names are checked
        // before either tree is touched, so a bad second name cannot leave the job half done.
        if (!isKeyName(driverKey) || !isKeyName(enumKey)) return kFailed;
        std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
        // Each key goes with everything below it; a key that is not there is already gone.
        int32_t result = 0;
        for (const std::string& path :
             {"System\\CurrentControlSet\\Services\\Class\\" + driverKey, "Enum\\PCMCIA\\" + enumKey}) {
            const reg::LONG rc = registry->deleteTree(reg::HKEY_LOCAL_MACHINE, path);
            // The first real error is kept, but the loop goes on, so the second tree is still
            // tried when the first one fails.
            if (rc != reg::ERROR_SUCCESS && rc != reg::ERROR_FILE_NOT_FOUND && result == 0) result = rc;
        }
        return result;
    });
}

HRESULT Drvregparam::ReadDpram(const char* DriverName, int32_t Offset, int32_t Length, int16_t* BufferDump,
                               int32_t bufferElements, int32_t* RetCode)
{
    return guarded(RetCode, [&]() -> int32_t {
        const std::string name = text(DriverName);
        // The caller must supply at least 64 elements, one for every two bytes of the 128-byte
        // block.
        if (!isDeviceName(name) || !BufferDump || bufferElements < kDpramBytes / 2) return kFailed;
        char openName[kMaxName + 1];
        std::memcpy(openName, name.c_str(), name.size() + 1);
        NET_CTL_BLOCK ctl{};
        const int32_t handle = net_open(openName, &ctl);
        if (handle == -1) return kFailed;
        // BufferDump works both ways: its first two words carry Offset and Length to the driver,
        // cut to 16 bits, so 0x12345 goes out as 0x2345. They are overwritten even if the request
        // then fails.
        BufferDump[0] = int16_t(Offset & 0xFFFF);
        BufferDump[1] = int16_t(Length & 0xFFFF);
        uint8_t block[kDpramBytes];
        // All 64 words go out, low byte first: 0x1234 becomes 0x34, 0x12. What the caller left
        // beyond the first two words is sent too.
        for (int i = 0; i < kDpramBytes / 2; ++i) {
            block[2 * i] = uint8_t(uint16_t(BufferDump[i]) & 0xFF);
            block[2 * i + 1] = uint8_t(uint16_t(BufferDump[i]) >> 8);
        }
        ctl.mode = 0;
        // Room for the answer on the way in, its length once net_spy returns.
        ctl.rcvLength = kDpramBytes;
        const int16_t status = net_spy(block, &ctl);
        int32_t result = kFailed;
        if (status >= 0) {
            // Capped at the block size, so a larger reported length cannot lead the copy past the
            // end of block.
            const int answered = ctl.rcvLength < kDpramBytes ? ctl.rcvLength : kDpramBytes;
            // Whole pairs only. With 5 bytes answered, words 0 and 1 are rebuilt here, and byte 4
            // goes into the low half of word 2 below, whose high half stays.
            for (int i = 0; i + 1 < answered; i += 2) BufferDump[i / 2] = int16_t(block[i] | block[i + 1] << 8);
            if (answered % 2)
                BufferDump[answered / 2] =
                    int16_t((uint16_t(BufferDump[answered / 2]) & 0xFF00u) | block[answered - 1]);
            result = 0;
        }
        // Reached on success and failure alike, so the handle from net_open is always given back.
        net_close(handle, &ctl);
        return result;
    });
}

HRESULT Drvregparam::GetUserLangage(int32_t* RetCode)
{
    // Here RetCode carries the language id itself, not a status, so the usual test for 0 does not
    // apply.
    return guarded(RetCode, []() -> int32_t { return ui::userLanguageId(); });
}

HRESULT Drvregparam::IsMsjetInstalled(int32_t* RetCode)
{
    // The station list is kept in SQLite record sets: the store can be used when the library
    // opens a database and answers a statement.
    return guarded(RetCode, []() -> int32_t {
        sqlite3* db = nullptr;
        // The database lives in memory, so the check leaves no file behind, and the statement runs
        // only if the open succeeded.
        bool usable =
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
        // SQLite usually hands out a handle even when the open fails, so it is closed in either
        // case; closing a null one does nothing.
        sqlite3_close(db);
        return usable ? 0 : kFailed;
    });
}

}  // namespace drvparams
