// CLadderEditor: the editing context of one ladder document. It binds the view to the program
// and its rung builder, holds the display settings and cursor record that every element edit
// object reads, keeps a window of up to 20 rungs built as grids with their layouts, the cursor
// and the marked range of whole rungs, and runs the block commands (delete, cut, copy, paste,
// undo) and the animation switch. It draws nothing: the user hears from it through its host,
// and it asks the view to show a rung through CLadderViewLink, so all of it runs without a window.
#pragma once

#include <memory>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/ladder/vqLadderGrid.h"
#include "workbench/ladderview/CLadderElements.h"

class CAnimationTable;
class CSessionManager;
class vqApplication;
class vqLineArray;
class vqRungBuilder;
class vqUserProfile;

// What the context needs of the session and the main window.
class CLadderEditorHost {
public:
    virtual ~CLadderEditorHost() = default;
    virtual vqStatus checkPassword(long question) = 0;
    // Pane 0 of the main frame's status bar.
    virtual void setStatusText(const char* text) = 0;
    virtual void beep() = 0;
    virtual void showBox(const vqStatus& status) = 0;
    virtual bool plcRunning(vqLineArray& program);
};

// The host over the main frame's session.
class CSessionLadderHost : public CLadderEditorHost {
public:
    explicit CSessionLadderHost(CSessionManager& session) : session_(session) {}
    vqStatus checkPassword(long question) override;
    void setStatusText(const char* text) override;
    void beep() override;
    void showBox(const vqStatus& status) override;

private:
    CSessionManager& session_;
};

// What the context asks of the view that shows it.
class CLadderViewLink {
public:
    virtual ~CLadderViewLink() = default;
    virtual void goToRung(int rung, int line) = 0;
    virtual void repaint() = 0;
};

class CLadderEditor : public CLadderElementOwner {
public:
    static constexpr int kWindow = 20;
    static constexpr long kAnimatingRefusal = 5216;
    static constexpr long kRunningRefusal = 5164;
    static constexpr long kEditorBusy = 5336;
    static constexpr long kAskAdministrator = 5210;
    static constexpr long kInternalError = 6666;

    CLadderEditor(CLadderEditorHost& host, vqApplication& application, CSessionManager* session = nullptr,
                  const char* profileFile = "mz462.ini");
    ~CLadderEditor() override;
    CLadderEditor(const CLadderEditor&) = delete;
    CLadderEditor& operator=(const CLadderEditor&) = delete;

    // CLadderElementOwner.
    vqLineArray& lineArray() override { return *program_; }
    void showStatus(const vqStatus& status) override;
    void beep() override { host_.beep(); }
    void showBox(const vqStatus& status) override { host_.showBox(status); }
    void addAnimation(int line, int count) override;
    void removeAnimation(int line, int count) override;
    int rungLastLine(int u) override;

    vqRungBuilder& rungBuilder() { return *builder_; }
    vqApplication& application() { return application_; }
    vqLadderInfo& info() { return *info_; }
    int setting(ladderinfo::Word w) const { return int(info_->word[w]); }
    void setSetting(ladderinfo::Word w, int value) { info_->word[w] = value; }
    CAnimationTable& animationTable() { return *animationTable_; }
    void setView(CLadderViewLink* view) { view_ = view; }
    CLadderEditorHost& host() { return host_; }

    // Rung window.
    CRungLayout* startWindow();
    CRungLayout* loadAt(int rung);
    CRungLayout* loadBefore(CRungLayout* layout);
    CRungLayout* loadAfter(CRungLayout* layout);
    void removeFromWindow(CRungLayout* layout);
    void clearWindow();
    void resetWindow();
    int lastIndex() const { return lastIndex_; }
    int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int i) { currentIndex_ = i; }
    CRungLayout* layout(int i) const { return i >= 0 && i < kWindow ? layouts_[i].get() : nullptr; }
    vqLadderGrid* grid(int i) const { return i >= 0 && i < kWindow ? grids_[i].get() : nullptr; }
    int indexOf(const CRungLayout* layout) const;
    int topRung() const { return topRung_; }
    int lastLoadedRung() const { return lastLoadedRung_; }
    int numRungs() const;

    // Cursor: column 0-10, row -1 (header) to 6.
    void setCursor(int column, int row, int rung);
    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    int cursorRung() const { return cursorRung_; }
    bool refreshNeeded() const { return refresh_ != 0; }
    void setRefreshNeeded(bool on) { refresh_ = on ? 1 : 0; }
    void jumpToLine(int line);
    void jumpToRung(vqStatus& status, int rung);

    // Marked range of whole rungs (-1 when none).
    void markRung(int rung);
    void extendUp(int rung, int other);
    void extendDown(int rung, int other);
    bool isMarked(int rung) const { return markFirst() >= 0 && rung >= markFirst() && rung <= markLast(); }
    void clearMark();
    int markFirst() const { return int(info_->word[ladderinfo::kMarkFirst]); }
    int markLast() const { return int(info_->word[ladderinfo::kMarkLast]); }

    // Block commands; each reports into the status bar.
    // The rungs marked, else `rung` (the current entry's rung when -1).
    void deleteRungs(int rung = -1);
    void cutRungs();
    void copyRungs();
    void pasteRungs();
    void undo();
    // The gates every change of the program passes (animation, running controller, a rung
    // editor at work, then the password); false after the refusal was reported: in the status
    // bar with a beep, or (the view's own commands) the first two in a message box.
    bool mayChange(bool checkEditorBusy, bool inBox = false);

    // Animation; only while the program is linked to the controller.
    void toggleAnimation();
    bool animating() const { return info_->word[ladderinfo::kAnimating] != 0; }

    // Settings of section "AppDefaults".
    void loadSettings();
    void saveSettings();

    void setStatusText(const char* text) { host_.setStatusText(text); }
    void showMessage(long number);

    int viewWidth = 640;

private:
    std::unique_ptr<vqLadderGrid> buildEntry(int rung, std::unique_ptr<CRungLayout>& layout);
    void refreshCounters();
    void reportFailure(const vqStatus& status);

    CLadderEditorHost& host_;
    vqApplication& application_;
    vqLineArray* program_;
    CSessionManager* session_;
    std::unique_ptr<vqLadderInfo> info_;
    vqRungBuilder* builder_;
    int refresh_ = 0;
    int topRung_ = 0;
    int lastLoadedRung_ = 0;
    int cursorColumn_ = 0, cursorRow_ = 0, cursorRung_ = 0;
    std::unique_ptr<CRungLayout> layouts_[kWindow];
    std::unique_ptr<vqLadderGrid> grids_[kWindow];
    int lastIndex_ = -1;
    std::unique_ptr<vqUserProfile> profile_;
    CLadderViewLink* view_ = nullptr;
    std::unique_ptr<CAnimationTable> animationTable_;
    int rangeDirection_ = 0;
    int currentIndex_ = 0;
};
