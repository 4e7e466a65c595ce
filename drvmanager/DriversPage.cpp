#include "drvmanager/DriversPage.h"

#include <cstdio>
#include <mutex>

#include "drvmanager/SystemInfo.h"
#include "drvmanager/VYREDriverManager.h"
#include "drvmanager/VyreResources.h"
#include "netlib/wnodrix2.h"
#include "platform/com/Server.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"

namespace vyre {

namespace {

enum : int {
    IDC_INSTALL = 201,
    IDC_UNINSTALL = 202,
    IDC_DRIVERS = 203,
    IDC_MANAGER_VERSION = 221,
    IDC_SYSTEM = 223,
    IDC_EXTENDED = 224,
    IDC_NETLIB = 225,
    IDC_SOCKETS = 226,
    IDC_COUNT = 227,
    IDC_SETUP_PATH = 1102,
    IDC_BROWSE = 1085,
};

// Guards the two strings below, which exchangeData() writes and the two getters copy out.
std::mutex g_aboutLock;
std::string g_productName, g_copyright;

// The command line of one program path: quoted when it holds a blank.
std::string commandOf(const std::string& path)
{
    // The quotes keep a path such as /opt/my setup.sh together as one word of the command line;
    // /opt/setup.sh passes unchanged.
    return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

class InstallDialog : public CDialog {
public:
    InstallDialog(const DlgTemplate& t, CWnd* parent, std::string path) : CDialog(t, parent), path_(std::move(path))
    {
        OnCommandId(IDC_BROWSE, [this]() { browse(); });
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetDlgItemText(IDC_SETUP_PATH, path_.c_str());
        return TRUE;
    }
    void OnOK() override
    {
        // Read before the base class ends the dialog; the caller uses path() once DoModal() has
        // returned IDOK.
        path_ = GetDlgItemText(IDC_SETUP_PATH);
        CDialog::OnOK();
    }
    const std::string& path() const { return path_; }

private:
    void browse()
    {
        // The typed text is fetched first, so the file box starts from it and a cancelled box puts
        // the same text back.
        path_ = GetDlgItemText(IDC_SETUP_PATH);
        OPENFILENAME ofn;
        ofn.hwndOwner = this;
        ofn.defExt = kSetupProgram;
        ofn.file = path_;
        ofn.filters = {{"*.sh", "*.sh"}};
        ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        if (GetOpenFileName(&ofn)) path_ = ofn.file;
        SetDlgItemText(IDC_SETUP_PATH, path_.c_str());
    }
    std::string path_;
};

}  // namespace

std::string managerProductName()
{
    // The copy is made under the lock; it is empty until exchangeData() has read the version
    // record.
    std::lock_guard<std::mutex> g(g_aboutLock);
    return g_productName;
}

std::string managerCopyright()
{
    std::lock_guard<std::mutex> g(g_aboutLock);
    return g_copyright;
}

std::string DriversPage::installerPath(const std::string& sourceFolder)
{
    // The test has to come first, as back() on an empty string is undefined.
    if (sourceFolder.empty()) return {};
    std::string path = sourceFolder;
    if (path.back() != '/') path += '/';
    return path + kSetupProgram;
}

DriversPage::DriversPage(const DlgTemplate& t, CWnd* parent, VYREDriverManager* page, IVYREDriverManager* frame,
                         uint16_t langId)
    : CDialog(t, parent), page_(page), frame_(frame), lang_(langId)
{
    // Only the frame's manager is counted. page_ is a plain pointer, which relies on the page
    // instance outliving the dialog it owns.
    if (frame_) frame_->AddRef();
    OnCommandId(IDC_INSTALL, [this]() { installDriver(); });
    OnCommandId(IDC_UNINSTALL, [this]() { uninstallDriver(); });
}

DriversPage::~DriversPage()
{
    if (frame_) frame_->Release();
}

BOOL DriversPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    exchangeData();
    return TRUE;
}

void DriversPage::exchangeData()
{
    // The network library's version, from its own module record.
    std::string netlib = text(158, lang_);
    {
        VYREVersionInfo info;
        info.size = sizeof info;
        // The address of a function inside the library is enough to find the file it was loaded
        // from; the function is not called.
        const std::string path = com::modulePath(reinterpret_cast<const void*>(&net_open));
        if (!path.empty() && com::SUCCEEDED(page_->GetModuleVersion(path.c_str(), &info, 1036, 0)))
            netlib = std::string("V") + info.FileVersion;
        else netlib = textCp936(158, lang_);
    }
    // The manager's own version record.
    std::string managerLine;
    {
        VYREVersionInfo info;
        info.size = sizeof info;
        // The same lookup with a function of this module gives the manager's own file.
        const std::string path = com::modulePath(reinterpret_cast<const void*>(&managerProductName));
        if (!path.empty() && com::SUCCEEDED(page_->GetModuleVersion(path.c_str(), &info, 0, 1200))) {
            managerLine = info.ProductName;
            std::lock_guard<std::mutex> g(g_aboutLock);
            // Stored only after a successful read, so a failed one leaves the earlier texts in
            // place.
            g_productName = info.ProductName;
            g_copyright = info.LegalCopyright;
        }
    }
    const std::string system = toCp936(systemLine(text(156, lang_), systemName(), systemRelease()));
    const std::string extended = extendedInfo(systemVersion(), textCp936(157, lang_));
    const std::string sockets = toCp936(libraryVersionLine(text(165, lang_), cLibraryVersion(), text(158, lang_)));

    SetDlgItemText(IDC_NETLIB, netlib.c_str());
    SetDlgItemText(IDC_MANAGER_VERSION, managerLine.c_str());
    SetDlgItemText(IDC_SYSTEM, system.c_str());
    SetDlgItemText(IDC_EXTENDED, extended.c_str());
    SetDlgItemText(IDC_SOCKETS, sockets.c_str());

    CComboBox* list = combo(IDC_DRIVERS);
    int count = 0;
    // With a null driver pointer, EnumDrivers() puts the number of drivers into count. Below, the
    // same parameter carries an index in.
    const bool counted = frame_ && com::SUCCEEDED(frame_->EnumDrivers(nullptr, &count));
    if (!counted) count = 0;
    if (counted && count > 0 && list) {
        list->ResetContent();
        for (int i = 0; i < count; ++i) {
            ComPtr<IVYREDriver> driver;
            // The call takes a pointer to the index, so it gets a copy and cannot disturb the loop
            // counter.
            int index = i;
            if (com::FAILED(frame_->EnumDrivers(driver.out(), &index)) || !driver) continue;
            char name[256] = {};
            // One byte less than the buffer is offered, which leaves room for the terminator set
            // on the next line.
            if (com::SUCCEEDED(driver->GetName(name, 255))) {
                name[255] = 0;
                list->AddString(name);
            }
        }
    }
    // Opening the key with full access is the test of whether this user may change the
    // installation; nothing is read from it or written to it here.
    reg::Key maker;
    const bool mayChange =
        reg::openKey(reg::HKEY_LOCAL_MACHINE, kMakerKey, reg::KEY_ALL_ACCESS, maker) == reg::ERROR_SUCCESS;
    if (CWnd* b = GetDlgItem(IDC_INSTALL)) b->EnableWindow(mayChange);
    // Uninstalling also needs a driver to remove, while installing is possible on a system that
    // has none.
    if (CWnd* b = GetDlgItem(IDC_UNINSTALL)) b->EnableWindow(mayChange && count != 0);
    if (list) list->SetCurSel(0);
    std::string countText;
    // None and one have fixed texts; from two on, the resource text is a printf pattern that takes
    // the count.
    if (count == 0) countText = textCp936(160, lang_);
    else if (count == 1) countText = textCp936(154, lang_);
    else {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, textCp936(155, lang_).c_str(), count);
        countText = buffer;
    }
    SetDlgItemText(IDC_COUNT, countText.c_str());
}

