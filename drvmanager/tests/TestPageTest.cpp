// The Test page apart from a driver: its requests and reply checks, the error names, and the
// page on fake drivers (no driver, instance ranges, a driver that does not open).
#include <gtest/gtest.h>

#include "drvmanager/TestPage.h"
#include "drvmanager/TestRequests.h"
#include "drvmanager/VYREDriverManager.h"
#include "drvmanager/VYREDriverRegister.h"
#include "drvmanager/tests/Fakes.h"
#include "platform/com/Server.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

using namespace vyre;
using namespace vyretest;

namespace {

// The table walks the types 0 to 5 and pins for each the full request length and the first byte a
// good reply must start with.
TEST(TestRequests, Bytes)
{
    struct Row {
        int type;
        std::size_t length;
        uint8_t expected;
    } rows[] = {{0, 4, 0x31}, {1, 3, 0xFB}, {2, 32, 0xFB}, {3, 128, 0xFB}, {4, 240, 0xFB}, {5, 1024, 0xFB}};
    for (const Row& r : rows) {
        TestRequest q;
        ASSERT_TRUE(buildTestRequest(r.type, &q)) << r.type;
        EXPECT_EQ(q.bytes.size(), r.length);
        EXPECT_EQ(q.expectedCode, r.expected);
    }
    TestRequest read, mirror;
    buildTestRequest(0, &read);
    EXPECT_EQ(read.bytes, (std::vector<uint8_t>{0x01, 0x07, 0x06, 0x00}));
    buildTestRequest(1, &mirror);
    EXPECT_EQ(mirror.bytes, (std::vector<uint8_t>{0xFA, 0x07, 0x01}));
    // Each mirror request has two leading bytes, so data value i sits at bytes[2 + i]. Values
    // start at 1, so index 196 holds 197 and index 197 starts again at 1. The last byte is data
    // index 1021, and 1021 % 197 is 36, which gives 37.
    TestRequest big;
    buildTestRequest(5, &big);
    EXPECT_EQ(big.bytes[2 + 196], 197);
    EXPECT_EQ(big.bytes[2 + 197], 1) << "the values run in a cycle of 197";
    EXPECT_EQ(big.bytes[1023], uint8_t((1021 % 197) + 1));
    // 6 and -1 lie just outside the accepted types on either side. Only the return value is
    // checked, so what a refused call leaves in big is not pinned.
    EXPECT_FALSE(buildTestRequest(6, &big));
    EXPECT_FALSE(buildTestRequest(-1, &big));
}

TEST(TestRequests, ReplyChecks)
{
    TestRequest read, mirror3, mirror32;
    buildTestRequest(0, &read);
    buildTestRequest(1, &mirror3);
    buildTestRequest(2, &mirror32);
    // A right mirror reply is the code 0xFB followed by the request's data without its two leading
    // bytes, here 1 + 30 = 31 bytes.
    std::vector<uint8_t> echo32 = {0xFB};
    echo32.insert(echo32.end(), mirror32.bytes.begin() + 2, mirror32.bytes.end());
    std::vector<uint8_t> wrong32 = echo32;
    // Flipping every bit guarantees a different byte while the length stays right, so only a
    // comparison of the contents can catch it.
    wrong32[10] ^= 0xFF;
    // In the read rows 0x40 is bit 6 alone and 0xBF is every bit but that one, so the pair proves
    // that s6 comes from bit 6 and from nothing else. The s6 column counts only in the ReadOk
    // rows; elsewhere its 0 is a filler.
    struct Row {
        const char* what;
        int type;
        const TestRequest* request;
        std::vector<uint8_t> reply;
        bool none;
        ReplyVerdict verdict;
        int s6;
    } rows[] = {
        {"read, %S6 set", 0, &read, {0x31, 0x40}, false, ReplyVerdict::ReadOk, 1},
        {"read, %S6 clear", 0, &read, {0x31, 0x00}, false, ReplyVerdict::ReadOk, 0},
        {"read, other bits", 0, &read, {0x31, 0xBF}, false, ReplyVerdict::ReadOk, 0},
        {"read without its byte", 0, &read, {0x31}, false, ReplyVerdict::NoData, 0},
        {"refused", 0, &read, {0xFD, 0x07, 0xFF}, false, ReplyVerdict::BadCode, 0},
        {"no reply", 0, &read, {}, true, ReplyVerdict::NoData, 0},
        {"mirror of 3", 1, &mirror3, {0xFB, 0x01}, false, ReplyVerdict::MirrorOk, 0},
        {"mirror one byte short", 1, &mirror3, {0xFB}, false, ReplyVerdict::MirrorBad, 0},
        {"mirror one byte long", 1, &mirror3, {0xFB, 0x01, 0x02}, false, ReplyVerdict::MirrorBad, 0},
        {"mirror of 32", 2, &mirror32, echo32, false, ReplyVerdict::MirrorOk, 0},
        {"mirror of 32, a byte changed", 2, &mirror32, wrong32, false, ReplyVerdict::MirrorBad, 0},
        {"mirror answered as a read", 1, &mirror3, {0x31, 0x01}, false, ReplyVerdict::BadCode, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // data() of an empty vector may or may not be null, so the "no reply" row passes nullptr
        // explicitly, with length 0.
        const ReplyCheck c = checkTestReply(r.type, *r.request, r.none ? nullptr : r.reply.data(), int(r.reply.size()));
        EXPECT_EQ(c.verdict, r.verdict);
        if (r.verdict == ReplyVerdict::ReadOk) {
            EXPECT_EQ(c.s6, r.s6);
        }
    }
}

TEST(TestRequests, ErrorNames)
{
    // Codes from 27 up share one fallback name, sampled at 27, 40 and 65535. The last is the code
    // the worker's message carries in WorkerRoadTest.
    struct Row {
        unsigned code;
        const char* name;
    } rows[] = {{0, "ENOERROR"},       {13, "ETIMEOUT"},      {17, "EATTEMPTINGLINKUP"}, {26, "EABORTED"},
                {27, "EUNKNOWNERROR"}, {40, "EUNKNOWNERROR"}, {65535, "EUNKNOWNERROR"}};
    for (const Row& r : rows) EXPECT_STREQ(netErrorName(r.code), r.name) << r.code;
}

// Each test gets its own registry, driver manager, Test control and hidden parent window. A test
// names its fake drivers, adds them to manager_, and only then calls activate(), so the page finds
// them when it comes up.
class TestPageOnFakes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("LANG", "C", 1);
        ::setenv("DFRRLK_DIR", registry_.folder.path("devices").c_str(), 1);
        // The reference taken here covers the registration call and is given back at once; the
        // fixture keeps only the cookie, which TearDown needs to revoke the class object.
        auto* f = new com::ClassFactory<VYREDriverRegister>(module_);
        f->AddRef();
        com::CoRegisterClassObject(CLSID_VYREDriverRegister, f, &cookie_);
        f->Release();
        // Both objects are reference counted. The AddRef calls give the fixture its own reference,
        // and TearDown ends it with Release, never with delete.
        manager_ = new VYREDriverManager(module_);
        manager_->AddRef();
        test_ = new VYRETest(module_);
        test_->AddRef();
        // The popup is created without being shown. A test that checks visibility must call
        // ShowWindow on it first, because a child of a hidden window never counts as visible.
        parent_.Create(nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0);
    }
    void TearDown() override
    {
        // The order matters: the page goes while its parent window and the manager still exist,
        // and the fakes leave the manager before they are destroyed as members of the fixture.
        test_->Deactivate();
        test_->Release();
        parent_.DestroyWindow();
        // Both fakes are removed whatever the test added, so RemoveDriver has to accept a driver
        // that the manager does not hold.
        for (FakeDriver* d : {&a_, &b_}) manager_->RemoveDriver(d);
        manager_->Release();
        com::CoRevokeClassObject(cookie_);
        ::unsetenv("DFRRLK_DIR");
    }
    TestPage* activate()
    {
        // The manager is the single object handed to the control, and it is handed over before
        // Activate.
        com::IUnknown* frame = static_cast<IVYREDriverManager*>(manager_);
        test_->SetObjects(1, &frame);
        EXPECT_EQ(test_->Activate(&parent_, CRect(0, 0, 400, 300), TRUE), com::S_OK);
        // The cast gives null when there is no page dialog or it is of another class, which is why
        // the tests assert on the result before they use it.
        return dynamic_cast<TestPage*>(test_->pageDialog());
    }
    // A control that does not exist counts as not shown, so an EXPECT_FALSE on this also passes
    // for an id the page lacks.
    static bool shown(TestPage* p, int id) { return p->GetDlgItem(id) && p->GetDlgItem(id)->IsWindowVisible(); }

