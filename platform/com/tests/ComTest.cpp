/*
 * Tests the GUID text form, the HRESULT conversion, and the whole life of a class: registration,
 * creation, refusal and removal. The ComServer fixture gives each test a registry file in a
 * temporary folder, named through MZ_REGISTRY, so library, test and client process all work on the
 * same file. The test server library is loaded both directly, for its entry points, and through
 * CoCreateInstance; both reach one loaded copy with one module count. That count outlives a single
 * test, so each test has to release what it creates.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/com/Server.h"
#include "platform/com/tests/TestInterface.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

using namespace com;

namespace {

const std::string kServer = std::string(MZ_BUILD_DIR) + "/lib/libcom_test_server.so";
const std::string kClient = std::string(MZ_BIN_DIR) + "/com_test_client";
const std::string kClassKey = "CLSID\\" + StringFromGUID(comtest::kCounterClsid);

class ComServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name goes into the environment and not just into a variable here, because the client
        // started by popen inherits it from there.
        registryPath_ = temp_.path("registry.db");
        ::setenv("MZ_REGISTRY", registryPath_.c_str(), 1);
        // The file exists (created 0600) before any test changes its mode.
        ASSERT_EQ(reg::Registry::standard()->status(), reg::ERROR_SUCCESS);
    }
    // Keeps a later test in this program from being pointed at the registry of a finished one.
    void TearDown() override { ::unsetenv("MZ_REGISTRY"); }

    template <class Fn> Fn entry(const char* name)
    {
        // Opening a library that is already loaded yields the same copy, so DllCanUnloadNow found
        // here counts the objects that CoCreateInstance made. The handle is never closed.
        void* library = ::dlopen(kServer.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << ::dlerror();
        return library ? reinterpret_cast<Fn>(::dlsym(library, name)) : nullptr;
    }

    // What another process gets when it creates the class.
    static std::string createFromAnotherProcess()
    {
        // The client answers with one line, an HRESULT in hexadecimal and a number, such as
        // "00000000 5". A client that prints nothing gives an empty string, which matches no
        // expected answer.
        FILE* p = ::popen(kClient.c_str(), "r");
        if (!p) return "no client";
        char line[64] = {};
        if (!std::fgets(line, sizeof line, p)) line[0] = 0;
        ::pclose(p);
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    // Returns a marker in place of an error code, so one comparison tells a missing key from a key
    // without that value. An empty name reads the default value; "ThreadingModel" reads that named
    // value instead.
    static std::string defaultValue(const std::string& path, const char* name = "")
    {
        reg::Key key;
        std::string value;
        if (reg::openKey(reg::HKEY_CLASSES_ROOT, path, reg::KEY_READ, key) != reg::ERROR_SUCCESS) return "<no key>";
        if (key.queryString(name, value) != reg::ERROR_SUCCESS) return "<no value>";
        return value;
    }

    // Writes only the one key CoGetClassObject reads, without ProgID or description, so a test can
    // name any path. A failed ASSERT leaves this helper but not the test that called it.
    static void setServerPath(const std::string& path)
    {
        reg::Key key;
        ASSERT_EQ(reg::createKey(reg::HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", reg::KEY_ALL_ACCESS, key),
                  reg::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("", path), reg::ERROR_SUCCESS);
    }

    mztest::TempFolder temp_{"comtest"};
    std::string registryPath_;
};

TEST(Guid, TextRoundTripAndRefusals)
{
    const GUID g{0x8BC6EF72, 0x6C15, 0x11D3, {0xAD, 0x11, 0x00, 0x10, 0x5A, 0x3A, 0x87, 0x3D}};
    EXPECT_EQ(StringFromGUID(g), "{8BC6EF72-6C15-11D3-AD11-00105A3A873D}");
    GUID back;
    // The lower-case d in "11d3" checks that parsing accepts either case, while writing gives
    // upper case.
    ASSERT_TRUE(GUIDFromString("{8BC6EF72-6C15-11d3-AD11-00105A3A873D}", &back));
    EXPECT_EQ(back, g);
    const GUID untouched{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // In order: empty, no braces, one digit short, one character too many, a wrong separator, G as
    // a digit, and a dash two places late. The last has the right length of 38 and fails only on
    // the dash positions.
    for (const char* bad : {"", "8BC6EF72-6C15-11D3-AD11-00105A3A873D", "{8BC6EF72-6C15-11D3-AD11-00105A3A873}",
                            "{8BC6EF72-6C15-11D3-AD11-00105A3A873D}x", "{8BC6EF72+6C15-11D3-AD11-00105A3A873D}",
                            "{8BC6EF7G-6C15-11D3-AD11-00105A3A873D}", "{8BC6EF72-6C15-11D3-AD1100-105A3A873D}"}) {
        // Starts with known contents, so a partly written result would show up.
        GUID out = untouched;
        EXPECT_FALSE(GUIDFromString(bad, &out)) << bad;
        EXPECT_EQ(out, untouched) << bad;
    }
    EXPECT_FALSE(GUIDFromString(nullptr, &back));
}

TEST(Hresult, FromRegistryCodes)
{
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(5), E_ACCESSDENIED);
    // 87 is 0x57, which in the low 16 bits of 0x80070000 gives 0x80070057.
    EXPECT_EQ(HRESULT_FROM_WIN32(87), E_INVALIDARG);
    EXPECT_EQ(uint32_t(HRESULT_FROM_WIN32(2)), 0x80070002u);
}

// Registers from this process and creates in another, so the registry file is the only thing that
// links the two.
TEST_F(ComServer, RegisteredByOneLibraryCreatedInAnotherProcessThenUnregistered)
{
    auto registerServer = entry<DllRegisterServerFn>("DllRegisterServer");
    auto unregisterServer = entry<DllUnregisterServerFn>("DllUnregisterServer");
    ASSERT_TRUE(registerServer && unregisterServer);

    ASSERT_EQ(registerServer(), S_OK);
    char resolved[4096];
    // The server registers its resolved path, so the expected path has to be resolved as well
    // before the two are compared.
    ASSERT_NE(::realpath(kServer.c_str(), resolved), nullptr);
    EXPECT_EQ(defaultValue(kClassKey + "\\InprocServer32"), resolved);
    EXPECT_EQ(defaultValue(kClassKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(defaultValue(kClassKey), "Counter Class");
    EXPECT_EQ(defaultValue(kClassKey + "\\ProgID"), "ComTest.Counter.1");
    EXPECT_EQ(defaultValue(kClassKey + "\\VersionIndependentProgID"), "ComTest.Counter");
    // The answer is "<no value>" and not "<no key>": the key exists, but is written without a
    // default value.
    EXPECT_EQ(defaultValue(kClassKey + "\\Programmable"), "<no value>");
    EXPECT_EQ(defaultValue("ComTest.Counter.1\\CLSID"), StringFromGUID(comtest::kCounterClsid));
    EXPECT_EQ(defaultValue("ComTest.Counter\\CurVer"), "ComTest.Counter.1");

    EXPECT_EQ(createFromAnotherProcess(), "00000000 5");

    // A second registration replaces the class key whole.
    {
        // A subkey that no registration writes; it can vanish only if the class key is deleted
        // before it is written again. The inner block closes the handle first.
        reg::Key stray;
        ASSERT_EQ(reg::createKey(reg::HKEY_CLASSES_ROOT, kClassKey + "\\Stray", reg::KEY_ALL_ACCESS, stray),
                  reg::ERROR_SUCCESS);
    }
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(defaultValue(kClassKey + "\\Stray"), "<no key>");
    EXPECT_EQ(createFromAnotherProcess(), "00000000 5");

    EXPECT_EQ(unregisterServer(), S_OK);
    for (const std::string& gone : {kClassKey, std::string("ComTest.Counter.1"), std::string("ComTest.Counter")})
        EXPECT_EQ(defaultValue(gone), "<no key>") << gone;
    reg::Key classes;
    EXPECT_EQ(reg::openKey(reg::HKEY_CLASSES_ROOT, "CLSID", reg::KEY_READ, classes), reg::ERROR_SUCCESS)
        << "the CLSID root stays";
    // 0x80040154 is REGDB_E_CLASSNOTREG.
    EXPECT_EQ(createFromAnotherProcess(), "80040154 -1");
    EXPECT_EQ(unregisterServer(), S_OK) << "nothing left to remove is no failure";
}

// Walks the ways a registered path can fail, checking for each the exact code and that the out
// pointer is cleared.
TEST_F(ComServer, ServersThatCannotBeLoadedFailCleanly)
{
    temp_.store("notalibrary.so", "text, not code\n");
    struct Case {
        const char* what;
        std::string path;
        HRESULT expected;
    } cases[] = {
        {"relative path", "libcom_test_server.so", CO_E_DLLNOTFOUND},
        {"relative with a folder", "lib/libcom_test_server.so", CO_E_DLLNOTFOUND},
        {"missing library", temp_.path("missing.so"), CO_E_DLLNOTFOUND},
        {"not a library", temp_.path("notalibrary.so"), CO_E_DLLNOTFOUND},
        {"empty path", "", REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        setServerPath(c.path);
        // Starts non-null, so the null check below proves that the failing call cleared it.
        IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                   reinterpret_cast<void**>(&object)),
                  c.expected)
            << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    // The rows above left the key in place with a path; with the whole class key gone, opening it
    // is what fails.
    reg::deleteTree(reg::HKEY_CLASSES_ROOT, kClassKey);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

// Each mode adds a single write permission, so the group and the others are shown to be enough for
// a refusal on their own.
TEST_F(ComServer, ARegistryFileOthersMayWriteIsNotTrusted)
{
    setServerPath(kServer);
    for (mode_t mode : {0620, 0602}) {
        ASSERT_EQ(::chmod(registryPath_.c_str(), mode), 0);
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                   reinterpret_cast<void**>(&object)),
                  E_ACCESSDENIED)
            << std::oct << mode;
        EXPECT_EQ(object, nullptr);
    }
    // Back to the accepted mode, so the folder is the only possible cause of the refusals that
    // follow.
    ASSERT_EQ(::chmod(registryPath_.c_str(), 0600), 0);
    // A folder where others could put another file in its place.
    for (mode_t mode : {0770, 0707}) {
        // The owner keeps full access in both modes, so the registry itself still opens and the
        // refusal comes from the check on the folder.
        ASSERT_EQ(::chmod(temp_.dir.c_str(), mode), 0);
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                   reinterpret_cast<void**>(&object)),
                  E_ACCESSDENIED)
            << std::oct << mode;
    }
    // Everybody may write here, but the sticky bit keeps them from replacing a file they do not
    // own, so creation succeeds.
    ASSERT_EQ(::chmod(temp_.dir.c_str(), 01777), 0);
    comtest::ICounter* counter = nullptr;
    ASSERT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::ICounter::iid,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    counter->Release();
}

// Follows the module count through objects first and then through locks; DllCanUnloadNow gives
// S_OK only when both are gone.
TEST_F(ComServer, ObjectsAndLocksKeepTheModuleLoaded)
{
    setServerPath(kServer);
    auto canUnload = entry<DllCanUnloadNowFn>("DllCanUnloadNow");
    ASSERT_TRUE(canUnload);
    // The starting point: it holds only if earlier tests in this program released their objects.
    ASSERT_EQ(canUnload(), S_OK);

    comtest::ICounter* counter = nullptr;
    ASSERT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::ICounter::iid,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    IUnknown* unknown = nullptr;
    // A second reference to the same object: the releases below count 2, 1, 0, and the module
    // stays in use until the last.
    ASSERT_EQ(counter->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&unknown)), S_OK);
    // Non-null at first, so that a refused QueryInterface is seen to clear it.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(counter->QueryInterface(IClassFactory::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    int total = 0;
    EXPECT_EQ(counter->Add(4, &total), S_OK);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(comtest::kCounterClsid, CLSCTX_INPROC_SERVER, IClassFactory::iid,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock is counted for the module and not for this factory, so it remains after the factory
    // is released and another factory can undo it.
    ASSERT_EQ(factory->LockServer(1), S_OK);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "a server lock outlives the factory";
    IClassFactory* again = nullptr;
    ASSERT_EQ(CoGetClassObject(comtest::kCounterClsid, CLSCTX_INPROC_SERVER, IClassFactory::iid,
                               reinterpret_cast<void**>(&again)),
              S_OK);
    void* aggregated = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(again->CreateInstance(again, IUnknown::iid, &aggregated), CLASS_E_NOAGGREGATION)
        << "any outer object asks for aggregation";
    EXPECT_EQ(aggregated, nullptr);
    // Undoes the lock taken through the first factory; with this factory released too, the count
    // is back to zero.
    again->LockServer(0);
    again->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace

namespace {

// A class of the test process itself.
class LocalCounter final : public comtest::ICounter {
public:
    // The count locks the given module for the object's lifetime, so Module::count in the test
    // below includes this object.
    explicit LocalCounter(Module& m) : refs_(m) {}
    HRESULT QueryInterface(const IID& riid, void** out) override
    {
        if (riid == IUnknown::iid || riid == comtest::ICounter::iid) {
            *out = static_cast<comtest::ICounter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.release();
        if (left == 0) delete this;
        return left;
    }
    // Gives 100 times the step and keeps no sum, so the result shows which class answered: Add(2)
    // gives 200 here and 2 from a fresh counter of the library.
    HRESULT Add(int step, int* total) override
    {
        *total = step * 100;
        return S_OK;
    }

private:
    RefCount refs_;
};

TEST_F(ComServer, AClassObjectOfTheProcessComesBeforeTheRegistry)
{
    // The library is registered under the same class id, so both sources could answer and the
    // order between them is what gets tested.
    setServerPath(kServer);
    // Declared before anything that counts on it: the factory and its objects unlock it in their
    // destructors and must be gone before it is.
    Module module;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject<LocalCounter>(module, comtest::kCounterClsid, comtest::kCounterClsid, IClassFactory::iid,
                                           reinterpret_cast<void**>(&factory)),
              S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(comtest::kCounterClsid, factory, &cookie), S_OK);
    // From here the table holds the only reference to the factory.
    factory->Release();

    comtest::ICounter* counter = nullptr;
    ASSERT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::ICounter::iid,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    int total = 0;
    counter->Add(2, &total);
    EXPECT_EQ(total, 200) << "the process's own class answered";
    counter->Release();

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // The counter was released above, so the factory was the last thing counted; zero means
    // revoking destroyed it.
    EXPECT_EQ(module.count(), 0) << "the table let its reference go";
    // The cookie was erased with its entry, so it no longer names anything.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    ASSERT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::ICounter::iid,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    counter->Add(2, &total);
    EXPECT_EQ(total, 2) << "the registered library again";
    counter->Release();
}

}  // namespace
