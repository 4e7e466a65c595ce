// Test doubles of the driver manager's tests: a driver plug-in whose answers a test sets, and
// a registry file of the test's own.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drvmanager/VyreInterfaces.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

namespace vyretest {

// Points the process's registry at a file of the test's own while it lives.
struct OwnRegistry {
    // The folder is built before the constructor body runs, so the path put into MZ_REGISTRY
    // already has its folder.
    mztest::TempFolder folder{"vyremgr"};
    OwnRegistry() { ::setenv("MZ_REGISTRY", folder.path("registry.db").c_str(), 1); }
    // The variable is removed, not set back to an earlier value, so two of these must not overlap.
    ~OwnRegistry() { ::unsetenv("MZ_REGISTRY"); }
    // The path is taken below HKEY_LOCAL_MACHINE, and the open key is returned so that a test can
    // set a value on it in the same expression.
    reg::Key create(const std::string& path) const
    {
        reg::Key k;
        reg::createKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, k);
        return k;
    }
};

inline std::string comObjectKey(const std::string& service)
{
    return std::string(vyre::kMakerKey) + "\\" + service + "\\CurrentVersion\\COMObject";
}
inline std::string versionKey(const std::string& service)
{
    return std::string(vyre::kMakerKey) + "\\" + service + "\\CurrentVersion";
}

class FakeDriver final : public vyre::IVYREDriver {
public:
    std::string name = "Fake driver", service = "FAKE";
    std::vector<std::string> openNames;
    bool countFails = false;
    int managerCalls = 0;

    com::HRESULT QueryInterface(const com::IID& riid, void** out) override
    {
        if (riid == com::IUnknown::iid || riid == vyre::IVYREDriver::iid) {
            *out = static_cast<vyre::IVYREDriver*>(this);
            AddRef();
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override { return ++refs; }
    // It counts without deleting, so a test can read refs to see whether each reference taken was
    // given back.
    com::ULONG Release() override { return --refs; }  // lives on the test's stack
    com::HRESULT GetName(char* b, unsigned n) override { return copy(name, b, n); }
    com::HRESULT GetServiceName(char* b, unsigned n) override { return copy(service, b, n); }
    com::HRESULT GetOpenName(int i, char* b, unsigned n) override
    {
        // Open names are numbered from 1: with two names, 1 and 2 are answered while 0 and 3 are
        // refused.
        if (i < 1 || i > int(openNames.size())) return com::E_INVALIDARG;
        return copy(openNames[std::size_t(i - 1)], b, n);
    }
    com::HRESULT GetOpenNameCount(int* count) override
    {
        // A failing count leaves the caller's variable as it was.
        if (countFails) return com::E_INVALIDARG;
        *count = int(openNames.size());
        return com::S_OK;
    }
    com::HRESULT SetDriverManager(com::IUnknown*) override
    {
        ++managerCalls;
        return com::S_OK;
    }
    // The 1 stands for the test's own reference, so a driver held by one manager list reads 2.
    com::ULONG refs = 1;

private:
    static com::HRESULT copy(const std::string& s, char* b, unsigned n)
    {
        // A zero size is refused first, because n - 1 would wrap around to a huge length below.
        if (!n) return com::E_INVALIDARG;
        // Longer text is cut to leave room for the ending zero: "FAKE" into a buffer of 3 gives
        // "FA".
        const std::size_t k = std::min<std::size_t>(s.size(), n - 1);
        std::memcpy(b, s.data(), k);
        b[k] = 0;
        return com::S_OK;
    }
};

}  // namespace vyretest
