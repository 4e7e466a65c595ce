// The errors window: the log of the program's last check, one log line per row in a
// fixed-pitch font, scrollable both ways; it offers nothing to act on. The log is read
// again on every paint, so focusing the window after a check shows the new log.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CDC.h"
#include "platform/ui/DocView.h"
#include "workbench/shell/TextView.h"

class CSessionManager;

namespace errorswnd {

constexpr int kMaxLineLength = 255;

// The log as rows: a carriage return becomes a blank, a line feed ends a row, text after the
// last line feed is not shown and a row keeps at most kMaxLineLength characters.
std::vector<std::string> splitLog(const char* log);

// The window's rows scroll as the other text windows' do.
using textview::ScrollSizes;
using textview::scrollSizes;

}  // namespace errorswnd

class CErrors_Doc : public CDocument {};

class CErrors_Frm : public CMDIChildWnd {
protected:
    int OnCreate() override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void forget();
};

class CErrors_View : public CScrollView {
public:
    CErrors_View();
    // Public so that a test can draw into a recording context.
    void OnDraw(CDC* dc) override;
    const std::vector<std::string>& lines() const { return lines_; }

protected:
    int OnCreate() override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;

private:
    void readLog();

    std::vector<std::string> lines_;
    CSessionManager* sessionManager_ = nullptr;
    CFont font_;
};
