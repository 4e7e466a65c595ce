// The control through its module: registered by the module's own entry point, created through
// the class registry, given its site and window, and counted for unloading.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "navcontrol/ITabrow.h"
#include "platform/com/Server.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/TempFolder.h"

using namespace tabrow;

namespace {

struct Form : Container {
    std::string displayName() const override { return "Tabrow7"; }
};

// Follows one object through its whole life; the order matters, since the unload answers and the
// class lookup depend on what was done before.
TEST(TabrowModule, RegistersAndServesTheControl)
{
    mztest::TempFolder dir("tabrowco");
    ::setenv("MZ_REGISTRY", dir.path("registry.db").c_str(), 1);
    // RTLD_NOLOAD yields a handle just when the library is already in the process, so the entry
    // points found here belong to the same copy, with the same module count, that the test links.
    void* module = ::dlopen((std::string(MZ_BUILD_DIR) + "/lib/libtabrowco.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << "the test links the module";
    auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<com::DllUnregisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(registerServer && unregisterServer && canUnload);
    ASSERT_EQ(registerServer(), com::S_OK);

    ITabrow* object = nullptr;
    ASSERT_EQ(com::CoCreateInstance(CLSID_Tabrow, nullptr, com::CLSCTX_INPROC_SERVER, ITabrow::iid,
                                    reinterpret_cast<void**>(&object)),
              com::S_OK);
    // The live object keeps the module in use.
    EXPECT_EQ(canUnload(), com::S_FALSE);
    Form form;
    CWnd host;
    ASSERT_TRUE(host.Create(nullptr, "form", WS_VISIBLE, CRect(0, 0, 400, 100), nullptr, 0));
    // The refused call leaves the object unchanged, so the same call succeeds once a site is set.
    EXPECT_EQ(object->CreateControl(&host, CRect(0, 0, 300, 30), 1, nullptr), com::E_UNEXPECTED) << "no site yet";
    ASSERT_EQ(object->SetClientSite(&form), com::S_OK);
    ASSERT_EQ(object->CreateControl(&host, CRect(0, 0, 300, 30), 1, nullptr), com::S_OK);
    Tabrow* control = object->control();
    ASSERT_NE(control, nullptr);
    // No property bag was passed, so the caption comes from the form's displayName.
    EXPECT_EQ(control->Caption(), "Tabrow7");
    EXPECT_EQ(object->SetClientSite(&form), com::E_UNEXPECTED) << "the window keeps its site";

    // The control works through the module: a data request on a file.
    const std::string db = dir.path("data.db");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE T (A TEXT); INSERT INTO T VALUES ('x');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    // The connection string here is just the path of the database file.
    control->setConnectionString(db);
    control->setRecordSource("T");
    rs::Recordset* r = control->GetDataMember();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->field(0L), rs::Value("x"));

    // Destroys the control and its record set, so control and r must not be used from here on. It
    // also comes before host and form leave scope, which the control still refers to.
    object->Release();
    EXPECT_EQ(canUnload(), com::S_OK);
    EXPECT_EQ(unregisterServer(), com::S_OK);
    // The library is still loaded, but creation goes through the registry, and the class entry is
    // gone.
    EXPECT_EQ(com::CoCreateInstance(CLSID_Tabrow, nullptr, com::CLSCTX_INPROC_SERVER, ITabrow::iid,
                                    reinterpret_cast<void**>(&object)),
              com::REGDB_E_CLASSNOTREG);
    ::unsetenv("MZ_REGISTRY");
}

}  // namespace
