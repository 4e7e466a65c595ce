// The driver manager module, libvyremgr.so: the control panel's entry, its one applet, and the
// four entry points of the in-process server of its three classes.
#include "drvmanager/Applet.h"
#include "drvmanager/TestPage.h"
#include "drvmanager/VYREDriverManager.h"
#include "drvmanager/VYREDriverRegister.h"
#include "platform/com/Server.h"
#include "platform/ui/ModuleVersion.h"

// The version data carries one block of texts per language; between the two blocks only
// FileDescription differs.
MZ_MODULE_VERSION("MZVERSION 1\n"
                  "FIXED 1.0.0.0 0\n"
                  "040904B0 FileDescription=VYRE Driver Manager\n"
                  "040904B0 FileVersion=1.0\n"
                  "040904B0 ProductName=VyreDriver Manager V1.0\n"
                  "040904B0 LegalCopyright=Copyright (C) Korvanta Rorovaduvu\n"
                  "040C04B0 FileDescription=Gestionnaire des drivers VYRE\n"
                  "040C04B0 FileVersion=1.0\n"
                  "040C04B0 ProductName=VyreDriver Manager V1.0\n"
                  "040C04B0 LegalCopyright=Copyright (C) Korvanta Rorovaduvu\n");

namespace {

// One module object serves all three class factories and answers DllCanUnloadNow, so the objects
// created here must be tied to this instance and no other.
com::Module g_module;
vyre::DriverManagerApplet g_applet;

// Written as the TypeLib subkey of the register class only.
constexpr const char* kTypeLib = "{EA704831-2156-11D2-B1F3-00600817D7EE}";

// Registering and unregistering both walk this list, so a class added here is covered by both. The
// classes differ in their flags: the test class turns progIdUnderClsid off, and the register class
// turns clsidUnderVersionIndependent on.
std::vector<com::ClassRegistration> registrations()
{
    com::ClassRegistration manager;
    manager.clsid = vyre::CLSID_VYREDriverManager;
    manager.description = "VYREDriverManager Class";
    manager.progId = "VYREDriverManager.VYREDriverManager.1";
    manager.versionIndependentId = "VYREDriverManager.VYREDriverManager";

    com::ClassRegistration test;
    test.clsid = vyre::CLSID_VYRETest;
    test.description = "VYRETest Class";
    test.progId = "VYRETest.VYRETest.1";
    test.versionIndependentId = "VYRETest.VYRETest";
    test.progIdUnderClsid = false;

    com::ClassRegistration reg;
    reg.clsid = vyre::CLSID_VYREDriverRegister;
    reg.description = "VYREDriverRegister Class";
    reg.progId = "VYREMgr.VYREDriverRegister.1";
    reg.versionIndependentId = "VYREMgr.VYREDriverRegister";
    reg.clsidUnderVersionIndependent = true;
    reg.extraSubkeys = {{"TypeLib", kTypeLib}};
    return {manager, test, reg};
}

}  // namespace

extern "C" int32_t CPlApplet(CWnd* hwndCPl, UINT message, LPARAM lParam1, LPARAM lParam2)
{
    return vyre::controlPanelEntry(hwndCPl, message, lParam1, lParam2);
}

extern "C" com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& riid, void** out)
{
    // The template takes the requested id and the id of the class it serves. Here the two are
    // already known to be equal, so clsid is passed twice.
    if (clsid == vyre::CLSID_VYREDriverManager)
        return com::getClassObject<vyre::VYREDriverManager>(g_module, clsid, clsid, riid, out);
    if (clsid == vyre::CLSID_VYRETest) return com::getClassObject<vyre::VYRETest>(g_module, clsid, clsid, riid, out);
    // Every remaining id ends here, so the register's own id is passed beside the requested one
    // and an unknown class shows up as two different ids.
    return com::getClassObject<vyre::VYREDriverRegister>(g_module, clsid, vyre::CLSID_VYREDriverRegister, riid, out);
}

extern "C" com::HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

extern "C" com::HRESULT DllRegisterServer()
{
    // The address of this very function identifies the module whose path is registered. Without a
    // path nothing is written.
    const std::string path = com::modulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return com::SELFREG_E_CLASS;
    for (const com::ClassRegistration& c : registrations()) {
        const com::HRESULT hr = com::registerClass(c, path);
        // The first failure ends the loop and is returned; classes registered before it stay
        // registered.
        if (com::FAILED(hr)) return hr;
    }
    return com::S_OK;
}

extern "C" com::HRESULT DllUnregisterServer()
{
    // Results are not looked at, so one class that cannot be removed does not keep the others from
    // being tried.
    for (const com::ClassRegistration& c : registrations()) com::unregisterClass(c);
    return com::S_OK;
}
