// The property frame with two pages of the test's own, offscreen, driven through the modal
// dialog hook; and the module resources the pages are made from.
#include <cstring>
#include <filesystem>
#include <string>

#include <QTabWidget>
#include <gtest/gtest.h>

#include "platform/com/Server.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModuleResources.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

using namespace ui;
using com::HRESULT;
using com::S_OK;

namespace {

constexpr com::CLSID kGeneralPage{0x6A7E0001, 0x11AA, 0x4C2B, {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
constexpr com::CLSID kDriverPage{0x6A7E0002, 0x11AA, 0x4C2B, {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
// PageClasses never registers this id, so creating a page from it fails. The tests use it for the
// page that cannot be made.
constexpr com::CLSID kMissingPage{0x6A7E0003, 0x11AA, 0x4C2B, {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};

// Added for English only, which lets the French test check the fallback. Control 1001 and its text
// "PC-01" are read back there.
const DlgTemplate kGeneralDialog{100,
                                 "",
                                 WS_CHILD,
                                 220,
                                 110,
                                 {{-1, CtlKind::GroupBox, "Station", 7, 7, 206, 60, 0, 0},
                                  {-1, CtlKind::Static, "Name:", 15, 22, 50, 10, 0, 0},
                                  {1001, CtlKind::Edit, "PC-01", 70, 20, 130, 12, 0, 0},
                                  {-1, CtlKind::Static, "Port:", 15, 42, 50, 10, 0, 0},
                                  {1002, CtlKind::DropDownList, "", 70, 40, 130, 60, 0, 0}}};
const DlgTemplate kDriverDialog{101,
                                "",
                                WS_CHILD,
                                200,
                                90,
                                {{-1, CtlKind::GroupBox, "", 7, 7, 186, 76, 0, 0},
                                 {203, CtlKind::Static, "Ferrolink Protocol Driver 1.0", 15, 18, 170, 10, 0, 0},
                                 {-1, CtlKind::Static, "State :", 15, 34, 40, 10, 0, 0},
                                 {205, CtlKind::Static, "Running", 60, 34, 120, 10, 0, 0},
                                 {206, CtlKind::Static, "Copyright", 15, 50, 170, 10, 0, 0},
                                 {202, CtlKind::Button, "Configuration", 15, 64, 70, 14, 0, 0}}};
// Has the same dialog id and control ids as the English template, so the language alone decides
// between them. Control 205 tells them apart: "Running" or "En service".
const DlgTemplate kDriverDialogFrench{101,
                                      "",
                                      WS_CHILD,
                                      200,
                                      90,
                                      {{-1, CtlKind::GroupBox, "", 7, 7, 186, 76, 0, 0},
                                       {203, CtlKind::Static, "Ferrolink Protocol Driver 1.0", 15, 18, 170, 10, 0, 0},
                                       {-1, CtlKind::Static, "Etat :", 15, 34, 40, 10, 0, 0},
                                       {205, CtlKind::Static, "En service", 60, 34, 120, 10, 0, 0},
                                       {206, CtlKind::Static, "Copyright", 15, 50, 170, 10, 0, 0},
                                       {202, CtlKind::Button, "Configuration", 15, 64, 70, 14, 0, 0}}};

// Built once, on first use, and shared by all the pages. The templates are added by address, which
// works because they are constants that live until the program ends.
const ModuleResources& pageResources()
{
    static ModuleResources r = [] {
        ModuleResources m;
        m.addString(10, "General", "Général");
        m.addString(11, "Driver", "Pilote");
        m.addString(12, "About the driver", "A propos du pilote");
        m.addDialog(LANGID_ENGLISH_US, &kGeneralDialog);
        m.addDialog(LANGID_ENGLISH_US, &kDriverDialog);
        m.addDialog(LANGID_FRENCH, &kDriverDialogFrench);
        return m;
    }();
    return r;
}

// The pages and their class factories are made against this module, and the first test reads its
// count to find objects left over.
com::Module g_module;

// A page of the test, counting what the frame asks of it.
class TestPage : public PropertyPageBase {
public:
    TestPage(com::Module& m, const Ids& ids) : PropertyPageBase(pageResources(), ids), refs_(m) {}
    // Both interface ids give the same IPropertyPage pointer, with one reference added for the
    // caller. Any other id sets the result to null and adds none.
    HRESULT QueryInterface(const com::IID& riid, void** out) override
    {
        if (riid == com::IUnknown::iid || riid == IPropertyPage::iid) {
            *out = static_cast<IPropertyPage*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override { return refs_.add(); }
    // The count is copied to a local because the object may be gone by the return. Pages delete
    // themselves here, so they must be created with new.
    com::ULONG Release() override
    {
        const com::ULONG left = refs_.release();
        if (left == 0) delete this;
        return left;
    }
    // Counted before the base class runs, so the number covers calls and not successes.
    HRESULT Apply() override
    {
        ++applied;
        return PropertyPageBase::Apply();
    }
    HRESULT Deactivate() override
    {
        ++deactivated;
        return PropertyPageBase::Deactivate();
    }
    int applied = 0, deactivated = 0;

private:
    com::RefCount refs_;
};

// The constructor sets "last" and the destructor clears it, so the tests can reach a page the
// frame created and see from null that it was destroyed. This tracks one page at a time: with two
// alive, the end of either would clear the pointer. The ids select dialog 100, tab title 10 and
// description 12.
struct GeneralPage : TestPage {
    explicit GeneralPage(com::Module& m) : TestPage(m, {100, 10, 0, 12, 0}) { last = this; }
    ~GeneralPage() override { last = nullptr; }
    inline static GeneralPage* last = nullptr;
};

// Hides Apply, Cancel and Help of the frame it is shown in and centres OK, as a page whose
// settings take effect at once does.
struct DriverPage : TestPage {
    explicit DriverPage(com::Module& m) : TestPage(m, {101, 11, 0, 12, 0}) { last = this; }
    ~DriverPage() override { last = nullptr; }
    // The base class creates the page first; if that fails, the frame's buttons are left alone.
    // The buttons belong to the parent's parent, because the page sits in a container inside the
    // frame.
    HRESULT Activate(CWnd* parent, const CRect& rect, BOOL modal) override
    {
        const HRESULT hr = TestPage::Activate(parent, rect, modal);
        CWnd* sheet = parent ? parent->GetParent() : nullptr;
        if (com::FAILED(hr) || !sheet) return hr;
        // The casts give the braced list a single element type, without which the loop's list
        // could not be deduced.
        for (int id : {int(ID_APPLY_NOW), int(IDCANCEL), int(IDHELP)})
            if (CWnd* b = sheet->GetDlgItem(id)) b->ShowWindow(SW_HIDE);
        if (CWnd* ok = sheet->GetDlgItem(IDOK)) {
            CRect sheetRect, okRect;
            sheet->GetClientRect(&sheetRect);
            // GetWindowRect gives screen coordinates while MoveWindow takes the parent's, so the
            // corner is converted first. Only x changes: in a 400 pixel wide frame an 80 pixel
            // button goes to (400 - 80) / 2 = 160, and its height in the frame stays.
            ok->GetWindowRect(&okRect);
            CPoint topLeft(okRect.left, okRect.top);
            sheet->ScreenToClient(&topLeft);
            ok->MoveWindow((sheetRect.Width() - okRect.Width()) / 2, topLeft.y, okRect.Width(), okRect.Height());
        }
        return hr;
    }
    inline static DriverPage* last = nullptr;
};

// The pages' classes, registered in this process for the length of a test.
class PageClasses {
public:
    // A test creates this before it asks for a page. The destructor revokes the registrations, so
    // none carries over into the next test.
    PageClasses()
    {
        add<GeneralPage>(kGeneralPage);
        add<DriverPage>(kDriverPage);
    }
    ~PageClasses()
    {
        for (uint32_t c : cookies_) com::CoRevokeClassObject(c);
    }

private:
    // Does its work outside the constructor because ASSERT_EQ returns on failure, which gtest
    // supports only in void functions. A cookie is stored only after its registration succeeded,
    // so the destructor revokes nothing that was never registered.
    template <class T> void add(const com::CLSID& clsid)
    {
        com::IUnknown* factory = nullptr;
        ASSERT_EQ(
            com::getClassObject<T>(g_module, clsid, clsid, com::IUnknown::iid, reinterpret_cast<void**>(&factory)),
            S_OK);
        uint32_t cookie = 0;
        ASSERT_EQ(com::CoRegisterClassObject(clsid, factory, &cookie), S_OK);
        // Drops the reference received from getClassObject; from here on the registration alone
        // keeps the factory alive.
        factory->Release();
        cookies_.push_back(cookie);
    }
    std::vector<uint32_t> cookies_;
};

// The object every page is handed.
class Edited final : public com::IUnknown {
public:
    HRESULT QueryInterface(const com::IID& riid, void** out) override
    {
        *out = riid == com::IUnknown::iid ? this : nullptr;
        if (*out) AddRef();
        return *out ? S_OK : com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override { return ++refs; }
    // Only counts and never deletes, since the object lives on the test's stack. The count starts
    // at 1 for the test itself, so 1 at the end means that every other reference was given back.
    com::ULONG Release() override { return --refs; }
    com::ULONG refs = 1;
};

QTabWidget* tabsOf(CDialog& frame) { return frame.widget()->findChild<QTabWidget*>(); }

// False for a missing control as well as for a hidden one.
bool shown(CDialog& frame, int id)
{
    CWnd* b = frame.GetDlgItem(id);
    return b && b->IsWindowVisible();
}

// The lambda queued below is not run where it stands: it runs inside OleCreatePropertyFrame, once
// the frame is modal. What it captures by reference must therefore outlive that call.
TEST(PropertyFrame, TwoPagesOneObjectAndAPageThatTakesOverTheButtons)
{
    PageClasses classes;
    Edited object;
    com::IUnknown* objects[] = {&object};
    // The page that cannot be created stands in the middle, so the driver page has to move up to
    // tab 1 instead of leaving a gap.
    const com::CLSID pages[] = {kGeneralPage, kMissingPage, kDriverPage};
    const std::string shot = std::string(MZ_BUILD_DIR) + "/screenshots/property-frame.png";
    std::filesystem::create_directories(std::string(MZ_BUILD_DIR) + "/screenshots");

    test::ModalDialogHook hook;
    hook.queue([&](CDialog& d) {
        // A failing ASSERT in here leaves only the lambda; the checks after OleCreatePropertyFrame
        // still run.
        auto* frame = dynamic_cast<CPropertyFrame*>(&d);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetWindowText(), "Drivers VYRE");
        ASSERT_EQ(frame->pageCount(), 2) << "the page that cannot be created is left out";
        QTabWidget* tabs = tabsOf(d);
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(0).toStdString(), "General");
        EXPECT_EQ(tabs->tabText(1).toStdString(), "Driver");
        ASSERT_TRUE(GeneralPage::last && DriverPage::last);
        // The casts to the common base let one braced list hold both page types.
        for (TestPage* p : {static_cast<TestPage*>(GeneralPage::last), static_cast<TestPage*>(DriverPage::last)}) {
            ASSERT_EQ(p->objects().size(), 1u);
            EXPECT_EQ(p->objects()[0], &object);
        }
        // The first page is up; the second is made when its tab is chosen.
        EXPECT_NE(GeneralPage::last->pageDialog(), nullptr);
        EXPECT_EQ(DriverPage::last->pageDialog(), nullptr);
        // All four buttons are still visible because DriverPage hides them in Activate, which has
        // not run yet.
        for (int id : {int(IDOK), int(IDCANCEL), int(ID_APPLY_NOW), int(IDHELP)}) EXPECT_TRUE(shown(d, id)) << id;
        EXPECT_FALSE(d.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled()) << "nothing to apply yet";

        // A change on the first page offers Apply; Apply stores it and withdraws the offer.
        GeneralPage::last->SetDirty(true);
        EXPECT_TRUE(d.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
        d.button(ID_APPLY_NOW)->click();
        EXPECT_EQ(GeneralPage::last->applied, 1);
        EXPECT_FALSE(d.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());

        // Choosing the tab creates the driver page's dialog and runs its Activate, which
        // rearranges the buttons checked below.
        tabs->setCurrentIndex(1);
        test::processEvents();
        EXPECT_EQ(frame->activePage(), 1);
        ASSERT_NE(DriverPage::last->pageDialog(), nullptr);
        EXPECT_EQ(DriverPage::last->pageDialog()->GetDlgItemText(205), "Running");
        EXPECT_TRUE(DriverPage::last->pageDialog()->IsWindowVisible());
        EXPECT_FALSE(GeneralPage::last->pageDialog()->IsWindowVisible()) << "the page left is hidden";
        for (int id : {int(IDCANCEL), int(ID_APPLY_NOW), int(IDHELP)}) EXPECT_FALSE(shown(d, id)) << id;
        EXPECT_TRUE(shown(d, IDOK));
        CRect client, ok;
        d.GetClientRect(&client);
        d.GetDlgItem(IDOK)->GetWindowRect(&ok);
        CPoint okLeft(ok.left, ok.top);
        d.ScreenToClient(&okLeft);
        // One pixel of tolerance covers integer halving. With a width of 400 and a button of 81, x
        // is 319 / 2 = 159 and the centre 159 + 40 = 199, against 200.
        EXPECT_NEAR(okLeft.x + ok.Width() / 2, client.Width() / 2, 1) << "OK is centred";

        EXPECT_TRUE(test::saveScreenshot(&d, shot));

        // The page posts IDOK to its frame, as a page that closes the frame does.
        GeneralPage::last->SetDirty(true);
        // The two GetParent steps lead from the page's dialog through its container to the frame.
        // PostMessage only queues the command, so the frame has not ended until processEvents has
        // delivered it.
        DriverPage::last->pageDialog()->GetParent()->GetParent()->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                                              0);
        test::processEvents();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, "Drivers VYRE", 1, objects, 3, pages, LANGID_ENGLISH_US), S_OK);
    ASSERT_EQ(hook.runs().size(), 1u);
    EXPECT_EQ(hook.runs()[0].result, IDOK);
    EXPECT_TRUE(hook.runs()[0].endedByDriver);
    // Null means that the destructors ran, so no reference to either page was left behind by the
    // frame.
    EXPECT_EQ(GeneralPage::last, nullptr) << "the frame let its pages go";
    EXPECT_EQ(DriverPage::last, nullptr);
    EXPECT_EQ(object.refs, 1u) << "and the pages their objects";
    // The registrations in "classes" are still in force here, and each holds one factory.
    EXPECT_EQ(g_module.count(), 2) << "the two registered factories only";
    // file_size throws when the file is missing, so this also fails the test if no screenshot was
    // written.
    EXPECT_TRUE(std::filesystem::file_size(shot) > 0);
}

TEST(PropertyFrame, CancelAppliesNothingAndFrenchTextsAreChosen)
{
    PageClasses classes;
    // The driver page comes first here, so it is active from the start and the general page's
    // dialog appears only after the tab is changed.
    const com::CLSID pages[] = {kDriverPage, kGeneralPage};
    // Starts at -1, a value no counter can have, so a count that was never read cannot pass for 0
    // or 1.
    int applied = -1, deactivated = -1;
    test::ModalDialogHook hook;
    hook.queue([&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Annuler");
        EXPECT_EQ(tabsOf(d)->tabText(0).toStdString(), "Pilote");
        EXPECT_EQ(tabsOf(d)->tabText(1).toStdString(), "Général");
        ASSERT_NE(DriverPage::last->pageDialog(), nullptr);
        EXPECT_EQ(DriverPage::last->pageDialog()->GetDlgItemText(205), "En service");
        tabsOf(d)->setCurrentIndex(1);
        test::processEvents();
        ASSERT_NE(GeneralPage::last->pageDialog(), nullptr) << "English dialog when the module has no French one";
        EXPECT_EQ(GeneralPage::last->pageDialog()->GetDlgItemText(1001), "PC-01");
        GeneralPage::last->SetDirty(true);
        // Without this extra reference the page would be destroyed with the frame and "last" would
        // be null. The Release further down balances it and destroys the page, which is why the
        // counts are copied to locals first.
        GeneralPage::last->AddRef();  // read its counts after the frame
        // SendMessage is handled before it returns, so no event processing is needed after it.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "Drivers", 0, nullptr, 2, pages, LANGID_FRENCH), S_OK);
    ASSERT_EQ(hook.runs().size(), 1u);
    EXPECT_EQ(hook.runs()[0].result, IDCANCEL);
    ASSERT_NE(GeneralPage::last, nullptr);
    applied = GeneralPage::last->applied;
    deactivated = GeneralPage::last->deactivated;
    EXPECT_TRUE(GeneralPage::last->objects().empty());
    GeneralPage::last->Release();
    EXPECT_EQ(applied, 0);
    // Cancel still deactivates the page that was shown, but its pending change must not reach
    // Apply.
    EXPECT_EQ(deactivated, 1);
}

// No PageClasses here, so the only page requested cannot be made. The hook is there to show that
// no dialog ran at all, not even an empty frame.
TEST(PropertyFrame, WithoutAPageNothingIsShown)
{
    test::ModalDialogHook hook;
    const com::CLSID pages[] = {kMissingPage};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "x", 0, nullptr, 1, pages, 0), com::E_INVALIDARG);
    EXPECT_TRUE(hook.runs().empty());
}

TEST(PropertyPage, PageInformationFromTheResources)
{
    PageClasses classes;
    IPropertyPage* page = nullptr;
    ASSERT_EQ(com::CoCreateInstance(kDriverPage, nullptr, com::CLSCTX_INPROC_SERVER, IPropertyPage::iid,
                                    reinterpret_cast<void**>(&page)),
              S_OK);
    EXPECT_EQ(page->GetPageInfo(nullptr), com::E_POINTER);
    PROPPAGEINFO info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.docString, "About the driver");
    // The template's 200 by 90 are dialog units, so the size in pixels has to come out larger in
    // both directions.
    const CSize size = dialogPixelSize(kDriverDialog);
    EXPECT_EQ(info.size, size);
    EXPECT_GT(size.cx, 200);
    EXPECT_GT(size.cy, 90);
    // S_FALSE is a success code, so the answer "not dirty" must be compared exactly; FAILED()
    // would not tell it from S_OK.
    EXPECT_EQ(page->IsPageDirty(), com::S_FALSE);
    page->Release();
}

// The fallback works one way only: a French request may get the English text, but an English
// request never gets the French one and yields an empty string.
TEST(ModuleResources, LanguagesAndCutTexts)
{
    ModuleResources r;
    r.addString(1, "Running", "En service");
    r.addString(2, LANGID_ENGLISH_US, "Only English");
    r.addString(3, LANGID_FRENCH, "Seulement français");
    EXPECT_EQ(r.loadString(1, LANGID_FRENCH), "En service");
    EXPECT_EQ(r.loadString(2, LANGID_FRENCH), "Only English");
    EXPECT_EQ(r.loadString(3, LANGID_ENGLISH_US), "");
    // hasString reports only what was added for that very language, without the fallback that
    // loadString applies.
    EXPECT_TRUE(r.hasString(3, LANGID_FRENCH));
    EXPECT_FALSE(r.hasString(2, LANGID_FRENCH));
    r.addDialog(LANGID_FRENCH, &kDriverDialogFrench);
    EXPECT_TRUE(r.hasDialog(101, LANGID_FRENCH));
    EXPECT_FALSE(r.hasDialog(101, LANGID_ENGLISH_US));
    // Dialogs follow the same rule: the French template does not answer an English request.
    EXPECT_EQ(r.findDialog(101, LANGID_ENGLISH_US), nullptr);

    // The size includes the terminating zero and the returned count does not, so size 3 gives "En"
    // and 2. "Seulement fran" is 14 bytes and the cedilla takes 2 more, so it needs size 17; size
    // 16 has room for 15 bytes, which would split the letter, and the copy stops at 14.
    struct Case {
        UINT id;
        int size;
        const char* expected;
        int copied;
    } cases[] = {
        {1, 256, "En service", 10},
        {1, 3, "En", 2},
        {1, 1, "", 0},
        {3, 15, "Seulement fran", 14},
        {3, 16, "Seulement fran", 14},  // the two bytes of the cedilla stay together
        {3, 17, "Seulement fran\xC3\xA7", 16},
        {9, 10, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[300];
        // The filler makes a write past the given size visible. A case's size must stay below 300,
        // because buffer[c.size] is read afterwards.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(r.loadString(c.id, LANGID_FRENCH, buffer, c.size), c.copied) << c.id << " " << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.id << " " << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "nothing past the buffer";
    }
    char untouched = 'x';
    // With size 0 there is no room even for the terminating zero, so nothing may be written.
    EXPECT_EQ(r.loadString(1, LANGID_FRENCH, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
