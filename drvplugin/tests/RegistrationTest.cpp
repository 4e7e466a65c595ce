// The plug-in module's registration and unregistration, through its exports, against a
// registry file of the test's own.
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/vqMessageBoxRecorder.h"
#include "drvplugin/DeviceRegistration.h"
#include "drvplugin/FerroLinkDriver.h"
#include "platform/com/Server.h"
#include "tests/support/TempFolder.h"

using namespace drvplugin;
using com::S_OK;

namespace {

const std::string kLibrary = std::string(MZ_BUILD_DIR) + "/lib/libferrolk.so";
const std::string kClsidKey = "CLSID\\{EA70484F-2156-11D2-B1F3-00600817D7EE}";

// Every key below path with its values, in order: "name=type:bytes" lines.
std::string dump(reg::Root root, const std::string& path)
{
    reg::Key key;
    if (reg::openKey(root, path, reg::KEY_READ, key) != reg::ERROR_SUCCESS) return "<none>";
    std::string out = "[" + path + "]\n";
    reg::Value v;
    // Enumeration goes by index until the first call that fails, which marks the end. The bytes
    // are copied raw, including a string's terminating zero.
    for (uint32_t i = 0; key.enumValue(i, v) == reg::ERROR_SUCCESS; ++i)
        out += v.name + "=" + std::to_string(v.type) + ":" + std::string(v.data.begin(), v.data.end()) + "\n";
    std::string sub;
    // A key's values come before its subkeys, and each subkey is followed by its own subtree, so
    // expected dumps have to be written in that order.
    for (uint32_t i = 0; key.enumKey(i, sub) == reg::ERROR_SUCCESS; ++i) out += dump(root, path + "\\" + sub);
    return out;
}

// Loads the built module and calls it through its exported functions, as a registration program
// would. Each test starts on an empty registry file, so tests don't see one another's keys.
class PluginRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MZ_REGISTRY", temp_.path("registry.db").c_str(), 1);
        module_ = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A fatal failure in SetUp keeps the test body from running, so the bodies may call the
        // two function pointers without a check.
        ASSERT_NE(module_, nullptr) << ::dlerror();
        register_ = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module_, "DllRegisterServer"));
        unregister_ = reinterpret_cast<com::DllUnregisterServerFn>(::dlsym(module_, "DllUnregisterServer"));
        ASSERT_TRUE(register_ && unregister_);
    }
    void TearDown() override { ::unsetenv("MZ_REGISTRY"); }

    // One text for the device node, its class key and the COM class with both program ids, for
    // comparing before and after. The maker entries are not part of it.
    static std::string state()
    {
        return dump(reg::HKEY_LOCAL_MACHINE, "Enum") + dump(reg::HKEY_LOCAL_MACHINE, kClassKey) +
               dump(reg::HKEY_CLASSES_ROOT, kClsidKey) +
               dump(reg::HKEY_CLASSES_ROOT, "FerroLinkDriver.FerroLinkDriver.1") +
               dump(reg::HKEY_CLASSES_ROOT, "FerroLinkDriver.FerroLinkDriver");
    }
    // Goes the whole way a client would: the class is looked up in the registry, the module loaded
    // and an object made. It releases the object at once, so the check leaves no reference behind.
    static bool classCreates()
    {
        com::IUnknown* object = nullptr;
        if (com::CoCreateInstance(CLSID_FerroLinkDriver, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid,
                                  reinterpret_cast<void**>(&object)) != S_OK)
            return false;
        object->Release();
        return true;
    }
    // The store refuses to remove any key named "0000", as a store that cannot be written would.
    void keepTheDeviceNode()
    {
        // Uses a connection of its own to the same file. A trigger is stored in the database, so
        // it also binds the module's connection. Call this after a registration: the trigger needs
        // the reg_keys table, and there must be a node to keep.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(temp_.path("registry.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER keep_node BEFORE DELETE ON reg_keys "
                               "WHEN CAST(old.fold AS TEXT) = '0000' BEGIN SELECT RAISE(ABORT, 'kept'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Gives each test a folder of its own for the registry file named in SetUp.
    mztest::TempFolder temp_{"drvplugin"};
    void* module_ = nullptr;
    com::DllRegisterServerFn register_ = nullptr;
    com::DllUnregisterServerFn unregister_ = nullptr;
};

