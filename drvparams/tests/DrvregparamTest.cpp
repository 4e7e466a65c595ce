// The driver parameters server against a registry file of the test's own: the key paths, the
// values, the driver's keys, the language and the store; then the module through the COM layer.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "drvparams/Drvregparam.h"
#include "platform/com/Server.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

using namespace drvparams;
using com::S_OK;

namespace {

// The product key that opening "dqlm207" is expected to reach. It has static storage, so the case
// table can keep its c_str() pointer.
const std::string kOtherKey = "SOFTWARE\\Korvanta Rorovaduvu\\dqlm207\\Parameters";

// Each test gets its own registry file, module and server object. Calls go through the interface,
// while the results are looked up with registry keys opened by the test, so the server's answers
// are checked against the store itself.
class Server : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MZ_REGISTRY", temp_.path("registry.db").c_str(), 1);
        // The path is already in the environment at this point, so the object cannot meet another
        // registry file, whenever it first reads the variable.
        object_ = new Drvregparam(module_);
        // The test's one reference, given back in TearDown. The object's lifetime is left to its
        // count, so no test deletes it directly.
        object_->AddRef();
    }
    void TearDown() override
    {
        object_->Release();
        // With the last reference gone the module must count no objects. A reference leaked by a
        // test or by the server shows up here.
        EXPECT_EQ(module_.count(), 0);
        ::unsetenv("MZ_REGISTRY");
    }

    // Opens and does not create, so that looking for a key cannot bring it into being. Any failed
    // open counts as absent, not just a missing key.
    static bool keyExists(const std::string& path)
    {
        reg::Key k;
        return reg::openKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_READ, k) == reg::ERROR_SUCCESS;
    }
    // The keys above the path come into being with it, so a test needs to name just the deepest
    // one. A failure is recorded but does not end the test; the caller still gets a Key object.
    static reg::Key makeKey(const std::string& path)
    {
        reg::Key k;
        EXPECT_EQ(reg::createKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, k), reg::ERROR_SUCCESS) << path;
        return k;
    }
    int32_t open(const char* path, int16_t writeOn)
    {
        // No test expects -100, so a call that never writes its RetCode is told apart from one
        // that reports 0, 1, 2 or 6.
        int32_t rc = -100;
        EXPECT_EQ(object_->OpenRegistryBase(path, writeOn, &rc), S_OK);
        return rc;
    }

    mztest::TempFolder temp_{"drvparams"};
    com::Module module_;
    IDrvregparam* object_ = nullptr;
};

// Each row sets the store up, opens one name and then checks three things: the RetCode, which keys
// exist, and whether a write and a close find an open key. One server object serves all rows, so
// each row must end with its key closed.
TEST_F(Server, KeyPathsOfTheOpen)
{
    // The last row keeps a pointer into this string, so it has to live as long as the table.
    const std::string longName(128, 'a');
    struct Case {
        const char* what;
        const char* openPath;
        int16_t writeOn;
        bool keyBefore;  // the driver's parameters key exists before the open
        int32_t expected;
        const char* createdKey;  // a key that exists afterwards, or null
        const char* absentKey;   // a key that must not exist afterwards, or null
    } cases[] = {
        {"missing key, WriteOn 1 creates the driver's key", "dfrrlk", 1, false, 0, kDriverParametersKey, nullptr},
        {"any spelling reaches the driver's key", "DFRRLK", 0, true, 0, kDriverParametersKey, nullptr},
        {"another spelling", "FrrlkDevice", 0, true, 0, nullptr, nullptr},
        {"missing key with WriteOn 0 is not found", "dfrrlk", 0, false, 2, nullptr, kDriverParametersKey},
        {"WriteOn other than 1 never creates", "dfrrlk", 2, false, 2, nullptr, kDriverParametersKey},
        {"the other product's key is never created with 0", "dqlm207", 0, true, 2, nullptr, kOtherKey.c_str()},
        {"the other product's key, created with 1", "dqlm207", 1, false, 0, kOtherKey.c_str(), kDriverParametersKey},
        {"the other product's name is compared exactly", "DQLM207", 1, false, 0, kDriverParametersKey,
         kOtherKey.c_str()},
        {"empty name", "", 1, false, 1, nullptr, kDriverParametersKey},
        {"null name", nullptr, 1, false, 1, nullptr, kDriverParametersKey},
        {"backslash", "dfrrlk\\x", 1, false, 1, nullptr, kDriverParametersKey},
        {"slash", "../dfrrlk", 1, false, 1, nullptr, kDriverParametersKey},
        {"128 characters", longName.c_str(), 1, false, 1, nullptr, kDriverParametersKey},
    };
    for (const Case& c : cases) {
        // Both trees are emptied before each row; a key created by an earlier row would turn a
        // "missing key" row into an existing one. The results are not checked, because a tree may
        // not be there yet.
        reg::deleteTree(reg::HKEY_LOCAL_MACHINE, "SYSTEM");
        reg::deleteTree(reg::HKEY_LOCAL_MACHINE, "SOFTWARE");
        if (c.keyBefore) makeKey(kDriverParametersKey);
        EXPECT_EQ(open(c.openPath, c.writeOn), c.expected) << c.what;
        // A null name means the row makes no claim about that side. "another spelling" checks no
        // key by name, just the RetCode and the write that follows.
        if (c.createdKey) {
            EXPECT_TRUE(keyExists(c.createdKey)) << c.what;
        }
        if (c.absentKey) {
            EXPECT_FALSE(keyExists(c.absentKey)) << c.what;
        }
        // A failed open leaves no key open; a good one gives the key the writes reach.
        int32_t rc = -100;
        ASSERT_EQ(object_->WriteWordRegistryBase("Speed", 19200, &rc), S_OK);
        // After an open that gave 2, for example, the write must give 1 and the close 6; after an
        // open that gave 0, both give 0. The close also leaves the object without a key for the
        // next row.
        EXPECT_EQ(rc, c.expected == 0 ? 0 : 1) << c.what;
        ASSERT_EQ(object_->CloseRegistryBase(&rc), S_OK);
        EXPECT_EQ(rc, c.expected == 0 ? 0 : 6) << c.what;
    }
}

