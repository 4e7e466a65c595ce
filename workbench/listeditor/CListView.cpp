// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineInfo.h"

#include <algorithm>

#include <QMetaObject>

#include "common/vqUserProfile.h"
#include "workbench/listeditor/CListEditor.h"
#include "workbench/listeditor/CListLayout.h"
#include "workbench/listeditor/CListLineEdit.h"
#include "workbench/listeditor/CListView.h"

#include "workbench/search/CSearchDialogs.h"
#include "workbench/steptable/CGrafcetStepTableDlg.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

namespace {

// Kept out of kInsertCommands because OnInsertBlock() builds several lines instead of inserting
// one text.
constexpr UINT ID_LIST_BLOCK = 32825;
constexpr UINT ID_SHOW_SYMBOLS = 32958;
constexpr UINT ID_SHOW_ADDRESSES = 32959;
constexpr UINT ID_STEP_TABLE = 32960;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// The values column sits between the margin and the text while animating.
constexpr int kValuesColumn = 6;
// Column 30 leaves 24 columns for the values: the 23 that valuesText() pads to and one blank
// before the text.
constexpr int kAnimatedTextColumn = 30;
constexpr int kTextColumn = 6;

struct InsertCommand {
    UINT id;
    const char* text;
};
// Each inserts its text at the caret as given; the programmer completes the operand.
constexpr InsertCommand kInsertCommands[] = {
    {32818, "LD "},  {32819, "ST "}, {32820, "AND "},    {32821, "OR "},  {32822, "XOR "},    {32823, "IN "},
    {32824, "MPS "}, {32826, "SR "}, {32827, "%TM"},     {32828, "MRD "}, {32829, "OUT_BLK"}, {32830, "RET"},
    {32831, "%L"},   {32832, "%IW"}, {32833, "%QW"},     {32834, "%MW"},  {32835, "%SW"},     {32836, "%KW"},
    {32837, "%C"},   {32838, "MPP"}, {32839, "END_BLK"}, {32840, "END"},  {32929, "JMP %L"},  {32930, "%I0."},
    {32931, "%Q0."}, {32932, "%M"},  {32933, "%S"},
};

// Null when the main window is gone or of another class, so callers test the result.
CMainFrame* theMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// GetKeyState() sets the high bit while the key is down, which makes its short result negative.
bool isKeyDown(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

// Document ----------------------------------------------------------------------

CList_Doc::CList_Doc()
{
    CMainFrame* frame = theMainFrame();
    // Without a session or an application editor_ stays null; OnNewDocument() then refuses the
    // document, and the view's methods test for it.
    if (!frame || !frame->session) return;
    // The session's own: the frame's copy may name an application released since.
    vqApplication* app = frame->session->currentApplication();
    if (!app || !app->GetLA()) return;
    // The editor keeps a reference to the host, so the host is made first and has to outlive it.
    host_ = std::make_unique<CSessionEditorHost>(*frame->session);
    editor_ = std::make_unique<CListEditor>(*host_, *app);
}

CList_Doc::~CList_Doc() = default;

BOOL CList_Doc::OnNewDocument() { return editor_ ? TRUE : FALSE; }

// Frame -------------------------------------------------------------------------

CList_Frm::CList_Frm()
{
    // The accelerators are read while the frame is made, before its OnCreate.
    listeditor::registerResources();
    // Enabled without a condition; the handlers themselves decide when run, as insertText() does
    // by testing animation and write access.
    for (const InsertCommand& c : kInsertCommands) OnUpdateCommandUI(c.id, [](CCmdUI* ui) { ui->Enable(TRUE); });
    OnUpdateCommandUI(ID_LIST_BLOCK, [](CCmdUI* ui) { ui->Enable(TRUE); });
    OnUpdateCommandUI(ID_SHOW_SYMBOLS, [](CCmdUI* ui) { ui->Enable(TRUE); });
    OnUpdateCommandUI(ID_SHOW_ADDRESSES, [](CCmdUI* ui) { ui->Enable(TRUE); });
    for (UINT id : {UINT(ID_EDIT_FIND_VIEW), UINT(ID_EDIT_REPLACE_VIEW), ID_STEP_TABLE})
        OnUpdateCommandUI(id, [](CCmdUI* ui) { ui->Enable(TRUE); });
    // Taken by the view's own handler while it has one.
    OnUpdateCommandUI(ID_EDIT_UNDO_VIEW, [](CCmdUI* ui) { ui->Enable(FALSE); });
    // Passes session news on to the active list view and answers 1 whether or not there is one.
    OnMessage(WM_SESSION_NOTIFY, [this](WPARAM code, LPARAM argument) -> LRESULT {
        if (CList_View* v = listView()) v->OnSessionNotify(code, argument);
        return 1;
    });
}

CList_View* CList_Frm::listView() const { return dynamic_cast<CList_View*>(GetActiveView()); }

int CList_Frm::OnCreate()
{
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    vqUserProfile profile("AppDefaults", "mz462.ini", "PATH");
    if (profile.getInteger("DisplayPalette", 1) != 0) {
        auto bar = std::make_unique<CToolBar>();
        // A palette that cannot be made fails the whole frame. This comes before the frame is
        // entered in the main frame, so a failed one is not registered.
        if (!bar->Create(this) || !bar->LoadToolBar(132)) return -1;
        toolBar_ = static_cast<CToolBar*>(AddChild(std::move(bar)));
    }
    CMainFrame* main = theMainFrame();
    if (!main) return 0;
    if (CMDIChildWnd* ladder = main->ladderFrame) {
        // The list frame takes the ladder view's place; only a normal placement is copied.
        QWidget* w = ladder->widget();
        if (w && !w->isMinimized() && !w->isMaximized()) {
            // After the template has sized the new frame, which it does once this returns.
            const QRect place = w->geometry();
            QMetaObject::invokeMethod(
                guard(),
                [this, place] {
                    if (widget()) widget()->setGeometry(place);
                },
                Qt::QueuedConnection);
        }
        // Posted rather than sent, so the ladder frame closes after this creation has returned and
        // its placement has been read.
        ladder->PostMessage(WM_CLOSE);
    }
    main->listFrame = this;
    return 0;
}

void CList_Frm::forget()
{
    if (CMainFrame* main = theMainFrame()) {
        // Another list frame may have registered since; its entry must stay. The test also makes
        // the second call harmless when OnDestroy() follows OnClose().
        if (main->listFrame != this) return;
        main->listEditorOpen = false;
        main->listFrame = nullptr;
    }
}

void CList_Frm::OnClose()
{
    forget();
    CMDIChildWnd::OnClose();
}

void CList_Frm::OnDestroy()
{
    // Closing all documents destroys the frame without WM_CLOSE: the line and the
    // registration are settled here in either case, while the view and its editor live.
    if (CList_View* v = listView()) v->closeLine();
    forget();
    CMDIChildWnd::OnDestroy();
}

// View --------------------------------------------------------------------------

CList_View::CList_View()
{
    // Columns are turned into pixels by multiplying with one character width, which holds only for
    // a fixed-pitch font.
    font_.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    registerCommands();
}

CList_View::~CList_View() = default;

CMainFrame* CList_View::mainFrame() const { return theMainFrame(); }

int CList_View::currentLine() const { return line_ ? line_->currentLine() : 1; }

// Counts from 0 at the top row. The result is negative or past the last row while the current line
// is off screen.
int CList_View::caretRow() const { return currentLine() - topLine_; }

void CList_View::registerCommands()
{
    for (const InsertCommand& c : kInsertCommands) {
        // The texts are literals, so the handler can keep the bare pointer after the loop has
        // ended.
        const char* text = c.text;
        OnCommandId(c.id, [this, text] { insertText(text); });
    }
    OnCommandId(ID_LIST_BLOCK, [this] { OnInsertBlock(); });
    OnCommandId(ID_EDIT_CUT_VIEW, [this] { OnCut(); });
    OnCommandId(ID_EDIT_COPY_VIEW, [this] { OnCopy(); });
    OnCommandId(ID_EDIT_PASTE_VIEW, [this] { OnPaste(); });
    OnCommandId(ID_EDIT_UNDO_VIEW, [this] { OnUndo(); });
    OnCommandId(ID_SHOW_SYMBOLS, [this] { OnShowSymbols(1); });
    OnCommandId(ID_SHOW_ADDRESSES, [this] { OnShowSymbols(0); });
    OnCommandId(ID_ANIMATION, [this] { OnAnimation(); });
    auto selection = [this](CCmdUI* ui) { ui->Enable(editor_ && editor_->selectionActive()); };
    OnUpdateCommandUI(ID_EDIT_CUT_VIEW, selection);
    OnUpdateCommandUI(ID_EDIT_COPY_VIEW, selection);
    // Paste becomes available through this view's own cut or copy.
    OnUpdateCommandUI(ID_EDIT_PASTE_VIEW, [this](CCmdUI* ui) { ui->Enable(pasteEnabled_ != 0); });
    // A modified line enables undo by itself, because OnUndo() can take back typing by reloading
    // the line.
    OnUpdateCommandUI(ID_EDIT_UNDO_VIEW,
                      [this](CCmdUI* ui) { ui->Enable(undoEnabled_ != 0 || (line_ && line_->modified())); });
    // Animation needs an open application that is both the connected and the current one, and no
    // monitoring in progress.
    OnUpdateCommandUI(ID_ANIMATION, [this](CCmdUI* ui) {
        CMainFrame* f = mainFrame();
        CSessionManager* s = f ? f->session : nullptr;
        ui->Enable(s && s->openCount != 0 && s->connectedIndex != -1 && s->connectedIndex == s->currentIndex &&
                   !s->monitoring);
    });
    OnCommandId(ID_EDIT_FIND_VIEW, [this] { OnFind(); });
    OnCommandId(ID_EDIT_REPLACE_VIEW, [this] { OnReplace(); });
    OnCommandId(ID_STEP_TABLE, [this] { OnStepTable(); });
}

int CList_View::OnCreate()
{
    if (CView::OnCreate() == -1) return -1;
    measure();
    return 0;
}

void CList_View::OnInitialUpdate()
{
    auto* doc = dynamic_cast<CList_Doc*>(GetDocument());
    editor_ = doc ? doc->editor() : nullptr;
    // A repeated initial update keeps the existing line object and with it any edit in progress.
    if (editor_ && !line_) {
        line_ = std::make_unique<CListLineEdit>(*editor_);
        line_->load(1);
    }
    setTitle();
    layout();
    Invalidate();
}

void CList_View::measure()
{
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&font_);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // font_ must not stay selected in a device context that is about to go, so the old font is put
    // back first.
    dc.SelectObject(old);
    // Measurements of 0 are ignored and the former sizes kept, since later code divides by them.
    if (tm.tmAveCharWidth > 0) charWidth_ = tm.tmAveCharWidth;
    if (tm.tmHeight > 0) textHeight_ = tm.tmHeight;
    // One pixel of space between rows: a text height of 16 gives rows of 17.
    rowHeight_ = textHeight_ + 1;
}

void CList_View::setTitle()
{
    if (!editor_ || !GetDocument()) return;
    vqStatus title(editor_->animating() ? kTitleAnimating : kTitleEditing);
    GetDocument()->SetTitle(title.error(0));
}

// Painting ----------------------------------------------------------------------

void CList_View::OnDraw(CDC* dc)
{
    if (!editor_ || !line_) return;
    vqLineArray& program = editor_->getLineArray();
    CFont* oldFont = dc->SelectObject(&font_);
    // The program has grown or shrunk since the last layout. The message runs layout() at once
    // through OnSize(), so topLine_ and rowsShown_ fit before the rows are drawn.
    if (program.NumLines() != lineCount_) SendMessage(WM_SIZE);
    const bool animating = editor_->animating();
    const int h = firstColumn_;
    // Margin, values and text are shifted left together by the scrolled columns, so the margin
    // scrolls out of sight too.
    const int marginColumn = -h;
    const int valuesColumn = kValuesColumn - h;
    const int textColumn = (animating ? kAnimatedTextColumn : kTextColumn) - h;
    CRect client;
    GetClientRect(&client);
    // The window's own background is the system's grey; the program reads on white.
    dc->FillSolidRect(client, RGB(255, 255, 255));
    COLORREF colour = kBlack;
    dc->SetTextColor(colour);
    const int selFirst = editor_->selectionFirst(), selLast = editor_->selectionLast();
    int number = program.mapLine(topLine_);
    for (int r = 0; r < rowsShown_; ++r) {
        const int n = topLine_ + r;
        if (n > program.NumLines()) break;
        const int y = r * rowHeight_;
        // Selected lines are drawn in red. Without a selection selFirst is 0 and no line matches.
        const COLORREF want = selFirst != 0 && n >= selFirst && n <= selLast ? kRed : kBlack;
        if (want != colour) dc->SetTextColor(colour = want);
        dc->TextOut(marginColumn * charWidth_, y, static_cast<const char*>(editor_->linePrefix(n, number)));
        // Lines the controller does not hold use up no number: with 5 in the top row and such a
        // line below it, the rows read 5, ---- and 6.
        if (!(program.Info(n) & vqInfo::kNotController)) ++number;
        // The current line comes from the edit buffer, because the model does not have the typed
        // text until the line is submitted.
        if (n == line_->currentLine()) {
            dc->TextOut(textColumn * charWidth_, y, line_->buffer());
        } else {
            vqString text;
            program[n].text(text, editor_->showSymbols(), 1, 0);
            dc->TextOut(textColumn * charWidth_, y, static_cast<const char*>(text));
        }
        if (animating && n == line_->currentLine()) {
            // While animating there is no caret, so a red frame marks the current line. It reaches
            // to the window's edge, or further if the text does.
            CPen red(PS_SOLID, 1, kRed);
            CPen* oldPen = dc->SelectObject(&red);
            CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
            const int right = std::max(int(client.right),
                                       (int(line_->buffer().size()) - firstColumn_ + kAnimatedTextColumn) * charWidth_);
            dc->Rectangle(client.left + 1 - firstColumn_ * charWidth_, y - 1, right, (r + 1) * rowHeight_);
            // The pen is local to this block and has to be deselected before it is destroyed.
            dc->SelectObject(oldPen);
            dc->SelectObject(oldBrush);
        }
        if (animating) dc->TextOut(valuesColumn * charWidth_, y, static_cast<const char*>(editor_->valuesText(n, 1)));
    }
    if (colour != kBlack) dc->SetTextColor(kBlack);
    dc->SelectObject(oldFont);
}

void CList_View::repaintRow()
{
    CRect client;
    GetClientRect(&client);
    // With a selection, lines anywhere in the window may have to change colour, so the whole view
    // is repainted.
    if (editor_ && editor_->selectionActive()) {
        Invalidate();
        return;
    }
    // The band around the caret's row, where an edited line and its neighbours are.
    const int top = caretRow() * rowHeight_;
    CRect band(client.left, std::max(0, top - textHeight_), client.right, top + 2 * textHeight_);
    // No erasing is asked for, since OnDraw() fills the background itself.
    InvalidateRect(&band, FALSE);
}

// Layout and caret --------------------------------------------------------------

void CList_View::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    layout();
}

