// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"

#include "workbench/xref/CSymbolWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/vqTableList.h"
#include "common/vqUserProfile.h"
#include "platform/ui/Resources.h"
#include "workbench/config/CConfigViewModel.h"
#include "workbench/config/CConfigWindow.h"
#include "workbench/shell/CHeaderPane.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/TextView.h"
#include "workbench/xref/CObjectBrowserDlg.h"
#include "workbench/xref/CXrefWnd.h"
#include "workbench/xref/XrefModule.h"

namespace {

constexpr long kGateQuestion = 2358;
constexpr long kDeleteQuestion = 2100;
constexpr long kCreateQuestion = 2101;
constexpr long kNoComment = 2109;
// The column titles, UTF-8 and laid out by character, two cells in from the pane's edge as the
// rows' columns are: the string table's text without its line feed.
std::string symbolHeader()
{
    std::string text = ui::loadString(xref::IDS_SYMBOL_HEADER);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return "  " + text;
}

CMainFrame* theMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// The palette: insert, delete, find, the two orders and help, with small text labels for images.
const ToolBarResource kPalette = {xref::IDR_SYMBOLS,
                                  16,
                                  15,
                                  {xref::ID_SYMBOL_INSERT, xref::ID_SYMBOL_DELETE, ID_SEPARATOR, xref::ID_SYMBOL_FIND,
                                   ID_SEPARATOR, xref::ID_SYMBOL_SORT_ADDRESS, xref::ID_SYMBOL_SORT_SYMBOL,
                                   ID_SEPARATOR, ID_HELP_INDEX}};

// Registration is done once: a later symbol window finds the bitmap and returns. The labels follow
// the palette's six buttons in order, with separators left out, so a new button needs a label at
// the same place.
void registerPalette()
{
    if (ui::findBitmap(xref::IDR_SYMBOLS)) return;
    ui::registerToolBar(&kPalette);
    const char* const labels[] = {"Ins", "Del", "Rch", "Rep", "Sym", "?"};
    ui::registerBitmap(xref::IDR_SYMBOLS, textview::labelImages(labels, int(sizeof labels / sizeof *labels)));
}

bool wordCharacter(unsigned char c)
{
    if (std::isalnum(c) || c == '%' || c == '_' || c == ':' || c == '.') return true;
    // The accented capitals of code page 1252, and y with diaeresis.
    return (c >= 0xC0 && c <= 0xDF && c != 0xD7) || c == 0xFF;
}

std::string upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace symbols {

// Leading white space is skipped and the word ends at the first character wordCharacter refuses,
// or after 511. "  %MW10 x" gives %MW10; blank text gives an empty string.
std::string firstWord(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && j - i < 511 && wordCharacter(static_cast<unsigned char>(text[j]))) ++j;
    return text.substr(i, j - i);
}

// Lays out columns for a fixed-pitch font: 2 blanks, 8 for the address, 2, 32 for the symbol and 2
// put the comment at cell 46. Longer values push the comment right, and snprintf cuts the head at
// 63 characters. Line breaks in the comment become blanks so that an entry stays on one row.
std::string rowText(const std::string& address, const std::string& symbol, const std::string& comment)
{
    std::string c = comment;
    for (char& ch : c)
        if (ch == '\r' || ch == '\n') ch = ' ';
    char head[64];
    std::snprintf(head, sizeof head, "  %-8s  %-32s  ", address.c_str(), symbol.c_str());
    return head + c;
}

// Walks the symbol table in the order of the chosen sort tag and returns the commentable objects
// as copies. A table that cannot be used gives no entries; a record that cannot be read ends the
// walk and keeps what came before.
std::vector<Entry> readEntries(vqPLCObjectList& objects, bool byAddress)
{
    std::vector<Entry> out;
    vqTableHandle& handle = objects.getSymbolTable();
    DATA4St* t = handle.use();
    if (!t) return out;
    const TAG4St before = xbTagSelected(t);
    xbTagSelect(t, xbTag(t, byAddress ? "RSLV_SORT" : "SYMB_SORT"));
    for (int rc = xbTop(t); rc == 0 && !xbEof(t); rc = xbSkip(t, 1)) {
        vqPLCObject object;
        if (object.readIn(handle) != 0) break;
        if (!object.isCommentable()) continue;
        Entry e;
        e.address = firstWord(object.resolvedText());
        e.symbol = firstWord(object.symbolicText());
        e.comment = static_cast<const char*>(object.commentText());
        e.row = rowText(e.address, e.symbol, e.comment);
        out.push_back(std::move(e));
    }
    // The object list seeks with its own tag selected.
    xbTagSelect(t, before);
    return out;
}

// Compares the whole leading run of % and capitals, so %M does not catch %MW: for %MW10 n is 3,
// the prefix is %MW and the kind 20. An empty string or an unknown prefix gives 1000.
int kindOfAddress(const std::string& address)
{
    size_t n = 0;
    while (n < address.size() && (address[n] == '%' || (address[n] >= 'A' && address[n] <= 'Z'))) ++n;
    const std::string prefix = address.substr(0, n);
    for (const CObjectBrowserDlg::KindItem& k : CObjectBrowserDlg::kKinds)
        if (k.kind != 1000 && prefix == k.prefix) return k.kind;
    return 1000;
}

}  // namespace symbols

