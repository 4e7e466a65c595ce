/*
 * Runs a modal tabbed dialog over COM property pages. OleCreatePropertyFrame creates the pages,
 * hands them to a CPropertyFrame and runs it; OnInitDialog gives each page a tab and a holder
 * window, and setActivePage activates a page when its tab is first shown. Edits come back through
 * the shared Site, whose dirty notice enables Apply, and applyAll then stores the pages. Pages
 * must be deactivated before their windows go and released before the frame lets go of its site.
 */
#include "platform/ui/PropertyFrame.h"

#include <algorithm>
#include <atomic>

#include <QTabBar>
#include <QTabWidget>

#include "platform/com/Server.h"
#include "platform/ui/LanguageId.h"

namespace ui {

namespace {

constexpr int kMargin = 7;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;

struct ButtonTexts {
    const char *ok, *cancel, *apply, *help;
};

// Goes by the primary language, so every regional variant of French gets the French captions and
// the rest get English.
ButtonTexts buttonTexts(uint16_t langId)
{
    if (primaryLanguage(langId) == LANG_FRENCH) return {"OK", "Annuler", "&Appliquer", "Aide"};
    return {"OK", "Cancel", "&Apply", "Help"};
}

}  // namespace

// The frame's side of every page: dirty notices and the language.
class CPropertyFrame::Site final : public IPropertyPageSite {
public:
    Site(CPropertyFrame* frame, uint16_t langId) : frame_(frame), langId_(langId) {}
    com::HRESULT QueryInterface(const com::IID& riid, void** out) override
    {
        if (!out) return com::E_POINTER;
        if (riid == com::IUnknown::iid || riid == IPropertyPageSite::iid) {
            *out = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override { return ++refs_; }
    com::ULONG Release() override
    {
        const com::ULONG left = --refs_;
        // The private destructor leaves this as the way a site ends, so a page's leftover
        // reference keeps it alive after the frame has gone.
        if (left == 0) delete this;
        return left;
    }
    com::HRESULT OnStatusChange(DWORD flags) override
    {
        // frame_ is null once the frame is destroyed; a notice without the dirty bit is accepted
        // but changes nothing.
        if (frame_ && (flags & PROPPAGESTATUS_DIRTY)) frame_->pageDirty();
        return com::S_OK;
    }
    com::HRESULT GetLocaleID(uint16_t* langId) override
    {
        if (!langId) return com::E_POINTER;
        *langId = langId_;
        return com::S_OK;
    }
    // A page that keeps the site past the frame reaches nothing.
    void frameGone() { frame_ = nullptr; }

private:
    ~Site() = default;
    CPropertyFrame* frame_;
    uint16_t langId_;
    // Starts at 1 for the frame's own reference, which ~CPropertyFrame gives back.
    std::atomic<com::ULONG> refs_{1};
};

// One tab. page is a counted reference; parent belongs to the frame's children and is null until
// OnInitDialog. active is true from a successful Activate until Deactivate, and decides whether
// the page may be shown, hidden or applied.
struct CPropertyFrame::Page {
    IPropertyPage* page = nullptr;
    PROPPAGEINFO info;
    CWnd* parent = nullptr;
    bool active = false;
};

CPropertyFrame::CPropertyFrame(CWnd* owner, const char* caption, uint16_t langId)
    : CDialog(template_, owner), langId_(langId ? langId : userLanguageId()), owner_(owner)
{
    // Uses langId_, not the argument, because a 0 has already been replaced there by the user's
    // language.
    const ButtonTexts t = buttonTexts(langId_);
    template_.id = 0;
    template_.caption = caption ? caption : "";
    template_.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    template_.cx = 212;
    template_.cy = 60;
    // Placed for real once the pages' sizes are known.
    template_.items = {
        {IDOK, CtlKind::DefButton, t.ok, 7, 40, 50, 14, WS_TABSTOP, 0},
        {IDCANCEL, CtlKind::Button, t.cancel, 60, 40, 50, 14, WS_TABSTOP, 0},
        {ID_APPLY_NOW, CtlKind::Button, t.apply, 113, 40, 50, 14, WS_TABSTOP | WS_DISABLED, 0},
        {IDHELP, CtlKind::Button, t.help, 166, 40, 50, 14, WS_TABSTOP, 0},
    };
    site_ = new Site(this, langId_);
}

CPropertyFrame::~CPropertyFrame()
{
    deactivatePages();
    releasePages();
    // Cut the link before giving up the reference: a page held elsewhere may still own the site
    // and would otherwise call into a destroyed frame.
    site_->frameGone();
    site_->Release();
}

void CPropertyFrame::addPage(IPropertyPage* page)
{
    if (!page) return;
    // The frame's own reference, so the caller can release its own straight afterwards.
    page->AddRef();
    auto p = std::make_unique<Page>();
    p->page = page;
    // The site comes before any request for page information, since a page may ask it for the
    // language its title and size depend on.
    page->SetPageSite(site_);
    pages_.push_back(std::move(p));
}

CWnd* CPropertyFrame::pageParent(int index) const
{
    return index >= 0 && index < pageCount() ? pages_[std::size_t(index)]->parent : nullptr;
}

BOOL CPropertyFrame::OnInitDialog()
{
    tabs_ = new QTabWidget(widget());
    pageSize_ = CSize();
    for (auto& p : pages_) {
        // A page that fails here keeps its tab, with blank information in place of whatever it had
        // partly filled in.
        if (com::FAILED(p->page->GetPageInfo(&p->info))) p->info = PROPPAGEINFO{};
        pageSize_.cx = std::max(pageSize_.cx, p->info.size.cx);
        pageSize_.cy = std::max(pageSize_.cy, p->info.size.cy);
        auto holder = std::make_unique<CWnd>();
        // A plain window for the page to be activated in. It is a child of the frame, which is how
        // a page reaches the frame as its parent's parent.
        holder->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(), this, 0);
        p->parent = AddChild(std::move(holder));
        tabs_->addTab(p->parent->widget(), QString::fromStdString(p->info.title));
    }
    layout();
    QPoint origin(x_, y_);
    if (owner_ && owner_->widget()) origin = owner_->widget()->mapToGlobal(origin);
    widget()->move(origin);
    // Connected only after the tabs are added: adding the first tab already emits currentChanged,
    // which would activate a page before its size and the layout are settled. The first page is
    // therefore activated explicitly.
    QObject::connect(tabs_, &QTabWidget::currentChanged, guard(), [this](int index) { setActivePage(index); });
    setActivePage(0);
    return CDialog::OnInitDialog();
}

void CPropertyFrame::layout()
{
    // The page area inside the tab widget, then the tab widget, then the button row.
    tabs_->resize(pageSize_.cx + 8, pageSize_.cy + 8);
    const QRect inside = tabs_->contentsRect();
    const int extraW = tabs_->width() - inside.width() + 4;
    const int tabBar = tabs_->tabBar()->sizeHint().height();
    const int tabsW = pageSize_.cx + extraW, tabsH = pageSize_.cy + tabBar + 6;
    // 4 * 75 + 3 * 6 = 318 pixels, so the frame is at least 318 + 2 * 7 = 332 wide. At that width
    // the buttons start at x = 7, 88, 169 and 250; in a wider frame the row keeps to the right.
    const int rowW = 4 * kButtonWidth + 3 * kButtonGap;
    const int width = std::max(tabsW, rowW) + 2 * kMargin;
    tabs_->setGeometry(kMargin, kMargin, width - 2 * kMargin, tabsH);
    const int buttonsY = kMargin + tabsH + kMargin;
    int x = width - kMargin - rowW;
    for (int id : {int(IDOK), int(IDCANCEL), int(ID_APPLY_NOW), int(IDHELP)}) {
        // A missing button still uses up its place, so the others don't shift.
        if (CWnd* b = GetDlgItem(id)) b->MoveWindow(x, buttonsY, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kButtonGap;
    }
    widget()->setFixedSize(width, buttonsY + kButtonHeight + kMargin);
}

void CPropertyFrame::setActivePage(int index)
{
    if (index < 0 || index >= pageCount() || index == active_) return;
    if (active_ >= 0 && pages_[std::size_t(active_)]->active) pages_[std::size_t(active_)]->page->Show(SW_HIDE);
    // Set before the tab is switched: setCurrentIndex emits currentChanged, which calls back into
    // this method, and the index == active_ test above must end that second call.
    active_ = index;
    Page& p = *pages_[std::size_t(index)];
    if (tabs_ && tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
    // If Activate fails, active stays false, and the page is tried again the next time its tab is
    // chosen.
    if (!p.active) {
        p.active = com::SUCCEEDED(p.page->Activate(p.parent, CRect(0, 0, pageSize_.cx, pageSize_.cy), TRUE));
    } else {
        p.page->Show(SW_SHOW);
    }
}

void CPropertyFrame::pageDirty()
{
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(TRUE);
}

// Stops at the first page that fails. With three dirty pages and the second refusing, the first is
// already stored, the third is untouched and Apply stays enabled.
bool CPropertyFrame::applyAll()
{
    for (auto& p : pages_) {
        // A page that was not activated has shown no controls to edit, so it is skipped. The test
        // is for S_OK itself because S_FALSE, meaning clean, is also a success code.
        if (!p->active || p->page->IsPageDirty() != com::S_OK) continue;
        if (com::FAILED(p->page->Apply())) return false;
    }
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(FALSE);
    return true;
}

void CPropertyFrame::OnOK()
{
    // A refused page keeps the frame open, so the user can correct it.
    if (applyAll()) EndDialog(IDOK);
}

BOOL CPropertyFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id == UINT(ID_APPLY_NOW)) {
        // The result is not needed: the frame stays open either way, and a failure leaves the
        // button enabled.
        applyAll();
        return TRUE;
    }
    if (code == BN_CLICKED && id == UINT(IDHELP)) {
        if (active_ >= 0) pages_[std::size_t(active_)]->page->Help(nullptr);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The destructor deactivates again, but the cleared active flags make that second pass do nothing.
void CPropertyFrame::OnDestroy() { deactivatePages(); }

void CPropertyFrame::deactivatePages()
{
    for (auto& p : pages_)
        if (p->active) {
            p->page->Deactivate();
            p->active = false;
        }
}

void CPropertyFrame::releasePages()
{
    for (auto& p : pages_) {
        // Objects and site are taken away before the release, because a page that someone else
        // still references would otherwise go on holding them.
        p->page->SetObjects(0, nullptr);
        p->page->SetPageSite(nullptr);
        p->page->Release();
    }
    pages_.clear();
}

com::HRESULT OleCreatePropertyFrame(CWnd* owner, int x, int y, const char* caption, com::ULONG objectCount,
                                    com::IUnknown** objects, com::ULONG pageCount, const com::CLSID* pages,
                                    uint16_t langId)
{
    // A null array is accepted when its count is 0.
    if ((objectCount && !objects) || (pageCount && !pages)) return com::E_POINTER;
    CPropertyFrame frame(owner, caption, langId);
    for (com::ULONG i = 0; i < pageCount; ++i) {
        IPropertyPage* page = nullptr;
        if (com::FAILED(com::CoCreateInstance(pages[i], nullptr, com::CLSCTX_INPROC_SERVER, IPropertyPage::iid,
                                              reinterpret_cast<void**>(&page))) ||
            !page)
            continue;
        // Added first so that the page has its site by the time it receives the objects.
        frame.addPage(page);
        page->SetObjects(objectCount, objects);
        // Gives back the reference from CoCreateInstance; the one taken by addPage keeps the page
        // alive.
        page->Release();
    }
    if (frame.pageCount() == 0) return com::E_INVALIDARG;
    frame.setPosition(x, y);
    frame.DoModal();
    // S_OK means that the frame was run; it doesn't tell OK from Cancel.
    return com::S_OK;
}

}  // namespace ui