// Brings rows, scroll bars, animated range and caret into line with the window size and the
// program's length. It has to run after lines were added or removed and after topLine_ was changed
// without setting the scroll bar.
void CList_View::layout()
{
    if (!editor_) return;
    vqLineArray& program = editor_->getLineArray();
    const int oldTop = topLine_, oldShown = rowsShown_;
    CRect client;
    GetClientRect(&client);
    // rowsThatFit_ depends on the height alone, while rowsShown_ is cut to the number of lines
    // below. A height of 340 with rows of 17 fits 20; a program of 8 lines shows 8.
    rowsThatFit_ = rowsShown_ = rowHeight_ > 0 ? client.Height() / rowHeight_ : 0;
    lineCount_ = program.NumLines();
    visibleColumns_ = charWidth_ > 0 ? client.Width() / charWidth_ : 0;
    if (rowsShown_ >= lineCount_) {
        rowsShown_ = lineCount_;
        topLine_ = 1;
        ShowScrollBar(SB_VERT, FALSE);
    } else {
        if (topLine_ + rowsShown_ - 1 > lineCount_) topLine_ = std::max(1, lineCount_ + 1 - rowsShown_);
        SetScrollRange(SB_VERT, 1, lineCount_ + 1 - rowsShown_, FALSE);
        SetScrollPos(SB_VERT, topLine_);
        ShowScrollBar(SB_VERT, TRUE);
    }
    const int width = editor_->animating() ? listlayout::kAnimateWidth : listlayout::kEditWidth;
    // The range ends where the last column is in sight: 156 columns with 80 visible give 0..76.
    SetScrollRange(SB_HORZ, 0, std::max(0, width - visibleColumns_), FALSE);
    SetScrollPos(SB_HORZ, firstColumn_);
    ShowScrollBar(SB_HORZ, TRUE);
    if (topLine_ != oldTop) Invalidate();
    // The live values follow only when the shown range really changed, so a plain relayout leaves
    // the table alone.
    if (editor_->animating() && (topLine_ != oldTop || rowsShown_ != oldShown))
        editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
    placeCaret();
}

