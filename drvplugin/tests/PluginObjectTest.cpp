// The plug-in object on a driver manager: what it reports through the driver interface, how it
// joins the manager, its page's texts, and the maker entries its registration writes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "drvmanager/VYREDriverManager.h"
#include "drvmanager/VYREDriverRegister.h"
#include "drvplugin/FerroLinkDriver.h"
#include "drvplugin/MakerEntries.h"
#include "platform/com/Server.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/TempFolder.h"

using namespace drvplugin;

namespace {

const std::string kComObject = std::string(kServiceKey) + "\\CurrentVersion\\COMObject";
const std::string kVersion = std::string(kServiceKey) + "\\CurrentVersion";

// Runs a real manager and a real plug-in object in this process, on a registry file and a device
// folder of the test's own. The fixture holds one reference to each of the two. A test that joins
// the plug-in to the manager takes it out again with RemoveDriver before TearDown.
class PluginObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MZ_REGISTRY", temp_.path("registry.db").c_str(), 1);
        ::setenv("DFRRLK_DIR", temp_.path("devices").c_str(), 1);  // no driver runs there
        // Registering the class object lets the register class be created in this process without
        // registry entries for it. COM keeps its own reference until the cookie is revoked, so the
        // local one is dropped at once.
        auto* f = new com::ClassFactory<vyre::VYREDriverRegister>(module_);
        f->AddRef();
        com::CoRegisterClassObject(vyre::CLSID_VYREDriverRegister, f, &cookie_);
        f->Release();
        manager_ = new vyre::VYREDriverManager(module_);
        manager_->AddRef();
        plugin_ = new FerroLinkDriver(module_);
        plugin_->AddRef();
        object_ = key(kComObject);
        object_.setString("Name", "FERROLINK Driver");
        // The count is 12 while just names 1 and 9 exist. That lets a test tell a number in range
        // without a name (2) from one that is refused (10).
        object_.setDword("OpenNameCount", 12);
        object_.setString("OpenName1", "FRRLK01");
        object_.setString("OpenName9", "FRRLK09");
    }
    void TearDown() override
    {
        plugin_->Release();
        manager_->Release();
        com::CoRevokeClassObject(cookie_);
        ::unsetenv("MZ_REGISTRY");
        ::unsetenv("DFRRLK_DIR");
    }
    static reg::Key key(const std::string& path)
    {
        reg::Key k;
        reg::createKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, k);
        return k;
    }
    com::IUnknown* managerUnknown() { return static_cast<vyre::IVYREDriverManager*>(manager_); }
    std::string openName(int n, com::HRESULT* hr)
    {
        // Zeroed and one byte longer than the length passed, so the text stays terminated and a
        // call that writes nothing yields "".
        char b[256] = {};
        *hr = plugin_->GetOpenName(n, b, 255);
        return b;
    }

    // Declared first and therefore destroyed last, after the key in object_ that belongs to the
    // registry file in this folder.
    mztest::TempFolder temp_{"ferrolk"};
    com::Module module_;
    uint32_t cookie_ = 0;
    vyre::VYREDriverManager* manager_ = nullptr;
    FerroLinkDriver* plugin_ = nullptr;
    reg::Key object_;
};

