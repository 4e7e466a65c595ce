// The manager: discovery and the frame loop, the driver list, version records, launching
// programs, the applet's messages and the Drivers page with fake drivers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "drvmanager/Applet.h"
#include "drvmanager/DriversPage.h"
#include "drvmanager/SystemInfo.h"
#include "drvmanager/TestPage.h"
#include "drvmanager/VYREDriverManager.h"
#include "drvmanager/VYREDriverRegister.h"
#include "drvmanager/tests/Fakes.h"
#include "platform/com/Server.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

using namespace vyre;
using namespace vyretest;

namespace {

// The module's three classes as class objects of this process, for as long as it lives.
struct ProcessClasses {
    com::Module module;
    std::vector<uint32_t> cookies;
    template <class T> void add(const com::CLSID& clsid)
    {
        // The local reference keeps the factory alive while it is being registered. After Release
        // it lives only by the reference the registration holds, so revoking the cookie is what
        // lets it go.
        auto* f = new com::ClassFactory<T>(module);
        f->AddRef();
        uint32_t cookie = 0;
        com::CoRegisterClassObject(clsid, f, &cookie);
        f->Release();
        cookies.push_back(cookie);
    }
    ProcessClasses()
    {
        add<VYREDriverManager>(CLSID_VYREDriverManager);
        add<VYRETest>(CLSID_VYRETest);
        add<VYREDriverRegister>(CLSID_VYREDriverRegister);
    }
    ~ProcessClasses()
    {
        // Whoever revokes these cookies earlier must also clear the vector, as AppletDoubleClicks
        // does, or they would be revoked a second time here.
        for (uint32_t c : cookies) com::CoRevokeClassObject(c);
    }
};

// A plug-in class that can be created: a fake driver object per instance.
class HeapDriver final : public vyre::IVYREDriver {
public:
    explicit HeapDriver(com::Module& m) : refs_(m) {}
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
    com::ULONG AddRef() override { return refs_.add(); }
    com::ULONG Release() override
    {
        // The count is copied to a local because refs_ is a member and is gone once the object has
        // deleted itself.
        const com::ULONG left = refs_.release();
        if (!left) delete this;
        return left;
    }
    // An empty name still counts as success. The size is not looked at, so the caller's buffer
    // must hold at least one character.
    com::HRESULT GetName(char* b, unsigned) override { return b[0] = 0, com::S_OK; }
    com::HRESULT GetServiceName(char* b, unsigned) override { return b[0] = 0, com::S_OK; }
    com::HRESULT GetOpenName(int, char*, unsigned) override { return com::E_INVALIDARG; }
    com::HRESULT GetOpenNameCount(int*) override { return com::E_INVALIDARG; }
    com::HRESULT SetDriverManager(com::IUnknown*) override { return com::S_OK; }

private:
    // With a private destructor an instance cannot live on the stack or be deleted from outside;
    // only Release ends it.
    ~HeapDriver() override = default;
    com::RefCount refs_;
};

const com::CLSID kPluginA{0x11111111, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
const com::CLSID kPluginC{0x33333333, 3, 3, {3, 3, 3, 3, 3, 3, 3, 3}};
// No test registers a class object for this id, so creating it must fail although the registry
// names it.
const com::CLSID kNotRegistered{0x44444444, 4, 4, {4, 4, 4, 4, 4, 4, 4, 4}};

// Each test gets its own registry file, class objects, manager and message box record. The maker
// key is not made here, because some tests need it to be absent; the others call makerKey first.
class Manager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("LANG", "C", 1);
        manager_ = new VYREDriverManager(classes_.module);
        // This is the fixture's reference, given back in TearDown while the module that counts the
        // manager is still alive.
        manager_->AddRef();
    }
    void TearDown() override { manager_->Release(); }
    void makerKey() { registry_.create(kMakerKey); }
    void service(const std::string& name, const std::string& clsid)
    {
        // This writes the value by which discovery gets from a service name to its plug-in class.
        registry_.create(comObjectKey(name)).setString("CLSID", clsid);
    }

    // Members are destroyed from the bottom up, so the registry file and its variable outlast the
    // class objects and the message box hook.
    OwnRegistry registry_;
    ProcessClasses classes_;
    VYREDriverManager* manager_ = nullptr;
    ui::test::MessageBoxHook boxes_;
};