// Derives the caret position from the caret column, the scrolled columns and the top line, so it
// is called after any of them has changed.
void CList_View::placeCaret()
{
    if (!line_) return;
    SetCaretPos(CPoint(listlayout::caretX(line_->caretColumn(), firstColumn_, charWidth_), caretRow() * rowHeight_));
}

void CList_View::caretToColumn0()
{
    if (!line_) return;
    line_->caretHome();
    // Scrolls back only when the start of the text is out of sight. At 8 pixels a character, a
    // first column of 6 puts it at x = 0 and is kept, while 10 puts it at -32 and is reset.
    if (listlayout::caretX(0, firstColumn_, charWidth_) < 0) {
        firstColumn_ = 0;
        SetScrollPos(SB_HORZ, 0);
        Invalidate();
    }
    placeCaret();
}

void CList_View::keepCaretVisible()
{
    if (!line_ || !editor_) return;
    CRect client;
    GetClientRect(&client);
    const int width = editor_->animating() ? listlayout::kAnimateWidth : listlayout::kEditWidth;
    const int first =
        listlayout::firstColumnShowing(line_->caretColumn(), firstColumn_, charWidth_, client.Width(), width);
    // firstColumnShowing() returns the same column while the caret is in sight, which spares a
    // layout and a full repaint at each key.
    if (first != firstColumn_) {
        firstColumn_ = first;
        layout();
        Invalidate();
    }
    placeCaret();
}

