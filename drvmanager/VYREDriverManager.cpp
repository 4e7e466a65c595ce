/*
 * Finds the installed drivers in the registry, opens a property frame with a page for each, and
 * also serves as the first page of that frame. OpenDriversConfiguration hands the frame this
 * manager as its object; a page instance gets it back in SetObjects and keeps it in frameManager_,
 * which may be another instance than the page itself. The driver list is filled through AddDriver,
 * owns one reference per entry and is emptied after the frame call returns. register_ may stay
 * null when its class can't be created, so the methods test it before use.
 */
#include "drvmanager/VYREDriverManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "drvmanager/DriversPage.h"
#include "drvmanager/VyreResources.h"
#include "platform/com/Server.h"
#include "platform/registry/Registry.h"
#include "platform/ui/EventPump.h"
#include "platform/ui/LanguageId.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModuleVersion.h"
#include "platform/ui/ProcessLauncher.h"
#include "platform/ui/PropertyFrame.h"

namespace vyre {

namespace {

const ui::PropertyPageBase::Ids kPageIds{IDD_DRIVERS_PAGE, 104, 105, 107, 0};

// Replaces only the first %s. The argument is pasted in as plain text, so percent signs inside it,
// as in a command line, are not read as formats.
std::string format1(const std::string& pattern, const std::string& arg)
{
    std::string out;
    const std::size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    out = pattern.substr(0, at) + arg + pattern.substr(at + 2);
    return out;
}

// Copies up to the first NUL and cuts the text to width - 1 characters, so the field ends in a
// NUL. A zero length gives an empty field; otherwise the value must be NUL-terminated, and width
// must be at least 1.
void copyField(char* field, std::size_t width, const void* value, uint32_t length)
{
    const char* text = static_cast<const char*>(value);
    std::size_t n = length ? std::strlen(text) : 0;
    n = std::min(n, width - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

}  // namespace

void showMessage(const std::string& textCp936, unsigned type)
{
    ui::MessageBoxRequest r;
    r.text = textCp936;
    r.caption = vyre::textCp936(102, ui::userLanguageId());
    r.type = type;
    ui::messageBox(r);
}

// Splits at blanks and tabs outside quotes and drops the quotes. For "/opt/my app/run" -s "" the
// result is three arguments: /opt/my app/run, -s and an empty one. A quote that is never closed
// runs to the end of the line.
std::vector<std::string> splitCommandLine(const std::string& line)
{
    std::vector<std::string> args;
    std::string current;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word even when nothing stands between the quotes, which is what keeps an
            // empty quoted argument.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) args.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord) args.push_back(current);
    return args;
}

// Keeps the trailing slash: /opt/tool/run gives /opt/tool/, and a bare name gives an empty string.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

VYREDriverManager::VYREDriverManager(com::Module& module)
    : ui::PropertyPageBase(vyre::resources(), kPageIds), refs_(module)
{
    drivers_.reserve(10);
    ComPtr<com::IUnknown> unknown;
    if (com::SUCCEEDED(com::CoCreateInstance(CLSID_VYREDriverRegister, nullptr, com::CLSCTX_INPROC_SERVER,
                                             com::IUnknown::iid, unknown.outVoid())) &&
        unknown) {
        void* p = nullptr;
        // The reference from QueryInterface is the one register_ owns until the destructor; the
        // ComPtr drops its own at the end of the block.
        if (com::SUCCEEDED(unknown->QueryInterface(IVYREDriverRegister::iid, &p)))
            register_ = static_cast<IVYREDriverRegister*>(p);
    }
}

VYREDriverManager::~VYREDriverManager()
{
    // The page window goes before the objects it shows.
    Deactivate();
    releaseDrivers();
    if (register_) register_->Release();
    if (frameManager_) frameManager_->Release();
}

HRESULT VYREDriverManager::QueryInterface(const com::IID& riid, void** out)
{
    if (!out) return com::E_POINTER;
    // IUnknown is answered through the same base on every call, because COM compares objects by
    // that pointer.
    if (riid == com::IUnknown::iid || riid == IVYREDriverManager::iid) {
        *out = static_cast<IVYREDriverManager*>(this);
    } else if (riid == ui::IPropertyPage::iid) {
        *out = static_cast<ui::IPropertyPage*>(this);
    } else {
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    AddRef();
    return com::S_OK;
}

ULONG VYREDriverManager::Release()
{
    // The count is held in a local because no member may be touched after the delete.
    const ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
}

// Empties the list before releasing anything, so a driver that calls back into the manager while
// it goes away finds no entry, and RemoveDriver can't release it a second time.
void VYREDriverManager::releaseDrivers()
{
    std::vector<IVYREDriver*> drivers;
    drivers.swap(drivers_);
    for (IVYREDriver* d : drivers) d->Release();
}

// Collects the class ids of services that have a COMObject key, a readable class id and a class
// that can be created. A service failing one of these is skipped. The result is false only when
// the register object or the maker key is unavailable; finding no driver still gives true.
bool VYREDriverManager::discoverDrivers(std::vector<com::CLSID>* list)
{
    if (!register_) return false;
    reg::Key maker;
    if (reg::openKey(reg::HKEY_LOCAL_MACHINE, kMakerKey, reg::KEY_READ, maker) != reg::ERROR_SUCCESS) {
        showMessage(format1(textCp936(164, ui::userLanguageId()), kMakerKey));
        return false;
    }
    std::string service;
    for (uint32_t index = 0; maker.enumKey(index, service) == reg::ERROR_SUCCESS; ++index) {
        if (service.size() > 255) continue;
        reg::Key comObject;
        if (reg::openKey(reg::HKEY_LOCAL_MACHINE,
                         std::string(kMakerKey) + "\\" + service + "\\CurrentVersion\\COMObject", reg::KEY_READ,
                         comObject) != reg::ERROR_SUCCESS)
            continue;
        // The register object keeps the service name as state, so it has to be set before the
        // value is read.
        register_->SetServiceName(service.c_str());
        // One zeroed byte lies beyond the 255 passed on, so text that fills the whole length still
        // ends in a NUL.
        char text[256] = {};
        if (com::FAILED(register_->GetStringValue(DV_CLSID, text, 255))) continue;
        com::CLSID clsid;
        if (!com::GUIDFromString(text, &clsid)) continue;
        // This instance only proves that the class can be created; it is released at the end of
        // the pass.
        ComPtr<com::IUnknown> probe;
        if (com::FAILED(
                com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid, probe.outVoid())))
            continue;
        // Inserting at the front reverses the registry order: keys A, B, C come out as C, B, A,
        // and the pages follow that order.
        list->insert(list->begin(), clsid);
    }
    return true;
}

// Builds the frame again for as long as RelaunchPropertySheet(1) was called during the last pass,
// with a new search for drivers each time. A failed search ends the loop, and the result is S_OK
// even then.
HRESULT VYREDriverManager::OpenDriversConfiguration(CWnd* parent)
{
    do {
        // Must be cleared on each pass, or a single relaunch request would reopen the frame
        // forever.
        relaunch_ = 0;
        std::vector<com::CLSID> found;
        if (!discoverDrivers(&found)) break;
        std::vector<com::CLSID> pages;
        pages.push_back(CLSID_VYREDriverManager);
        pages.insert(pages.end(), found.begin(), found.end());
        pages.push_back(CLSID_VYRETest);
        const std::string caption = text(108, ui::userLanguageId());
        com::IUnknown* self = static_cast<IVYREDriverManager*>(this);
        ui::OleCreatePropertyFrame(parent, 10, 10, caption.c_str(), 1, &self, com::ULONG(pages.size()), pages.data(),
                                   0);
        // Drops the references taken by AddDriver, so the next pass doesn't start with the drivers
        // of the frame before.
        releaseDrivers();
    } while (relaunch_ == 1);
    return com::S_OK;
}

// Gives the configured language only if the drivers page exists in it, and French otherwise. Type
// 0 counts as 5; another type, such as the 16 passed by GetModuleVersion, ends up as French
// whatever is configured.
HRESULT VYREDriverManager::GetLanguageID(uint16_t* langId, unsigned resourceType)
{
    if (!langId) return com::E_POINTER;
    ULONG value = 0;
    uint16_t lang = ui::LANGID_FRENCH;
    if (register_ && com::SUCCEEDED(register_->GetDWORDValue(DV_MANAGER_LANGUAGE, &value))) lang = uint16_t(value);
    if (resourceType == 0) resourceType = 5;
    // Dialogs are the one resource type this module holds by language.
    if (resourceType != 5 || !resources().hasDialog(IDD_DRIVERS_PAGE, lang)) lang = ui::LANGID_FRENCH;
    *langId = lang;
    return com::S_OK;
}

// The caller must set info->size before the call. Version strings that the module lacks leave
// their fields as the caller had them.
HRESULT VYREDriverManager::GetModuleVersion(const char* modulePath, VYREVersionInfo* info, ULONG langId,
                                            ULONG characterSet)
{
    if (!modulePath || !info || info->size != sizeof(VYREVersionInfo)) return com::E_INVALIDARG;
    const uint32_t size = ui::GetFileVersionInfoSize(modulePath);
    if (size == 0) return com::E_INVALIDARG;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block) return com::E_OUTOFMEMORY;
    if (!ui::GetFileVersionInfo(modulePath, size, block.get())) return com::E_INVALIDARG;
    HRESULT result = com::S_OK;
    const void* value = nullptr;
    uint32_t length = 0;
    if (ui::VerQueryValue(block.get(), "\\", &value, &length) && length >= sizeof(ui::VS_FIXEDFILEINFO)) {
        ui::VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof fixed);
        // Each 32-bit half packs two numbers, high word first: 0x00020005 gives major 2 and minor
        // 5.
        info->major = uint16_t(fixed.dwFileVersionMS >> 16);
        info->minor = uint16_t(fixed.dwFileVersionMS);
        info->build = uint16_t(fixed.dwFileVersionLS >> 16);
        info->revision = uint16_t(fixed.dwFileVersionLS);
        info->debug = (fixed.dwFileFlags & ui::VS_FF_DEBUG) ? 1 : 0;
        info->prerelease = (fixed.dwFileFlags & ui::VS_FF_PRERELEASE) ? 1 : 0;

        const unsigned codePage = characterSet ? characterSet : 1252;
        unsigned lang = langId;
        if (!lang) {
            uint16_t l = 0;
            GetLanguageID(&l, 16);
            lang = l;
        }
        // Tells whether a string table exists for a language and code page by asking for its
        // FileVersion. Language 1036 with code page 1252 makes the path
        // \StringFileInfo\040C04E4\FileVersion.
        auto counts = [&](unsigned l, unsigned cp) {
            char path[64];
            std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\FileVersion", l & 0xFFFF, cp & 0xFFFF);
            const void* v = nullptr;
            uint32_t n = 0;
            return ui::VerQueryValue(block.get(), path, &v, &n);
        };
        unsigned useLang = lang, useCp = codePage;
        bool found = counts(lang, codePage);
        // The requested pair has been tried first; then come the five languages with 1252, and
        // again with 1200. The break leaves just the inner loop, but found stays set, so the next
        // outer pass stops at once.
        for (unsigned cp : {1252u, 1200u}) {
            for (unsigned l : {1033u, 1036u, 1031u, 1040u, 1034u}) {
                if (found) break;
                if (counts(l, cp)) {
                    useLang = l;
                    useCp = cp;
                    found = true;
                }
            }
        }
        // The numbers above are already filled in at this point, and the strings are still looked
        // up under the requested pair, so the caller may get partial data along with the error.
        if (!found) result = com::E_INVALIDARG;
        struct Field {
            const char* name;
            char* field;
            std::size_t width;
        };
        const Field fields[] = {
            {"Comments", info->Comments, sizeof info->Comments},
            {"FileDescription", info->FileDescription, sizeof info->FileDescription},
            {"FileVersion", info->FileVersion, sizeof info->FileVersion},
            {"InternalName", info->InternalName, sizeof info->InternalName},
            {"LegalCopyright", info->LegalCopyright, sizeof info->LegalCopyright},
            {"OriginalFileName", info->OriginalFileName, sizeof info->OriginalFileName},
            {"ProductName", info->ProductName, sizeof info->ProductName},
            {"ProductDescription", info->ProductDescription, sizeof info->ProductDescription},
        };
        for (const Field& f : fields) {
            char path[96];
            std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\%s", useLang & 0xFFFF, useCp & 0xFFFF,
                          f.name);
            if (ui::VerQueryValue(block.get(), path, &value, &length)) copyField(f.field, f.width, value, length);
        }
    }
    return result;
}

