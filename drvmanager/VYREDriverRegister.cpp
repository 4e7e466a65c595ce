/*
 * Turns a 16-bit value id into a registry key path and a value name, then reads or writes that
 * value below HKEY_LOCAL_MACHINE. The four accessors check the id's type bits, let locate find
 * path and name, and open the key for that one call. The service part of the path comes from state
 * that the two setters share: the stored name while explicitName_ is set, otherwise the name the
 * held driver reports. Ids of a driver's values therefore need SetCurrentDriver or SetServiceName
 * first; the manager's ids do not.
 */
#include "drvmanager/VYREDriverRegister.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/registry/Registry.h"

namespace vyre {

namespace {

// The id holds key and type bits besides the value's number, so one name can stand under several
// ids: "CLSID" is both 0x8401 and 0x2401.
struct ValueRow {
    uint16_t id;
    const char* name;
};

// The catalogue, ended by its terminator row.
constexpr ValueRow kValueTable[] = {
    {0x8401, "CLSID"},
    {0x8802, "IE"},
    {0x8403, "Version"},
    {0x8804, "Language"},
    {0x2401, "CLSID"},
    {0x2403, "InstallPath"},
    {0x2404, "InstallSourcePath"},
    {0x2405, "UninstallString"},
    {0x2406, "Name"},
    {0x2807, "OpenNameCount"},
    {0x2408, "OpenName1"},
    {0x2409, "OpenName2"},
    {0x240A, "OpenName3"},
    {0x240B, "OpenName4"},
    {0x240C, "OpenName5"},
    {0x240D, "OpenName6"},
    {0x240E, "OpenName7"},
    {0x240F, "OpenName8"},
    {0x2410, "OpenName9"},
    {0x2411, "UninstallMessage"},
    {0x4401, "ServiceName"},
    {0x4402, "Title"},
    {0x4803, "IE"},
    {0x4404, "Version"},
    {0x4405, "Path"},
    {0x4806, "Lang"},
    {0x4407, "Copyright"},
    {0, ""},
};

// A text value is read into 255 bytes, its NUL included.
constexpr std::size_t kTextRoom = 255;

}  // namespace

const char* findValueName(uint16_t id)
{
    // The terminator row has id 0, so a search for 0 does match a row; it must still give null,
    // not the empty name.
    for (const ValueRow& row : kValueTable)
        if (row.id == id) return row.id ? row.name : nullptr;
    return nullptr;
}

std::string buildKeyPath(uint16_t id, const std::string& service)
{
    const std::string maker = kMakerKey;
    // The manager's key comes first because it needs no service; the empty test then guards the
    // other two. For service S, 0x4401 gives the maker key plus \S\CurrentVersion, and 0x2401 adds
    // \COMObject to that.
    if (id & kKeyManager) return maker + "\\DriverManager";
    if (service.empty()) return {};
    if (id & kKeyVersion) return maker + "\\" + service + "\\CurrentVersion";
    if (id & kKeyComObject) return maker + "\\" + service + "\\CurrentVersion\\COMObject";
    return {};
}

VYREDriverRegister::~VYREDriverRegister()
{
    // Gives back the reference SetCurrentDriver got from QueryInterface.
    if (driver_) driver_->Release();
}

HRESULT VYREDriverRegister::QueryInterface(const com::IID& riid, void** out)
{
    if (!out) return com::E_POINTER;
    if (riid == com::IUnknown::iid || riid == IVYREDriverRegister::iid) {
        *out = static_cast<IVYREDriverRegister*>(this);
        AddRef();
        return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

ULONG VYREDriverRegister::Release()
{
    // The count is kept in a local because refs_ no longer exists after the delete.
    const ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
}

std::string VYREDriverRegister::currentServiceName() const
{
    // An explicit name wins even while a driver is held; after SetCurrentDriver(nullptr) it is
    // explicit and empty, which refuses the driver ids.
    if (explicitName_) return service_;
    if (!driver_) return {};
    // The driver is asked anew on every call, so no name is cached. The buffer is one byte larger
    // than the length passed, which leaves room for the final NUL.
    char name[256] = {};
    if (com::FAILED(driver_->GetServiceName(name, 255))) return {};
    name[255] = 0;
    return name;
}

// For a manager id the service is not looked up, so it works with no driver selected and makes no
// call into a plug-in.
bool VYREDriverRegister::locate(uint16_t id, std::string* path, const char** name) const
{
    *name = findValueName(id);
    if (!*name) return false;
    *path = buildKeyPath(id, (id & kKeyManager) ? std::string() : currentServiceName());
    return !path->empty();
}

HRESULT VYREDriverRegister::GetDWORDValue(uint16_t keyId, ULONG* value)
{
    // 0x8802 & 0x0C00 is 0x0800 and passes; 0x8401 gives 0x0400 and is refused before the registry
    // is opened. On failure *value stays untouched.
    if (!value || (keyId & kTypeMask) != kTypeNumber) return com::E_INVALIDARG;
    std::string path;
    const char* name = nullptr;
    if (!locate(keyId, &path, &name)) return com::E_INVALIDARG;
    reg::Key key;
    if (reg::openKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_READ, key) != reg::ERROR_SUCCESS) return com::E_INVALIDARG;
    uint32_t v = 0;
    if (key.queryDword(name, v) != reg::ERROR_SUCCESS) return com::E_INVALIDARG;
    *value = v;
    return com::S_OK;
}

HRESULT VYREDriverRegister::SetDWORDValue(uint16_t keyId, ULONG value)
{
    if ((keyId & kTypeMask) != kTypeNumber) return com::E_INVALIDARG;
    std::string path;
    const char* name = nullptr;
    if (!locate(keyId, &path, &name)) return com::E_INVALIDARG;
    reg::Key key;
    if (reg::openKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_WRITE, key) != reg::ERROR_SUCCESS)
        return com::E_INVALIDARG;
    return key.setDword(name, value) == reg::ERROR_SUCCESS ? com::S_OK : com::E_INVALIDARG;
}

HRESULT VYREDriverRegister::GetStringValue(uint16_t keyId, char* buffer, int bufferLength)
{
    if (!buffer || bufferLength <= 0) return com::E_INVALIDARG;
    const uint16_t type = keyId & kTypeMask;
    // Number ids are accepted as well and come back as decimal text.
    if (type != kTypeText && type != kTypeNumber) return com::E_INVALIDARG;
    std::string path;
    const char* name = nullptr;
    if (!locate(keyId, &path, &name)) return com::E_INVALIDARG;
    reg::Key key;
    if (reg::openKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_READ, key) != reg::ERROR_SUCCESS) return com::E_INVALIDARG;
    std::string text;
    if (type == kTypeText) {
        // A text of 255 bytes or more is refused, not cut, however large the caller's buffer is.
        if (key.queryString(name, text) != reg::ERROR_SUCCESS || text.size() >= kTextRoom) return com::E_INVALIDARG;
        // A text holds up to its first NUL.
        text.resize(std::strlen(text.c_str()));
    } else {
        uint32_t v = 0;
        if (key.queryDword(name, v) != reg::ERROR_SUCCESS) return com::E_INVALIDARG;
        // The number is shown as signed: a stored 0xFFFFFFFF reads as "-1".
        text = std::to_string(int32_t(v));
    }
    // One byte is kept for the NUL: with a length of 5, "Driver" becomes "Driv", and the call
    // still returns S_OK.
    const std::size_t n = std::min(text.size(), std::size_t(bufferLength - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return com::S_OK;
}

HRESULT VYREDriverRegister::SetStringValue(uint16_t keyId, const char* value)
{
    if (!value) return com::E_INVALIDARG;
    const uint16_t type = keyId & kTypeMask;
    if (type != kTypeText && type != kTypeNumber) return com::E_INVALIDARG;
    std::string path;
    const char* name = nullptr;
    if (!locate(keyId, &path, &name)) return com::E_INVALIDARG;
    reg::Key key;
    if (reg::openKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_WRITE, key) != reg::ERROR_SUCCESS)
        return com::E_INVALIDARG;
    // For a number id, strtoll takes the leading decimal number and gives 0 when there is none.
    // The cast keeps the low 32 bits, so "-1" is stored as 0xFFFFFFFF and GetStringValue returns
    // "-1" again.
    const reg::LONG rc =
        type == kTypeText ? key.setString(name, value) : key.setDword(name, uint32_t(std::strtoll(value, nullptr, 10)));
    return rc == reg::ERROR_SUCCESS ? com::S_OK : com::E_INVALIDARG;
}

HRESULT VYREDriverRegister::SetCurrentDriver(IVYREDriver* driver)
{
    if (driver_) driver_->Release();
    driver_ = nullptr;
    if (driver) {
        void* p = nullptr;
        // QueryInterface supplies the reference that driver_ owns. If it fails, driver_ stays null
        // and the driver ids are refused later, though this call returns S_OK.
        if (com::SUCCEEDED(driver->QueryInterface(IVYREDriver::iid, &p))) driver_ = static_cast<IVYREDriver*>(p);
        explicitName_ = false;
    } else {
        service_.clear();
        explicitName_ = true;
    }
    return com::S_OK;
}

HRESULT VYREDriverRegister::SetServiceName(const char* serviceName)
{
    if (serviceName && *serviceName) {
        // A driver held from before keeps its reference but is ignored while the name is explicit.
        service_ = serviceName;
        explicitName_ = true;
    } else {
        // A null or empty name drops both the stored name and the held driver.
        service_.clear();
        if (driver_) driver_->Release();
        driver_ = nullptr;
        explicitName_ = false;
    }
    return com::S_OK;
}

}  // namespace vyre
