// CRungEditor: the editing model behind the rung editor window. It holds one rung of the program
// as a scratch 11 x 7 grid with the layout that gives each cell its edit object (info mode 1),
// applies the palette element under the placement rules of the ladder language, removes
// elements, and writes the rung back through vqRungBuilder::insertRung when the user moves to
// another rung or validates. Refusals go to the status bar with a beep, through its host.
#pragma once

#include <memory>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/ladder/vqLadderGrid.h"
#include "workbench/ladderview/CLadderElements.h"

class CSessionManager;
class vqApplication;
class vqLineArray;
class vqRungBuilder;
class vqUserProfile;

// What the model needs of the session and the main window.
class CRungEditorHost {
public:
    virtual ~CRungEditorHost() = default;
    // Pane 0 of the main frame's status bar.
    virtual void setStatusText(const char* text) = 0;
    virtual void beep() = 0;
    virtual void showBox(const vqStatus& status) = 0;
    // A Yes/No question with No the default; true for Yes.
    virtual bool askYesNo(long question) = 0;
    virtual bool plcRunning(vqLineArray& program);
};

// The host over the main frame's session.
class CSessionRungHost : public CRungEditorHost {
public:
    explicit CSessionRungHost(CSessionManager* session) : session_(session) {}
    void setStatusText(const char* text) override;
    void beep() override;
    void showBox(const vqStatus& status) override;
    bool askYesNo(long question) override;

private:
    CSessionManager* session_;
};

class CRungEditor : public CLadderElementOwner {
public:
    static constexpr int kHeaderHeight = 42;

    CRungEditor(vqApplication& application, CRungEditorHost& host, CSessionManager* session = nullptr,
                const char* profileFile = "mz462.ini");
    ~CRungEditor() override;
    CRungEditor(const CRungEditor&) = delete;
    CRungEditor& operator=(const CRungEditor&) = delete;

    // CLadderElementOwner.
    vqLineArray& lineArray() override { return *program; }
    void showStatus(const vqStatus& status) override;
    void beep() override { host_.beep(); }
    void showBox(const vqStatus& status) override { host_.showBox(status); }
    void addAnimation(int, int) override {}
    void removeAnimation(int, int) override {}
    int rungLastLine(int u) override;

    // The user's placement of the current element at a cell.
    void applyTool(int column, int row);
    // The rules; on success column and row are where the element goes. Nothing is changed here:
    // what the placement removes or fills first is kept for placeElement.
    vqStatus checkPlacement(int& column, int& row);
    void placeElement(int column, int row);
    void createElement(int column, int row);
    void fillLinks(int& column, int row, int reservedWidth);
    void clearArea(int column, int row, int width, int height);
    void removeElement(int column, int row);
    void deleteCellObjects(int column, int row, int width, int height);

    void select(int column, int row);
    void moveSelection(int dx, int dy);

    // -1 previous, 0 this one again, +1 next; the edited rung is stored first.
    void goToRung(int direction);
    void newRung();
    vqStatus storeRung();
    // Empties the rung, header included; the program changes only when it is stored.
    void eraseRung();
    // The grid, after the rung was loaded: every cell gets its edit object.
    void createMissingCells();

    vqBaseLadder* cellObject(int column, int row) const;
    bool isSameFootprint(int column, int row) const;
    int firstColumnOf(int column, int row) const;
    int firstRowOf(int column, int row) const;
    int lastColumnOf(int column, int row) const;
    int lastRowOf(int column, int row) const;
    bool columnHasBlock(int column) const;
    static void elementSpan(unsigned code, int& w, int& h);
    static int elementWidth(unsigned code);
    static int elementHeight(unsigned code);
    static bool isFunctionBlock(unsigned code);

    void showStatusText(const vqString& text);
    void showMessage(long id);

    vqApplication* application;
    vqLineArray* program;
    std::unique_ptr<vqLadderGrid> grid;
    std::unique_ptr<CRungLayout> layout;
    vqRungBuilder* rungBuilder;
    int selectedColumn = 0;
    int selectedRow = -1;
    unsigned currentElement = 2;
    bool modified = false;
    bool hasFunctionBlock = false;
    std::unique_ptr<vqLadderInfo> info;
    std::unique_ptr<vqUserProfile> settings;

private:
    // What checkPlacement found to do before the element goes down.
    struct Plan {
        int removeColumn = -1, removeRow = -1;  // an element to take away first
        int fillColumn = -1;                    // links drawn from here first
    };
    bool pendingRemoval(int column, int row) const;
    vqStatus checkActionRoom(int column, int row);
    void resetCell(int column, int row);
    void checkCellObjects();
    void recomputeBlockFlag();
    CRect pixelRect(int column, int row, int w, int h) const;

    CRungEditorHost& host_;
    Plan plan_;
};