// Runs a command line, either without waiting or with the frame disabled until the program ends.
// Success of a blocking call needs exit code 0; a nonzero code gives E_INVALIDARG without a
// message, while a failed start shows one.
HRESULT VYREDriverManager::LaunchApplicationAndWait(CWnd* wnd, const char* commandLine, long extractPath, long blocking,
                                                    long)
{
    reg::Key maker;
    // Nothing is written here: opening the key with full access only tests whether the user has
    // the rights, and it is closed straight away.
    if (reg::openKey(reg::HKEY_LOCAL_MACHINE, kMakerKey, reg::KEY_ALL_ACCESS, maker) != reg::ERROR_SUCCESS) {
        showMessage(textCp936(172, ui::userLanguageId()));
        return com::E_ACCESSDENIED;
    }
    maker.close();
    const std::string line = commandLine ? commandLine : "";
    const std::vector<std::string> argv = splitCommandLine(line);
    // Only the value 1 asks for the program's own folder, so /opt/x/setup -q gives /opt/x/; other
    // values pass an empty folder.
    const std::string folder = extractPath == 1 ? folderOf(argv.empty() ? line : argv[0]) : std::string();
    auto failed = [&]() {
        showMessage(format1(textCp936(161, ui::userLanguageId()), line));
        return com::E_INVALIDARG;
    };
    if (argv.empty()) return failed();
    if (!blocking) return ui::launchProgram(argv, folder, false).started ? com::S_OK : failed();

    // The frame stays where it is, painted, and takes no input while the program runs.
    CWnd* sheet = wnd ? wnd->GetTopLevelParent() : nullptr;
    // Remembered so that a sheet that was already disabled before the call isn't enabled by it.
    const bool wasEnabled = sheet && sheet->IsWindowEnabled();
    if (sheet) sheet->EnableWindow(FALSE);
    ui::LaunchResult result;
    std::atomic<bool> done{false};
    // The blocking launch sits on its own thread so that this one can go on pumping events. result
    // is written before the release store to done and read after the join, so it needs no lock.
    std::thread waiter([&]() {
        result = ui::launchProgram(argv, folder, true);
        done.store(true, std::memory_order_release);
    });
    ui::pumpWithoutInput([&]() { return done.load(std::memory_order_acquire); });
    waiter.join();
    if (sheet && wasEnabled) sheet->EnableWindow(TRUE);
    if (!result.started) return failed();
    return result.exited && result.exitCode == 0 ? com::S_OK : com::E_INVALIDARG;
}