    OwnRegistry registry_;
    com::Module module_;
    uint32_t cookie_ = 0;
    VYREDriverManager* manager_ = nullptr;
    VYRETest* test_ = nullptr;
    CWnd parent_;
    FakeDriver a_, b_;
    // Records the message boxes raised during a test; asked() gives their texts and captions.
    ui::test::MessageBoxHook boxes_;
};

TEST_F(TestPageOnFakes, WithoutDriversOnlyTheNoticeShows)
{
    parent_.ShowWindow(SW_SHOW);
    TestPage* page = activate();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shown(page, TestPage::IDC_NO_DRIVER));
    for (int id : {205, 217, 213, 204, 209, 218, 219}) EXPECT_FALSE(shown(page, id)) << id;
}

TEST_F(TestPageOnFakes, InstanceRangeFollowsTheSelectedDriver)
{
    // The number of open names sets the number of instances: one for the first driver, four for
    // the second.
    a_.name = "One";
    a_.openNames = {"A1"};
    b_.name = "Four";
    b_.openNames = {"B1", "B2", "B3", "B4"};
    manager_->AddDriver(&a_);
    manager_->AddDriver(&b_);
    parent_.ShowWindow(SW_SHOW);
    TestPage* page = activate();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(shown(page, TestPage::IDC_NO_DRIVER));
    EXPECT_EQ(page->combo(TestPage::IDC_TYPE)->GetCount(), 6);
    EXPECT_EQ(page->combo(TestPage::IDC_TYPE)->GetLBText(5), "READ %S6");
    EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_STATE), "Disconnected");
    // The first driver is selected after activation, so the range is 1 to 1 until the second is
    // chosen.
    EXPECT_EQ(page->highestInstance(), 1);
    page->combo(TestPage::IDC_DRIVER)->userSelect(1);
    EXPECT_EQ(page->highestInstance(), 4);
    int lo = 0, hi = 0;
    page->spin(TestPage::IDC_SPIN)->GetRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 4);
    // Choosing the same driver again runs the selection code with 3 in the field; 3 lies within 1
    // to 4 and must survive.
    page->SetDlgItemText(TestPage::IDC_INSTANCE, "3");
    page->combo(TestPage::IDC_DRIVER)->userSelect(1);
    EXPECT_EQ(page->instance(), 3) << "within the range it stays";
    // 6 is past the top of 4, so reading the field fails. The count of exactly one box also shows
    // that activation and the earlier selections raised none.
    page->SetDlgItemText(TestPage::IDC_INSTANCE, "6");
    EXPECT_FALSE(page->UpdateData(true));
    ASSERT_EQ(boxes_.asked().size(), 1u) << "the range message";
    // Back on the driver with one instance, both the stored value and the field's text must fall
    // to 1.
    page->combo(TestPage::IDC_DRIVER)->userSelect(0);
    EXPECT_EQ(page->instance(), 1);
    EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_INSTANCE), "1");
}

TEST_F(TestPageOnFakes, ADriverThatDoesNotOpenLeavesThePageDisconnected)
{
    a_.name = "Absent";
    // The manager takes the driver without complaint; the failure appears only when Connect tries
    // to open this name.
    a_.openNames = {"NOSUCHDRIVER"};
    manager_->AddDriver(&a_);
    TestPage* page = activate();
    ASSERT_NE(page, nullptr);
    page->button(TestPage::IDC_CONNECT)->click();
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].text, "Cannot open the driver !");
    EXPECT_EQ(boxes_.asked()[0].caption, "VYRETest Error");
    // A failed Connect must leave nothing half started: the state is back at 0, with no worker, no
    // timer, and a button that offers to connect again.
    EXPECT_EQ(page->state(), 0);
    EXPECT_EQ(page->worker(), nullptr);
    EXPECT_FALSE(page->HasTimer(TestPage::kTimerId));
    EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_CONNECT), "Connect");
}

}  // namespace
