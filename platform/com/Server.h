// In-process servers: shared libraries found through the registry's class keys and loaded
// with dlopen, the four entry points each exports, and the registration of a class (ProgID,
// CurVer and CLSID entries under HKEY_CLASSES_ROOT).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/Com.h"

namespace com {

// The four entry points of a server module, exported with C linkage under these names.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& riid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Finds clsid's server (HKCR "CLSID\{clsid}\InprocServer32", an absolute library path), loads
// it and asks its DllGetClassObject. REGDB_E_CLASSNOTREG when the class is not registered;
// E_ACCESSDENIED when the registry file, or its folder (unless sticky), may be written by
// anybody but its owner, or is not this user's or root's, since its class keys decide what
// code this process runs;
// CO_E_DLLNOTFOUND for a relative path, a missing library or one that does not load;
// CO_E_ERRORINDLL when it lacks the entry point. Loaded libraries stay loaded.
HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, const IID& riid, void** out);
// CoGetClassObject, then the factory's CreateInstance.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& riid, void** out);

// Class objects of this process: CoGetClassObject asks a class registered here before the
// registry. The table holds a reference until the class is revoked; *cookie names the entry.
HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* classObject, uint32_t* cookie);
// E_INVALIDARG for a cookie that names no entry.
HRESULT CoRevokeClassObject(uint32_t cookie);

// The absolute path of the shared library (or program) holding address; empty when unknown.
std::string modulePath(const void* address);

// One class as a module registers it.
struct ClassRegistration {
    CLSID clsid;
    std::string description;           // "Drvregparam Class": the default value of each key
    std::string progId;                // "Drvregparam.Drvregparam.1"
    std::string versionIndependentId;  // "Drvregparam.Drvregparam"
    bool progIdUnderClsid = true;      // ProgID and VersionIndependentProgID subkeys of the class key
    bool clsidUnderVersionIndependent = false;
    std::string threadingModel = "Apartment";
    std::vector<std::pair<std::string, std::string>> extraSubkeys;  // subkey name, default value
};

// Writes the class's keys, the class id key replaced whole, InprocServer32 = modulePath. The
// first registry failure is the result (HRESULT_FROM_WIN32 of its code); S_OK otherwise.
HRESULT registerClass(const ClassRegistration& c, const std::string& modulePath);
// Removes the ProgID keys and the class id key; the CLSID root stays. Keys already missing are
// not a failure; any other registry failure is the result.
HRESULT unregisterClass(const ClassRegistration& c);

}  // namespace com
