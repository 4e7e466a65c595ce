// The controls of a dialog: windows over Qt widgets whose notifications go to
// the parent as WM_COMMAND (id in the low word, code in the high word).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CWnd.h"
#include "platform/ui/DlgTemplate.h"

class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QComboBox;
class QListWidget;
class QTreeWidget;
class QProgressBar;
class QDateTimeEdit;
class CDC;

struct SYSTEMTIME {
    WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

enum : UINT { ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_FOCUS = 0x10 };

struct DRAWITEMSTRUCT {
    UINT CtlID = 0;
    UINT itemState = 0;
    CDC* pDC = nullptr;
    CRect rcItem;
};

class CControl : public CWnd {
public:
    CtlKind kind() const { return kind_; }
    // Tells the parent, as the platform's controls do.
    void notify(UINT code);
    // A control made by code rather than from a template (in-place editors, bars):
    // style, rectangle in pixels, parent and id. The caller keeps the object.
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

protected:
    explicit CControl(CtlKind kind) : kind_(kind) {}
    // Makes the widget of item inside parent.
    virtual void createFrom(QWidget* parent, const DlgItem& item) = 0;
    // Focus changes of edits, combo boxes and list boxes are told to the parent.
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    CtlKind kind_;
};

class CStatic : public CControl {
public:
    explicit CStatic(CtlKind kind = CtlKind::Static) : CControl(kind) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    void SetWindowText(const char* cp936) override;
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;
    // A label's mnemonic, once the controls after it exist (its dialog calls this).
    void linkMnemonic();
    // The mnemonic's Alt+letter: the focus goes to the control after the label or group box.
    void mnemonicPressed();

private:
    // The first control after this one that takes the focus by Tab; usableNow: enabled and shown.
    QWidget* nextControl(bool usableNow) const;
    std::string text_;  // a label's text as set, its mnemonic included (UTF-8)
};

class CEdit : public CControl {
public:
    CEdit() : CControl(CtlKind::Edit) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    // Sets the text and sends EN_CHANGE, even when the text does not change.
    void SetWindowText(const char* cp936) override;
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;
    void LimitText(int bytes);
    int GetLimitText() const { return limit_; }
    void SetReadOnly(BOOL readOnly = TRUE);
    void SetSel(int start, int end);
    void ReplaceSel(const char* cp936);
    bool isMultiLine() const { return multi_ != nullptr; }
    // Text typed by the user (tests: the notifications a keyboard would give).
    void userType(const std::string& cp936);

private:
    void userEdited();
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    int limit_ = 0;
    bool upper_ = false;
    std::string last_;
};

class CButton : public CControl {
public:
    explicit CButton(CtlKind kind) : CControl(kind) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    void SetWindowText(const char* cp936) override;
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;
    int GetCheck() const;
    void SetCheck(int check);
    // A click as the user makes it: checks an auto button, then BN_CLICKED.
    void click();
    QAbstractButton* button() const { return button_; }
    // The radio group this button belongs to (0: none).
    int group = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void clicked();
    QAbstractButton* button_ = nullptr;
};

class CComboBox : public CControl {
public:
    explicit CComboBox(CtlKind kind) : CControl(kind) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    int AddString(const char* cp936);
    // An item from a resource text, which code page 936 may not hold (French accents).
    int AddString(const ui::Utf8& text);
    int InsertString(int index, const char* cp936);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
    int FindStringExact(int start, const char* cp936) const;
    void SetItemData(int index, DWORD data);
    DWORD GetItemData(int index) const;
    void SetWindowText(const char* cp936) override;
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;
    // A choice made by the user: selects and sends CBN_SELCHANGE.
    void userSelect(int index);

private:
    QComboBox* combo_ = nullptr;
};

class CListBox : public CControl {
public:
    CListBox() : CControl(CtlKind::ListBox) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    int AddString(const char* cp936);
    int InsertString(int index, const char* cp936);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;
    std::string GetText(int index) const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
    void SetItemData(int index, DWORD data);
    DWORD GetItemData(int index) const;
    void userSelect(int index);
    void userDoubleClick(int index);

private:
    QListWidget* list_ = nullptr;
    bool quiet_ = false;
};

enum : UINT { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : UINT { LVNI_ALL = 0, LVNI_SELECTED = 2, LVIS_SELECTED = 2 };

class CListCtrl : public CControl {
public:
    CListCtrl() : CControl(CtlKind::ListCtrl) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    int InsertColumn(int col, const char* headingCp936, int format = LVCFMT_LEFT, int width = 60);
    int InsertColumn(int col, const ui::Utf8& heading, int format = LVCFMT_LEFT, int width = 60);
    int GetColumnCount() const;
    int InsertItem(int index, const char* cp936);
    BOOL SetItemText(int index, int sub, const char* cp936);
    std::string GetItemText(int index, int sub) const;
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetNextItem(int start, UINT flags) const;
    BOOL SetItemState(int index, UINT state, UINT mask);
    BOOL EnsureVisible(int index, BOOL partial);
    void SetItemData(int index, DWORD data);
    DWORD GetItemData(int index) const;
    void userClick(int index);
    void userDoubleClick(int index);

private:
    QTreeWidget* tree_ = nullptr;
    bool quiet_ = false;
};

class CSpinButtonCtrl : public CControl {
public:
    CSpinButtonCtrl() : CControl(CtlKind::Spin) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const
    {
        lower = lower_;
        upper = upper_;
    }
    int SetPos(int pos);
    int GetPos() const { return pos_; }
    // The edit that shows the position, when set.
    void SetBuddy(CWnd* buddy) { buddy_ = buddy; }
    int lastDelta() const { return delta_; }
    // A press on the up (+1) or down (-1) arrow.
    void step(int delta);

private:
    int lower_ = 0, upper_ = 100, pos_ = 0, delta_ = 0;
    CWnd* buddy_ = nullptr;
};

class CProgressCtrl : public CControl {
public:
    CProgressCtrl() : CControl(CtlKind::Progress) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    void SetRange(int lower, int upper);
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();

private:
    QProgressBar* bar_ = nullptr;
    int step_ = 10;
};

class CDateTimeCtrl : public CControl {
public:
    CDateTimeCtrl() : CControl(CtlKind::DateTimePicker) {}
    void create(QWidget* parent, const DlgItem& item);
    void createFrom(QWidget* parent, const DlgItem& item) override { create(parent, item); }
    BOOL SetTime(const SYSTEMTIME& t);
    DWORD GetTime(SYSTEMTIME& t) const;
    void userSetTime(const SYSTEMTIME& t);

private:
    QDateTimeEdit* edit_ = nullptr;
    bool quiet_ = false;
};
