// The errors window offscreen in the package: what it draws from the open program's log, its
// scroll range, and its registration with the main frame.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include <memory>
#include <string>

#include "platform/ui/CDC.h"
#include "platform/ui/DocView.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/listeditor/CErrorsWnd.h"

// Runs the errors window offscreen in a started package with a new application and checks what it
// paints, how far it scrolls and how it registers with the main frame. SetUp builds a document
// template, open() creates the window from it, and setLog() puts a log into the program's line
// array, where the view finds it at its next paint. Drawing is checked by passing OnDraw a
// recording device context and reading back its calls. The scroll size follows the log only
// through a paint, so a test draws before it reads the size.
class ErrorsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(package.start("errorswnd_"));
        ASSERT_TRUE(package.session->newApplication());
        templ = makeDocTemplate<CErrors_Doc, CErrors_Frm, CErrors_View>(
            137, "\nError\nError\n\n\nMz4Win.Document\nError Document");
    }
    void TearDown() override
    {
        // The windows close and their pending events run while the application still exists,
        // because the view draws from that application's log. The template is freed before the
        // package stops.
        if (templ) templ->CloseAllDocuments(TRUE);
        ui::test::processEvents();
        templ.reset();
        package.stop();
    }
    CErrors_View* open()
    {
        CDocument* doc = templ->OpenDocumentFile(nullptr);
        if (!doc || doc->views().empty()) return nullptr;
        ui::test::processEvents();
        return dynamic_cast<CErrors_View*>(doc->views()[0]);
    }
    void setLog(const std::string& text)
    {
        package.session->currentApplication()->GetLA()->setLog(vqString(text.c_str()));
    }

    PackageUnderTest package;
    std::unique_ptr<CMultiDocTemplate> templ;
};

TEST_F(ErrorsWindowTest, DrawsEachLogRowBelowTheLast)
{
    setLog("E first\r\nE second\r\n");
    CErrors_View* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(package.frame->errorsFrame, view->GetParentFrame());

    CRecordingDC dc;
    view->OnDraw(&dc);
    const auto texts = dc.callsOf("TextOut");
    ASSERT_EQ(texts.size(), 2u);
    // The CR LF row ends are not drawn, and a row comes out with one trailing blank. That blank
    // counts in the width too, so a row of 120 characters measures 121 below.
    EXPECT_EQ(texts[0].text, "E first ");
    EXPECT_EQ(texts[1].text, "E second ");
    EXPECT_EQ(texts[0].args[0], 0);
    EXPECT_EQ(texts[0].args[1], 0);
    EXPECT_GT(texts[1].args[1], 0);
    const auto fonts = dc.callsOf("SelectFont");
    ASSERT_FALSE(fonts.empty());

    // A new check's log is shown at the next paint, without anything else.
    setLog("W only\r\n");
    dc.clear();
    view->OnDraw(&dc);
    ASSERT_EQ(dc.callsOf("TextOut").size(), 1u);
    EXPECT_EQ(dc.callsOf("TextOut")[0].text, "W only ");
}

TEST_F(ErrorsWindowTest, ScrollRangeFollowsTheLog)
{
    CErrors_View* view = open();
    ASSERT_NE(view, nullptr);
    CRecordingDC dc;
    view->OnDraw(&dc);
    EXPECT_EQ(view->GetTotalSize().cx, 0);
    EXPECT_EQ(view->GetTotalSize().cy, 0);

    std::string log;
    for (int i = 0; i < 200; ++i) log += "E line " + std::to_string(i) + "\r\n";
    log += std::string(120, 'w') + "\r\n";
    setLog(log);
    view->OnDraw(&dc);
    // 200 numbered rows and the long one make 201; the CR LF at the very end opens no further row.
    ASSERT_EQ(view->lines().size(), 201u);
    CRect client;
    view->GetClientRect(&client);
    const int rowHeight = dc.callsOf("TextOut")[1].args[1];
    ASSERT_GT(rowHeight, 0);
    // The remainder keeps the last scroll position on a row boundary. With rows of 16 pixels and a
    // client height of 100, the total is 3216 + 4 = 3220, and 3220 - 100 = 3120 is exactly 195
    // rows.
    EXPECT_EQ(view->GetTotalSize().cy, 201 * rowHeight + client.Height() % rowHeight);
    EXPECT_GT(view->GetTotalSize().cx, 0);
    EXPECT_EQ(view->GetTotalSize().cx % 121, 0) << "the longest row, 121 characters, sets the width";

    view->SendMessage(WM_KEYDOWN, VK_END);
    EXPECT_EQ(view->GetScrollPosition().y, view->GetTotalSize().cy - client.Height());
    view->SendMessage(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(view->GetScrollPosition().y, 0);
    view->SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(view->GetScrollPosition().y, rowHeight);
}

TEST_F(ErrorsWindowTest, ClosingForgetsTheFrame)
{
    CErrors_View* view = open();
    ASSERT_NE(view, nullptr);
    package.frame->errorsOpen = true;
    // The template opened this window, not the shell's command, so the test set the open flag
    // itself. Closing has to clear both the flag and the frame pointer.
    view->GetParentFrame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    EXPECT_EQ(package.frame->errorsFrame, nullptr);
    EXPECT_FALSE(package.frame->errorsOpen);
}
