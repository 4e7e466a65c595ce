// CListEditor: the instruction-list editor's state that outlives a repaint: the program it
// edits, the user's right to change it, the display settings, the selection of whole lines,
// the clipboard and undo actions and the live values of the shown lines. It draws nothing;
// what it tells the user goes through its host, so that all of it runs without a window.
#pragma once

#include <memory>

#include "common/vqStatus.h"
#include "common/vqString.h"

class CAnimationTable;
class CSessionManager;
class vqApplication;
class vqLineArray;
class vqUserProfile;

// What the editor needs of the session and the main window.
class CListEditorHost {
public:
    virtual ~CListEditorHost() = default;
    // 0 administrator, 1 operator, 98 no password, 99 unreadable.
    virtual int accessLevel() = 0;
    virtual vqStatus checkPassword(long question) = 0;
    // Pane 0 of the status bar: the first message of status, or empty.
    virtual void showStatus(const vqStatus& status) = 0;
    virtual void clearStatus() = 0;
    virtual void beep() = 0;
    // A message box with the status's messages (0 the first, other all).
    virtual void showBox(const vqStatus& status, int which) = 0;
    // Asks the controller; the editor's clipboard refusals hang on it.
    virtual bool plcRunning(vqLineArray& program);
};

// The host over the main frame's session.
class CSessionEditorHost : public CListEditorHost {
public:
    explicit CSessionEditorHost(CSessionManager& session) : session_(session) {}
    int accessLevel() override;
    vqStatus checkPassword(long question) override;
    void showStatus(const vqStatus& status) override;
    void clearStatus() override;
    void beep() override;
    void showBox(const vqStatus& status, int which) override;

private:
    CSessionManager& session_;
};

class CListEditor {
public:
    static constexpr int kValuesWidth = 23;
    // Messages the editor gives that the program model does not.
    static constexpr long kAskAdministrator = 5210;
    static constexpr long kRunningRefusal = 5157;
    static constexpr long kPasteWhileAnimating = 5414;
    static constexpr long kInternalError = 6666;

    // profileFile names the settings file of section "AppDefaults" ("mz462.ini" in the package).
    CListEditor(CListEditorHost& host, vqApplication& application, const char* profileFile = "mz462.ini");
    ~CListEditor();
    CListEditor(const CListEditor&) = delete;
    CListEditor& operator=(const CListEditor&) = delete;

    vqLineArray& getLineArray() { return *program_; }
    vqApplication& application() { return application_; }
    unsigned char showSymbols() const { return showSymbols_; }
    void setShowSymbols(unsigned char on) { showSymbols_ = on ? 1 : 0; }
    unsigned char behaveOnline() const { return behaveOnline_; }
    unsigned char hexAnimation() const { return hexAnimation_; }
    void loadSettings();
    void saveSettings();

    // Access.
    void readAccessLevel();
    // 1 when the user may change the program, asking once for the administrator level.
    int requestWriteAccess();
    // The gate every change of the program passes: writeAccess, or a granted request.
    bool mayChangeProgram() { return writeAccess_ || requestWriteAccess(); }
    int writeAccess() const { return writeAccess_; }
    int mayAskAccess() const { return mayAskAccess_; }
    void noteFocusSeen() { focusSeen_ = 1; }
    int focusSeen() const { return focusSeen_; }

    // Selection of whole lines; first 0 means none.
    void startSelection(int line, int direction);
    void extendSelectionUp(int line, int previous);
    void extendSelectionDown(int line, int previous);
    void resetSelection();
    int clearSelection();
    bool selectionActive() const { return selectionActive_ != 0; }
    int selectionFirst() const { return selectionFirst_; }
    int selectionLast() const { return selectionLast_; }
    int selectionDirection() const { return selectionDirection_; }

    // Clipboard and undo; each reports into the status bar.
    void deleteSelectedLines(int first, int last);
    int cutSelection();
    void copySelection();
    void pasteAt(int line);
    void undoLast();

    // Live values of the shown lines.
    void toggleAnimation(int first, int last);
    void setAnimatedRows(int first, int last);
    bool animating() const { return animationStopped_ == 0; }
    int animatedFirst() const { return animatedFirst_; }
    int animatedLast() const { return animatedLast_; }
    CAnimationTable& animationTable() { return *animationTable_; }
    vqString valuesText(int line, int pad);

    // The margin of a line: its controller line number and whether it compiled.
    vqString linePrefix(int line) const;
    // The same with the line's controller number known (the view counts it down its rows, since
    // finding it walks the program from its start).
    vqString linePrefix(int line, int controllerNumber) const;

    // Asks the controller through the host.
    bool controllerRunning() { return host_.plcRunning(*program_); }

    void beep() { host_.beep(); }
    void showBox(const vqStatus& status) { host_.showBox(status, 2); }
    void showMessage(long number, int beep);
    void showStatusText(const vqStatus& status, int beep);

private:
    void addLines(int first, int last);
    void removeLines(int first, int last);

    CListEditorHost& host_;
    int writeAccess_ = 1;
    int focusSeen_ = 0;
    int selectionLast_ = 0;
    int selectionFirst_ = 0;
    unsigned char selectionActive_ = 0;
    vqLineArray* program_;
    vqApplication& application_;
    int mayAskAccess_ = 1;
    int selectionDirection_ = 0;
    std::unique_ptr<vqUserProfile> profile_;
    std::unique_ptr<CAnimationTable> animationTable_;
    int animationStopped_ = 1;
    unsigned char showSymbols_ = 1;
    unsigned char behaveOnline_ = 0;
    unsigned char hexAnimation_ = 0;
    int animatedFirst_ = -1;
    int animatedLast_ = -1;
};
