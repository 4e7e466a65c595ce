// The COM layer: GUIDs and their text form, HRESULT codes, IUnknown with reference counting,
// class factories and the module's count of live objects and locks.
//
// Interfaces are abstract C++ classes; every client is ours, so there is no IDispatch and no
// type library. Texts cross interfaces as 8-bit char* with an explicit buffer size.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <string>

namespace com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using BOOL = int;

struct GUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// "{8BC6EF72-6C15-11D3-AD11-00105A3A873D}": upper-case hexadecimal, in braces.
std::string StringFromGUID(const GUID& g);
// Accepts the braced form in either case; false (g untouched) on anything else.
bool GUIDFromString(const char* text, GUID* g);

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
inline constexpr HRESULT E_POINTER = int32_t(0x80004003);
inline constexpr HRESULT E_FAIL = int32_t(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = int32_t(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = int32_t(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = int32_t(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = int32_t(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = int32_t(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154);
inline constexpr HRESULT CO_E_DLLNOTFOUND = int32_t(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = int32_t(0x800401F9);
inline constexpr HRESULT SELFREG_E_CLASS = int32_t(0x80040201);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// A registry (Win32) result code as an HRESULT; 0 stays S_OK.
inline constexpr HRESULT HRESULT_FROM_WIN32(int32_t code)
{
    return code <= 0 ? code : int32_t((uint32_t(code) & 0xFFFFu) | 0x80070000u);
}

inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;

class IUnknown {
public:
    static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT QueryInterface(const IID& riid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    static constexpr IID iid{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

// What one server module counts for DllCanUnloadNow: its live objects and its locks.
class Module {
public:
    void lock() { count_.fetch_add(1, std::memory_order_relaxed); }
    void unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    long count() const { return count_.load(std::memory_order_acquire); }
    HRESULT canUnloadNow() const { return count() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> count_{0};
};

// The reference count of one object; the object holds a module lock while it lives.
class RefCount {
public:
    explicit RefCount(Module& module) : module_(module) { module_.lock(); }
    ~RefCount() { module_.unlock(); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    ULONG add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count left; 0 means the caller deletes the object.
    ULONG release() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    Module& module_;
    std::atomic<ULONG> count_{0};
};

// The class factory of T, which is constructed from the module and created with a count of 0.
// Aggregation is not supported.
template <class T> class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(Module& module) : module_(module), refs_(module) {}

    HRESULT QueryInterface(const IID& riid, void** out) override
    {
        if (!out) return E_POINTER;
        if (riid == IUnknown::iid || riid == IClassFactory::iid) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.release();
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T* object = new (std::nothrow) T(module_);
        if (!object) return E_OUTOFMEMORY;
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock) module_.lock();
        else module_.unlock();
        return S_OK;
    }

private:
    ~ClassFactory() override = default;
    Module& module_;
    RefCount refs_;
};

// DllGetClassObject's work for one class: a factory of T for clsid, asked for riid.
template <class T>
HRESULT getClassObject(Module& module, const CLSID& wanted, const CLSID& clsid, const IID& riid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(wanted == clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory<T>(module);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, out);
    factory->Release();
    return hr;
}

}  // namespace com