// Frame ---------------------------------------------------------------------------------------

CSymb_Frm::CSymb_Frm()
{
    headerFont_.CreateFont(-13, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    header_ = symbolHeader();
    if (CMainFrame* main = theMainFrame()) main->symbolFrame = this;
    for (UINT id : {xref::ID_SYMBOL_INSERT, xref::ID_SYMBOL_DELETE, xref::ID_SYMBOL_FIND, xref::ID_SYMBOL_SORT_ADDRESS,
                    xref::ID_SYMBOL_SORT_SYMBOL})
        OnUpdateCommandUI(id, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

// The comparison leaves the pointer alone if another symbol frame has registered itself since.
CSymb_Frm::~CSymb_Frm()
{
    if (CMainFrame* main = theMainFrame(); main && main->symbolFrame == this) main->symbolFrame = nullptr;
}

// The palette is optional, by a profile setting that defaults to shown, while the header pane is
// required. The palette's images are registered before LoadToolBar asks for them.
int CSymb_Frm::OnCreate()
{
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    vqUserProfile profile("AppDefaults", "mz462.ini", "MZ462WIN");
    if (profile.getInteger("DisplayPalette", 1) != 0) {
        registerPalette();
        auto palette = std::make_unique<CToolBar>();
        if (!palette->Create(this) || !palette->LoadToolBar(xref::IDR_SYMBOLS)) return -1;
        AddChild(std::move(palette));
        // The header bar goes below the palette, so that its pane starts at the rows' left edge.
        BreakControlBarRow();
    }
    pane_ = CHeaderPane::addBar(*this, xref::ID_SYMBOL_HEADER_BUTTON, xref::IDC_HEADER_PANE, &headerFont_);
    if (!pane_) return -1;
    setHeaderText(header_);
    return 0;
}

void CSymb_Frm::setHeaderText(const std::string& text)
{
    if (!pane_) return;
    pane_->SetFont(&headerFont_);
    pane_->setText(ui::Utf8(text));
}

void CSymb_Frm::OnClose()
{
    if (CMainFrame* main = theMainFrame()) {
        main->symbolEditorOpen = false;
        if (main->symbolFrame == this) main->symbolFrame = nullptr;
    }
    CMDIChildWnd::OnClose();
}

// View ----------------------------------------------------------------------------------------

CSymb_View::CSymb_View()
{
    font_.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    OnCommandId(xref::ID_SYMBOL_INSERT, [this] { insertEntry(); });
    OnCommandId(xref::ID_SYMBOL_DELETE, [this] { deleteEntry(); });
    OnCommandId(xref::ID_SYMBOL_FIND, [this] { findEntry(); });
    OnCommandId(xref::ID_SYMBOL_SORT_ADDRESS, [this] { sortBy(true); });
    OnCommandId(xref::ID_SYMBOL_SORT_SYMBOL, [this] { sortBy(false); });
}

int CSymb_View::OnCreate()
{
    if (CScrollView::OnCreate() == -1) return -1;
    main_ = theMainFrame();
    vqApplication* app = main_ && main_->session ? main_->session->currentApplication() : nullptr;
    objects_ = app ? app->GetObjList() : nullptr;
    buildRows();
    return 0;
}

void CSymb_View::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    refresh();
}

// Replaces all entries, so references into entries_ end here; a pointer to the vector itself, such
// as the one openBrowser hands out, stays valid.
void CSymb_View::buildRows()
{
    entries_.clear();
    if (objects_) entries_ = symbols::readEntries(*objects_, byAddress_);
}

// Never below 1, because OnLButtonDown divides by it; charWidth keeps the same floor for
// OnHScroll.
int CSymb_View::rowHeight()
{
    const int h = textview::textCell(*this, font_).cy;
    return h > 0 ? h : 1;
}

int CSymb_View::charWidth()
{
    const int w = textview::textCell(*this, font_).cx;
    return w > 0 ? w : 1;
}

// Reads the table again at each paint, so the rows drawn are the stored ones. Any repaint can
// therefore replace entries_, and code that needs an entry across a dialog or message must hold a
// copy.
void CSymb_View::OnDraw(CDC* dc)
{
    CFont* old = dc->SelectObject(&font_);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    buildRows();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int y = int(i) * tm.tmHeight;
        if (int(i) == selected_) {
            CRect client;
            GetClientRect(&client);
            const CPoint at = GetScrollPosition();
            // The bar follows the horizontal scroll to cover the visible width: scrolled 80 pixels
            // in a client 400 wide, it runs from 81 to 480.
            textview::drawInverted(dc, CRect(at.x + client.left + 1, y - 1, at.x + client.right, y + tm.tmHeight), y,
                                   entries_[i].row);
        } else {
            dc->TextOut(0, y, entries_[i].row);
        }
    }
    dc->SelectObject(old);
}

// Called before an entry is deleted or the browser is opened. It shows a refusal itself, so
// callers just return; without a session the answer is no.
bool CSymb_View::passGate()
{
    if (!main_ || !main_->session) return false;
    vqStatus gate = main_->session->checkPassword(kGateQuestion);
    if (!gate) {
        gate.show(1);
        return false;
    }
    main_->session->updateTitle(-1);
    return true;
}

void CSymb_View::openBrowser(const symbols::Entry& entry, int kind)
{
    CObjectBrowserDlg browser(this);
    browser.application = main_ && main_->session ? main_->session->currentApplication() : nullptr;
    browser.session = main_ ? main_->session : nullptr;
    browser.objectKind = kind;
    browser.address = entry.address;
    browser.symbol = entry.symbol;
    browser.comment = entry.comment;
    browser.changed = false;
    browser.callerWindow = this;
    browser.entryLines = &entries_;
    browser.DoModal();
    // Done whatever button closed the dialog, since Previous and Next can store entries before a
    // Cancel.
    notifySymbolsChanged();
    lastKind_ = browser.objectKind;
    refresh();
}

void CSymb_View::insertEntry()
{
    if (!passGate()) return;
    openBrowser(symbols::Entry{}, lastKind_);
}

// clicked_ is tested beside selected_ because a click below the last row moves only clicked_: with
// 5 rows and a click at row index 6, selected_ stays valid but nothing is opened.
void CSymb_View::editEntry()
{
    buildRows();
    if (entries_.empty() || clicked_ >= int(entries_.size()) || selected_ >= int(entries_.size())) return;
    if (!passGate()) return;
    // The row's own entry: the rows leave out records without comments, so a record count
    // would not lead to it.
    const symbols::Entry entry = entries_[size_t(selected_)];
    openBrowser(entry, symbols::kindOfAddress(entry.address));
}

// Asks for the password first and for confirmation second. The key is the address, or the symbol
// for an entry without one, and it must resolve in the object list before the table is touched.
void CSymb_View::deleteEntry()
{
    buildRows();
    if (entries_.empty() || clicked_ >= int(entries_.size()) || selected_ >= int(entries_.size()) || !objects_) return;
    if (!passGate()) return;
    if (!vqStatus(kDeleteQuestion).question(0, 0, 0)) return;
    const symbols::Entry entry = entries_[size_t(selected_)];
    const std::string key = entry.address.empty() ? entry.symbol : entry.address;
    vqReference ref;
    vqStatus st = objects_->getReference(vqString(key.c_str()), ref, 1, 1);
    if (st) {
        // Found again by its key, in the seek tag of the field it was listed by.
        vqTableHandle& handle = objects_->getSymbolTable();
        if (DATA4St* t = handle.use()) {
            const TAG4St before = xbTagSelected(t);
            const bool byAddress = !entry.address.empty();
            xbTagSelect(t, xbTag(t, byAddress ? "RSLV_SEEK" : "SYMB_SEEK"));
            // The blank ends the key, so %MW1 is not sought as the start of %MW10.
            const std::string seek = upper(key) + " ";
            if (xbSeek(t, seek.c_str()) == 0) {
                vqPLCObject object;
                // Compares the record found with the key once more, so that a near match is not
                // deleted.
                if (object.readIn(handle) == 0 &&
                    upper(symbols::firstWord(byAddress ? object.resolvedText() : object.symbolicText())) ==
                        upper(key)) {
                    // In dBASE-style tables deleting only marks a record and packing then drops
                    // it, so the order of these calls matters.
                    xbDelete(t);
                    xbPack(t);
                    xbFlush(t);
                }
            }
            xbTagSelect(t, before);
        }
    }
    refresh();
}

// Looks in the listed entries first and only then turns to the browser: text starting with % must
// resolve to a commentable object, other text must pass as a symbol name and be confirmed. A
// failed check is shown and the loop asks again with the same text; a declined question or a
// refused password ends the search.
void CSymb_View::findEntry()
{
    for (;;) {
        std::string text = lastSearch_;
        CSearchDlg search(this);
        search.text = &text;
        search.DoModal();
        lastSearch_ = text;
        if (!search.accepted) return;
        buildRows();
        for (size_t i = 0; i < entries_.size(); ++i) {
            // The text comes back from the dialog in capitals, so the entries are raised too. The
            // whole address or symbol must match, and the first row in the current order wins.
            if (upper(entries_[i].address) == text || upper(entries_[i].symbol) == text) {
                selected_ = clicked_ = int(i);
                ScrollToPosition(CPoint(GetScrollPosition().x, int(i) * rowHeight()));
                refresh();
                return;
            }
        }
        vqStatus st;
        symbols::Entry found;
        int kind = 1000;
        if (!text.empty() && text[0] == '%') {
            vqReference ref;
            if (objects_) st = objects_->getReference(vqString(text.c_str()), ref, 1, 1);
            else st.log(2005);
            if (st) {
                if (ref.isCommentable()) {
                    vqString r, s, c;
                    ref.getResolved(r);
                    ref.getSymbolic(s);
                    ref.getComment(c);
                    found.address = static_cast<const char*>(r);
                    found.symbol = static_cast<const char*>(s);
                    found.comment = static_cast<const char*>(c);
                    kind = ref.getObjectType();
                } else {
                    st.log(kNoComment);
                }
            }
        } else {
            vqString symbol(text.c_str());
            if (objects_) st = objects_->isValidSymbolic(symbol);
            else st.log(2005);
            if (st) {
                if (!vqStatus(kCreateQuestion).question(0, 0, 0)) return;
                found.symbol = text;
            }
        }
        if (!st) {
            st.show(1);
            continue;
        }
        if (!passGate()) return;
        openBrowser(found, kind);
        return;
    }
}

// Asking for the current order changes nothing, so the selection is kept. A new order can put
// another entry at each index, hence the return to row 0.
void CSymb_View::sortBy(bool byAddress)
{
    if (byAddress_ == byAddress) return;
    byAddress_ = byAddress;
    buildRows();
    selected_ = clicked_ = 0;
    ScrollToPosition(CPoint(GetScrollPosition().x, 0));
    refresh();
}

// Tells the editors, then sends the configuration window the command of the kind it already shows.
// Without a main frame, or with no configuration view active, the rest is skipped.
void CSymb_View::notifySymbolsChanged()
{
    if (!main_) return;
    main_->notifyEditors(1);
    // The configuration window shows its table again when that table shows symbols.
    auto* config = main_->configFrame ? dynamic_cast<CConfig_View*>(main_->configFrame->GetActiveView()) : nullptr;
    if (!config) return;
    using K = CConfigViewModel;
    switch (config->kind()) {
    case K::Timers:
    case K::Constants:
    case K::Counters:
    case K::Drums:
    case K::FastCounter:
    case K::LatchInputs:
    case K::PlsPwm:
    case K::Registers: config->SendMessage(WM_COMMAND, WPARAM(K::commandOfKind(config->kind()))); break;
    default: break;
    }
}

// WM_SIZE is sent for its side effect: OnSize fits the scroll ranges to entries_ and aligns the
// header again.
void CSymb_View::refresh()
{
    Invalidate();
    SendMessage(WM_SIZE);
}

void CSymb_View::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    if (!IsWindow()) return;
    if (auto* f = dynamic_cast<CSymb_Frm*>(GetParentFrame()); f && f->headerPane()) f->headerPane()->alignWith(this);
    size_t longest = 0;
    for (const symbols::Entry& e : entries_) longest = std::max(longest, e.row.size());
    textview::fitScrollSizes(*this, int(entries_.size()), int(longest), CSize(charWidth(), rowHeight()));
}