// The dump line of a string value: sz("Class", "X") is "Class=1:X", a zero byte and a line break.
// The zero is added as a char because a literal would end at it.
std::string sz(const char* name, const std::string& text) { return std::string(name) + "=1:" + text + '\0' + "\n"; }

TEST_F(PluginRegistration, WritesTheClassKeyTheDeviceNodeAndTheClass)
{
    ASSERT_EQ(register_(), S_OK);
    EXPECT_EQ(dump(reg::HKEY_LOCAL_MACHINE, kClassKey),
              "[" + std::string(kClassKey) + "]\n" + sz("Class", "FRRLKDevice"));
    // The comparison is exact: an additional value, a missing one or another order fails it.
    EXPECT_EQ(dump(reg::HKEY_LOCAL_MACHINE, kDeviceNodeKey),
              "[" + std::string(kDeviceNodeKey) + "]\n" + sz("Class", "FRRLKDevice") +
                  sz("ClassGUID", "{8BC6EF72-6C15-11d3-AD11-00105A3A873D}") + sz("DeviceDesc", "FRRLK WDM Device") +
                  sz("HardwareID", "*FrrlkWDMDeviceDriver") + sz("Mfg", "Korvanta Rorovaduvu") +
                  sz("Driver", "FRRLKDevice\\0000"));
    // Written in capitals on purpose of the check: registry key names are matched without regard
    // to case, so this must find the same node.
    reg::Key node;
    EXPECT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, "ENUM\\ROOT\\FRRLKDEVICE\\0000", reg::KEY_READ, node),
              reg::ERROR_SUCCESS)
        << "the device instance id names the node";

    // The module registers its path with links resolved, so the expected path is resolved too;
    // otherwise a build folder reached through a link would fail the test.
    char resolved[4096];
    ASSERT_NE(::realpath(kLibrary.c_str(), resolved), nullptr);
    EXPECT_EQ(dump(reg::HKEY_CLASSES_ROOT, kClsidKey),
              "[" + kClsidKey + "]\n" + sz("", "FerroLinkDriver Class") + "[" + kClsidKey + "\\InprocServer32]\n" +
                  sz("", resolved) + sz("ThreadingModel", "Apartment") + "[" + kClsidKey + "\\Programmable]\n")
        << "no ProgID values under the class key";
    EXPECT_EQ(dump(reg::HKEY_CLASSES_ROOT, "FerroLinkDriver.FerroLinkDriver"),
              "[FerroLinkDriver.FerroLinkDriver]\n" + sz("", "FerroLinkDriver Class") +
                  "[FerroLinkDriver.FerroLinkDriver\\CurVer]\n" + sz("", "FerroLinkDriver.FerroLinkDriver.1"));
    EXPECT_EQ(dump(reg::HKEY_CLASSES_ROOT, "FerroLinkDriver.FerroLinkDriver.1\\CLSID"),
              "[FerroLinkDriver.FerroLinkDriver.1\\CLSID]\n" + sz("", "{EA70484F-2156-11D2-B1F3-00600817D7EE}"));
    // Beyond the stored text, the entries must really lead to a working object.
    EXPECT_TRUE(classCreates());
}

TEST_F(PluginRegistration, RegisteringTwiceReplacesTheDeviceNode)
{
    ASSERT_EQ(register_(), S_OK);
    const std::string first = state();
    {
        // What the system adds to a device node once it made the device.
        reg::Key node;
        // The additional value and subkey tell replacing from overwriting: writing the same values
        // over the old node would leave ConfigFlags and LogConf in place, and the states would
        // differ.
        ASSERT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, kDeviceNodeKey, reg::KEY_ALL_ACCESS, node), reg::ERROR_SUCCESS);
        node.setString("ConfigFlags", "x");
        reg::Key sub;
        node.createKey("LogConf", reg::KEY_ALL_ACCESS, sub);
    }
    ASSERT_EQ(register_(), S_OK);
    EXPECT_EQ(state(), first);
}

