// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"

#include "workbench/xref/CXrefWnd.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "workbench/shell/CHeaderPane.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/TextView.h"
#include "workbench/xref/CXrefOptionsDlg.h"
#include "workbench/xref/CXrefTable.h"
#include "workbench/xref/XrefModule.h"

namespace {

// Message ids resolved through messageText() or logged on a vqStatus. The two header ids are the
// captions of the listing columns, one for each numbering the options allow.
constexpr long kHeaderByLine = 2512;
constexpr long kHeaderByRung = 2513;
constexpr long kGenerated = 2515;
constexpr long kEmpty = 2507;

CMainFrame* theMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// Copies the text into a string before the local status goes out of scope, so callers never hold a
// pointer into it.
std::string messageText(long id)
{
    vqStatus s(id);
    return static_cast<const char*>(s.error(0));
}

// Without a main frame there are no options to ask, and the rung caption is used.
std::string headerFor(CMainFrame* main)
{
    const bool byLine = main && xref::optionsOf(*main).isByLine();
    return messageText(byLine ? kHeaderByLine : kHeaderByRung);
}

}  // namespace

namespace xrefwnd {

// Drops the columns scrolled out on the left: "Operand" from column 2 gives "erand". A negative
// column counts as 0, and a column at or past the end gives one space instead of an empty text.
std::string headerFrom(const std::string& header, int firstColumn)
{
    if (firstColumn < 0) firstColumn = 0;
    if (size_t(firstColumn) >= header.size()) return " ";
    return header.substr(size_t(firstColumn));
}

// Fails only when the file cannot be opened, and then leaves the caller's lines untouched, because
// they are cleared after the open.
bool readListing(const std::string& path, std::vector<std::string>& lines)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    lines.clear();
    // A record is 77 characters plus CR LF, 79 bytes. The division drops a partial record at the
    // end: 160 bytes give 2 lines.
    const long count = size > 0 ? size / 79 : 0;
    char buf[78];
    for (long i = 0; i < count; ++i) {
        // Each record is sought by its own offset (the third at 158), so a line cut short at an
        // early CR or LF does not shift the ones after it.
        if (std::fseek(in, 79 * i, SEEK_SET) != 0) break;
        const size_t got = std::fread(buf, 1, 77, in);
        size_t n = 0;
        while (n < got && buf[n] != '\r' && buf[n] != '\n') ++n;
        lines.emplace_back(buf, n);
    }
    std::fclose(in);
    return true;
}

}  // namespace xrefwnd

// Frame ---------------------------------------------------------------------------------------

