// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"

#include <algorithm>

#include "workbench/listeditor/CErrorsWnd.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

namespace errorswnd {

// Turns a log text into rows and paints them in a scrolling view whose frame registers itself with
// the main frame. The view takes the session pointer at creation; each paint follows it to the
// current application, its line array and the log, then refills the row list. Sizing measures the
// rows left by the last paint, so painting ends by asking for a new size pass.
std::vector<std::string> splitLog(const char* log)
{
    std::vector<std::string> rows;
    if (!log) return rows;
    std::string row;
    for (const char* p = log; *p; ++p) {
        if (*p == '\n') {
            rows.push_back(row);
            row.clear();
        } else if (row.size() < size_t(kMaxLineLength)) {
            // Characters past the limit are dropped, not wrapped: a 300-character line gives one
            // row of 255.
            row += *p == '\r' ? ' ' : *p;
        }
    }
    return rows;
}

}  // namespace errorswnd

namespace {
CMainFrame* mainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }
}  // namespace

int CErrors_Frm::OnCreate()
{
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    if (CMainFrame* f = mainFrame()) f->errorsFrame = this;
    return 0;
}

void CErrors_Frm::forget()
{
    // A frame withdraws only its own registration, so it can't clear another's. On a normal close
    // this runs twice, and the second call finds the pointer already null.
    if (CMainFrame* f = mainFrame(); f && f->errorsFrame == this) {
        f->errorsOpen = false;
        f->errorsFrame = nullptr;
    }
}

void CErrors_Frm::OnClose()
{
    if (CMainFrame* f = mainFrame()) f->errorsOpen = false;
    forget();
    CMDIChildWnd::OnClose();
}

void CErrors_Frm::OnDestroy()
{
    // Closing all documents destroys the frame without WM_CLOSE.
    forget();
    CMDIChildWnd::OnDestroy();
}

CErrors_View::CErrors_View() { font_.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier"); }

int CErrors_View::OnCreate()
{
    if (CScrollView::OnCreate() == -1) return -1;
    if (CMainFrame* f = mainFrame()) sessionManager_ = f->session;
    return 0;
}

void CErrors_View::readLog()
{
    // Cleared before the checks, so without a session or program the view goes blank instead of
    // keeping old rows.
    lines_.clear();
    if (!sessionManager_) return;
    vqApplication* app = sessionManager_->currentApplication();
    vqLineArray* program = app ? app->GetLA() : nullptr;
    if (!program) return;
    lines_ = errorswnd::splitLog(*program->getLog());
}

void CErrors_View::OnDraw(CDC* dc)
{
    CFont* old = dc->SelectObject(&font_);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    readLog();
    // The window's own background is the system's grey; a log reads on white.
    CRect client;
    GetClientRect(&client);
    const CPoint at = GetScrollPosition();
    // Drawing coordinates move with the scroll position: scrolled down to 300 with a client height
    // of 200, the visible band is 300 to 500.
    dc->FillSolidRect(CRect(at.x, at.y, at.x + client.Width(), at.y + client.Height()), RGB(255, 255, 255));
    for (size_t i = 0; i < lines_.size(); ++i) dc->TextOut(0, int(i) * tm.tmHeight, lines_[i]);
    dc->SelectObject(old);
    // Refits the scroll ranges to the rows just read; skipped when there is no widget.
    if (widget()) SendMessage(WM_SIZE);
}

void CErrors_View::OnSetFocus(CWnd* oldWnd)
{
    CScrollView::OnSetFocus(oldWnd);
    Invalidate();
}

void CErrors_View::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    size_t longest = 0;
    for (const std::string& l : lines_) longest = std::max(longest, l.size());
    textview::fitScrollSizes(*this, int(lines_.size()), int(longest), textview::textCell(*this, font_));
}

void CErrors_View::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    switch (nChar) {
    case VK_UP: SendMessage(WM_VSCROLL, SB_LINEUP); break;
    case VK_DOWN: SendMessage(WM_VSCROLL, SB_LINEDOWN); break;
    default:
        if (!textview::scrollKey(*this, nChar)) CScrollView::OnKeyDown(nChar, repeat, flags);
    }
}
