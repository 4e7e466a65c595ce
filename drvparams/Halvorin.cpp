// The driver parameters server module: libhalvorin.so and its four entry points.
#include "drvparams/Drvregparam.h"
#include "platform/com/Server.h"

namespace {

// DllGetClassObject hands this object to the class code and DllCanUnloadNow questions it, so both
// must share the one instance.
com::Module g_module;

// Registering and unregistering build the same record here, so the removal names the ids that were
// written.
com::ClassRegistration registration()
{
    com::ClassRegistration c;
    c.clsid = drvparams::CLSID_Drvregparam;
    c.description = "Drvregparam Class";
    c.progId = "Drvregparam.Drvregparam.1";
    c.versionIndependentId = "Drvregparam.Drvregparam";
    return c;
}

}  // namespace

extern "C" com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& riid, void** out)
{
    return com::getClassObject<drvparams::Drvregparam>(g_module, clsid, drvparams::CLSID_Drvregparam, riid, out);
}

extern "C" com::HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

extern "C" com::HRESULT DllRegisterServer()
{
    // The function's own address lets modulePath name this library's file; without a path nothing
    // is registered.
    const std::string path = com::modulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return com::SELFREG_E_CLASS;
    return com::registerClass(registration(), path);
}

extern "C" com::HRESULT DllUnregisterServer() { return com::unregisterClass(registration()); }