// A row may store something first, then makes one server call, and then checks the key or the
// captured variables. The call returns the RetCode, which is compared with the expected one before
// the check runs.
TEST_F(Server, ValuesWrittenAndReadBack)
{
    // The high byte 0x77 is a marker and the low byte is 0, so a read that replaces low bytes
    // alone can be told from one that overwrites whole elements.
    int16_t untouchedWord = 0x7700;
    struct Case {
        const char* what;
        std::function<void(const reg::Key&)> stored;  // what the key holds first
        std::function<int32_t(IDrvregparam&)> call;
        int32_t expected;
        std::function<void(const reg::Key&)> check;
    };
    // These stand outside the table because the lambdas capture them by reference: a row's call
    // fills them and its check reads them after the call has returned.
    std::vector<int16_t> elements;
    int32_t word = 0;
    const Case cases[] = {
        {"a word", nullptr,
         [](IDrvregparam& s) {
             int32_t rc;
             s.WriteWordRegistryBase("Speed", 19200, &rc);
             return rc;
         },
         0,
         [](const reg::Key& k) {
             uint32_t v = 0;
             // Written as "Speed" and looked up as "speed", which also shows that value names
             // match in any case.
             EXPECT_EQ(k.queryDword("speed", v), reg::ERROR_SUCCESS);
             EXPECT_EQ(v, 19200u);
         }},
        {"-1 as a word", nullptr,
         [](IDrvregparam& s) {
             int32_t rc;
             s.WriteWordRegistryBase("LinkTimeOut", -1, &rc);
             return rc;
         },
         0,
         [](const reg::Key& k) {
             uint32_t v = 0;
             EXPECT_EQ(k.queryDword("LinkTimeOut", v), reg::ERROR_SUCCESS);
             // The signed -1 keeps its 32 bits in the unsigned store and reads back as 0xFFFFFFFF.
             EXPECT_EQ(v, 0xFFFFFFFFu);
         }},
        {"a text with its NUL", nullptr,
         [](IDrvregparam& s) {
             int32_t rc;
             s.WriteStringRegistryBase("StationID", "STATION001", &rc);
             return rc;
         },
         0,
         [](const reg::Key& k) {
             reg::Value v;
             ASSERT_EQ(k.queryValue("StationID", v), reg::ERROR_SUCCESS);
             EXPECT_EQ(v.type, reg::REG_SZ);
             // Ten characters and the terminating NUL make 11 bytes. Giving the length 11 takes
             // the literal's own NUL into the expected string, which a plain conversion would
             // drop.
             EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("STATION001", 11));
         }},
        {"names and texts reach the store as they are", nullptr,
         [](IDrvregparam& s) {
             int32_t rc;
             // Both arguments hold quotes and SQL text. They must come back unchanged as a name
             // and a value, which fails if either is pasted into a statement.
             s.WriteStringRegistryBase("x'); DELETE FROM reg_keys; --", "'; DROP TABLE reg_values; --", &rc);
             return rc;
         },
         0,
         [](const reg::Key& k) {
             std::string v;
             EXPECT_EQ(k.queryString("X'); delete from reg_keys; --", v), reg::ERROR_SUCCESS);
             EXPECT_EQ(v, "'; DROP TABLE reg_values; --");
         }},
        {"127 characters of text", nullptr,
         [](IDrvregparam& s) {
             int32_t rc;
             // This row and the next fix the limit from both sides: 127 characters are stored, 128
             // are refused. The temporary string lives until the call is over, so its c_str() is
             // valid throughout.
             s.WriteStringRegistryBase("ModemHayes", std::string(127, 'H').c_str(), &rc);
             return rc;
         },
         0,
         [](const reg::Key& k) {
             std::string v;
             EXPECT_EQ(k.queryString("ModemHayes", v), reg::ERROR_SUCCESS);
             EXPECT_EQ(v, std::string(127, 'H'));
         }},
        {"128 characters of text are refused, not cut", nullptr,
         [](IDrvregparam& s) {
             int32_t rc;
             s.WriteStringRegistryBase("ModemHayes", std::string(128, 'H').c_str(), &rc);
             return rc;
         },
         1,
         [](const reg::Key& k) {
             std::string v;
             // The value must be missing altogether; a text cut to 127 characters would be found
             // here.
             EXPECT_EQ(k.queryString("ModemHayes", v), reg::ERROR_FILE_NOT_FOUND);
         }},
        {"a stored 0xFFFFFFFE reads as that value", [](const reg::Key& k) { k.setDword("RtsDelay", 0xFFFFFFFEu); },
         [&](IDrvregparam& s) {
             int32_t rc;
             // Starting from 0 proves that the -2 was read: the stored bits 0xFFFFFFFE are -2 as a
             // signed 32-bit number.
             word = 0;
             s.ReadWordRegistryBase("RtsDelay", &word, &rc);
             return rc;
         },
         0, [&](const reg::Key&) { EXPECT_EQ(word, -2); }},
        {"a string read as a word fails", [](const reg::Key& k) { k.setString("Speed", "ABC"); },
         [&](IDrvregparam& s) {
             int32_t rc;
             // A recognisable number that must survive, because a failed read may not touch the
             // caller's variable.
             word = 1234;
             s.ReadWordRegistryBase("Speed", &word, &rc);
             return rc;
         },
         1, [&](const reg::Key&) { EXPECT_EQ(word, 1234) << "untouched"; }},
        {"a missing word", nullptr,
         [&](IDrvregparam& s) {
             int32_t rc;
             word = 1234;
             s.ReadWordRegistryBase("Speed", &word, &rc);
             return rc;
         },
         1, [&](const reg::Key&) { EXPECT_EQ(word, 1234); }},
        {"\"ABC\" element by element", [](const reg::Key& k) { k.setString("ModemNumber", "ABC"); },
         [&](IDrvregparam& s) {
             int32_t rc;
             elements.assign(258, untouchedWord);
             s.ReadStringRegistryBase("ModemNumber", elements.data(), int32_t(elements.size()), &rc);
             return rc;
         },
         0,
         [&](const reg::Key&) {
             // The bytes 0x41, 0x42 and 0x43 replace the low bytes, so 0x7700 becomes 0x7741 and
             // so on. The text's NUL puts 0 in the fourth low byte, which looks the same as
             // before, and the fifth element lies past the data.
             const int16_t expected[] = {0x7741, 0x7742, 0x7743, 0x7700, 0x7700};
             for (int i = 0; i < 5; ++i) EXPECT_EQ(elements[i], expected[i]) << "element " << i;
         }},
        {"a text longer than the caller's array", [](const reg::Key& k) { k.setString("ModemNumber", "ABC"); },
         [&](IDrvregparam& s) {
             int32_t rc;
             elements.assign(4, untouchedWord);
             // The vector has four elements but the call is told three. "ABC" with its NUL needs
             // four, so the read is refused whole, and the extra element would show a write past
             // the stated size.
             s.ReadStringRegistryBase("ModemNumber", elements.data(), 3, &rc);
             return rc;
         },
         1, [&](const reg::Key&) { EXPECT_EQ(elements, std::vector<int16_t>(4, untouchedWord)); }},
        {"data longer than 258 bytes", [](const reg::Key& k) { k.setString("ModemNumber", std::string(258, '5')); },
         [&](IDrvregparam& s) {
             int32_t rc;
             // 258 characters and the NUL make 259 bytes, one above the limit. The array has room
             // for 300, so its size cannot be the reason for the refusal.
             elements.assign(300, 0);
             s.ReadStringRegistryBase("ModemNumber", elements.data(), 300, &rc);
             return rc;
         },
         1, [&](const reg::Key&) { EXPECT_EQ(elements, std::vector<int16_t>(300, 0)); }},
        {"a missing text", nullptr,
         [&](IDrvregparam& s) {
             int32_t rc;
             elements.assign(258, 0);
             s.ReadStringRegistryBase("ModemNumber", elements.data(), 258, &rc);
             return rc;
         },
         1, nullptr},
    };
    for (const Case& c : cases) {
        // Removing the tree drops the values of the row before, which the "missing" rows rely on.
        // The parameters key lies below SYSTEM, so this one tree is enough.
        reg::deleteTree(reg::HKEY_LOCAL_MACHINE, "SYSTEM");
        // The test's own handle on the key the server opens next. It stores the first values and
        // checks the outcome without going through the server.
        reg::Key key = makeKey(kDriverParametersKey);
        if (c.stored) c.stored(key);
        // WriteOn 0 is enough even for the rows that write: it decides whether a missing key is
        // created, and here the key exists.
        ASSERT_EQ(open("dfrrlk", 0), 0) << c.what;
        EXPECT_EQ(c.call(*object_), c.expected) << c.what;
        if (c.check) c.check(key);
        int32_t rc;
        // The code is of no interest here; the close keeps the server's handle from outlasting the
        // key that the next row deletes.
        object_->CloseRegistryBase(&rc);
    }
}