// Six subkeys are offered and only A and C name a class that can be created. They come back as C,
// A, the reverse of the order in which the keys sort.
TEST_F(Manager, DiscoveryKeepsWorkingPluginsInReverseOrder)
{
    std::vector<com::CLSID> found;
    // The first call runs before makerKey: it returns false and shows one box that names the key
    // it looked for.
    EXPECT_FALSE(manager_->discoverDrivers(&found)) << "no maker key";
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_NE(boxes_.asked()[0].text.find("Software\\Korvanta Rorovaduvu"), std::string::npos);

    ProcessClasses* c = &classes_;
    // The plug-in classes are added through the fixture's object, so their cookies are revoked
    // with the others.
    c->add<HeapDriver>(kPluginA);
    c->add<HeapDriver>(kPluginC);
    makerKey();
    service("A", com::StringFromGUID(kPluginA));
    service("B", "not a class id");
    service("C", com::StringFromGUID(kPluginC));
    service("D", com::StringFromGUID(kNotRegistered));
    registry_.create(std::string(kMakerKey) + "\\E");  // no COM object key
    registry_.create(std::string(kMakerKey) + "\\DriverManager");
    ASSERT_TRUE(manager_->discoverDrivers(&found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], kPluginC);
    EXPECT_EQ(found[1], kPluginA);
}

TEST_F(Manager, WithoutDriversTheFrameHasTheDriversAndTestPages)
{
    makerKey();
    ui::test::ModalDialogHook modal;
    int pages = -1;
    // The page count has to be read inside the callback, while the frame exists; pages starts at
    // -1 so that a callback that never ran is noticed.
    modal.queue([&](CDialog& d) { pages = dynamic_cast<ui::CPropertyFrame&>(d).pageCount(); });
    EXPECT_EQ(manager_->OpenDriversConfiguration(nullptr), com::S_OK);
    EXPECT_EQ(pages, 2);
    // The frame is shown again only when a relaunch was asked for, so one run means the loop ended
    // after the first.
    ASSERT_EQ(modal.runs().size(), 1u) << "no relaunch";
}