// With a null driver, returns the count in number; otherwise number is the index to fetch. With
// two drivers, 0 and 1 are valid and 2 gives null and E_INVALIDARG. The caller must release the
// driver it receives.
HRESULT VYREDriverManager::EnumDrivers(IVYREDriver** driver, int* number)
{
    if (!number) return com::E_POINTER;
    if (!driver) {
        *number = int(drivers_.size());
        return com::S_OK;
    }
    if (*number < 0 || *number >= int(drivers_.size())) {
        *driver = nullptr;
        return com::E_INVALIDARG;
    }
    *driver = drivers_[std::size_t(*number)];
    (*driver)->AddRef();
    return com::S_OK;
}

// The list takes over the reference from QueryInterface. An object that isn't a driver is ignored
// and still gives S_OK, and adding one twice makes two entries with a reference each.
HRESULT VYREDriverManager::AddDriver(com::IUnknown* unknown)
{
    void* p = nullptr;
    if (unknown && com::SUCCEEDED(unknown->QueryInterface(IVYREDriver::iid, &p)) && p)
        drivers_.push_back(static_cast<IVYREDriver*>(p));
    return com::S_OK;
}

HRESULT VYREDriverManager::RemoveDriver(IVYREDriver* driver)
{
    // Compares plain pointers, so the caller must pass the IVYREDriver pointer that the list
    // holds. Only the first match goes, and an unknown driver changes nothing.
    auto it = std::find(drivers_.begin(), drivers_.end(), driver);
    if (it != drivers_.end()) {
        drivers_.erase(it);
        driver->Release();
    }
    return com::S_OK;
}

