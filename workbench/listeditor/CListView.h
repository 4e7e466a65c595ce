// The instruction-list editor's windows: the document that owns the editing context, the MDI
// child frame with its toolbar, and the view that paints the rows, keeps the caret and the
// current line, and takes the keys, the mouse, the scroll bars and the editor's commands.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"
#include "workbench/search/CSearchCriteria.h"

class CListEditor;
class CListLineEdit;
class CSessionEditorHost;
class CMainFrame;

class CList_Doc : public CDocument {
public:
    CList_Doc();
    ~CList_Doc() override;
    // False without an application: there is no program to edit.
    BOOL OnNewDocument() override;
    CListEditor* editor() const { return editor_.get(); }

private:
    std::unique_ptr<CSessionEditorHost> host_;
    std::unique_ptr<CListEditor> editor_;
};

class CList_View;

class CList_Frm : public CMDIChildWnd {
public:
    CList_Frm();
    CList_View* listView() const;
    CToolBar* toolBar() const { return toolBar_; }

protected:
    int OnCreate() override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void forget();
    CToolBar* toolBar_ = nullptr;
};

class CList_View : public CView {
public:
    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT_PTR kDragTimer = 3;
    static constexpr long kReplaceWhileAnimating = 5412;
    static constexpr long kReplaceWhileRunning = 2765;
    static constexpr long kTitleEditing = 5153;
    static constexpr long kTitleAnimating = 5154;

    CList_View();
    ~CList_View() override;

    // Public so that a test can draw into a recording context.
    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;

    // True when the caret must stay on the current line.
    bool commitLine();
    // Submits the line before the window goes; a refusal is shown in a message box.
    void closeLine();
    void goToLine(int line);
    void reloadLine();
    void scrollLineUp(bool keepSelection);
    void scrollLineDown(bool keepSelection);
    void insertText(const char* text);
    void OnSessionNotify(WPARAM code, LPARAM argument);
    // The gate Replace and Replace all pass before they change a line.
    bool mayReplace();
    // Goes to the line the search criteria hold and selects it.
    void showFoundLine();
    void OnFind();
    void OnReplace();
    void OnStepTable();
    const CSearchCriteria& searchCriteria() const { return searchCriteria_; }

    // The commands (also reached through the frame's routing).
    void OnInsertBlock();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnUndo();
    void OnShowSymbols(unsigned char on);
    void OnAnimation();

    CListEditor* editor() const { return editor_; }
    CListLineEdit* line() const { return line_.get(); }
    int currentLine() const;
    int topLine() const { return topLine_; }
    int caretRow() const;
    int rowsShown() const { return rowsShown_; }
    int rowsThatFit() const { return rowsThatFit_; }
    int firstColumn() const { return firstColumn_; }
    int rowHeight() const { return rowHeight_; }
    int charWidth() const { return charWidth_; }
    bool undoEnabled() const { return undoEnabled_ != 0; }
    bool pasteEnabled() const { return pasteEnabled_ != 0; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnChar(UINT nChar, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnVScroll(UINT code, UINT pos, void* scrollBar) override;
    void OnHScroll(UINT code, UINT pos, void* scrollBar) override;
    void OnTimer(UINT_PTR id) override;

private:
    void registerCommands();
    void measure();
    void layout();
    void placeCaret();
    void caretToColumn0();
    void keepCaretVisible();
    void setCurrent(int line);
    void makeCurrentVisible();
    void repaintRow();
    void afterKey();
    void dragTick();
    void keyUp(bool shift);
    void keyDown(bool shift);
    void keyHome(bool ctrl, bool shift);
    void keyEnd(bool ctrl, bool shift);
    void keyPageUp(bool shift);
    void keyPageDown(bool shift);
    void keyDelete();
    void setTitle();
    CMainFrame* mainFrame() const;

    // Fills the criteria from the current line, the selection and the symbols switch.
    void prepareSearch();
    void search(bool replace);

    CFont font_;
    CSearchCriteria searchCriteria_;
    CListEditor* editor_ = nullptr;
    std::unique_ptr<CListLineEdit> line_;
    int charWidth_ = 8;
    int textHeight_ = 13;
    int rowHeight_ = 14;
    int visibleColumns_ = 0;
    int rowsThatFit_ = 0;
    int rowsShown_ = 0;
    int lineCount_ = 0;
    int topLine_ = 1;
    int firstColumn_ = 0;
    int undoEnabled_ = 0;
    int pasteEnabled_ = 0;
    UINT_PTR animationTimer_ = 0;
    UINT_PTR dragTimer_ = 0;
    int dragAnchor_ = 0;
    int dragLastLine_ = 0;
    CPoint dragPoint_;
    bool buttonDown_ = false;
};

namespace listeditor {
// Templates 132 (List) and 137 (Error) and the main frame's errors-window command; idempotent.
void registerModule();
// The list frame's menu, accelerators and toolbar; needs the running package.
void registerResources();
}  // namespace listeditor