TEST_F(PluginRegistration, ADeviceNodeThatCannotBeRemovedIsReported)
{
    // The order matters: the first registration creates the node, then it is locked, and the
    // second fails to remove it. That failure is returned last, after the class was registered, so
    // an error code and a usable class go together.
    ASSERT_EQ(register_(), S_OK);
    keepTheDeviceNode();
    const com::HRESULT hr = register_();
    EXPECT_TRUE(com::FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(hr, com::HRESULT_FROM_WIN32(reg::ERROR_REGISTRY_IO_FAILED)) << std::hex << hr;
    EXPECT_TRUE(classCreates()) << "the class is registered all the same";
}

TEST_F(PluginRegistration, UnregisteringWithoutADeviceRemovesTheClassSilently)
{
    vqMessageBoxRecorder boxes;
    ASSERT_EQ(register_(), S_OK);
    // With the whole Enum tree gone there is no device to remove, which is no failure and no
    // reason to ask the user for anything.
    ASSERT_EQ(reg::deleteTree(reg::HKEY_LOCAL_MACHINE, "Enum"), reg::ERROR_SUCCESS);
    EXPECT_EQ(unregister_(), S_OK);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(dump(reg::HKEY_CLASSES_ROOT, kClsidKey), "<none>");
    EXPECT_EQ(dump(reg::HKEY_CLASSES_ROOT, "FerroLinkDriver.FerroLinkDriver"), "<none>");
    EXPECT_EQ(dump(reg::HKEY_CLASSES_ROOT, "FerroLinkDriver.FerroLinkDriver.1"), "<none>");
    EXPECT_FALSE(classCreates());
}

TEST_F(PluginRegistration, UnregisteringRemovesTheDeviceNodeAndKeepsTheClassKey)
{
    // Collects the message boxes requested during this test, so that their absence can be checked
    // as well.
    vqMessageBoxRecorder boxes;
    ASSERT_EQ(register_(), S_OK);
    EXPECT_EQ(unregister_(), S_OK);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(dump(reg::HKEY_LOCAL_MACHINE, kDeviceNodeKey), "<none>");
    // Just the device node goes; the device class key outlives the unregistration.
    EXPECT_NE(dump(reg::HKEY_LOCAL_MACHINE, kClassKey), "<none>");
    EXPECT_FALSE(classCreates());
}

TEST_F(PluginRegistration, ADeviceThatCannotBeRemovedIsLeftToTheUser)
{
    vqMessageBoxRecorder boxes;
    ASSERT_EQ(register_(), S_OK);
    keepTheDeviceNode();
    // The result speaks for the COM class alone. The device's failure reaches the user through the
    // message box and does not show in the return value.
    EXPECT_EQ(unregister_(), S_OK) << "the class was removed";
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].caption, "FERROLINK Device Uninstall");
    EXPECT_EQ(boxes.asked()[0].text, "you have to remove FERROLINK Driver with Device Manager before reboot");
    EXPECT_EQ(boxes.asked()[0].buttons, 0);
    // The node is still there, which is what the message asks the user to deal with.
    EXPECT_NE(dump(reg::HKEY_LOCAL_MACHINE, kDeviceNodeKey), "<none>");
    EXPECT_FALSE(classCreates());
}

TEST_F(PluginRegistration, TheClassAnswersIUnknownAndTheModuleCountsIt)
{
    ASSERT_EQ(register_(), S_OK);
    // Loading the same library file again yields the same instance, so this export reads the
    // object count that CoCreateInstance raises.
    auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(::dlsym(module_, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    com::IUnknown* object = nullptr;
    ASSERT_EQ(com::CoCreateInstance(CLSID_FerroLinkDriver, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid,
                                    reinterpret_cast<void**>(&object)),
              S_OK);
    // One living object is enough to hold the module; its last Release brings the answer back to
    // S_OK, which shows that the creation left no count behind.
    EXPECT_EQ(canUnload(), com::S_FALSE);
    object->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