// The caller owns the reference it gets. Without a register object the pointer is set to null and
// the call fails.
HRESULT VYREDriverManager::QueryVYREDriverRegister(IVYREDriverRegister** reg)
{
    if (!reg) return com::E_POINTER;
    *reg = register_;
    if (!register_) return com::E_INVALIDARG;
    register_->AddRef();
    return com::S_OK;
}

// Only stores the wish; OpenDriversConfiguration acts on it after the frame call returns, and only
// the value 1 reopens the frame.
HRESULT VYREDriverManager::RelaunchPropertySheet(long relaunch)
{
    relaunch_ = relaunch;
    return com::S_OK;
}

HRESULT VYREDriverManager::SetPropertySheetWindow(CWnd* sheet)
{
    if (!sheet || !sheet->IsWindow()) return com::E_INVALIDARG;
    sheet_ = sheet;
    return com::S_OK;
}

HRESULT VYREDriverManager::SetObjects(ULONG count, com::IUnknown** objects)
{
    const HRESULT hr = ui::PropertyPageBase::SetObjects(count, objects);
    if (com::FAILED(hr)) return hr;
    // The old manager is let go even if none of the new objects is one, which leaves frameManager_
    // null. The first object that answers wins, and its reference is kept until the next call or
    // the destructor.
    if (frameManager_) frameManager_->Release();
    frameManager_ = nullptr;
    for (com::IUnknown* o : this->objects()) {
        void* p = nullptr;
        if (com::SUCCEEDED(o->QueryInterface(IVYREDriverManager::iid, &p)) && p) {
            frameManager_ = static_cast<IVYREDriverManager*>(p);
            break;
        }
    }
    return com::S_OK;
}