TEST_F(Manager, EnumAddAndRemoveDrivers)
{
    int n = -1;
    // The integer works both ways: with a null pointer it receives the number of drivers,
    // otherwise it carries the index of the driver wanted.
    EXPECT_EQ(manager_->EnumDrivers(nullptr, &n), com::S_OK);
    EXPECT_EQ(n, 0);
    FakeDriver a, b;
    manager_->AddDriver(&a);
    manager_->AddDriver(&b);
    EXPECT_EQ(a.refs, 2u);
    IVYREDriver* p = &a;
    // Indexes start at 0, so with two drivers 2 is the first one out of range. p points at a
    // beforehand to prove that the failed call sets it to null.
    int i = 2;
    EXPECT_EQ(manager_->EnumDrivers(&p, &i), com::E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    i = 1;
    ASSERT_EQ(manager_->EnumDrivers(&p, &i), com::S_OK);
    EXPECT_EQ(p, &b);
    // The three references are the test's own, the list's and the one EnumDrivers adds for its
    // caller, which p->Release() gives back.
    EXPECT_EQ(b.refs, 3u);
    p->Release();
    manager_->RemoveDriver(&a);
    EXPECT_EQ(a.refs, 1u);
    manager_->RemoveDriver(&a);
    EXPECT_EQ(a.refs, 1u) << "a driver not in the list is left alone";
    EXPECT_EQ(manager_->EnumDrivers(nullptr, &n), com::S_OK);
    EXPECT_EQ(n, 1);
    // The list still holds a reference to b, a local of this test, while the manager lives until
    // TearDown; b must leave the list before it goes out of scope.
    manager_->RemoveDriver(&b);
    EXPECT_EQ(manager_->SetPropertySheetWindow(nullptr), com::E_INVALIDARG);
}

TEST_F(Manager, ModuleVersion)
{
    VYREVersionInfo info;
    // The caller states the size of its record, and a size that does not match is refused before
    // anything is read. That is why the same call succeeds once size is set to sizeof info.
    info.size = 947;
    const std::string module = std::string(MZ_BUILD_DIR) + "/lib/libvyremgr.so";
    EXPECT_EQ(manager_->GetModuleVersion(module.c_str(), &info, 0, 1200), com::E_INVALIDARG);
    info.size = sizeof info;
    ASSERT_EQ(manager_->GetModuleVersion(module.c_str(), &info, 0, 1200), com::S_OK);
    EXPECT_STREQ(info.ProductName, "VyreDriver Manager V1.0");
    EXPECT_EQ(info.major, 1);
    VYREVersionInfo other;
    other.size = sizeof other;
    // No such pair and none of the fall-backs in 1252: the 1200 strings are found.
    ASSERT_EQ(manager_->GetModuleVersion(module.c_str(), &other, 1031, 1252), com::S_OK);
    EXPECT_STREQ(other.FileVersion, "1.0");
    const std::string netlib = std::string(MZ_BUILD_DIR) + "/lib/libwnodrix2.so";
    VYREVersionInfo net;
    net.size = sizeof net;
    ASSERT_EQ(manager_->GetModuleVersion(netlib.c_str(), &net, 1036, 0), com::S_OK);
    EXPECT_STREQ(net.FileVersion, "2.00");
    EXPECT_EQ(manager_->GetModuleVersion("/nonexistent", &net, 0, 0), com::E_INVALIDARG);
}

TEST_F(Manager, LanguageFromTheManagersKey)
{
    uint16_t lang = 0;
    ASSERT_EQ(manager_->GetLanguageID(&lang, 0), com::S_OK);
    EXPECT_EQ(lang, 1036) << "no value";
    registry_.create(std::string(kMakerKey) + "\\DriverManager").setDword("Language", 0x0409);
    manager_->GetLanguageID(&lang, 0);
    EXPECT_EQ(lang, 0x0409);
    // The stored 0x0407 is a valid value but not one the manager has dialogs for, so the answer is
    // 1036, the same as with no value at all.
    registry_.create(std::string(kMakerKey) + "\\DriverManager").setDword("Language", 0x0407);
    manager_->GetLanguageID(&lang, 0);
    EXPECT_EQ(lang, 1036) << "no dialogs in German";
}

class Launching : public Manager {
protected:
    // The script goes into the test's own folder next to the registry file and is made executable,
    // so it can be started by its path alone.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = registry_.folder.path(name);
        // The unnamed stream is closed at the end of this statement, so the whole script is on
        // disk before anything starts it.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }
};

// A blocking launch waits and turns a non-zero exit code into E_INVALIDARG. Without blocking, the
// same failing script gives S_OK, as only the start is judged. A box appears when nothing could be
// started, as with a missing program or an empty line, and not when a program ran and failed.
TEST_F(Launching, ResultsByExitCodeAndBlocking)
{
    makerKey();
    const std::string fails = script("fails.sh", "exit 1"), works = script("works.sh", "exit 0");
    struct Row {
        std::string line;
        long blocking;
        com::HRESULT expected;
        std::size_t boxes;
    } rows[] = {
        {fails, 1, com::E_INVALIDARG, 0}, {fails, 0, com::S_OK, 0},
        {works, 1, com::S_OK, 0},         {registry_.folder.path("missing.sh"), 1, com::E_INVALIDARG, 1},
        {"", 0, com::E_INVALIDARG, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line + (r.blocking ? " blocking" : ""));
        // The record is emptied for each row so that the box count belongs to that row alone.
        boxes_.clear();
        EXPECT_EQ(manager_->LaunchApplicationAndWait(nullptr, r.line.c_str(), 0, r.blocking, 0), r.expected);
        EXPECT_EQ(boxes_.asked().size(), r.boxes);
    }
}

TEST_F(Launching, ArgumentsAndWorkingFolderWithoutAShell)
{
    makerKey();
    const std::string out = registry_.folder.path("out.txt");
    // The script writes its working folder on the first line and then each argument in brackets on
    // a line of its own, so the split between arguments can be seen.
    const std::string prog =
        script("args.sh", "pwd > '" + out + "'; for a in \"$@\"; do echo \"[$a]\" >> '" + out + "'; done");
    // A shell would expand $HOME and end the command at the semicolon; here both must arrive as
    // one plain argument.
    const std::string line = prog + " \"two words\" $HOME;echo";
    // The launch has to block, or out.txt could be read before the script has finished it.
    ASSERT_EQ(manager_->LaunchApplicationAndWait(nullptr, line.c_str(), 1, 1, 0), com::S_OK);
    std::ifstream in(out);
    std::string folder, a, b;
    std::getline(in, folder);
    std::getline(in, a);
    std::getline(in, b);
    // The program runs in its own folder. pwd prints no slash at the end while folderOf keeps one,
    // so it is added for the comparison.
    EXPECT_EQ(folder + "/", folderOf(prog));
    EXPECT_EQ(a, "[two words]");
    EXPECT_EQ(b, "[$HOME;echo]") << "nothing of the line is read by a shell";
}

// A window that counts its timer's ticks and sees whether it takes input meanwhile.
class Ticking : public CWnd {
public:
    int ticks = 0;
    bool sawDisabled = false;

protected:
    void OnTimer(UINT_PTR) override
    {
        ++ticks;
        // The state has to be sampled during a tick, because the window is enabled again by the
        // time the launch returns.
        if (!IsWindowEnabled()) sawDisabled = true;
    }
};

TEST_F(Launching, ABlockingLaunchKeepsTheWindowsGoingAndTheFrameInPlace)
{
    makerKey();
    Ticking frame;
    ASSERT_TRUE(frame.Create(nullptr, "", WS_POPUP, CRect(20, 30, 320, 230), nullptr, 0));
    frame.ShowWindow(SW_SHOW);
    CWnd page;  // the launch is asked for from a window inside the frame
    page.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 5);
    CRect before, after;
    frame.GetWindowRect(&before);
    // At 10 ms a tick, the 0.3 second script leaves room for about 30 ticks; asking for more than
    // 5 allows for a slow machine.
    frame.SetTimer(1, 10);
    const std::string prog = script("slow.sh", "sleep 0.3");
    // The child page is passed as the owner, yet it is the frame around it that must be disabled
    // and enabled again.
    EXPECT_EQ(manager_->LaunchApplicationAndWait(&page, prog.c_str(), 0, 1, 0), com::S_OK);
    EXPECT_GT(frame.ticks, 5) << "timers ran while the program did";
    EXPECT_TRUE(frame.sawDisabled) << "no input meanwhile";
    EXPECT_TRUE(frame.IsWindowEnabled());
    frame.GetWindowRect(&after);
    EXPECT_EQ(after, before) << "never moved nor shrunk";
    // The child is destroyed before the frame that is its parent.
    page.DestroyWindow();
    frame.DestroyWindow();
}

