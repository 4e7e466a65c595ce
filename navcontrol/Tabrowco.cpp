// Tabrowco, the control's module: libtabrowco.so with the four entry points of a server and its
// one class, Tabrow, registered as a control.
#include <memory>

#include "navcontrol/ITabrow.h"
#include "platform/com/Server.h"

namespace {

// Holds the count that lets the library be unloaded: each TabrowObject's reference count is built
// on it, and DllCanUnloadNow answers from it.
com::Module g_module;

// The site comes first, then one successful CreateControl. The object owns the control, so the
// last Release destroys its window too.
class TabrowObject final : public tabrow::ITabrow {
public:
    explicit TabrowObject(com::Module& module) : refs_(module) {}

    com::HRESULT QueryInterface(const com::IID& riid, void** out) override
    {
        if (!out) return com::E_POINTER;
        if (riid == com::IUnknown::iid || riid == tabrow::ITabrow::iid) {
            *out = static_cast<tabrow::ITabrow*>(this);
            // The pointer handed out carries its own reference, which the caller gives back with
            // Release.
            AddRef();
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override { return refs_.add(); }
    com::ULONG Release() override
    {
        // The count is kept in a local because the members are gone after the delete.
        const com::ULONG left = refs_.release();
        if (left == 0) delete this;
        return left;
    }

    com::HRESULT SetClientSite(tabrow::Container* site) override
    {
        if (!site) return com::E_POINTER;
        // Tabrow keeps a reference to its site, so the site must outlive the control. Until the
        // window exists, a second call simply replaces the site.
        if (control_) return com::E_UNEXPECTED;  // the window belongs to its site
        site_ = site;
        return com::S_OK;
    }
    com::HRESULT CreateControl(CWnd* parent, const CRect& rect, UINT id, const tabrow::PropertyBag* bag) override
    {
        if (!site_ || !parent || control_) return com::E_UNEXPECTED;
        // Built in a local, so when Create fails control_ stays empty and the caller may try
        // again.
        auto control = std::make_unique<tabrow::Tabrow>(*site_);
        if (!control->Create(parent, rect, id)) return com::E_FAIL;
        if (bag) control->ReadProperties(*bag);
        else control->InitProperties();
        control_ = std::move(control);
        return com::S_OK;
    }
    // Null until CreateControl has succeeded. The object keeps ownership, so the pointer dies with
    // the last Release.
    tabrow::Tabrow* control() override { return control_.get(); }

private:
    // Private, so that outside code has to end the object through Release.
    ~TabrowObject() override = default;
    com::RefCount refs_;
    tabrow::Container* site_ = nullptr;
    std::unique_ptr<tabrow::Tabrow> control_;
};

// Registering and unregistering share this description, so both work on the same class entry.
com::ClassRegistration registration()
{
    com::ClassRegistration c;
    c.clsid = tabrow::CLSID_Tabrow;
    c.description = "Tabrow";
    c.progId = "TabrowControl.Tabrow";
    c.versionIndependentId = "TabrowControl.Tabrow";
    c.extraSubkeys = {
        {"Control", ""}, {"TypeLib", com::StringFromGUID(tabrow::LIBID_TabrowControl)}, {"Version", "1.0"}};
    return c;
}

}  // namespace

extern "C" com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& riid, void** out)
{
    return com::getClassObject<TabrowObject>(g_module, clsid, tabrow::CLSID_Tabrow, riid, out);
}

extern "C" com::HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

extern "C" com::HRESULT DllRegisterServer()
{
    // The address of a function in this library identifies which loaded file to register. Without
    // a path nothing is written.
    const std::string path = com::modulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return com::SELFREG_E_CLASS;
    return com::registerClass(registration(), path);
}

extern "C" com::HRESULT DllUnregisterServer() { return com::unregisterClass(registration()); }