std::unique_ptr<CDialog> VYREDriverManager::createDialog(const DlgTemplate& t, CWnd* parent)
{
    return std::make_unique<DriversPage>(t, parent, this, frameManager_, language());
}

// Lets the base class create the dialog first, and then adapts the buttons of the surrounding
// sheet. If that fails or makes no dialog, the sheet is left alone.
HRESULT VYREDriverManager::Activate(CWnd* parent, const CRect& rect, BOOL modal)
{
    pageParent_ = parent;
    sheet_ = parent ? parent->GetParent() : nullptr;
    const HRESULT hr = ui::PropertyPageBase::Activate(parent, rect, modal);
    if (com::FAILED(hr) || !pageDialog()) return hr;
    if (frameManager_) frameManager_->SetPropertySheetWindow(parent);
    if (sheet_) {
        for (int id : {int(ui::ID_APPLY_NOW), int(IDCANCEL), int(ui::IDHELP)})
            if (CWnd* b = sheet_->GetDlgItem(id)) b->ShowWindow(SW_HIDE);
        if (CWnd* ok = sheet_->GetDlgItem(IDOK)) {
            CRect r, client;
            ok->GetWindowRect(&r);
            // The button's position comes in screen coordinates, but MoveWindow wants those of the
            // sheet's client area. Only x changes: a client width of 400 and a button of 80 give
            // 160.
            CPoint topLeft(r.left, r.top);
            sheet_->ScreenToClient(&topLeft);
            sheet_->GetClientRect(&client);
            ok->MoveWindow((client.Width() - r.Width()) / 2, topLeft.y, r.Width(), r.Height());
        }
    }
    return hr;
}

// Writes no settings; it only clears the dirty mark.
HRESULT VYREDriverManager::Apply()
{
    SetDirty(false);
    return com::S_OK;
}

}  // namespace vyre