// The base class scrolls first, so the position read below is the new one. Scrolled 40 pixels at 8
// per character, the header starts from cell 5.
void CSymb_View::OnHScroll(UINT code, UINT pos, void* bar)
{
    CScrollView::OnHScroll(code, pos, bar);
    auto* f = dynamic_cast<CSymb_Frm*>(GetParentFrame());
    if (!f) return;
    // Columns are cells: the header scrolls by character.
    f->setHeaderText(ui::fromCell(ui::Utf8(f->headerText()), GetScrollPosition().x / charWidth()).text);
}

// Scrolled 160 pixels down, a click at y 20 with rows of 16 gives 180 / 16, row 11. Below the last
// row only clicked_ changes, which editEntry and deleteEntry take as no row chosen.
void CSymb_View::OnLButtonDown(UINT flags, CPoint point)
{
    clicked_ = (GetScrollPosition().y + point.y) / rowHeight();
    if (clicked_ < int(entries_.size())) {
        selected_ = clicked_;
        Invalidate();
        UpdateWindow();
    }
    CScrollView::OnLButtonDown(flags, point);
}

void CSymb_View::OnLButtonDblClk(UINT flags, CPoint point)
{
    CScrollView::OnLButtonDblClk(flags, point);
    editEntry();
}

// The arrows move clicked_ along with selected_, so Return after them edits the highlighted row.
// With no entries count - 1 is -1 and Down cannot move the selection. The line scroll is sent even
// when the selection is already at an end.
void CSymb_View::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    const int count = int(entries_.size());
    switch (nChar) {
    case VK_UP:
        if (selected_ > 0) {
            clicked_ = --selected_;
            Invalidate();
            UpdateWindow();
        }
        SendMessage(WM_VSCROLL, SB_LINEUP);
        break;
    case VK_DOWN:
        if (selected_ < count - 1) {
            clicked_ = ++selected_;
            Invalidate();
            UpdateWindow();
        }
        SendMessage(WM_VSCROLL, SB_LINEDOWN);
        break;
    case VK_RETURN: editEntry(); break;
    default: textview::scrollKey(*this, nChar); break;
    }
    CScrollView::OnKeyDown(nChar, repeat, flags);
}