// Covers both ways to a manager, SetObjects and SetDriverManager, and that using one after the
// other lists the driver once. A null manager is accepted and lists nothing.
TEST_F(PluginObject, JoinsTheManagerOnce)
{
    EXPECT_EQ(plugin_->SetDriverManager(nullptr), com::S_OK);
    int n = -1;
    // Without a place for a driver the call reports how many there are; with one, as further down,
    // the number is the index of the driver wanted. The -1 before it proves that the count is
    // written.
    manager_->EnumDrivers(nullptr, &n);
    EXPECT_EQ(n, 0);
    com::IUnknown* objects[] = {managerUnknown()};
    EXPECT_EQ(plugin_->SetObjects(1, objects), com::S_OK);
    EXPECT_EQ(plugin_->SetDriverManager(managerUnknown()), com::S_OK);
    manager_->EnumDrivers(nullptr, &n);
    EXPECT_EQ(n, 1) << "the second call adds nothing";
    vyre::IVYREDriver* listed = nullptr;
    int index = 0;
    ASSERT_EQ(manager_->EnumDrivers(&listed, &index), com::S_OK);
    EXPECT_EQ(listed, static_cast<vyre::IVYREDriver*>(plugin_));
    // The driver handed out carries a reference of the caller's, given back here.
    listed->Release();
    // An empty object list makes the plug-in forget its manager. The manager's own list is a
    // separate matter, so the test removes the driver there itself.
    plugin_->SetObjects(0, nullptr);
    EXPECT_EQ(plugin_->manager(), nullptr);
    manager_->RemoveDriver(static_cast<vyre::IVYREDriver*>(plugin_));

    FerroLinkDriver* other = new FerroLinkDriver(module_);
    other->AddRef();
    // The plug-in object serves as a valid IUnknown that lacks the manager interface, which must
    // be refused rather than stored.
    EXPECT_EQ(other->SetDriverManager(static_cast<vyre::IVYREDriver*>(plugin_)), com::E_INVALIDARG)
        << "an object that is no manager";
    other->Release();
}

TEST_F(PluginObject, NamesAndOpenNamesFromTheManagersValues)
{
    char b[256];
    // The fill makes an untouched buffer visible: S_OK alone would not show that nothing was read.
    // The zero at the end keeps the buffer a string.
    std::memset(b, 'x', sizeof b);
    b[255] = 0;
    EXPECT_EQ(plugin_->GetName(b, 255), com::S_OK) << "no manager: nothing read, no failure";
    EXPECT_EQ(b[0], 'x');
    com::HRESULT hr;
    openName(1, &hr);
    EXPECT_EQ(hr, com::E_INVALIDARG) << "no count without a manager";

    plugin_->SetDriverManager(managerUnknown());
    EXPECT_EQ(plugin_->GetName(b, 255), com::S_OK);
    EXPECT_STREQ(b, "FERROLINK Driver");
    // The length includes the terminating zero: of "DFRRLK" a length of 4 leaves three characters,
    // "DFR", and the call still succeeds.
    EXPECT_EQ(plugin_->GetServiceName(b, 4), com::S_OK);
    EXPECT_STREQ(b, "DFR");
    int count = 0;
    EXPECT_EQ(plugin_->GetOpenNameCount(&count), com::S_OK);
    EXPECT_EQ(count, 12);
    struct Row {
        int number;
        com::HRESULT hr;
        const char* name;
    } rows[] = {
        {1, com::S_OK, "FRRLK01"},   {9, com::S_OK, "FRRLK09"},  {2, com::S_OK, ""},
        {10, com::E_INVALIDARG, ""}, {0, com::E_INVALIDARG, ""}, {-1, com::E_INVALIDARG, ""},
    };
    // Number 2 has no value but lies in range, so it succeeds with an empty name. Number 10 is
    // refused although the count is 12, while 9 is accepted; 0 and -1 are refused as well.
    for (const Row& r : rows) {
        EXPECT_EQ(openName(r.number, &hr), r.name) << r.number;
        EXPECT_EQ(hr, r.hr) << r.number;
    }
    // OpenName1 is still stored, yet without the count its number can't be checked and the name is
    // refused too.
    object_.deleteValue("OpenNameCount");
    EXPECT_EQ(plugin_->GetOpenNameCount(&count), com::E_INVALIDARG);
    openName(1, &hr);
    EXPECT_EQ(hr, com::E_INVALIDARG);
    manager_->RemoveDriver(static_cast<vyre::IVYREDriver*>(plugin_));
}