IVYREDriver* DriversPage::selectedDriver() const
{
    CComboBox* list = combo(IDC_DRIVERS);
    // A missing list and a missing selection both end in a null result. A driver that is returned
    // carries a reference the caller must release, which both button handlers leave to a ComPtr.
    int index = list ? list->GetCurSel() : -1;
    IVYREDriver* driver = nullptr;
    if (!frame_ || index < 0 || com::FAILED(frame_->EnumDrivers(&driver, &index))) return nullptr;
    return driver;
}

void DriversPage::closeFrame(long relaunch)
{
    // The frame's manager is told the relaunch value before the sheet is asked to close: 0 after
    // an installation, 1 after an uninstallation.
    if (frame_) frame_->RelaunchPropertySheet(relaunch);
    // The sheet is two levels up, above the page that holds this dialog. The message is posted,
    // not sent, so the button handler can return before its own window is taken down.
    if (CWnd* sheet = GetParent() ? GetParent()->GetParent() : nullptr) sheet->PostMessage(WM_COMMAND, IDOK, 0);
}

void DriversPage::installDriver()
{
    ComPtr<IVYREDriver> driver(selectedDriver());
    std::string path;
    if (driver) {
        ComPtr<IVYREDriverRegister> reg;
        if (com::SUCCEEDED(page_->QueryVYREDriverRegister(reg.out())) && reg) {
            // Selects whose values the register returns, so it must precede GetStringValue().
            reg->SetCurrentDriver(driver.get());
            char folder[256] = {};
            if (com::SUCCEEDED(reg->GetStringValue(DV_INSTALL_SOURCE_PATH, folder, 255))) path = installerPath(folder);
        }
    } else {
        path = kDefaultSetupPath;
    }
    // Reached when a driver is selected but its installation source cannot be read or is empty;
    // the default path serves only when no driver is selected.
    if (path.empty()) return;
    const DlgTemplate* t = resources().findDialog(IDD_INSTALL, lang_);
    if (!t) return;
    InstallDialog dialog(*t, this, path);
    if (dialog.DoModal() != IDOK) return;
    // The path may have been edited in the dialog, so it is taken from there and not from the
    // local variable. If the launch fails, the frame stays open.
    if (com::SUCCEEDED(page_->LaunchApplicationAndWait(this, commandOf(dialog.path()).c_str(), 1, 0, 1))) closeFrame(0);
}

void DriversPage::uninstallDriver()
{
    ComPtr<IVYREDriver> driver(selectedDriver());
    if (!driver) return;
    ComPtr<IVYREDriverRegister> reg;
    if (com::FAILED(page_->QueryVYREDriverRegister(reg.out())) || !reg) return;
    reg->SetCurrentDriver(driver.get());
    char message[256] = {};
    const bool shown = com::SUCCEEDED(reg->GetStringValue(DV_UNINSTALL_MESSAGE, message, 255));
    // The driver's own message comes before its command is looked up, so a driver can have a
    // message and no command.
    if (shown) showMessage(message);
    char command[256] = {};
    if (com::FAILED(reg->GetStringValue(DV_UNINSTALL_STRING, command, 255))) {
        // The general text stands in only when the driver had no message to show, so the user sees
        // one box, not two.
        if (!shown) showMessage(textCp936(169, lang_));
        return;
    }
    // The stored string is already a whole command line, perhaps with arguments, so it does not go
    // through commandOf().
    if (com::SUCCEEDED(page_->LaunchApplicationAndWait(this, command, 0, 1, 0))) closeFrame(1);
}

}  // namespace vyre
