// CDialog: a dialog made from its template, modal (DoModal) or modeless
// (Create). Controls are reached by id; their notifications arrive as
// WM_COMMAND and go to the handlers registered with OnNotify / OnCommandId.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CWnd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DlgTemplate.h"

class QDialog;
class QWidget;

namespace ui {

// While it lives, a modal window runs; when it ends, the widget that had the focus before gets it
// back and its window is activated, as on the platform, so that its keys work at once.
class ModalFocus {
public:
    ModalFocus();
    ~ModalFocus();
    ModalFocus(const ModalFocus&) = delete;
    ModalFocus& operator=(const ModalFocus&) = delete;

private:
    struct Before;
    std::unique_ptr<Before> before_;
};

}  // namespace ui

class CDialog : public CWnd {
public:
    // The template is looked up by id when the dialog is made.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(const DlgTemplate& t, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog until EndDialog; the result is EndDialog's, or -1 when
    // the template is missing.
    virtual int DoModal();
    // A modeless dialog.
    BOOL Create(UINT templateId = 0, CWnd* parent = nullptr);
    void EndDialog(int result);
    bool IsModalRunning() const { return running_; }
    bool isEnded() const { return ended_; }
    int result() const { return result_; }
    const DlgTemplate* dialogTemplate() const { return tmpl_; }

    // Typed access to the controls.
    CEdit* edit(int id) const { return dynamic_cast<CEdit*>(GetDlgItem(id)); }
    CButton* button(int id) const { return dynamic_cast<CButton*>(GetDlgItem(id)); }
    CComboBox* combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }
    CListBox* listBox(int id) const { return dynamic_cast<CListBox*>(GetDlgItem(id)); }
    CListCtrl* listCtrl(int id) const { return dynamic_cast<CListCtrl*>(GetDlgItem(id)); }
    CSpinButtonCtrl* spin(int id) const { return dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(id)); }
    CProgressCtrl* progress(int id) const { return dynamic_cast<CProgressCtrl*>(GetDlgItem(id)); }
    CDateTimeCtrl* dateTime(int id) const { return dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id)); }

    // Dialog units to pixels, with this dialog's font.
    CRect MapDialogRect(const CRect& du) const;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Each key pressed in the dialog, whichever of its controls has the focus, comes here first
    // (WM_KEYDOWN, the virtual key in wParam); TRUE takes it, and the control does not get it.
    virtual BOOL PreTranslateMessage(MSG* msg)
    {
        (void)msg;
        return FALSE;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

private:
    bool build(CWnd* parent);
    UINT templateId_ = 0;
    const DlgTemplate* tmpl_ = nullptr;
    CWnd* parentWnd_ = nullptr;
    QDialog* dialog_ = nullptr;
    int baseX_ = 6, baseY_ = 13;
    int result_ = 0;
    bool running_ = false;
    bool ended_ = false;
};