// Loads the line without submitting the old one, so edits not yet committed are lost. Callers that
// must keep them call commitLine() first.
void CList_View::setCurrent(int line)
{
    vqLineArray& program = editor_->getLineArray();
    // The upper bound is at least 1, because std::clamp needs an upper bound that is not below the
    // lower one.
    line = std::clamp(line, 1, std::max(1, program.NumLines()));
    line_->load(line);
}

void CList_View::makeCurrentVisible()
{
    const int current = currentLine();
    const int rows = std::max(1, rowsThatFit_);
    if (current < topLine_) topLine_ = current;
    else if (current > topLine_ + rows - 1) topLine_ = current - rows + 1;
    layout();
}

bool CList_View::commitLine()
{
    if (!line_) return false;
    const bool stay = line_->commitLine();
    // A line that was let go may have a new mark in its margin or a new text, so its row is
    // painted again.
    if (!stay) repaintRow();
    return stay;
}

void CList_View::closeLine()
{
    // Reported once in its box: the focus leaving the dying window must not submit it again.
    if (line_ && line_->closeLine()) line_->setModified(false);
}

// Puts the caret at the start of the line and scrolls if it is off screen. The old line is not
// submitted here; the search and the step table do that before they start.
void CList_View::goToLine(int line)
{
    if (!editor_) return;
    vqLineArray& program = editor_->getLineArray();
    line = std::clamp(line, 1, std::max(1, program.NumLines()));
    if (line < topLine_ || line > topLine_ + rowsShown_ - 1) {
        if (program.NumLines() - line + 1 < rowsShown_) topLine_ = std::max(1, program.NumLines() - rowsShown_ + 1);
        else topLine_ = line;
    }
    line_->load(line);
    caretToColumn0();
    Invalidate();
    layout();
}

void CList_View::reloadLine()
{
    if (!editor_) return;
    editor_->clearSelection();
    setCurrent(currentLine());
    Invalidate();
}

void CList_View::scrollLineDown(bool keepSelection)
{
    if (!editor_) return;
    int minPos = 0, maxPos = 0;
    GetScrollRange(SB_VERT, &minPos, &maxPos);
    // commitLine() comes last in the test, so the line is submitted only when there is room to
    // scroll. A held line stops the scroll.
    if (rowsShown_ >= lineCount_ || GetScrollPos(SB_VERT) >= maxPos || commitLine()) return;
    ++topLine_;
    // The current line advances with the top line, which leaves the caret in the same row of the
    // window.
    setCurrent(currentLine() + 1);
    caretToColumn0();
    SetScrollPos(SB_VERT, topLine_);
    if (!keepSelection) editor_->clearSelection();
    Invalidate();
    if (editor_->animating()) editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
}

void CList_View::scrollLineUp(bool keepSelection)
{
    if (!editor_) return;
    if (topLine_ <= 1 || commitLine()) return;
    --topLine_;
    setCurrent(std::max(1, currentLine() - 1));
    caretToColumn0();
    SetScrollPos(SB_VERT, topLine_);
    if (!keepSelection) editor_->clearSelection();
    Invalidate();
    if (editor_->animating()) editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
}

void CList_View::OnVScroll(UINT code, UINT pos, void* scrollBar)
{
    if (!editor_) return;
    // The view's own calls pass a marker: they keep the selection.
    const bool keep = scrollBar != nullptr;
    int minPos = 0, maxPos = 0;
    GetScrollRange(SB_VERT, &minPos, &maxPos);
    const int position = GetScrollPos(SB_VERT);
    const int row = caretRow();
    switch (code) {
    case SB_LINEUP: scrollLineUp(keep); return;
    case SB_LINEDOWN: scrollLineDown(keep); return;
    case SB_PAGEUP:
        if (commitLine()) return;
        topLine_ = position - rowsShown_ < minPos ? minPos : topLine_ - rowsShown_;
        break;
    case SB_PAGEDOWN:
        if (commitLine()) return;
        // The scroll position equals the top line, so a page that would pass the end stops at the
        // last position.
        topLine_ = rowsShown_ + position > maxPos ? maxPos : topLine_ + rowsShown_;
        break;
    case SB_THUMBPOSITION:
        if (commitLine()) return;
        topLine_ = int(pos);
        break;
    // SB_THUMBTRACK ends here too: dragging the thumb moves nothing until it is let go.
    default: return;
    }
    topLine_ = std::max(1, topLine_);
    setCurrent(topLine_ + row);
    caretToColumn0();
    if (!keep) editor_->clearSelection();
    SetScrollPos(SB_VERT, topLine_);
    if (editor_->animating()) editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
    Invalidate();
    placeCaret();
}