CCR_Frm::CCR_Frm()
{
    // Same height, pitch and face as the view's font, so that the header's columns stand over
    // those of the listing.
    headerFont_.CreateFont(-13, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    if (CMainFrame* main = theMainFrame()) main->crossRefFrame = this;
    // These commands stay enabled; the view's handlers return by themselves when there is nothing
    // to work on.
    for (UINT id : {xref::ID_XREF_GENERATE, xref::ID_XREF_SORT_OPERAND, xref::ID_XREF_SORT_SYMBOL,
                    xref::ID_XREF_SORT_NUMBER, xref::ID_XREF_SORT_OPERATOR})
        OnUpdateCommandUI(id, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

CCR_Frm::~CCR_Frm()
{
    lines.clear();
    // Clears the main frame's pointer only while it still names this frame, so that another frame
    // registered since then is kept.
    if (CMainFrame* main = theMainFrame(); main && main->crossRefFrame == this) main->crossRefFrame = nullptr;
}

int CCR_Frm::OnCreate()
{
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    pane_ = CHeaderPane::addBar(*this, xref::ID_XREF_HEADER_BUTTON, xref::IDC_HEADER_PANE, &headerFont_, &bar_);
    if (!pane_) return -1;
    setHeaderText(headerFor(theMainFrame()));
    return 0;
}

void CCR_Frm::setHeaderText(const std::string& text)
{
    // There is no pane until OnCreate has added it, and the text is then dropped.
    if (!pane_) return;
    pane_->SetFont(&headerFont_);
    pane_->SetWindowText(text.c_str());
}

void CCR_Frm::OnClose()
{
    if (CMainFrame* main = theMainFrame()) {
        main->crossRefOpen = false;
        if (main->crossRefFrame == this) main->crossRefFrame = nullptr;
    }
    CMDIChildWnd::OnClose();
}

// View ----------------------------------------------------------------------------------------

CCR_View::CCR_View()
{
    font_.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    OnCommandId(xref::ID_XREF_GENERATE, [this] { generate(); });
    // The arguments are the values of CXrefOptions::sortMode, which puts operator (2) before
    // number (3).
    OnCommandId(xref::ID_XREF_SORT_OPERAND, [this] { sortBy(0); });
    OnCommandId(xref::ID_XREF_SORT_SYMBOL, [this] { sortBy(1); });
    OnCommandId(xref::ID_XREF_SORT_OPERATOR, [this] { sortBy(2); });
    OnCommandId(xref::ID_XREF_SORT_NUMBER, [this] { sortBy(3); });
}

CCR_View::~CCR_View()
{
    // The listing file belongs to this view and goes with it; the table stays with the main frame
    // for the next view.
    if (!listingPath_.empty()) ::unlink(listingPath_.c_str());
}

CCR_Frm* CCR_View::frame() const { return dynamic_cast<CCR_Frm*>(GetParentFrame()); }

// The lines live in the parent frame; the view's own vector serves only when the parent is not a
// CCR_Frm. readBack() makes the same choice, so reading and drawing use one vector.
const std::vector<std::string>& CCR_View::lines() const
{
    CCR_Frm* f = frame();
    return f ? f->lines : ownLines_;
}

int CCR_View::OnCreate()
{
    if (CScrollView::OnCreate() == -1) return -1;
    main_ = theMainFrame();
    header_ = headerFor(main_);
    listingPath_ = CXrefTable::newListingPath();
    selected_ = 0;
    if (CCR_Frm* f = frame()) f->lines.clear();
    if (!main_ || !main_->session) return 0;
    vqApplication* app = main_->session->currentApplication();
    // Noted before a table is created below: only a table that was already there has records to
    // list at once.
    bool existed = main_->crossRefTable != nullptr;
    if (!existed && app) {
        // The callback holds the main frame, not this view, because the table that keeps it
        // outlives the view.
        CMainFrame* mainFrame = main_;
        auto progress = [mainFrame](const char* text) {
            if (mainFrame->session && mainFrame->session->statusBar)
                mainFrame->session->statusBar->SetPaneText(0, text);
        };
        main_->crossRefTable = new CXrefTable(app->GetLA(), app->GetObjList(), main_->session->tableList(), progress);
    }
    table_ = main_->crossRefTable;
    if (existed && table_) {
        CXrefOptions& options = xref::optionsOf(*main_);
        vqStatus st = table_->writeListing(listingPath_.c_str(), options);
        if (table_->isListingEmpty()) st.log(kEmpty);
        if (!st) {
            st.show(1);
            st.flush();
        }
        readBack();
    }
    vqLineArray* program = app ? app->GetLA() : nullptr;
    // Generation is skipped only for a table that already existed and a program that reports
    // neither change. Otherwise the flag makes the first paint post the generate command.
    needsGeneration_ = !(existed && program && !program->modified() && !program->isXRefChanged());
    return 0;
}

void CCR_View::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    resize();
}

void CCR_View::OnDraw(CDC* dc)
{
    CFont* old = dc->SelectObject(&font_);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const std::vector<std::string>& shown = lines();
    if (shown.size() == 1) selected_ = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const int y = int(i) * tm.tmHeight;
        if (int(i) == selected_) {
            // The selection bar: the line drawn light on dark across the client width.
            CRect client;
            GetClientRect(&client);
            // The bar is in scrolled coordinates: at scroll position 100 with a client width of
            // 400 it runs from 101 to 500. y needs no offset, being counted from the top of the
            // listing.
            const CPoint at = GetScrollPosition();
            textview::drawInverted(dc, CRect(at.x + client.left + 1, y - 1, at.x + client.right, y + tm.tmHeight), y,
                                   shown[i]);
        } else {
            dc->TextOut(0, y, shown[i]);
        }
    }
    // The device context must not keep font_ selected after the paint.
    dc->SelectObject(old);
    // The options dialog is modal: it opens after this paint, never inside it.
    if (needsGeneration_ && !generationPosted_ && IsWindow()) {
        // Set before posting, since more paints can come before generate() runs and resets both
        // flags; each would post another command.
        generationPosted_ = true;
        PostMessage(WM_COMMAND, xref::ID_XREF_GENERATE, 0);
    }
}

void CCR_View::statusText(const char* text)
{
    if (main_ && main_->session && main_->session->statusBar) main_->session->statusBar->SetPaneText(0, text);
}

void CCR_View::generate()
{
    // Reset before the dialog, so that cancelling it does not bring it up again at the next paint.
    needsGeneration_ = false;
    generationPosted_ = false;
    if (!main_ || !table_) return;
    CXrefOptions& options = xref::optionsOf(*main_);
    CXrefOptionsDlg dialog(this);
    if (!dialog.setOptions(&options)) return;
    if (dialog.DoModal() != IDOK) return;
    bool done = false;
    table_->generate(options, done);
    // A pass that did not finish writes no new listing, and readBack() below then works from the
    // previous file.
    if (done) {
        statusText(messageText(kGenerated).c_str());
        vqStatus st = table_->writeListing(listingPath_.c_str(), options);
        if (!st) {
            st.show(1);
            // Flushed here so that a write failure already shown is not shown again with the
            // empty-listing message.
            st.flush();
        }
        if (table_->isListingEmpty()) {
            st.log(kEmpty);
            st.show(1);
        }
        statusText(!st ? static_cast<const char*>(st.error(0)) : "");
        st.flush();
    }
    refreshHeader();
    readBack();
    refreshHeader();
    Invalidate();
    resize();
}

void CCR_View::sortBy(int mode)
{
    if (!main_ || !table_ || lines().empty()) return;
    CXrefOptions& options = xref::optionsOf(*main_);
    if (options.sortMode == mode) return;
    // Set before writing, because writeListing() takes the order from the options. The records
    // stay as they are; only the file is rewritten.
    options.sortMode = mode;
    vqStatus st = table_->writeListing(listingPath_.c_str(), options);
    if (!st) {
        st.show(1);
        st.flush();
        return;
    }
    readBack();
    refreshHeader();
    Invalidate();
    resize();
}

void CCR_View::readBack()
{
    CCR_Frm* f = frame();
    // A listing that cannot be read leaves what is shown as it was.
    xrefwnd::readListing(listingPath_, f ? f->lines : ownLines_);
    if (selected_ >= int(lines().size())) selected_ = 0;
}

void CCR_View::refreshHeader()
{
    // header_ keeps the full text, from which OnHScroll() cuts the visible part.
    header_ = headerFor(main_);
    if (CCR_Frm* f = frame()) f->setHeaderText(xrefwnd::headerFrom(header_, 0));
}

void CCR_View::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    resize();
}

