/*
 * Shows the pane's text in a Qt label, converting from code page 936 when it is set and back when
 * it is read.
 */
#include "workbench/shell/CMz462Text.h"

#include <QLabel>

BOOL CMz462Text::Create(const char*, const char*, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    // Always a static window with one blank, whatever the caller asked for.
    return CWnd::Create("STATIC", " ", style, rect, parent, id);
}

QWidget* CMz462Text::createWidget(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Without this Qt could take text such as "<b>" for markup instead of showing it.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void CMz462Text::SetWindowText(const char* cp936)
{
    if (auto* l = qobject_cast<QLabel*>(widget())) l->setText(ui::fromCp936(cp936 ? cp936 : ""));
}

std::string CMz462Text::GetWindowText() const
{
    auto* l = qobject_cast<QLabel*>(widget());
    return l ? ui::toCp936(l->text()) : std::string();
}

void CMz462Text::PostNcDestroy() { delete this; }