TEST_F(Server, WithoutAnOpenKeyNothingIsWritten)
{
    int32_t rc = -100;
    ASSERT_EQ(object_->WriteWordRegistryBase("Speed", 1, &rc), S_OK);
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(object_->WriteStringRegistryBase("StationID", "X", &rc), S_OK);
    EXPECT_EQ(rc, 1);
    // 77 must still be there after the refused read, which shows that the output is left alone
    // when no key is open.
    int32_t word = 77;
    ASSERT_EQ(object_->ReadWordRegistryBase("Speed", &word, &rc), S_OK);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(word, 77);
    ASSERT_EQ(object_->CloseRegistryBase(&rc), S_OK);
    EXPECT_EQ(rc, 6) << "the registry's invalid-handle code";
    EXPECT_FALSE(keyExists("SYSTEM"));
    // With no RetCode to write to, the HRESULT is the one way left to report, so this call fails
    // where the calls above return S_OK.
    EXPECT_EQ(object_->WriteWordRegistryBase("Speed", 1, nullptr), com::E_POINTER);
}

TEST_F(Server, AWriteTheRegistryRefusesReportsItsCode)
{
    makeKey(kDriverParametersKey);
    ASSERT_EQ(open("dfrrlk", 0), 0);
    // Another client removes the key under the open handle.
    ASSERT_EQ(reg::deleteTree(reg::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Class"),
              reg::ERROR_SUCCESS);
    // The open succeeded, so the write gets as far as the registry and its own code comes back,
    // not the fixed 1 that stands for having no open key.
    int32_t rc = -100;
    ASSERT_EQ(object_->WriteWordRegistryBase("Speed", 19200, &rc), S_OK);
    EXPECT_EQ(rc, reg::ERROR_KEY_DELETED);
    ASSERT_EQ(object_->WriteStringRegistryBase("StationID", "X", &rc), S_OK);
    EXPECT_EQ(rc, reg::ERROR_KEY_DELETED);
}

TEST_F(Server, DeleteDriverKeyRemovesBothKeysWithWhatIsBelowThem)
{
    const std::string classKey = "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice";
    // Both keys are given something below or inside them, so the deletion has to cope with whole
    // trees and not just with empty keys.
    makeKey(classKey + "\\0000");
    makeKey(kDriverParametersKey).setDword("Speed", 9600);
    makeKey("Enum\\PCMCIA\\FRRLK\\1");
    ASSERT_EQ(open("dfrrlk", 0), 0);

    int32_t rc = -100;
    // The keys were made as "FrrlkDevice" and "FRRLK"; the other spelling must reach the same two.
    ASSERT_EQ(object_->DeleteDriverKey("FRRLKDEVICE", "frrlk", &rc), S_OK);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(keyExists(classKey));
    EXPECT_FALSE(keyExists("Enum\\PCMCIA\\FRRLK"));
    // The deletion stops at the named key: its parent stays, although nothing is left below it.
    EXPECT_TRUE(keyExists("Enum\\PCMCIA"));
    ASSERT_EQ(object_->WriteWordRegistryBase("Speed", 1, &rc), S_OK);
    EXPECT_EQ(rc, 1) << "the open key went with the call";

    ASSERT_EQ(object_->DeleteDriverKey("FrrlkDevice", "FRRLK", &rc), S_OK);
    EXPECT_EQ(rc, 0) << "keys already gone";

    // Names that would reach other keys are refused and remove nothing.
    makeKey(classKey + "\\0000");
    makeKey("Enum\\PCMCIA\\FRRLK");
    // In each pair one name is good and the other is not. Both keys are checked after each call,
    // because the good half must not be carried out either.
    for (auto [driverKey, enumKey] : {std::pair<const char*, const char*>{"FrrlkDevice\\0000", "FRRLK"},
                                      {"FrrlkDevice", "FRRLK/x"},
                                      {"", "FRRLK"},
                                      {"FrrlkDevice", nullptr}}) {
        ASSERT_EQ(object_->DeleteDriverKey(driverKey, enumKey, &rc), S_OK);
        EXPECT_EQ(rc, 1) << (driverKey ? driverKey : "null");
        EXPECT_TRUE(keyExists(classKey + "\\0000"));
        EXPECT_TRUE(keyExists("Enum\\PCMCIA\\FRRLK"));
    }
}

TEST_F(Server, DeleteDriverKeyReportsAKeyTheStoreKeeps)
{
    makeKey("SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\0000");
    makeKey("Enum\\PCMCIA\\FRRLK");
    // The store refuses to remove the class key, as a store that cannot be written would.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(temp_.path("registry.db").c_str(), &db), SQLITE_OK);
    // A trigger is kept in the database file, so it acts on the server's connection too. It aborts
    // the removal of the row whose folded name is 'frrlkdevice' and leaves other rows to go
    // normally.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER keep BEFORE DELETE ON reg_keys WHEN CAST(old.fold AS TEXT) = "
                           "'frrlkdevice' BEGIN SELECT RAISE(ABORT, 'kept'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    int32_t rc = -100;
    ASSERT_EQ(object_->DeleteDriverKey("FrrlkDevice", "FRRLK", &rc), S_OK);
    EXPECT_EQ(rc, reg::ERROR_REGISTRY_IO_FAILED);
    // The subkey must survive with its parent: a refused deletion may not leave half a tree
    // behind.
    EXPECT_TRUE(keyExists("SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\0000"));
    EXPECT_FALSE(keyExists("Enum\\PCMCIA\\FRRLK")) << "the other key goes all the same";
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty variable counts as unset: with
// "", "" and "fr_BE@euro" the last one decides. The language part must be exactly "fr", whatever
// the country, so "french" falls back to 0x0409, US English, and "fr_CA" gives 0x040C, French.
TEST_F(Server, UserLanguageFromTheLocale)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int32_t expected;
    } cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", 0x040C},
        {nullptr, nullptr, "fr", 0x040C},
        {nullptr, "fr_CA.UTF-8", "en_US.UTF-8", 0x040C},
        {"C", "fr_FR", "fr_FR", 0x0409},
        {"", "", "fr_BE@euro", 0x040C},
        {nullptr, nullptr, "french", 0x0409},
        {nullptr, nullptr, "de_DE.UTF-8", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    // Null removes the variable while "" sets it to nothing. The table needs both, since the two
    // are different states to getenv.
    auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    const char* saved[3];
    std::string keep[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        // The text is copied because later setenv calls may invalidate the pointer from getenv.
        // After the loop the saved pointer is used just to tell set from unset.
        if (saved[i]) keep[i] = saved[i];
    }
    for (const Case& c : cases) {
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        int32_t rc = -1;
        ASSERT_EQ(object_->GetUserLangage(&rc), S_OK);
        EXPECT_EQ(rc, c.expected) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
                                  << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? keep[i].c_str() : nullptr);
}

TEST_F(Server, DriverCallsWithoutADriver)
{
    ::setenv("DFRRLK_DIR", temp_.path("devices").c_str(), 1);
    int32_t rc = -100;
    ASSERT_EQ(object_->ResetDriver("FRRLK01", "Dfrrlk", &rc), S_OK);
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(object_->DriverIsRunning("FRRLK01", "Dfrrlk", &rc), S_OK);
    EXPECT_EQ(rc, 1);
    std::vector<int16_t> dump(64, 0x55);
    ASSERT_EQ(object_->ReadDpram("FRRLK01", 0x10, 0x20, dump.data(), 64, &rc), S_OK);
    EXPECT_EQ(rc, 1);
    // The untouched 0x55 pattern shows that a failed device open is noticed before the buffer is
    // used.
    EXPECT_EQ(dump, std::vector<int16_t>(64, 0x55)) << "nothing written when the device does not open";
    // 63 elements of 16 bits are 126 bytes, two short of the block.
    ASSERT_EQ(object_->ReadDpram("FRRLK01", 0, 0, dump.data(), 63, &rc), S_OK);
    EXPECT_EQ(rc, 1) << "an array below the 128-byte block";
    // The cast gives both elements the type const char*; with a bare nullptr the type of the list
    // could not be deduced.
    for (const char* bad : {"", static_cast<const char*>(nullptr)}) {
        ASSERT_EQ(object_->ResetDriver(bad, "Dfrrlk", &rc), S_OK);
        EXPECT_EQ(rc, 1);
    }
    ::unsetenv("DFRRLK_DIR");
}

TEST_F(Server, TheStationStoreCanBeUsed)
{
    int32_t rc = -100;
    ASSERT_EQ(object_->IsMsjetInstalled(&rc), S_OK);
    // 0 is the success code, so it is the answer for "can be used"; DriverIsRunning follows the
    // same sense.
    EXPECT_EQ(rc, 0);
}

// Goes the way a client does: load the library, register, create the class by its id, use it,
// release it and unregister. The registry path set in SetUp holds for the library too, as it runs
// in this process.
TEST_F(Server, TheModuleRegistersAndItsClassIsCreatedThroughTheRegistry)
{
    const std::string library = std::string(MZ_BUILD_DIR) + "/lib/libhalvorin.so";
    // RTLD_LOCAL keeps the library's symbols out of the general lookup, so the entry points are
    // fetched by name with dlsym.
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<com::DllUnregisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(registerServer && unregisterServer && canUnload);
    ASSERT_EQ(registerServer(), S_OK);

    reg::Key progId;
    std::string clsid;
    ASSERT_EQ(reg::openKey(reg::HKEY_CLASSES_ROOT, "Drvregparam.Drvregparam.1\\CLSID", reg::KEY_READ, progId),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(progId.queryString("", clsid), reg::ERROR_SUCCESS);
    EXPECT_EQ(clsid, "{CC28D550-0B6B-11D2-BBCF-AA000400742B}");

    IDrvregparam* server = nullptr;
    ASSERT_EQ(com::CoCreateInstance(CLSID_Drvregparam, nullptr, com::CLSCTX_INPROC_SERVER, IDrvregparam::iid,
                                    reinterpret_cast<void**>(&server)),
              S_OK);
    // The live object must hold the library in memory. The count asked here is that of the
    // library's own module, not the fixture's module_, so the answer turns to S_OK once the server
    // is released.
    EXPECT_EQ(canUnload(), com::S_FALSE);
    int32_t rc = -100;
    EXPECT_EQ(server->OpenRegistryBase("Dfrrlk", 1, &rc), S_OK);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(keyExists(kDriverParametersKey));
    server->Release();
    EXPECT_EQ(canUnload(), S_OK);

    EXPECT_EQ(unregisterServer(), S_OK);
    // The library is still loaded at this point, so the refusal shows that creation depends on the
    // registry records and not on the loaded code.
    EXPECT_EQ(com::CoCreateInstance(CLSID_Drvregparam, nullptr, com::CLSCTX_INPROC_SERVER, IDrvregparam::iid,
                                    reinterpret_cast<void**>(&server)),
              com::REGDB_E_CLASSNOTREG);
}

}  // namespace