// To be called after each change of the lines, since the scroll range depends on their number and
// the longest one.
void CCR_View::resize()
{
    if (!IsWindow()) return;
    if (CCR_Frm* f = frame(); f && f->headerPane()) f->headerPane()->alignWith(this);
    size_t longest = 0;
    for (const std::string& l : lines()) longest = std::max(longest, l.size());
    textview::fitScrollSizes(*this, int(lines().size()), int(longest), textview::textCell(*this, font_));
}

void CCR_View::OnHScroll(UINT code, UINT pos, void* bar)
{
    // The base class moves the scroll position first. The column is then found by whole
    // characters: position 25 at width 8 gives column 3.
    CScrollView::OnHScroll(code, pos, bar);
    const int charWidth = textview::textCell(*this, font_).cx;
    const int first = charWidth > 0 ? GetScrollPosition().x / charWidth : 0;
    if (CCR_Frm* f = frame()) f->setHeaderText(xrefwnd::headerFrom(header_, first));
}

void CCR_View::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    const int count = int(lines().size());
    switch (nChar) {
    case VK_UP:
        if (selected_ > 0) {
            --selected_;
            Invalidate();
            // Paints the moved selection at once, before the scroll message. The scroll is sent
            // even when the selection is already at the first line.
            UpdateWindow();
        }
        SendMessage(WM_VSCROLL, SB_LINEUP);
        break;
    case VK_DOWN:
        // With no lines the limit is -1, so the selection stays at 0.
        if (selected_ < count - 1) {
            ++selected_;
            Invalidate();
            UpdateWindow();
        }
        SendMessage(WM_VSCROLL, SB_LINEDOWN);
        break;
    default: textview::scrollKey(*this, nChar); break;
    }
    CScrollView::OnKeyDown(nChar, repeat, flags);
}
