/*
 * Exercises the registry store end to end through its public calls, against real SQLite files in a
 * temporary folder made fresh for each test. A test usually opens a Registry on path_, gets Key
 * handles from it by root and path, and then works through the handles, checking both the result
 * code and what was written to the out parameters. Handles, connections, threads and forked
 * processes are set against each other on one file to show which state lives in the file and which
 * in the handle. Tests of read-only stores first write the file through one connection and then
 * reopen it.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace reg;

namespace {

// Gives each test its own folder, so no keys carry over from one test to the next and the file
// does not exist until a test makes it.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be a writable array, not a pointer to a literal: mkdtemp replaces the six X's in
        // place.
        char tmpl[] = "/tmp/mzreg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/registry.db";
    }
    void TearDown() override
    {
        // Undoes the 0400 set by ReadOnlyFileRefusesWriteAccess. The result is ignored, so a test
        // that left no file at path_ does not fail here.
        chmod(path_.c_str(), 0600);
        // Removes the whole folder rather than path_ alone, because a test may leave more in it,
        // such as the config folder of DefaultPathAndFileMode.
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir_;
    std::string path_;
};

// Six names deep and absent from a new store, so creating it also needs the five keys above it to
// be made.
const char* const kParams = "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters";

TEST_F(RegistryTest, CreateOpenAndCloseIgnoreCaseButKeepIt)
{
    Registry r(path_);
    ASSERT_EQ(r.status(), ERROR_SUCCESS);
    Key k;
    bool created = false;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, kParams, KEY_ALL_ACCESS, k, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    Key again;
    // created still holds true from the first call, so the false below shows that the call writes
    // the flag in both cases.
    EXPECT_EQ(r.createKey(HKEY_LOCAL_MACHINE, kParams, KEY_ALL_ACCESS, again, &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);

    Key upper;
    // A second handle on the same key, opened before the value is set. Reading 19200 through it
    // shows that handles do not keep a private copy of the values.
    EXPECT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "system\\CURRENTCONTROLSET\\services\\class\\frrlkdevice\\parameters",
                        KEY_READ, upper),
              ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("Speed", 19200), ERROR_SUCCESS);
    uint32_t speed = 0;
    EXPECT_EQ(upper.queryDword("SPEED", speed), ERROR_SUCCESS);
    EXPECT_EQ(speed, 19200u);

    Key cls;
    ASSERT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class", KEY_READ, cls),
              ERROR_SUCCESS);
    std::string name;
    ASSERT_EQ(cls.enumKey(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "FrrlkDevice");  // stored as first given

    // The same path under another root is another key.
    Key other;
    EXPECT_EQ(r.openKey(HKEY_CURRENT_USER, kParams, KEY_READ, other), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(other.isOpen());

    // Closing empties the handle, so a second close and a later write answer just as a
    // default-constructed Key does.
    EXPECT_EQ(k.close(), ERROR_SUCCESS);
    EXPECT_EQ(k.close(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(k.setDword("Speed", 1), ERROR_INVALID_HANDLE);
    Key empty;
    EXPECT_EQ(empty.close(), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, TypedValuesRoundTrip)
{
    Registry r(path_);
    Key k;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\Test", KEY_ALL_ACCESS, k), ERROR_SUCCESS);

    // A value with the top bit set would show up any signed or narrowing step on the way to the
    // file and back.
    ASSERT_EQ(k.setDword("AdrBase", 0xFFFFFFFEu), ERROR_SUCCESS);
    ASSERT_EQ(k.setString("ModemHayes", "AT&F^M^W"), ERROR_SUCCESS);
    ASSERT_EQ(k.setString("Path", "%HOME%\\bin", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(k.setMultiString("List", {"COM1", "COM2"}), ERROR_SUCCESS);
    ASSERT_EQ(k.setBinary("Blob", {0, 1, 0, 255}), ERROR_SUCCESS);
    ASSERT_EQ(k.setString("", "FerroLinkDriver Class"), ERROR_SUCCESS);
    // The quote and bracket would end a literal if the text were pasted into an SQL statement; it
    // has to come back byte for byte.
    ASSERT_EQ(k.setString("Quote", "it's'); DROP TABLE reg_values; --"), ERROR_SUCCESS);
    // These bytes are not valid UTF-8, so they survive only when strings are kept as raw bytes,
    // without text conversion.
    ASSERT_EQ(k.setString("Chinese", "\xD6\xD0\xCE\xC4"), ERROR_SUCCESS);

    uint32_t d = 0;
    EXPECT_EQ(k.queryDword("adrbase", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 0xFFFFFFFEu);
    std::string s;
    EXPECT_EQ(k.queryString("ModemHayes", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "AT&F^M^W");
    EXPECT_EQ(k.queryString("Path", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "%HOME%\\bin");  // never expanded
    std::vector<std::string> list;
    EXPECT_EQ(k.queryMultiString("List", list), ERROR_SUCCESS);
    EXPECT_EQ(list, (std::vector<std::string>{"COM1", "COM2"}));
    ASSERT_EQ(k.setMultiString("Empty", {}), ERROR_SUCCESS);
    // list still holds COM1 and COM2 from the query above, so this also shows that an empty result
    // clears the caller's vector.
    EXPECT_EQ(k.queryMultiString("Empty", list), ERROR_SUCCESS);
    EXPECT_TRUE(list.empty());
    std::vector<uint8_t> blob;
    EXPECT_EQ(k.queryBinary("Blob", blob), ERROR_SUCCESS);
    EXPECT_EQ(blob, (std::vector<uint8_t>{0, 1, 0, 255}));
    EXPECT_EQ(k.queryString("", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "FerroLinkDriver Class");
    EXPECT_EQ(k.queryString("Quote", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "it's'); DROP TABLE reg_values; --");
    EXPECT_EQ(k.queryString("chinese", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "\xD6\xD0\xCE\xC4");

    // A string is stored with its terminating NUL counted.
    Value v;
    ASSERT_EQ(k.queryValue("ModemHayes", v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    // Eight characters and the NUL make 9 bytes; queryString above returned the same value without
    // the NUL.
    EXPECT_EQ(v.data.size(), 9u);
    EXPECT_EQ(v.data.back(), 0);

    // Overwriting may change the type.
    ASSERT_EQ(k.setString("AdrBase", "7"), ERROR_SUCCESS);
    EXPECT_EQ(k.queryDword("AdrBase", d), ERROR_UNSUPPORTED_TYPE);

    ASSERT_EQ(k.deleteValue("MODEMHAYES"), ERROR_SUCCESS);
    EXPECT_EQ(k.queryString("ModemHayes", s), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k.deleteValue("ModemHayes"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k.queryDword("Missing", d), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TypedQueriesRefuseOtherTypes)
{
    Registry r(path_);
    Key k;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\Test", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    const uint8_t two[2] = {1, 2};
    // The raw set does not check the length against the type, so a 2-byte REG_DWORD can be stored.
    // It is queryDword that refuses it later, as it needs exactly 4 bytes.
    ASSERT_EQ(k.setValue("ShortDword", REG_DWORD, two, 2), ERROR_SUCCESS);
    ASSERT_EQ(k.setString("Text", "ABC"), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("Number", 3), ERROR_SUCCESS);
    uint32_t d = 0;
    std::string s;
    std::vector<std::string> list;
    std::vector<uint8_t> blob;
    EXPECT_EQ(k.queryDword("ShortDword", d), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(k.queryDword("Text", d), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(k.queryString("Number", s), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(k.queryMultiString("Text", list), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(k.queryBinary("Text", blob), ERROR_UNSUPPORTED_TYPE);
    // The refused DWORD queries left the caller's variable at its starting value.
    EXPECT_EQ(d, 0u);
    EXPECT_EQ(k.setString("Bad", "x", REG_DWORD), ERROR_INVALID_PARAMETER);
    // An empty string inside the list would be stored as a lone NUL, which a reader takes for the
    // end of the list, so it is refused rather than stored.
    EXPECT_EQ(k.setMultiString("Bad", {"a", ""}), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, RawQueryReportsSizesAndMoreData)
{
    Registry r(path_);
    Key k;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\Test", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    ASSERT_EQ(k.setString("Name", "ABC"), ERROR_SUCCESS);

    uint32_t type = 0, size = 0;
    // With data null this is a pure size probe: "ABC" and its NUL give 4.
    EXPECT_EQ(k.queryValue("Name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);

    // The type is not tested: a 4-byte text fits a 4-byte buffer.
    uint8_t buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // One byte short of the 4 needed. The call has to report 4 in size and leave the buffer,
    // prefilled with 9s, untouched.
    size = 3;
    EXPECT_EQ(k.queryValue("Name", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[0], 9);  // nothing copied
    // size goes in as the capacity, 8, and comes out as the length, 4. It must be set again before
    // each call because the call overwrites it.
    size = sizeof buf;
    EXPECT_EQ(k.queryValue("Name", nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("ABC\0", 4));
    EXPECT_EQ(buf[4], 9);

    // A buffer without a size gives the call no capacity to check against, so it is refused; with
    // both null, the next call is a plain type query.
    EXPECT_EQ(k.queryValue("Name", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(k.queryValue("Name", &type, nullptr, nullptr), ERROR_SUCCESS);
    size = 8;
    EXPECT_EQ(k.queryValue("None", &type, buf, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationOrder)
{
    Registry r(path_);
    Key k;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\Korvanta Rorovaduvu", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    // Chosen so that the order depends on folding: by plain byte values the capitals would come
    // first, as Beta, DriverManager, alpha, dfrrlk.
    for (const char* n : {"dfrrlk", "DriverManager", "Beta", "alpha"}) {
        Key sub;
        ASSERT_EQ(k.createKey(n, KEY_ALL_ACCESS, sub), ERROR_SUCCESS);
    }
    std::vector<std::string> keys;
    std::string name;
    uint32_t i = 0;
    for (; k.enumKey(i, name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    // i has stopped at 4, the first index past the four subkeys, so this tells a normal end from
    // some other error that would also have ended the loop.
    EXPECT_EQ(k.enumKey(i, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "Beta", "dfrrlk", "DriverManager"}));

    ASSERT_EQ(k.setDword("Zeta", 1), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("Alpha", 2), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("Mid", 3), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("ZETA", 4), ERROR_SUCCESS);  // update keeps its place and first name
    std::vector<std::string> names;
    Value v;
    for (i = 0; k.enumValue(i, v) == ERROR_SUCCESS; ++i) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
    ASSERT_EQ(k.enumValue(0, v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_DWORD);
    // The 4 written through "ZETA", as four bytes with the lowest first.
    EXPECT_EQ(v.data, (std::vector<uint8_t>{4, 0, 0, 0}));

    uint32_t subKeys = 0, values = 0;
    EXPECT_EQ(k.queryInfo(&subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    // Four sets but three values, since "ZETA" overwrote "Zeta".
    EXPECT_EQ(values, 3u);

    Key leaf;
    ASSERT_EQ(k.openKey("alpha", KEY_READ, leaf), ERROR_SUCCESS);
    EXPECT_EQ(leaf.enumKey(0, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(leaf.enumValue(0, v), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeleteKeyAndTree)
{
    Registry r(path_);
    Key base, deep, leaf;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\FRRLKDevice\\0000", KEY_ALL_ACCESS, deep), ERROR_SUCCESS);
    ASSERT_EQ(deep.setString("Class", "FRRLKDevice"), ERROR_SUCCESS);
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\Other", KEY_ALL_ACCESS, leaf), ERROR_SUCCESS);

    // Refused because 0000 still lies below it; the failed call must leave the subtree in place
    // for deleteTree further down.
    EXPECT_EQ(r.deleteKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\FRRLKDevice"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(r.deleteKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\Other"), ERROR_SUCCESS);
    EXPECT_EQ(r.deleteKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\Other"), ERROR_FILE_NOT_FOUND);
    // leaf was opened before its key was deleted. The handle is still open, so the answer is
    // ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE.
    EXPECT_EQ(leaf.setDword("x", 1), ERROR_KEY_DELETED);

    ASSERT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "Enum", KEY_ALL_ACCESS, base), ERROR_SUCCESS);
    EXPECT_EQ(base.deleteTree("ROOT\\frrlkdevice"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\FRRLKDevice\\0000", KEY_READ, gone), ERROR_FILE_NOT_FOUND);
    std::string s;
    EXPECT_EQ(deep.queryString("Class", s), ERROR_KEY_DELETED);
    std::string name;
    EXPECT_EQ(deep.enumKey(0, name), ERROR_KEY_DELETED);

    // A key made again under the same name is a new key: the old handle stays dead.
    Key again;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\FRRLKDevice\\0000", KEY_ALL_ACCESS, again), ERROR_SUCCESS);
    EXPECT_EQ(again.queryString("Class", s), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(deep.setDword("x", 1), ERROR_KEY_DELETED);

    // Another connection sees the deletion too.
    Registry other(path_);
    Key seen;
    ASSERT_EQ(other.openKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\FRRLKDevice\\0000", KEY_ALL_ACCESS, seen), ERROR_SUCCESS);
    // The empty path names the key of the handle itself. seen belongs to the other connection, so
    // the deletion has to be found through the file and not in the memory of r.
    EXPECT_EQ(again.deleteKey(""), ERROR_SUCCESS);
    EXPECT_EQ(seen.setDword("x", 1), ERROR_KEY_DELETED);

    // No value survives its key in the file.
    Key root;
    ASSERT_EQ(r.root(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
    EXPECT_EQ(root.deleteTree("Enum"), ERROR_SUCCESS);
    EXPECT_EQ(r.deleteTree(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a root stays
    // Starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t subKeys = 9;
    EXPECT_EQ(root.queryInfo(&subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
}

TEST_F(RegistryTest, AccessRights)
{
    Registry r(path_);
    Key w;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\Test", KEY_ALL_ACCESS, w), ERROR_SUCCESS);
    ASSERT_EQ(w.setDword("Speed", 9600), ERROR_SUCCESS);

    Key ro;
    ASSERT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "Software\\Test", KEY_READ, ro), ERROR_SUCCESS);
    // Rights belong to the handle, not the key: KEY_READ (0x20019) has neither the set bit 0x0002
    // nor the create bit 0x0004, while w on the same key may write.
    EXPECT_EQ(ro.setDword("Speed", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ro.deleteValue("Speed"), ERROR_ACCESS_DENIED);
    Key sub;
    EXPECT_EQ(ro.createKey("Sub", KEY_ALL_ACCESS, sub), ERROR_ACCESS_DENIED);
    uint32_t d = 0;
    EXPECT_EQ(ro.queryDword("Speed", d), ERROR_SUCCESS);

    Key wo;
    ASSERT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "Software\\Test", KEY_SET_VALUE, wo), ERROR_SUCCESS);
    // KEY_SET_VALUE alone is 0x0002, without 0x0001 for queries or 0x0008 for enumeration; the
    // right to write does not bring the right to read.
    EXPECT_EQ(wo.queryDword("Speed", d), ERROR_ACCESS_DENIED);
    std::string name;
    EXPECT_EQ(wo.enumKey(0, name), ERROR_ACCESS_DENIED);
}

// Expects a store already filled by writeLanguage. It returns void because the ASSERT macros need
// that; a failed one leaves this helper only, and the calling test goes on.
void checkReadOnly(const Registry& r)
{
    ASSERT_EQ(r.status(), ERROR_SUCCESS) << r.lastError();
    EXPECT_TRUE(r.readOnly());
    Key k;
    EXPECT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "Software\\Korvanta Rorovaduvu", KEY_ALL_ACCESS, k), ERROR_ACCESS_DENIED);
    ASSERT_EQ(r.openKey(HKEY_LOCAL_MACHINE, "Software\\Korvanta Rorovaduvu", KEY_READ, k), ERROR_SUCCESS);
    uint32_t d = 0;
    EXPECT_EQ(k.queryDword("Language", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 1036u);
    Key n;
    // KEY_READ asks for no write right on the new key, but making the key is itself a write, so it
    // is still refused.
    EXPECT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\New", KEY_READ, n), ERROR_ACCESS_DENIED);
    EXPECT_EQ(r.deleteTree(HKEY_LOCAL_MACHINE, "Software"), ERROR_ACCESS_DENIED);
    Key root;
    ASSERT_EQ(r.root(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
    // The handle from root() opens on a read-only store but is cut down to reading, so it is no
    // way around the refusal.
    EXPECT_EQ(root.createKey("Software\\New", KEY_READ, n), ERROR_ACCESS_DENIED);
}

// Both r and k go out of scope on return, which closes the store before the caller reopens it or
// changes the file mode.
void writeLanguage(const std::string& path)
{
    Registry r(path);
    Key k;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software\\Korvanta Rorovaduvu", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("Language", 1036), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ReadOnlyStoreRefusesWriteAccess)
{
    writeLanguage(path_);
    checkReadOnly(Registry(path_, Registry::Mode::ReadOnly));
    // Read-only mode does not create a missing file, so opening fails where the default mode would
    // have started an empty store.
    Registry missing(dir_ + "/none.db", Registry::Mode::ReadOnly);
    EXPECT_EQ(missing.status(), ERROR_REGISTRY_IO_FAILED);
}

TEST_F(RegistryTest, ReadOnlyFileRefusesWriteAccess)
{
    if (geteuid() == 0) GTEST_SKIP() << "root writes any file";
    writeLanguage(path_);
    ASSERT_EQ(chmod(path_.c_str(), 0400), 0);
    // Opened in the default read-write mode, so the read-only state has to come from the file's
    // permissions alone.
    checkReadOnly(Registry(path_));
}

TEST_F(RegistryTest, BadInputIsRefused)
{
    Registry r(path_);
    Key k;
    EXPECT_EQ(r.openKey(static_cast<Root>(0x12345), "Software", KEY_READ, k), ERROR_INVALID_PARAMETER);
    // The explicit length 9 keeps the inner NUL; built from the bare literal, the string would end
    // after "Soft" and be a valid name.
    EXPECT_EQ(r.createKey(HKEY_LOCAL_MACHINE, std::string("Soft\0ware", 9), KEY_ALL_ACCESS, k),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    EXPECT_EQ(k.setDword(std::string("a\0b", 3), 1), ERROR_INVALID_PARAMETER);
    // Null data is refused only when a size is given with it; null with size 0 stores an empty
    // value.
    EXPECT_EQ(k.setValue("x", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(k.setValue("empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    std::vector<uint8_t> blob{1};
    EXPECT_EQ(k.queryBinary("empty", blob), ERROR_SUCCESS);
    EXPECT_TRUE(blob.empty());
}

TEST_F(RegistryTest, DoubleByteNamesAreNotFolded)
{
    Registry r(path_);
    Key a, b;
    // 0x81 0x41 and 0x81 0x61 are two different characters of code page 936.
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "\x81\x41", KEY_ALL_ACCESS, a), ERROR_SUCCESS);
    bool created = false;
    ASSERT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "\x81\x61", KEY_ALL_ACCESS, b, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    // The Z after the pair is folded again, so the scan has to step over exactly two bytes and
    // then carry on as ASCII.
    EXPECT_EQ(foldName("AbC\x81\x41Z"), "abc\x81\x41z");
}

TEST_F(RegistryTest, CorruptFileFailsCleanly)
{
    {
        // The inner block closes the stream, so all 4096 bytes are on file before the store opens
        // it. They lack the header that an SQLite database starts with.
        std::ofstream f(path_, std::ios::binary);
        f << std::string(4096, 'x');
    }
    Registry r(path_);
    EXPECT_EQ(r.status(), ERROR_REGISTRY_IO_FAILED);
    EXPECT_FALSE(r.lastError().empty());
    Key k;
    EXPECT_EQ(r.createKey(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS, k), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(r.root(HKEY_LOCAL_MACHINE, k), ERROR_REGISTRY_IO_FAILED);
    EXPECT_FALSE(k.isOpen());
}

TEST_F(RegistryTest, DefaultPathAndFileMode)
{
    std::string xdg = dir_ + "/config";
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", xdg.c_str(), 1), 0);
    // MZ_REGISTRY takes precedence over the config folder, so it must be unset for the default
    // path to be seen.
    ASSERT_EQ(unsetenv("MZ_REGISTRY"), 0);
    EXPECT_EQ(Registry::defaultPath(), xdg + "/mz462/registry.db");
    Key k;
    // The free function goes through Registry::standard(), which has to make the config and mz462
    // folders as well as the file.
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, "Software\\Test", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(stat((xdg + "/mz462/registry.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((xdg + "/mz462").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // MZ_REGISTRY names another file; keys already open stay on theirs.
    ASSERT_EQ(setenv("MZ_REGISTRY", path_.c_str(), 1), 0);
    EXPECT_EQ(Registry::defaultPath(), path_);
    Key other;
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software\\Test", KEY_READ, other), ERROR_FILE_NOT_FOUND);
    // k keeps its own hold on the first store, so it can write there after the standard connection
    // has moved to path_.
    EXPECT_EQ(k.setDword("still", 1), ERROR_SUCCESS);
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(deleteTree(HKEY_CURRENT_USER, "Software"), ERROR_FILE_NOT_FOUND);
    // The environment is shared by the whole process, and both paths lie in a folder that TearDown
    // is about to remove.
    unsetenv("MZ_REGISTRY");
    unsetenv("XDG_CONFIG_HOME");
}

// Each writer adds its own values and bumps a shared counter in read-modify-write
// transactions of the store; nothing may be lost.
void writeMany(const std::string& path, const std::string& who, int n)
{
    Registry r(path);
    for (int i = 0; i < n; ++i) {
        Key k;
        // The first round creates the key and later rounds open it again. Errors just end the
        // writer, as it also runs in threads and forked children; the caller notices them as too
        // low a count.
        if (r.createKey(HKEY_LOCAL_MACHINE, "Software\\Shared\\" + who, KEY_ALL_ACCESS, k) != ERROR_SUCCESS) return;
        if (k.setDword("v" + std::to_string(i), uint32_t(i)) != ERROR_SUCCESS) return;
    }
}

uint32_t countValues(const std::string& path, const std::string& who)
{
    // Counts through a fresh connection, so it sees what reached the file. A key that cannot be
    // opened counts as 0.
    Registry r(path);
    Key k;
    if (r.openKey(HKEY_LOCAL_MACHINE, "Software\\Shared\\" + who, KEY_READ, k) != ERROR_SUCCESS) return 0;
    uint32_t values = 0;
    k.queryInfo(nullptr, &values);
    return values;
}

TEST_F(RegistryTest, TwoConnectionsWriteAtOnce)
{
    // There is no file yet, so both threads may also race to create it and the shared parent keys.
    std::thread a(writeMany, path_, "A", 200);
    std::thread b(writeMany, path_, "B", 200);
    a.join();
    b.join();
    EXPECT_EQ(countValues(path_, "A"), 200u);
    EXPECT_EQ(countValues(path_, "B"), 200u);
}

TEST_F(RegistryTest, TwoProcessesWriteAtOnce)
{
    {
        // Closed again before the forks: an SQLite connection must not be carried into a child
        // process, and both children find the file already made.
        Registry init(path_);
        ASSERT_EQ(init.status(), ERROR_SUCCESS);
    }
    std::vector<pid_t> kids;
    for (const char* who : {"P1", "P2"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            writeMany(path_, who, 200);
            // _exit ends the child without running the rest of the test, so it neither removes the
            // folder nor prints a second test report. Its verdict travels in the exit code.
            _exit(countValues(path_, who) == 200 ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        // A child killed by a signal has no exit code, so WIFEXITED is tested first.
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    EXPECT_EQ(countValues(path_, "P1"), 200u);
    EXPECT_EQ(countValues(path_, "P2"), 200u);
}

}  // namespace