TEST(ConfigurationPath, AbsoluteOrInTheFolder)
{
    // The third row guards against a doubled slash, the last against a leading one that would turn
    // a bare program name into an absolute path.
    struct Row {
        const char* folder;
        const char* program;
        const char* path;
    } rows[] = {
        {"/opt/prog", "/usr/bin/cfg", "/usr/bin/cfg"},
        {"/opt/prog", "cfg", "/opt/prog/cfg"},
        {"/opt/prog/", "cfg", "/opt/prog/cfg"},
        {"", "cfg", "cfg"},
    };
    for (const Row& r : rows) EXPECT_EQ(FerroLinkDriverPage::configurationPath(r.folder, r.program), r.path);
}

TEST_F(PluginObject, PageTexts)
{
    key(kVersion).setString("Title", "Ferrolink Protocol Driver");
    key(kVersion).setString("Version", "V1.0");
    key(kVersion).setString("Copyright", "(C) 2026");
    plugin_->SetDriverManager(managerUnknown());
    CWnd parent;
    parent.Create(nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0);
    // The texts have to be in the controls right after activation, with no Apply in between.
    // Control 203 joins title and version with a space.
    ASSERT_EQ(plugin_->Activate(&parent, CRect(0, 0, 400, 300), TRUE), com::S_OK);
    CDialog* page = plugin_->pageDialog();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDlgItemText(203), "Ferrolink Protocol Driver V1.0");
    EXPECT_EQ(page->GetDlgItemText(206), "(C) 2026");
    EXPECT_EQ(page->GetDlgItemText(205), "Not operationnal") << "no driver runs";

    // The deletion takes two Apply calls to reach control 206: the first still displays the old
    // text, the second displays the fallback computed meanwhile.
    key(kVersion).deleteValue("Copyright");
    plugin_->Apply();
    EXPECT_EQ(page->GetDlgItemText(206), "(C) 2026") << "a transfer shows what the one before computed";
    plugin_->Apply();
    EXPECT_EQ(page->GetDlgItemText(206), "Copyright (C) Korvanta Rorovaduvu") << "the built-in text";
    // The page is taken down while its parent window still exists.
    plugin_->Deactivate();
    parent.DestroyWindow();
    manager_->RemoveDriver(static_cast<vyre::IVYREDriver*>(plugin_));
}

TEST(PluginModule, RegistrationWritesAndRemovesTheMakerEntries)
{
    mztest::TempFolder temp("ferrolk");
    ::setenv("MZ_REGISTRY", temp.path("registry.db").c_str(), 1);
    // The module derives its folders from this path, so <build>/lib/libferrolk.so must give
    // <build>/bin as InstallPath.
    const std::string library = std::string(MZ_BUILD_DIR) + "/lib/libferrolk.so";
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<com::DllUnregisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), com::S_OK);
    reg::Key object, version;
    ASSERT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, kComObject, reg::KEY_READ, object), 0);
    ASSERT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, kVersion, reg::KEY_READ, version), 0);
    std::string s;
    uint32_t n = 0;
    EXPECT_EQ(object.queryString("CLSID", s), 0);
    // The writer spells the class id out as text; comparing it with the constant catches a change
    // made to one of them alone.
    EXPECT_EQ(s, com::StringFromGUID(CLSID_FerroLinkDriver));
    EXPECT_EQ(object.queryDword("OpenNameCount", n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(object.queryString("OpenName1", s), 0);
    EXPECT_EQ(s, "FRRLK01");
    EXPECT_EQ(object.queryString("InstallPath", s), 0);
    EXPECT_EQ(s, std::string(MZ_BUILD_DIR) + "/bin");
    EXPECT_EQ(version.queryString("Path", s), 0);
    EXPECT_EQ(s, "lynkset3");
    EXPECT_EQ(version.queryString("Title", s), 0);
    // Registering over existing entries must succeed, as a repeated installation does it.
    ASSERT_EQ(reg(), com::S_OK) << "twice";
    EXPECT_EQ(unreg(), com::S_OK);
    reg::Key gone;
    // Looks at the service key itself, above CurrentVersion, so an empty parent left behind would
    // fail the test.
    EXPECT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, kServiceKey, reg::KEY_READ, gone), reg::ERROR_FILE_NOT_FOUND);
    ::unsetenv("MZ_REGISTRY");
}

}  // namespace