// Keeps a file from being written while it lives, by its mode or, for root, whom no mode
// stops, by the file system's immutable flag.
class Unwritable {
public:
    // The file must already have its final content, since from here on nothing can be written to
    // it until the object is gone.
    explicit Unwritable(std::string path) : path_(std::move(path))
    {
        ::chmod(path_.c_str(), 0400);
        if (::geteuid() == 0) immutable_ = setImmutable(true);
    }
    ~Unwritable()
    {
        // The flag has to be cleared before the mode is changed: an immutable file refuses chmod
        // and also deletion, which would keep the temporary folder from being removed.
        if (immutable_) setImmutable(false);
        ::chmod(path_.c_str(), 0600);
    }
    // This is false only for root on a file whose flag could not be set, for example because the
    // file system does not support it.
    bool effective() const { return ::geteuid() != 0 || immutable_; }

private:
    bool setImmutable(bool on)
    {
        // Opening for reading is enough for the flag calls, and it still works after the mode has
        // been set to 0400.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        // The present flags are read first and only the immutable bit is changed, so any others on
        // the file are kept.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::string path_;
    bool immutable_ = false;
};

TEST_F(Launching, NoWriteAccessToTheMakerKeyStartsNothingAndFails)
{
    makerKey();
    const std::string marker = registry_.folder.path("ran");
    const std::string prog = script("marks.sh", "touch '" + marker + "'");
    const std::string file = registry_.folder.path("registry.db");
    // The guard comes after the maker key and the script, as the key is written to this very file.
    // Being a local, it is undone before the fixture removes the folder.
    Unwritable guard(file);
    if (!guard.effective()) GTEST_SKIP() << "the file system keeps no file from root";
    // The same file, opened again by a process that may not write it.
    ::setenv("MZ_REGISTRY", (registry_.folder.dir.string() + "/./registry.db").c_str(), 1);
    // The launch blocks, so had the script been started, its marker file would exist by the check
    // below.
    const com::HRESULT hr = manager_->LaunchApplicationAndWait(nullptr, prog.c_str(), 0, 1, 0);
    EXPECT_TRUE(com::FAILED(hr)) << "a refused launch is a failure, so the frame stays open";
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].text, "You have insuffisient privilege to modify device configuration");
    // A non-zero result from access means that the marker is absent, so the script never ran.
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
    ::setenv("MZ_REGISTRY", file.c_str(), 1);
}

