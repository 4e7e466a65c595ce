// The protocol driver plug-in module, libferrolk.so: its four entry points. Registration
// prepares the driver's device (DeviceRegistration.h) before it registers the class.
#include "common/vqMessageBox.h"
#include "drvplugin/DeviceRegistration.h"
#include "drvplugin/FerroLinkDriver.h"
#include "drvplugin/MakerEntries.h"
#include "platform/com/Server.h"

namespace {

com::Module g_module;

com::ClassRegistration registration()
{
    com::ClassRegistration c;
    c.clsid = drvplugin::CLSID_FerroLinkDriver;
    c.description = "FerroLinkDriver Class";
    c.progId = "FerroLinkDriver.FerroLinkDriver.1";
    c.versionIndependentId = "FerroLinkDriver.FerroLinkDriver";
    c.progIdUnderClsid = false;
    return c;
}

com::HRESULT fromRegistry(reg::LONG rc) { return rc == reg::ERROR_SUCCESS ? com::S_OK : com::HRESULT_FROM_WIN32(rc); }

}  // namespace

extern "C" com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& riid, void** out)
{
    return com::getClassObject<drvplugin::FerroLinkDriver>(g_module, clsid, drvplugin::CLSID_FerroLinkDriver, riid,
                                                           out);
}

extern "C" com::HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

// The class registration's result; when it succeeded, a device node that could not be removed
// is the result, since the node left behind is not the one just described.
extern "C" com::HRESULT DllRegisterServer()
{
    std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    if (registry->status() != reg::ERROR_SUCCESS) return fromRegistry(registry->status());
    const drvplugin::DeviceStepResult device = drvplugin::registerDevice(*registry);
    const std::string path = com::modulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return com::SELFREG_E_CLASS;
    const com::HRESULT hr = com::registerClass(registration(), path);
    if (com::FAILED(hr)) return hr;
    // What the driver manager reads of the driver; an installer may write more (uninstaller).
    const reg::LONG maker = drvplugin::writeMakerEntries(*registry, path);
    if (maker != reg::ERROR_SUCCESS) return fromRegistry(maker);
    return fromRegistry(device.removal);
}

// The class removal's result. The user is told to remove the device by hand only when there
// was one and it could not be removed.
extern "C" com::HRESULT DllUnregisterServer()
{
    std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    if (registry->status() != reg::ERROR_SUCCESS) return fromRegistry(registry->status());
    const drvplugin::DeviceStepResult device = drvplugin::removeDevice(*registry);
    if (device.existed && device.removal != reg::ERROR_SUCCESS) {
        vqMessageBoxRequest box;
        box.buttons = 0;
        box.icon = 1;
        box.caption = "FERROLINK Device Uninstall";
        box.text = "you have to remove FERROLINK Driver with Device Manager before reboot";
        vqMessageBox::run(box);
    }
    drvplugin::removeMakerEntries(*registry);
    return com::unregisterClass(registration());
}