void CList_View::OnHScroll(UINT code, UINT pos, void*)
{
    if (!editor_) return;
    int minPos = 0, maxPos = 0;
    GetScrollRange(SB_HORZ, &minPos, &maxPos);
    const int old = firstColumn_;
    switch (code) {
    // The vertical codes serve here as well, because SB_LINELEFT, SB_PAGERIGHT and the others have
    // the same values.
    case SB_LINEUP:
        if (firstColumn_ > 0) --firstColumn_;
        break;
    case SB_LINEDOWN:
        if (firstColumn_ + 1 <= maxPos) ++firstColumn_;
        break;
    case SB_PAGEUP: firstColumn_ = firstColumn_ - visibleColumns_ >= minPos ? firstColumn_ - visibleColumns_ : 0; break;
    case SB_PAGEDOWN:
        firstColumn_ = firstColumn_ + visibleColumns_ <= maxPos ? firstColumn_ + visibleColumns_ : maxPos;
        break;
    case SB_THUMBPOSITION: firstColumn_ = int(pos); break;
    default: return;
    }
    if (firstColumn_ == old) return;
    Invalidate();
    SetScrollPos(SB_HORZ, firstColumn_);
    placeCaret();
}

// Keys --------------------------------------------------------------------------

void CList_View::OnChar(UINT nChar, UINT, UINT)
{
    if (!line_) return;
    const unsigned char c = static_cast<unsigned char>(nChar);
    if (!CListLineEdit::typable(c)) return;
    // Asked before typeChar(), which drops the selection; the lines that were red need repainting
    // even if the character is then refused.
    if (editor_->selectionActive()) Invalidate();
    switch (line_->typeChar(c)) {
    case CListLineEdit::Result::LineChanged:
        keepCaretVisible();
        repaintRow();
        break;
    case CListLineEdit::Result::LineOpened:
        // The new line is already current. makeCurrentVisible() scrolls to it if it was opened
        // below the window and takes up the new line count.
        caretToColumn0();
        makeCurrentVisible();
        Invalidate();
        break;
    default: break;
    }
    placeCaret();
}

void CList_View::insertText(const char* text)
{
    // The line's own insertText() makes no checks, so animation and write access are tested here.
    if (!line_ || editor_->animating() || !editor_->mayChangeProgram()) return;
    if (editor_->clearSelection()) Invalidate();
    line_->insertText(text);
    repaintRow();
    keepCaretVisible();
}

void CList_View::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!line_) return;
    const bool shift = isKeyDown(VK_SHIFT), ctrl = isKeyDown(VK_CONTROL);
    // While live values are shown the editing and sideways keys only beep; moving between lines
    // still works.
    if (editor_->animating()) {
        switch (nChar) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_DELETE:
        case VK_BACK:
        case VK_INSERT: editor_->beep(); return;
        default: break;
        }
    }
    // With no complete row in the window these keys do nothing.
    if (rowsShown_ == 0 && (nChar == VK_DOWN || nChar == VK_RIGHT || nChar == VK_BACK)) return;
    switch (nChar) {
    // Windows also sends this key as the character 0x08, which typable() rejects, so only one
    // deletion takes place.
    case VK_BACK: {
        const CListLineEdit::Result r = line_->backspace();
        if (r == CListLineEdit::Result::LineChanged) {
            keepCaretVisible();
            repaintRow();
        } else if (r == CListLineEdit::Result::LineDeleted) {
            makeCurrentVisible();
            keepCaretVisible();
            Invalidate();
        }
        break;
    }
    case VK_LEFT:
    case VK_RIGHT:
        if (nChar == VK_LEFT) line_->caretLeft();
        else line_->caretRight();
        keepCaretVisible();
        if (editor_->clearSelection()) Invalidate();
        break;
    case VK_HOME: keyHome(ctrl, shift); break;
    case VK_END: keyEnd(ctrl, shift); break;
    case VK_UP: keyUp(shift); break;
    case VK_DOWN: keyDown(shift); break;
    case VK_PRIOR: keyPageUp(shift); break;
    case VK_NEXT: keyPageDown(shift); break;
    case VK_INSERT:
        if (line_->insertLine() == CListLineEdit::Result::LineOpened) {
            caretToColumn0();
            Invalidate();
            layout();
        }
        break;
    case VK_DELETE: keyDelete(); break;
    default: return;
    }
    afterKey();
}

void CList_View::afterKey()
{
    if (editor_->animating()) {
        // The key may have scrolled the view. setAnimatedRows() returns at once if the range is
        // the same; the repaint moves the red frame to the new current line.
        editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
        Invalidate();
    }
    placeCaret();
    UpdateWindow();
}

void CList_View::keyDelete()
{
    // Remembered because deleteKey() drops the selection, and what follows depends on there having
    // been one.
    const bool hadSelection = editor_->selectionActive();
    CListLineEdit::Result r;
    {
        std::unique_ptr<CWaitCursor> wait;
        if (hadSelection) wait = std::make_unique<CWaitCursor>();
        r = line_->deleteKey();
    }
    if (r == CListLineEdit::Result::LineChanged) {
        repaintRow();
    } else if (r == CListLineEdit::Result::LineDeleted) {
        if (hadSelection) undoEnabled_ = 1;
        // A selection may begin above the window, in which case the view scrolls up to its first
        // line.
        if (currentLine() < topLine_) topLine_ = currentLine();
        caretToColumn0();
        Invalidate();
        layout();
    } else if (r == CListLineEdit::Result::Refused && hadSelection) {
        // A refusal while the controller runs has dropped the selection, so the red lines must be
        // repainted.
        Invalidate();
    }
}

void CList_View::keyUp(bool shift)
{
    // Shift has no effect while animating: the key then just moves the caret.
    if (!shift || editor_->animating()) {
        if (editor_->clearSelection()) Invalidate();
        if (line_->modified()) repaintRow();
        if (caretRow() >= 1) {
            if (commitLine()) return;
            const int column = line_->caretColumn();
            setCurrent(currentLine() - 1);
            line_->setCaretColumn(column);
        } else {
            scrollLineUp(false);
        }
        return;
    }
    if (commitLine()) return;
    const int current = currentLine();
    // The first Shift+Up selects the current line without leaving it; the next one moves up and
    // extends the selection.
    if (!editor_->selectionActive()) {
        setCurrent(current);
        line_->caretHome();
        editor_->startSelection(current, 0);
    } else if (caretRow() >= 1) {
        editor_->extendSelectionUp(current - 1, current);
        setCurrent(current - 1);
    } else if (topLine_ >= 2) {
        scrollLineUp(true);
        // scrollLineUp() has already moved the current line, so the line the caret came from is
        // the one below it.
        editor_->extendSelectionUp(currentLine(), currentLine() + 1);
    }
    Invalidate();
}