// Blanks and tabs separate arguments, and a run of them counts as one. Double quotes are dropped
// and keep blanks together, even within a word: a"b c"d becomes the single argument "ab cd". An
// empty pair of quotes gives one empty argument, while an empty line gives none.
TEST(CommandLines, SplitAndFolders)
{
    struct Row {
        const char* line;
        std::vector<std::string> args;
    } rows[] = {
        {"/opt/x/uninstall.sh", {"/opt/x/uninstall.sh"}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"/opt/my drv/setup.sh\" -q", {"/opt/my drv/setup.sh", "-q"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(splitCommandLine(r.line), r.args) << r.line;
    // The slash at the end stays, so a file name can be appended directly; a name without a slash
    // has no folder and gives an empty string.
    EXPECT_EQ(folderOf("/opt/x/setup.sh"), "/opt/x/");
    EXPECT_EQ(folderOf("setup.sh"), "");
}

TEST(SystemTexts, LinuxForms)
{
    struct Row {
        const char* release;
        const char* expected;
    } rows[] = {
        {"6.1.0-13-amd64", "Linux V6.1 (Build 0)"},
        {"5.15.90.1-microsoft-standard", "Linux V5.15 (Build 90)"},
        {"4.19", "Linux V4.19 (Build 0)"},
        {"", "Linux V0.0 (Build 0)"},
        {"abc", "Linux V0.0 (Build 0)"},
    };
    for (const Row& r : rows) EXPECT_EQ(systemLine("%s V%d.%d (Build %d)", "Linux", r.release), r.expected);
    EXPECT_EQ(extendedInfo("", "None"), "None");
    EXPECT_EQ(extendedInfo("#1 SMP", "None"), "#1 SMP");
    EXPECT_EQ(libraryVersionLine("V%d.%d", "2.36", "Not installed"), "V2.36");
    // A null version stands for a library that is not there, and the fall-back text is then
    // returned without the format.
    EXPECT_EQ(libraryVersionLine("V%d.%d", nullptr, "Not installed"), "Not installed");
    EXPECT_EQ(DriversPage::installerPath("/media/drivers"), "/media/drivers/setup.sh");
    // A slash is added only where the folder does not already end in one, so "/" does not become
    // "//setup.sh". An empty folder stays empty and does not turn into a path at the root.
    EXPECT_EQ(DriversPage::installerPath("/"), "/setup.sh");
    EXPECT_EQ(DriversPage::installerPath(""), "");
}

TEST_F(Manager, AppletMessages)
{
    // The object is not used by name below: the entry function reaches it by its index, so it must
    // live as long as the messages are sent.
    DriverManagerApplet applet;  // index 0
    // The sevens mark the record, so that an inquiry with the wrong index can be shown to have
    // left it alone.
    CPLINFO info{7, 7, 7, 7};
    NEWCPLINFOA wrong;
    NEWCPLINFOA right;
    // Only this record states its size; the other one is refused with 1 for the same message and
    // index.
    right.dwSize = sizeof right;
    // There is one applet, so the indexes 1, 3 and 5 lie outside the range and give 1, while an
    // unknown message such as 99 gives 0.
    struct Row {
        UINT message;
        LPARAM index;
        LPARAM data;
        int32_t result;
    } rows[] = {
        {CPL_INIT, 0, 0, 1},
        {CPL_GETCOUNT, 0, 0, 1},
        {CPL_INQUIRE, 1, LPARAM(&info), 1},
        {CPL_NEWINQUIRE, 0, LPARAM(&wrong), 1},
        {CPL_SELECT, 0, 0, 0},
        {CPL_NEWINQUIRE, 0, LPARAM(&right), 0},
        {CPL_STOP, 3, 0, 1},
        {CPL_DBLCLK, 5, 0, 1},
        {99, 0, 0, 0},
        {CPL_EXIT, 0, 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(controlPanelEntry(nullptr, r.message, r.index, r.data), r.result) << r.message;
    EXPECT_EQ(info.idIcon, 7) << "untouched";
    EXPECT_EQ(std::string(right.szName), "VYRE Drivers");
    EXPECT_EQ(std::string(right.szInfo), "VYRE Driver Manager");
    EXPECT_EQ(right.hIcon, 201u);
    EXPECT_EQ(controlPanelEntry(nullptr, CPL_INQUIRE, 0, LPARAM(&info)), 0);
    EXPECT_EQ(info.idName, 101);
    EXPECT_EQ(info.lData, 0);
}

// The module's object count shows how many managers the applet keeps. A second start replaces the
// first manager, so the count stays level, and CPL_STOP brings it back to where it began.
TEST_F(Manager, AppletDoubleClicks)
{
    DriverManagerApplet applet;
    // Without the maker key the frame is not shown (message 164) but the manager was created.
    const long before = classes_.module.count();
    EXPECT_EQ(controlPanelEntry(nullptr, CPL_DBLCLK, 0, 0), 0);
    const long one = classes_.module.count();
    EXPECT_GT(one, before);
    EXPECT_EQ(controlPanelEntry(nullptr, CPL_STARTWPARMS, 0, 0), 0);
    EXPECT_EQ(classes_.module.count(), one) << "the manager of the first double-click was released";
    EXPECT_EQ(controlPanelEntry(nullptr, CPL_STOP, 0, 0), 0);
    EXPECT_EQ(classes_.module.count(), before);
    // There was one box for each of the two starts, since each tried to open the frame without the
    // maker key.
    EXPECT_EQ(boxes_.asked().size(), 2u);

    for (uint32_t c : classes_.cookies) com::CoRevokeClassObject(c);
    // The cookies were just revoked by hand, so the list is emptied to keep the fixture's
    // destructor from doing it again.
    classes_.cookies.clear();
    EXPECT_EQ(controlPanelEntry(nullptr, CPL_DBLCLK, 0, 0), 1) << "a failed creation is reported";
}

// The Drivers page on a frame's manager holding fake drivers.
class DriversPageOnFakes : public Manager {
protected:
    void SetUp() override
    {
        Manager::SetUp();
        makerKey();
        parent_.Create(nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0);
        // Two managers are in play: manager_ is the frame's and holds the driver list, while page_
        // is a second object of the same class acting as the property page.
        page_ = new VYREDriverManager(classes_.module);
        page_->AddRef();
    }
    void TearDown() override
    {
        // The page's dialog goes first, then its object, then the parent window, and the base
        // class releases the frame's manager last because the page was given it. Tests may have
        // deactivated the page already, so this can be a repeated call.
        page_->Deactivate();
        page_->Release();
        parent_.DestroyWindow();
        Manager::TearDown();
    }
    DriversPage* activate()
    {
        // The page gets its drivers through this one object, the frame's manager. It has to be
        // handed over before Activate, which builds the dialog and its texts.
        com::IUnknown* frame = static_cast<IVYREDriverManager*>(manager_);
        page_->SetObjects(1, &frame);
        EXPECT_EQ(page_->Activate(&parent_, CRect(0, 0, 400, 300), TRUE), com::S_OK);
        return dynamic_cast<DriversPage*>(page_->pageDialog());
    }
    FakeDriver driver_;  // outlives the page, whose register object may hold it
    CWnd parent_;
    VYREDriverManager* page_ = nullptr;
};

TEST_F(DriversPageOnFakes, CountTextsAndButtons)
{
    struct Row {
        int drivers;
        const char* count;
    } rows[] = {{0, "No driver installed"}, {1, "1 installed driver"}, {3, "3 installed drivers"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drivers);
        // The manager keeps bare pointers, so each driver is allocated by itself; growing a vector
        // of plain objects would move them.
        std::vector<std::unique_ptr<FakeDriver>> drivers;
        for (int i = 0; i < r.drivers; ++i) {
            drivers.push_back(std::make_unique<FakeDriver>());
            drivers.back()->name = "Driver " + std::to_string(i);
            manager_->AddDriver(drivers.back().get());
        }
        // The drivers are added before the page is activated, as the dialog shows the list it
        // finds at that time.
        DriversPage* page = activate();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetDlgItemText(227), r.count);
        EXPECT_EQ(page->combo(203)->GetCount(), r.drivers);
        if (r.drivers) {
            // The last entry is the driver added last, so the combo box keeps the order of the
            // list.
            EXPECT_EQ(page->combo(203)->GetLBText(r.drivers - 1), "Driver " + std::to_string(r.drivers - 1));
        }
        EXPECT_TRUE(page->GetDlgItem(201)->IsWindowEnabled());
        // Button 201 works on an empty list too, but 202 needs at least one driver.
        EXPECT_EQ(bool(page->GetDlgItem(202)->IsWindowEnabled()), r.drivers != 0);
        EXPECT_EQ(page->GetDlgItemText(226).substr(0, 1), "V") << "the C library's version";
        EXPECT_NE(page->GetDlgItemText(223).find(" V"), std::string::npos);
        // The page is closed before the drivers are removed and freed, since it may still refer to
        // them.
        page_->Deactivate();
        for (auto& d : drivers) manager_->RemoveDriver(d.get());
    }
}

TEST_F(DriversPageOnFakes, InstallProposesTheInstallersPath)
{
    FakeDriver& driver = driver_;
    driver.service = "SRV";
    ui::test::ModalDialogHook modal;
    std::vector<std::string> proposed;
    // The proposed path is read from the dialog while it is open; each callback has to be queued
    // before the call that opens the dialog.
    auto record = [&](CDialog& d) { proposed.push_back(d.GetDlgItemText(1102)); };
    // No driver: the removable medium's installer.
    DriversPage* page = activate();
    modal.queue(record);
    page->installDriver();
    manager_->AddDriver(&driver);
    // The folder is given once without and once with a slash at its end, and both must lead to a
    // path with a single slash before setup.sh.
    for (const char* folder : {"/media/drivers", "/media/"}) {
        registry_.create(comObjectKey("SRV")).setString("InstallSourcePath", folder);
        // The page is closed and opened again so that it works from the present driver and its new
        // source folder.
        page_->Deactivate();
        page = activate();
        modal.queue(record);
        page->installDriver();
    }
    ASSERT_EQ(proposed.size(), 3u);
    EXPECT_EQ(proposed[0], "/media/cdrom/setup.sh");
    EXPECT_EQ(proposed[1], "/media/drivers/setup.sh");
    EXPECT_EQ(proposed[2], "/media/setup.sh");
    // Showing the dialog must not by itself ask for the frame to be opened again.
    EXPECT_EQ(manager_->relaunchFlag(), 0);
    page_->Deactivate();
    manager_->RemoveDriver(&driver);
}

// A message from the registry is shown if there is one, and then the command is run if there is
// one. With neither, the stock refusal is shown. Only a command that succeeds asks for a relaunch:
// exit code 3 leaves the flag at 0, exit code 0 sets it to 1.
TEST_F(DriversPageOnFakes, UninstallMessagesAndResults)
{
    FakeDriver& driver = driver_;
    driver.service = "SRV";
    manager_->AddDriver(&driver);
    const std::string fails = registry_.folder.path("fails.sh"), works = registry_.folder.path("works.sh");
    std::ofstream(fails) << "#!/bin/sh\nexit 3\n";
    std::ofstream(works) << "#!/bin/sh\nexit 0\n";
    ::chmod(fails.c_str(), 0700);
    ::chmod(works.c_str(), 0700);
    struct Row {
        const char* message;  // null: none
        std::string command;  // empty: none
        std::vector<std::string> shown;
        long relaunch;
    } rows[] = {
        {"Remove the cable first", "", {"Remove the cable first"}, 0},
        {nullptr, "", {"Cannot uninstall this driver !"}, 0},
        {nullptr, fails, {}, 0},
        {"Bye", works, {"Bye"}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        registry_.create(versionKey("SRV"));
        // The whole key is dropped and made again for each row. Otherwise the first row's message
        // would still be there in the second, which expects none.
        reg::deleteTree(reg::HKEY_LOCAL_MACHINE, comObjectKey("SRV"));
        reg::Key k = registry_.create(comObjectKey("SRV"));
        if (r.message) k.setString("UninstallMessage", r.message);
        if (!r.command.empty()) k.setString("UninstallString", r.command);
        // The flag stays with the manager between rows, so it is reset before each one.
        manager_->RelaunchPropertySheet(0);
        boxes_.clear();
        DriversPage* page = activate();
        page->uninstallDriver();
        std::vector<std::string> shown;
        for (const auto& b : boxes_.asked()) shown.push_back(b.text);
        // The whole list is compared, so a box too many fails the test just as a missing one does.
        EXPECT_EQ(shown, r.shown);
        EXPECT_EQ(manager_->relaunchFlag(), r.relaunch);
        page_->Deactivate();
    }
    manager_->RemoveDriver(&driver);
}

}  // namespace
