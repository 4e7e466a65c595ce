// The driver manager's interfaces: the registry catalogue (IVYREDriverRegister), the manager
// (IVYREDriverManager) and the contract of every driver plug-in (IVYREDriver), with their
// class ids. Texts cross them as NUL-terminated code page 936 bytes; a buffer is given with
// its length, and the manager's callers use 256-byte buffers with a length of 255.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

class CWnd;

namespace vyre {

using com::HRESULT;
using com::ULONG;

// {DB1512C0-1CB7-11D2-B1E9-00600817D7EE}
inline constexpr com::CLSID CLSID_VYREDriverManager{
    0xDB1512C0, 0x1CB7, 0x11D2, {0xB1, 0xE9, 0x00, 0x60, 0x08, 0x17, 0xD7, 0xEE}};
// {F5F43642-263C-11D2-B1FB-00600817D7EE}
inline constexpr com::CLSID CLSID_VYRETest{
    0xF5F43642, 0x263C, 0x11D2, {0xB1, 0xFB, 0x00, 0x60, 0x08, 0x17, 0xD7, 0xEE}};
// {6936C374-4EF4-11D2-A41F-AA0777000000}
inline constexpr com::CLSID CLSID_VYREDriverRegister{
    0x6936C374, 0x4EF4, 0x11D2, {0xA4, 0x1F, 0xAA, 0x07, 0x77, 0x00, 0x00, 0x00}};

// The maker key below HKEY_LOCAL_MACHINE; one subkey per installed driver's service.
inline constexpr const char* kMakerKey = "Software\\Korvanta Rorovaduvu";

// Driver value ids: bits 15-12 the key (0x8 the manager's, 0x4 the driver's version key, 0x2
// its COM-object key), bits 11-10 the type (0x400 text, 0x800 number), the low byte the value.
enum : uint16_t {
    kKeyManager = 0x8000,
    kKeyVersion = 0x4000,
    kKeyComObject = 0x2000,
    kTypeMask = 0x0C00,
    kTypeText = 0x0400,
    kTypeNumber = 0x0800,
};

enum DriverValueId : uint16_t {
    DV_MANAGER_CLSID = 0x8401,
    DV_MANAGER_IE = 0x8802,
    DV_MANAGER_VERSION = 0x8403,
    DV_MANAGER_LANGUAGE = 0x8804,
    DV_CLSID = 0x2401,
    DV_INSTALL_PATH = 0x2403,
    DV_INSTALL_SOURCE_PATH = 0x2404,
    DV_UNINSTALL_STRING = 0x2405,
    DV_NAME = 0x2406,
    DV_OPEN_NAME_COUNT = 0x2807,
    DV_OPEN_NAME_1 = 0x2408,  // ... DV_OPEN_NAME_1 + 8 is "OpenName9"
    DV_UNINSTALL_MESSAGE = 0x2411,
    DV_SERVICE_NAME = 0x4401,
    DV_TITLE = 0x4402,
    DV_IE = 0x4803,
    DV_VERSION = 0x4404,
    DV_PATH = 0x4405,
    DV_LANG = 0x4806,
    DV_COPYRIGHT = 0x4407,
};

class IVYREDriver;

class IVYREDriverRegister : public com::IUnknown {
public:
    static constexpr com::IID iid{0x6936C373, 0x4EF4, 0x11D2, {0xA4, 0x1F, 0xAA, 0x07, 0x77, 0x00, 0x00, 0x00}};
    virtual HRESULT GetDWORDValue(uint16_t keyId, ULONG* value) = 0;
    virtual HRESULT SetDWORDValue(uint16_t keyId, ULONG value) = 0;
    virtual HRESULT GetStringValue(uint16_t keyId, char* buffer, int bufferLength) = 0;
    virtual HRESULT SetStringValue(uint16_t keyId, const char* value) = 0;
    virtual HRESULT SetCurrentDriver(IVYREDriver* driver) = 0;
    virtual HRESULT SetServiceName(const char* serviceName) = 0;
};

class IVYREDriver : public com::IUnknown {
public:
    static constexpr com::IID iid{0x32F21D31, 0x26CC, 0x11D2, {0xB1, 0xFC, 0x00, 0x60, 0x08, 0x17, 0xD7, 0xEE}};
    virtual HRESULT GetName(char* buffer, unsigned length) = 0;
    virtual HRESULT GetServiceName(char* buffer, unsigned length) = 0;
    // Instance number counted from 1.
    virtual HRESULT GetOpenName(int driverNumber, char* buffer, unsigned length) = 0;
    virtual HRESULT GetOpenNameCount(int* count) = 0;
    // The frame's manager; the plug-in then adds itself to its driver list.
    virtual HRESULT SetDriverManager(com::IUnknown* manager) = 0;
};

// What GetModuleVersion fills; the caller clears it and sets size to its size.
struct VYREVersionInfo {
    uint32_t size = 0;
    uint16_t major = 0, minor = 0, build = 0, revision = 0;
    int32_t debug = 0, prerelease = 0;
    char FileDescription[128] = {};
    char FileVersion[16] = {};
    char InternalName[128] = {};
    char LegalCopyright[128] = {};
    char OriginalFileName[128] = {};
    char ProductName[128] = {};
    char ProductDescription[16] = {};
    char Comments[256] = {};
};
static_assert(sizeof(VYREVersionInfo) == 948);

class IVYREDriverManager : public com::IUnknown {
public:
    static constexpr com::IID iid{0x4EF095EF, 0x216F, 0x11D2, {0xB1, 0xF3, 0x00, 0x60, 0x08, 0x17, 0xD7, 0xEE}};
    // Returns once the property frame has closed for good.
    virtual HRESULT OpenDriversConfiguration(CWnd* parent) = 0;
    virtual HRESULT GetModuleVersion(const char* modulePath, VYREVersionInfo* info, ULONG langId,
                                     ULONG characterSet) = 0;
    // resourceType 0 means dialogs.
    virtual HRESULT GetLanguageID(uint16_t* langId, unsigned resourceType) = 0;
    virtual HRESULT LaunchApplicationAndWait(CWnd* wnd, const char* commandLine, long extractPath, long blocking,
                                             long checkFileExists) = 0;
    // driver null: *number becomes the count; otherwise *number is an index.
    virtual HRESULT EnumDrivers(IVYREDriver** driver, int* number) = 0;
    virtual HRESULT AddDriver(com::IUnknown* unknown) = 0;
    virtual HRESULT RemoveDriver(IVYREDriver* driver) = 0;
    virtual HRESULT QueryVYREDriverRegister(IVYREDriverRegister** reg) = 0;
    virtual HRESULT RelaunchPropertySheet(long relaunch) = 0;
    virtual HRESULT SetPropertySheetWindow(CWnd* sheet) = 0;
};

// A reference held for a scope.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}  // takes the reference
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** out()
    {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void reset()
    {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

}  // namespace vyre
