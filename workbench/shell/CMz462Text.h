// CMz462Text: the static text pane of the toolbars. Whatever text it is made
// with, it shows one blank until its owner sets a text; it deletes itself with
// its window, so the caller allocates it and never deletes it.
#pragma once

#include "platform/ui/CWnd.h"

class CMz462Text : public CWnd {
public:
    BOOL Create(const char* className, const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetWindowText(const char* cp936) override;
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void PostNcDestroy() override;
};
