/*
 * Presents the protocol driver to a driver manager and shows its state on a property page. The
 * host passes the manager in through SetObjects(); after that the driver's values are read through
 * selectedRegister(), which picks this driver's record by its service name. The page holds a plain
 * pointer to the driver object and asks it for those values, and it tries the device itself to
 * tell whether the driver runs. Its button starts the configuration program through the manager.
 */
#include "drvplugin/FerroLinkDriver.h"

#include <cstring>

#include "netlib/wnodrix2.h"
#include "platform/ui/LanguageId.h"

namespace drvplugin {

namespace {

constexpr unsigned kServiceNameId = 111;
constexpr const char* kBuiltInCopyright = "Copyright (C) Korvanta Rorovaduvu";

// Ids of the controls that the page fills or listens to; items the code never addresses have -1 in
// the template.
enum : int { IDC_TITLE = 203, IDC_STATE = 205, IDC_COPYRIGHT = 206, IDC_CONFIGURE = 202 };

// The two languages share one layout and differ in the state label. The empty texts are filled in
// by exchange().
DlgTemplate pageTemplate(bool french)
{
    (void)french;
    DlgTemplate t;
    t.id = IDD_FERROLINK_PAGE;
    t.style = WS_CHILD;
    t.cx = 252;
    t.cy = 170;
    t.items = {
        {-1, CtlKind::GroupBox, "", 7, 7, 238, 110, 0, 0},
        {IDC_TITLE, CtlKind::Static, "Ferrolink Protocol Driver", 46, 22, 190, 10, 0, 0},
        {-1, CtlKind::Static, french ? "Etat :" : "State :", 46, 46, 40, 10, 0, 0},
        {IDC_STATE, CtlKind::Static, "", 90, 46, 146, 10, 0, 0},
        {IDC_COPYRIGHT, CtlKind::Static, "", 46, 70, 190, 20, 0, 0},
        {IDC_CONFIGURE, CtlKind::Button, "Configuration", 96, 130, 60, 14, WS_TABSTOP, 0},
    };
    return t;
}

// The dialogs are handed over by address, so the templates are members beside r and live as long
// as it does.
struct Resources {
    ui::ModuleResources r;
    DlgTemplate english = pageTemplate(false), french = pageTemplate(true);
    Resources()
    {
        r.addString(102, "FERROLINK Driver", "FERROLINK Driver");
        r.addString(103, "Help file name", "Help file name");
        r.addString(104, "FERROLINK Driver", "Driver FERROLINK");
        r.addString(108, "Running", "En service");
        r.addString(109, "Not operationnal", "Non opérationnel");
        r.addString(kServiceNameId, "DFRRLK", "DFRRLK");
        r.addDialog(ui::LANGID_ENGLISH_US, &english);
        r.addDialog(ui::LANGID_FRENCH, &french);
    }
};

const ui::PropertyPageBase::Ids kIds{IDD_FERROLINK_PAGE, 102, 103, 104, 0};

}  // namespace

const ui::ModuleResources& pluginResources()
{
    // Built at the first call and shared by all driver objects and pages from then on.
    static const Resources resources;
    return resources.r;
}

FerroLinkDriver::FerroLinkDriver(com::Module& module) : ui::PropertyPageBase(pluginResources(), kIds), refs_(module) {}

FerroLinkDriver::~FerroLinkDriver()
{
    // The page points back to this object, so it is dealt with first, while the manager is still
    // held.
    Deactivate();
    if (manager_) manager_->Release();
}

com::HRESULT FerroLinkDriver::QueryInterface(const com::IID& riid, void** out)
{
    if (!out) return com::E_POINTER;
    // Both interfaces derive from IUnknown, so a plain conversion would be ambiguous. IUnknown is
    // answered with the IVYREDriver part each time, which gives the object one identity.
    if (riid == com::IUnknown::iid || riid == vyre::IVYREDriver::iid) {
        *out = static_cast<vyre::IVYREDriver*>(this);
    } else if (riid == ui::IPropertyPage::iid) {
        *out = static_cast<ui::IPropertyPage*>(this);
    } else {
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    AddRef();
    return com::S_OK;
}

com::ULONG FerroLinkDriver::Release()
{
    const com::ULONG left = refs_.release();
    if (left == 0) delete this;
    // The count is returned from the local copy, because refs_ is gone once the object has deleted
    // itself.
    return left;
}

// The language is fixed, so the name used to find the driver's record does not change with the
// user's language.
std::string FerroLinkDriver::serviceName() const { return pluginResources().loadString(kServiceNameId, 0x0409); }

com::HRESULT FerroLinkDriver::GetServiceName(char* buffer, unsigned length)
{
    if (!buffer || length == 0) return com::E_INVALIDARG;
    const std::string name = serviceName();
    // One place is kept for the NUL: with length 4, "DFRRLK" is cut to "DFR", and from length 7 on
    // it fits whole.
    const std::size_t n = std::min<std::size_t>(name.size(), length - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return com::S_OK;
}

// The caller owns the reference it gets, and the callers here put it in a ComPtr. Null stands for
// no manager, no register or a service name the register refuses; in the last case the reference
// is given back here.
vyre::IVYREDriverRegister* FerroLinkDriver::selectedRegister()
{
    if (!manager_) return nullptr;
    vyre::IVYREDriverRegister* reg = nullptr;
    if (com::FAILED(manager_->QueryVYREDriverRegister(&reg)) || !reg) return nullptr;
    if (com::FAILED(reg->SetServiceName(serviceName().c_str()))) {
        reg->Release();
        return nullptr;
    }
    return reg;
}

com::HRESULT FerroLinkDriver::readManagerValue(uint16_t id, char* buffer, unsigned length)
{
    if (serviceName().empty()) return com::E_INVALIDARG;
    vyre::ComPtr<vyre::IVYREDriverRegister> reg(selectedRegister());
    // Without a register the buffer is not touched and the result is still S_OK, so a caller has
    // to clear the buffer beforehand, as compute() does.
    if (reg) reg->GetStringValue(id, buffer, int(length));
    return com::S_OK;
}

com::HRESULT FerroLinkDriver::GetName(char* buffer, unsigned length)
{
    return readManagerValue(vyre::DV_NAME, buffer, length);
}

com::HRESULT FerroLinkDriver::GetOpenNameCount(int* count)
{
    if (!count) return com::E_INVALIDARG;
    vyre::ComPtr<vyre::IVYREDriverRegister> reg(selectedRegister());
    com::ULONG value = 0;
    if (!reg || com::FAILED(reg->GetDWORDValue(vyre::DV_OPEN_NAME_COUNT, &value))) return com::E_INVALIDARG;
    *count = int(value);
    return com::S_OK;
}

com::HRESULT FerroLinkDriver::GetOpenName(int driverNumber, char* buffer, unsigned length)
{
    int count = 0;
    if (com::FAILED(GetOpenNameCount(&count))) return com::E_INVALIDARG;
    if (driverNumber < 1 || driverNumber > 9) return com::E_INVALIDARG;
    // The ids of the open names follow one another: number 1 reads DV_OPEN_NAME_1 and number 9 the
    // id eight above it.
    return readManagerValue(uint16_t(vyre::DV_OPEN_NAME_1 + driverNumber - 1), buffer, length);
}

com::HRESULT FerroLinkDriver::SetDriverManager(com::IUnknown* manager)
{
    // The first manager stays until SetObjects() is called with count 0; a later one is ignored
    // with S_OK.
    if (manager_ || !manager) return com::S_OK;
    void* p = nullptr;
    if (com::FAILED(manager->QueryInterface(vyre::IVYREDriverManager::iid, &p)) || !p) return com::E_INVALIDARG;
    // The reference from QueryInterface is kept here and given back by SetObjects() or the
    // destructor.
    manager_ = static_cast<vyre::IVYREDriverManager*>(p);
    manager_->AddDriver(static_cast<vyre::IVYREDriver*>(this));
    return com::S_OK;
}

com::HRESULT FerroLinkDriver::SetObjects(com::ULONG count, com::IUnknown** objects)
{
    if (count == 0) {
        if (manager_) manager_->Release();
        manager_ = nullptr;
        return com::S_OK;
    }
    if (!objects) return com::S_OK;
    for (com::ULONG i = 0; i < count; ++i)
        if (objects[i] && com::SUCCEEDED(SetDriverManager(objects[i]))) break;
    return com::S_OK;
}

std::unique_ptr<CDialog> FerroLinkDriver::createDialog(const DlgTemplate& t, CWnd* parent)
{
    return std::make_unique<FerroLinkDriverPage>(t, parent, this, language());
}

com::HRESULT FerroLinkDriver::Apply()
{
    SetDirty(false);
    // When no page is open the cast gives null and there is nothing to refresh.
    if (auto* page = dynamic_cast<FerroLinkDriverPage*>(pageDialog())) page->exchange();
    return com::S_OK;
}

FerroLinkDriverPage::FerroLinkDriverPage(const DlgTemplate& t, CWnd* parent, FerroLinkDriver* owner, uint16_t langId)
    : CDialog(t, parent), owner_(owner), lang_(langId)
{
    char service[256] = {};
    owner_->GetServiceName(service, 255);
    service_ = service;
    OnCommandId(IDC_CONFIGURE, [this]() { configure(); });
}

BOOL FerroLinkDriverPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The standard transfer and one more: the page shows what it computed.
    exchange();
    exchange();
    return TRUE;
}

// Shows what the previous compute() found and then computes anew, so a new result appears at the
// next exchange.
void FerroLinkDriverPage::exchange()
{
    SetDlgItemText(IDC_STATE, ui::Utf8(state_));
    SetDlgItemText(IDC_TITLE, title_.c_str());
    SetDlgItemText(IDC_COPYRIGHT, copyright_.c_str());
    compute();
}

void FerroLinkDriverPage::compute()
{
    // State: the first open name, opened and closed again at once.
    int count = 0;
    char name[256] = {};
    // Room for 255 characters is offered and the buffer starts out zeroed, so a name that could
    // not be read stays empty and the device is not tried.
    if (com::SUCCEEDED(owner_->GetOpenNameCount(&count)) && count >= 1) owner_->GetOpenName(1, name, 255);
    name[255] = 0;
    bool running = false;
    if (name[0]) {
        NET_CTL_BLOCK ctl{};
        const int32_t handle = net_open(name, &ctl);
        // A device that opens counts as running. It is closed at once, so the page keeps no hold
        // on the driver.
        if (handle != -1) {
            running = true;
            net_close(handle, &ctl);
        }
    }
    state_ = pluginResources().loadString(running ? 108 : 109, lang_);

    copyright_ = kBuiltInCopyright;
    title_.clear();
    vyre::ComPtr<vyre::IVYREDriverRegister> reg(owner_->selectedRegister());
    if (!reg) return;
    char buffer[256] = {};
    if (com::SUCCEEDED(reg->GetStringValue(vyre::DV_COPYRIGHT, buffer, 255))) copyright_ = buffer;
    char title[256] = {}, version[256] = {};
    // A title or version that cannot be read counts as empty; the two are joined with a space, "A"
    // and "1.0" giving "A 1.0".
    if (com::FAILED(reg->GetStringValue(vyre::DV_TITLE, title, 255))) title[0] = 0;
    if (com::FAILED(reg->GetStringValue(vyre::DV_VERSION, version, 255))) version[0] = 0;
    title_ = std::string(title) + " " + version;
}

// An absolute program path wins over the folder. Otherwise "/opt/x" and "conf" give "/opt/x/conf",
// with no second slash when the folder already ends in one.
std::string FerroLinkDriverPage::configurationPath(const std::string& folder, const std::string& program)
{
    if (!program.empty() && program[0] == '/') return program;
    if (folder.empty()) return program;
    return folder + (folder.back() == '/' ? "" : "/") + program;
}

void FerroLinkDriverPage::configure()
{
    vyre::IVYREDriverManager* manager = owner_->manager();
    if (!manager) return;
    // A reference of its own keeps the manager alive through the launch, even if SetObjects() lets
    // go of it meanwhile.
    manager->AddRef();
    vyre::ComPtr<vyre::IVYREDriverManager> held(manager);
    vyre::ComPtr<vyre::IVYREDriverRegister> reg(owner_->selectedRegister());
    if (!reg) return;
    char folder[256] = {}, program[256] = {};
    if (com::FAILED(reg->GetStringValue(vyre::DV_INSTALL_PATH, folder, 255)) ||
        com::FAILED(reg->GetStringValue(vyre::DV_PATH, program, 255)))
        return;
    std::string path = configurationPath(folder, program);
    // Quotes keep a path with a blank or tab together as one word of the command line.
    if (path.find_first_of(" \t") != std::string::npos) path = "\"" + path + "\"";
    manager->LaunchApplicationAndWait(this, path.c_str(), 1, 0, 1);
}

}  // namespace drvplugin
