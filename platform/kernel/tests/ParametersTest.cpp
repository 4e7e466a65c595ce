/*
 * Checks how driver parameters are read from a registry store into the caller's variables, and how
 * kernel paths are split into a root and a subkey. The fixture gives each test a store in a fresh
 * temporary directory. Tests write values through the registry interface, run queryParameters()
 * over a table whose entries point into a Params object, and then compare both the variables and
 * the found marks.
 */
#include "platform/kernel/Parameters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace kern;

namespace {

class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/mzkern-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        store_ = std::make_unique<reg::Registry>(dir_ + "/registry.db");
        ASSERT_EQ(store_->status(), reg::ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The store is closed before its directory is removed, so that no open database file is
        // left behind.
        store_.reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // A part of the driver's own table: numbers and texts with their defaults.
    struct Params {
        // 99 and "x" differ from the defaults in the table, so a variable that the query failed to
        // write is noticed.
        int32_t portName = 99, speed = 99, linkTimeOut = 99, rxTxTempo = 99;
        std::string modemNumber = "x", modemPass = "x";
    };
    // The entries keep pointers into p, which must outlive the table. Tests address the entries by
    // position: 0 is PortName, 1 Speed, 4 ModemNumber and 5 ModemPass.
    std::vector<ParamQuery> table(Params& p)
    {
        return {
            ParamQuery::number("PortName", &p.portName, 0),
            ParamQuery::number("Speed", &p.speed, 9600),
            ParamQuery::number("LinkTimeOut", &p.linkTimeOut, -1),
            ParamQuery::number("RxTxTempo", &p.rxTxTempo, -1),
            ParamQuery::text("ModemNumber", &p.modemNumber, "", 63),
            ParamQuery::text("ModemPass", &p.modemPass, "", 63),
        };
    }

    std::string dir_;
    std::unique_ptr<reg::Registry> store_;
};

// Names the same key as kSub below, once as a full kernel path and once relative to
// HKEY_LOCAL_MACHINE.
const char* const kPath = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters";
const char* const kSub = "System\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters";

// A missing key is reported in the status, yet the defaults are still written, so a caller may go
// on with them.
TEST_F(ParametersTest, MissingKeyGivesEveryDefault)
{
    Params p;
    auto t = table(p);
    EXPECT_EQ(queryParameters(kPath, t, store_.get()), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(p.portName, 0);
    EXPECT_EQ(p.speed, 9600);
    EXPECT_EQ(p.linkTimeOut, -1);
    EXPECT_EQ(p.modemNumber, "");
    for (const auto& q : t) EXPECT_FALSE(q.found) << q.name;
}

// One unusable value neither fails the query nor disturbs its neighbours: the status is success,
// that entry takes its default and its found mark stays false.
TEST_F(ParametersTest, ValuesReplaceDefaultsOnlyWhenUsable)
{
    reg::Key k;
    ASSERT_EQ(store_->createKey(reg::HKEY_LOCAL_MACHINE, kSub, reg::KEY_ALL_ACCESS, k), reg::ERROR_SUCCESS);
    k.setDword("portname", 2);              // names without regard to case
    k.setDword("LinkTimeOut", 0xFFFFFFFF);  // -1 as a registry number
    k.setString("Speed", "19200");          // wrong type: default
    k.setString("ModemNumber", "0123456789");
    // 64 characters against the limit of 63 in the table; the text is dropped whole and not cut.
    k.setString("ModemPass", std::string(64, 'p'));  // does not fit: default
    k.setString("StationID", "(Default) ");          // not in the table: ignored
    Params p;
    auto t = table(p);
    EXPECT_EQ(queryParameters(kPath, t, store_.get()), STATUS_SUCCESS);
    EXPECT_EQ(p.portName, 2);
    EXPECT_EQ(p.linkTimeOut, -1);
    EXPECT_EQ(p.speed, 9600);
    EXPECT_EQ(p.rxTxTempo, -1);
    EXPECT_EQ(p.modemNumber, "0123456789");
    EXPECT_EQ(p.modemPass, "");
    EXPECT_TRUE(t[0].found);
    EXPECT_FALSE(t[1].found);
    EXPECT_TRUE(t[4].found);
    EXPECT_FALSE(t[5].found);
}

TEST_F(ParametersTest, StandardStoreAndUnreadableStore)
{
    {
        // The inner block closes the key before the same file is opened a second time through the
        // environment variable.
        reg::Key k;
        ASSERT_EQ(store_->createKey(reg::HKEY_LOCAL_MACHINE, kSub, reg::KEY_ALL_ACCESS, k), reg::ERROR_SUCCESS);
        k.setDword("Speed", 4800);
    }
    std::string path = dir_ + "/registry.db";
    // Without a store argument the query below reads the file that MZ_REGISTRY names.
    ASSERT_EQ(setenv("MZ_REGISTRY", path.c_str(), 1), 0);
    Params p;
    auto t = table(p);
    EXPECT_EQ(queryParameters(kPath, t), STATUS_SUCCESS);
    EXPECT_EQ(p.speed, 4800);

    std::string bad = dir_ + "/bad.db";
    // 2048 bytes of text do not form a database, so the store cannot be read; the defaults must be
    // written all the same.
    std::ofstream(bad) << std::string(2048, 'z');
    reg::Registry corrupt(bad);
    Params q;
    auto t2 = table(q);
    EXPECT_EQ(queryParameters(kPath, t2, &corrupt), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(q.speed, 9600);
    // The variable belongs to the whole process and would otherwise reach tests that run later.
    unsetenv("MZ_REGISTRY");
}

// Root names match without regard to case and only as whole components, so MachineX is refused. A
// path that does not begin with Registry is taken as a subkey of the local machine root, with or
// without a leading backslash.
TEST(KernelPathTest, Split)
{
    struct Case {
        const char* path;
        bool ok;
        reg::Root root;
        const char* sub;
    } cases[] = {
        {"\\Registry\\Machine\\System\\X", true, reg::HKEY_LOCAL_MACHINE, "System\\X"},
        {"\\REGISTRY\\MACHINE", true, reg::HKEY_LOCAL_MACHINE, ""},
        {"\\Registry\\User\\S-1\\Software", true, reg::HKEY_USERS, "S-1\\Software"},
        {"System\\X", true, reg::HKEY_LOCAL_MACHINE, "System\\X"},
        {"\\System\\X", true, reg::HKEY_LOCAL_MACHINE, "System\\X"},
        {"\\Registry\\MachineX\\Y", false, reg::HKEY_LOCAL_MACHINE, ""},  // no such root
        {"\\Registry\\Foo\\X", false, reg::HKEY_LOCAL_MACHINE, ""},
        {"\\Registry", false, reg::HKEY_LOCAL_MACHINE, ""},
    };
    for (const Case& c : cases) {
        // No case expects this root, so a split that succeeds without setting it shows up.
        reg::Root root = reg::HKEY_CLASSES_ROOT;
        std::string sub;
        EXPECT_EQ(splitKernelPath(c.path, root, sub), c.ok) << c.path;
        // After a refused path the outputs carry no promise and are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(root, c.root) << c.path;
        EXPECT_EQ(sub, c.sub) << c.path;
    }
}

}  // namespace