void CList_View::keyDown(bool shift)
{
    const int last = rowsShown_ - 1;
    if (!shift || editor_->animating()) {
        if (editor_->clearSelection()) Invalidate();
        if (line_->modified()) repaintRow();
        if (caretRow() < last) {
            if (commitLine()) return;
            const int column = line_->caretColumn();
            setCurrent(currentLine() + 1);
            // Goes back to the remembered column; setCaretColumn() clips it to the length of the
            // new line.
            line_->setCaretColumn(column);
        } else if (rowsShown_ < lineCount_) {
            scrollLineDown(false);
        }
        return;
    }
    if (commitLine()) return;
    const int current = currentLine();
    if (!editor_->selectionActive()) {
        setCurrent(current);
        line_->caretHome();
        editor_->startSelection(current, 1);
    } else if (caretRow() < last) {
        editor_->extendSelectionDown(current + 1, current);
        setCurrent(current + 1);
    } else if (topLine_ < lineCount_ + 1 - rowsShown_) {
        scrollLineDown(true);
        editor_->extendSelectionDown(currentLine(), currentLine() - 1);
    }
    Invalidate();
}

void CList_View::keyHome(bool ctrl, bool shift)
{
    if (!ctrl) {
        if (editor_->clearSelection()) Invalidate();
        line_->caretHome();
        keepCaretVisible();
        return;
    }
    // Comes before the selection is touched, so a held line leaves selection and position
    // unchanged.
    if (commitLine()) return;
    const int current = currentLine();
    if (shift) {
        if (!editor_->selectionActive()) editor_->startSelection(current, 0);
        if (current > 1) editor_->extendSelectionUp(1, current);
    } else if (editor_->clearSelection()) {
        Invalidate();
    }
    topLine_ = 1;
    setCurrent(1);
    caretToColumn0();
    SetScrollPos(SB_VERT, topLine_);
    if (editor_->animating()) editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
    Invalidate();
}

void CList_View::keyEnd(bool ctrl, bool shift)
{
    if (!ctrl) {
        line_->caretEnd();
        if (editor_->clearSelection()) Invalidate();
        keepCaretVisible();
        return;
    }
    if (commitLine()) return;
    const int current = currentLine();
    const int last = lineCount_;
    if (shift) {
        if (!editor_->selectionActive()) editor_->startSelection(current, 1);
        if (current < last) editor_->extendSelectionDown(last, current);
    } else if (editor_->clearSelection()) {
        Invalidate();
    }
    topLine_ = std::max(1, lineCount_ - rowsShown_ + 1);
    setCurrent(last);
    caretToColumn0();
    SetScrollPos(SB_VERT, topLine_);
    if (editor_->animating()) editor_->setAnimatedRows(topLine_, topLine_ + rowsShown_);
    Invalidate();
}

void CList_View::keyPageUp(bool shift)
{
    const int remembered = currentLine();
    if (!shift) {
        if (editor_->clearSelection()) Invalidate();
    } else if (!editor_->selectionActive()) {
        editor_->startSelection(remembered, 0);
    }
    // Only its address is used: a non-null scroll bar argument tells OnVScroll() to keep the
    // selection.
    static int marker;
    if (topLine_ > 1) {
        OnVScroll(SB_PAGEUP, 0, &marker);
    } else if (remembered > 1) {
        if (commitLine()) return;
        setCurrent(1);
        caretToColumn0();
    }
    // If the line was held, the current line is unchanged and the selection is not extended.
    if (shift && currentLine() != remembered) editor_->extendSelectionUp(currentLine(), remembered);
    Invalidate();
}

void CList_View::keyPageDown(bool shift)
{
    const int remembered = currentLine();
    if (!shift) {
        if (editor_->clearSelection()) Invalidate();
    } else if (!editor_->selectionActive()) {
        editor_->startSelection(remembered, 1);
    }
    static int marker;
    // While lines remain below the window it pages. On the last page the caret goes to the last
    // line instead, without scrolling.
    if (topLine_ + rowsShown_ - 1 < lineCount_) {
        OnVScroll(SB_PAGEDOWN, 0, &marker);
    } else if (remembered < lineCount_) {
        if (commitLine()) return;
        setCurrent(lineCount_);
        caretToColumn0();
    }
    if (shift && currentLine() != remembered) editor_->extendSelectionDown(currentLine(), remembered);
    Invalidate();
}

// Mouse -------------------------------------------------------------------------

void CList_View::OnLButtonDown(UINT, CPoint point)
{
    if (!line_) return;
    if (editor_->clearSelection()) Invalidate();
    // A click in the partly visible row at the bottom counts for the last full one: with 20 rows
    // of 17 pixels, y = 345 gives row 20, which is cut to 19. setCurrent() deals with a click
    // below the last line.
    const int n = topLine_ + std::min(rowsThatFit_ - 1, point.y / rowHeight_);
    if (n != currentLine()) {
        // A line that has to stay refuses the click, and no drag begins.
        if (commitLine()) return;
        editor_->resetSelection();
        setCurrent(n);
        if (currentLine() < topLine_) topLine_ = currentLine();
    }
    const int x = point.x + firstColumn_ * charWidth_;
    // With 8-pixel characters and 2 columns scrolled away, x = 60 becomes 76 and so column 3. A
    // click in the margin gives column 0, and setCaretColumn() clips one past the end.
    line_->setCaretColumn(x >= listlayout::kTextOrigin ? (x - listlayout::kTextOrigin) / charWidth_ : 0);
    buttonDown_ = true;
    dragPoint_ = point;
    if (!editor_->animating()) {
        // The capture brings mouse messages from outside the window, and the timer lets the
        // selection go on scrolling while the pointer rests there.
        SetCapture();
        dragTimer_ = SetTimer(kDragTimer, 100);
        dragAnchor_ = currentLine();
    }
    placeCaret();
    Invalidate();
}

