// The live-value tables without a controller: name completion, user counts,
// resolution failures and the ring of tables.
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/vqFindFile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqValue.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/ScopedEnv.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

namespace {

namespace fs = std::filesystem;

// Runs each test against a started package with a new application open. The folder name holds the
// process id and the test's name, so tests running at the same time do not share files.
struct AnimationTest : ::testing::Test {
    void SetUp() override
    {
        folder = fs::path(MZ_BUILD_DIR) / ("animation_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* table : {"RESWORD.TBL", "PLCCODE.TBL"})
            fs::copy_file(fs::path(MZ_SOURCE_DATA_DIR) / table, folder / table);
        ::setenv("MZ462WIN", folder.c_str(), 1);
        // Comes after MZ462WIN is set, so that the folder of an earlier test is not used again;
        // TearDown does the same after unsetting it.
        vqFindFile::resetInstallFolder();
        // Has to be in place before the application is built, so that its settings go to the
        // test's folder and not to the user's own.
        configHome = std::make_unique<mztest::ScopedEnv>("XDG_CONFIG_HOME", (folder / "config").string());
        app = std::make_unique<CMainApp>();
        ASSERT_TRUE(app->InitInstance());
        session = static_cast<CMainFrame*>(app->m_pMainWnd)->session;
        ASSERT_TRUE(session->newApplication());
        manager = CSessionManager::liveValueManager;
        ASSERT_NE(manager, nullptr);
    }
    // Runs even when an assertion in SetUp failed, so app may still be null here. The application
    // goes first, while its folder and environment still exist.
    void TearDown() override
    {
        app.reset();
        ui::test::processEvents();
        fs::remove_all(folder);
        ::unsetenv("MZ462WIN");
        vqFindFile::resetInstallFolder();
        configHome.reset();
    }
    vqPLCObjectList* objects() { return session->currentApplication()->GetObjList(); }

    // Built with the fixture, hence in place before SetUp starts the program.
    ui::test::MessageBoxHook boxes;
    fs::path folder;
    std::unique_ptr<mztest::ScopedEnv> configHome;
    std::unique_ptr<CMainApp> app;
    // Borrowed, like manager: both pointers are dead once app is reset.
    CSessionManager* session = nullptr;
    CAnimationManager* manager = nullptr;
};

// A bare function block name gets a default member that depends on its kind, such as .V for %TM3
// and .S for %DR0. Completing the result again changes nothing, and PUMP_TM is left alone although
// it contains TM.
TEST_F(AnimationTest, NamesAreCompletedOnceAndSymbolsNever)
{
    const std::pair<const char*, const char*> cases[] = {
        {"%C5", "%C5.V"},   {"%C5.P", "%C5.P"},     {"%TM3", "%TM3.V"},   {"%TM3.V", "%TM3.V"},
        {"%DR0", "%DR0.S"}, {"%PWM0", "%PWM0.R"},   {"%PLS0", "%PLS0.Q"}, {"%FC0", "%FC0.V"},
        {"%MW4", "%MW4"},   {"PUMP_TM", "PUMP_TM"}, {"%I0.1", "%I0.1"},
    };
    for (const auto& [name, completed] : cases)
        EXPECT_STREQ(static_cast<const char*>(CAnimationTable::completeName(name)), completed) << name;
}

TEST_F(AnimationTest, ItemsCountTheirUsersAndLeaveWithTheLast)
{
    CAnimationTable table(objects());
    ASSERT_TRUE(table.addReference("%TM3"));
    // Completion turns %TM3 into %TM3.V, so both spellings meet in one item with two users. Either
    // spelling may then be used to find or remove it.
    ASSERT_TRUE(table.addReference("%TM3.V"));
    ASSERT_EQ(table.itemCount(), 1);
    EXPECT_EQ(table.findItem("%TM3")->userCount, 2);
    EXPECT_TRUE(table.removeReference("%TM3"));
    ASSERT_NE(table.findItem("%TM3.V"), nullptr);
    EXPECT_EQ(table.findItem("%TM3.V")->userCount, 1);
    EXPECT_TRUE(table.removeReference("%TM3"));
    EXPECT_EQ(table.findItem("%TM3"), nullptr);
    EXPECT_EQ(table.firstItem(), nullptr);
    EXPECT_TRUE(table.removeReference("%TM3"));  // not there: still a success

    vqValue v;
    // Reading a name the table does not hold reports an error code and does not add the name.
    EXPECT_EQ(table.readValue("%MW1", v).code(), 2302);
    EXPECT_FALSE(table.addReference("%NOTHING99"));
    EXPECT_EQ(table.itemCount(), 0);
}

// Deletes the head and then an inner item, the two cases in which different links have to be
// mended.
TEST_F(AnimationTest, ItemsKeepTheirOrderAcrossDeletions)
{
    CAnimationTable table(objects());
    for (const char* n : {"%MW0", "%MW1", "%MW2", "%MW3"}) ASSERT_TRUE(table.addReference(n)) << n;
    ASSERT_TRUE(table.removeReference("%MW0"));  // the first
    ASSERT_TRUE(table.removeReference("%MW2"));  // one inside
    std::vector<std::string> names;
    for (CAnimationItem* i = table.firstItem(); i; i = table.nextItem(i))
        names.push_back(static_cast<const char*>(i->name));
    EXPECT_EQ(names, (std::vector<std::string>{"%MW1", "%MW3"}));
    table.removeAll();
    EXPECT_EQ(table.firstItem(), nullptr);
}

TEST_F(AnimationTest, TablesFormARingAndReleaseStateRequests)
{
    EXPECT_EQ(manager->current(), nullptr);
    // Allocated with new because the test chooses the order of deletion. A table joins the
    // manager's chain when constructed and leaves it when deleted.
    auto* a = new CAnimationTable(objects());
    auto* b = new CAnimationTable(objects());
    auto* c = new CAnimationTable(objects());
    EXPECT_EQ(manager->current(), a);
    EXPECT_EQ(a->nextTable(), b);
    EXPECT_EQ(b->nextTable(), c);
    EXPECT_EQ(c->nextTable(), nullptr);
    // One request against three deletions: the first brings the count to 0, and the later two must
    // leave it there.
    manager->requestPlcState();
    delete a;  // the current one: the next takes its place
    EXPECT_EQ(manager->current(), b);
    EXPECT_EQ(manager->plcStateRequests(), 0u);
    delete c;
    EXPECT_EQ(b->nextTable(), nullptr);
    delete b;  // the counter never goes below 0
    EXPECT_EQ(manager->plcStateRequests(), 0u);
    EXPECT_EQ(manager->current(), nullptr);
}

// The tick is made by hand with step(). Even with a started table and an item to read, no batch is
// built or sent, and the values stay marked as not valid.
TEST_F(AnimationTest, WithoutCommunicationATickDoesNothing)
{
    CAnimationTable table(objects());
    ASSERT_TRUE(table.addReference("%MW0"));
    table.start();
    manager->step();
    EXPECT_FALSE(manager->batchPending());
    EXPECT_EQ(manager->batchSize(), 0);
    EXPECT_EQ(manager->batchesSent(), 0u);
    EXPECT_FALSE(table.valuesValid);
}

}  // namespace