void CList_View::OnLButtonUp(UINT, CPoint point)
{
    // The timer is not stopped here; the next dragTick() sees the flag and ends it.
    buttonDown_ = false;
    dragPoint_ = point;
    if (GetCapture() == this) ReleaseCapture();
}

void CList_View::OnMouseMove(UINT flags, CPoint point)
{
    dragPoint_ = point;
    // Ends the drag as well when the button was released without this window being told.
    if (!(flags & MK_LBUTTON)) buttonDown_ = false;
}

void CList_View::OnTimer(UINT_PTR id)
{
    if (id == kDragTimer && dragTimer_) {
        dragTick();
        return;
    }
    if (id == kAnimationTimer && animationTimer_) {
        if (CAnimationManager* m = CAnimationManager::instance()) m->step();
        CMainFrame* f = mainFrame();
        if (f && f->liveValuesChanged) {
            // Cleared before painting, so that a later change sets it anew. Only the band of the
            // values column is repainted, which at 8 pixels a character is 48 to 240.
            f->liveValuesChanged = 0;
            CRect client;
            GetClientRect(&client);
            CRect band(kValuesColumn * charWidth_, client.top, kAnimatedTextColumn * charWidth_, client.bottom);
            InvalidateRect(&band, FALSE);
            UpdateWindow();
        }
        return;
    }
    CView::OnTimer(id);
}

void CList_View::dragTick()
{
    if (!buttonDown_) {
        KillTimer(dragTimer_);
        dragTimer_ = 0;
        return;
    }
    CRect client;
    GetClientRect(&client);
    int target = currentLine();
    // The pointer's place, kept from the last mouse message (the capture brings them from
    // outside the window too).
    const CPoint p = dragPoint_;
    // Over a full row the target is that row's line. Over the partial bottom row, or above or
    // below the window, the view scrolls one line per tick. Beside the window the current line
    // stays the target.
    if (p.x >= 0 && p.x < client.right && p.y >= 0 && p.y < client.bottom) {
        const int row = p.y / rowHeight_;
        if (row <= rowsThatFit_ - 1) {
            target = topLine_ + row;
        } else {
            scrollLineDown(true);
            target = currentLine();
        }
    } else if (p.x >= 0 && p.x < client.right) {
        if (p.y < 0) scrollLineUp(true);
        else scrollLineDown(true);
        target = currentLine();
    }
    target = std::clamp(target, 1, std::max(1, editor_->getLineArray().NumLines()));
    if (!editor_->selectionActive()) {
        // Nothing is selected until the pointer has left the line where the button went down, so a
        // plain click selects no line.
        if (target == dragAnchor_) return;
        editor_->startSelection(currentLine(), target > dragAnchor_ ? 1 : 0);
        dragLastLine_ = 0;
    }
    // The pointer is still on the line handled at the last tick.
    if (target == dragLastLine_) return;
    // The target's place relative to the selection and to the last target decides which way to
    // extend. From anchor 5, reaching 6 gives 5..6 and 8 gives 5..8; going back to 7 lies inside
    // and below the last target, so the selection shrinks to 5..7.
    if (target <= editor_->selectionLast()) {
        if (target < editor_->selectionFirst()) editor_->extendSelectionUp(target, editor_->selectionFirst());
        else if (target < dragLastLine_) editor_->extendSelectionUp(target, dragLastLine_);
        else editor_->extendSelectionDown(target, dragLastLine_);
    } else {
        editor_->extendSelectionDown(target, editor_->selectionLast());
    }
    Invalidate();
    setCurrent(target);
    caretToColumn0();
    dragLastLine_ = target;
}

// Focus -------------------------------------------------------------------------

void CList_View::OnSetFocus(CWnd* oldWnd)
{
    CView::OnSetFocus(oldWnd);
    if (!line_) return;
    // A thread shares one caret in Windows, so it is made anew whenever the focus arrives. Its
    // width is an eighth of a character, but at least one pixel.
    CreateSolidCaret(std::max(1, charWidth_ / 8), textHeight_);
    if (!editor_->animating()) {
        placeCaret();
        ShowCaret();
    }
    // A held line keeps what the user typed; an unmodified one is read again.
    if (!line_->modified()) setCurrent(currentLine());
    // From here on commitLine() submits edits; before the first focus it turns them away.
    editor_->noteFocusSeen();
}

void CList_View::OnKillFocus(CWnd* newWnd)
{
    CView::OnKillFocus(newWnd);
    if (!line_) return;
    // The result is not needed: the focus goes either way, and a held line keeps its text and its
    // modified flag for when the focus returns.
    commitLine();
    line_->caretHome();
    HideCaret();
}

// Commands ----------------------------------------------------------------------

void CList_View::OnInsertBlock()
{
    if (!line_ || editor_->animating()) return;
    // An empty line is used as it is; a filled one is first submitted, and a new line is opened
    // below it.
    if (!line_->buffer().empty()) {
        OnChar('\r', 1, 0);
        if (!line_->buffer().empty()) return;  // the line was held or the program is full
    }
    insertText("END_BLK");
    if (line_->insertLine() != CListLineEdit::Result::LineOpened) return;
    insertText("OUT_BLK");
    if (line_->insertLine() != CListLineEdit::Result::LineOpened) return;
    insertText("BLK ");
    Invalidate();
    layout();
}

void CList_View::OnCut()
{
    if (!editor_ || !editor_->mayChangeProgram()) return;
    undoEnabled_ = 1;
    pasteEnabled_ = 1;
    int first = 0;
    {
        CWaitCursor wait;
        first = editor_->cutSelection();
    }
    // 0 means that nothing was cut. The view is still repainted, because a running controller
    // drops the selection.
    if (first) {
        setCurrent(first);
        if (currentLine() < topLine_) topLine_ = currentLine();
        caretToColumn0();
        Invalidate();
        layout();
    } else {
        Invalidate();
    }
}

void CList_View::OnCopy()
{
    if (!editor_ || !editor_->mayChangeProgram()) return;
    pasteEnabled_ = 1;
    undoEnabled_ = 0;
    {
        CWaitCursor wait;
        editor_->copySelection();
    }
    Invalidate();
    layout();
}

void CList_View::OnPaste()
{
    if (!editor_ || !editor_->mayChangeProgram()) return;
    undoEnabled_ = 1;
    {
        CWaitCursor wait;
        editor_->pasteAt(currentLine());
    }
    // The program has changed around the caret, so the buffer is read again from the line that now
    // has this number.
    setCurrent(currentLine());
    Invalidate();
    layout();
}

void CList_View::OnUndo()
{
    if (!editor_ || !editor_->mayChangeProgram()) return;
    undoEnabled_ = 0;
    // An edit in progress is undone first: the model is left alone and the reload below discards
    // the typed text. Without one, the model's last action is undone.
    if (!line_->modified()) {
        CWaitCursor wait;
        editor_->undoLast();
    }
    setCurrent(currentLine());
    caretToColumn0();
    Invalidate();
    layout();
}

void CList_View::OnShowSymbols(unsigned char on)
{
    // The buffer holds the operands in the old notation, so it is submitted before the switch and
    // reloaded after it.
    if (!editor_ || commitLine()) return;
    if (editor_->showSymbols() == on) return;
    editor_->setShowSymbols(on);
    editor_->saveSettings();
    setCurrent(currentLine());
    Invalidate();
}

void CList_View::OnAnimation()
{
    if (!editor_) return;
    // Must come before the switch, because commitLine() submits nothing while animating.
    commitLine();
    editor_->toggleAnimation(topLine_, topLine_ + rowsShown_);
    // Also reached when there was no connection and animation did not start; the timer is then 0
    // and the caret is simply shown.
    if (!editor_->animating()) {
        if (animationTimer_) KillTimer(animationTimer_);
        animationTimer_ = 0;
        placeCaret();
        ShowCaret();
        UpdateWindow();
    } else {
        // Animation adds the values column and widens the scroll range, so the view starts again
        // at the left before layout() sets the new range.
        firstColumn_ = 0;
        layout();
        HideCaret();
        caretToColumn0();
        animationTimer_ = SetTimer(kAnimationTimer, 100);
        // The first step is taken at once instead of waiting 100 ms for the timer.
        if (CAnimationManager* m = CAnimationManager::instance()) m->step();
    }
    setTitle();
    Invalidate();
}

bool CList_View::mayReplace()
{
    if (!editor_) return false;
    if (editor_->animating()) {
        editor_->showMessage(kReplaceWhileAnimating, 1);
        return false;
    }
    vqLineArray& program = editor_->getLineArray();
    // The controller is asked only when the program is connected. Write access comes last, so a
    // password is not requested for a replacement that is refused anyway.
    if (program.connected() && editor_->controllerRunning()) {
        editor_->showBox(vqStatus(kReplaceWhileRunning));
        return false;
    }
    return editor_->mayChangeProgram();
}

namespace {

// What the find and replace dialogs ask of the list view.
class ListSearchHost : public CSearchHost {
public:
    explicit ListSearchHost(CList_View& view) : view_(view) {}
    void showFound(const CSearchCriteria&) override { view_.showFoundLine(); }
    void replaced(int line) override
    {
        if (line == 0) view_.OnSessionNotify(1, 0);
        else view_.reloadLine();
        view_.Invalidate();
        view_.UpdateWindow();
    }
    bool mayChangeProgram() override { return view_.mayReplace(); }

private:
    CList_View& view_;
};

}  // namespace

void CList_View::showFoundLine()
{
    if (!editor_) return;
    goToLine(int(searchCriteria_.currentLine));
    // The found line is selected so that it stands out in red.
    editor_->startSelection(currentLine(), 0);
    Invalidate();
}

void CList_View::prepareSearch()
{
    searchCriteria_.currentLine = currentLine();
    // A selection limits the search to its lines; 0 for both ends stands for no selection.
    searchCriteria_.regionFirstLine = editor_->selectionActive() ? editor_->selectionFirst() : 0;
    searchCriteria_.regionLastLine = editor_->selectionActive() ? editor_->selectionLast() : 0;
    searchCriteria_.textSymbols = editor_->showSymbols();
}

void CList_View::search(bool replace)
{
    // The search reads the program, not the edit buffer, so typed text has to be submitted before
    // it can be found.
    if (!editor_ || commitLine()) return;
    if (replace && !mayReplace()) return;
    prepareSearch();
    ListSearchHost host(*this);
    runSearch(replace, editor_->getLineArray(), searchCriteria_, CSearchEngine::ListView, host, [this](int result) {
        // A line number, or the line of the first place found.
        if (result == 1) showFoundLine();
    });
}

void CList_View::OnFind() { search(false); }

void CList_View::OnReplace() { search(true); }

void CList_View::OnStepTable()
{
    // Submitted first, because goToLine() loads the chosen line over the buffer.
    if (!editor_ || commitLine()) return;
    int line = 0;
    if (!CGrafcetStepTableDlg::open(&editor_->getLineArray(), line)) return;
    goToLine(line);
    editor_->startSelection(currentLine(), 0);
    Invalidate();
}

void CList_View::OnSessionNotify(WPARAM code, LPARAM argument)
{
    if (!editor_) return;
    switch (code) {
    case 1:
        Invalidate();
        layout();
        // The buffer is reloaded from the changed program. If the program became shorter, the
        // current line is clamped to the new last line and then scrolled into view.
        setCurrent(currentLine());
        makeCurrentVisible();
        break;
    case 2:
        editor_->loadSettings();
        // The symbol setting may have changed, and the buffer holds text in the old notation.
        setCurrent(currentLine());
        Invalidate();
        break;
    case 3: editor_->readAccessLevel(); break;
    case 4:
        // Ends a running animation through the same toggle as the command, so timer, caret and
        // title are put back as well.
        if (argument == 1 && editor_->animating()) OnAnimation();
        break;
    default: break;
    }
}
