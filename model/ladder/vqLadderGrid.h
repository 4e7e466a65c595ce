#pragma once
// One rung as drawn: a grid of 11 columns by 7 rows of cells, each holding a graphic code, the
// program line it shows, the corners of the element that covers it, a label and a vertical
// link to the row below; and the rung's header (user rung, head, five comment lines).
// vqBaseLadder is the base of the editors' editing objects, vqLadderInfo the record an editor
// shares with them.

#include <cstdint>

#include "common/vqString.h"

class vqLadderGrid;
class vqGridNode;
class vqLadderInfo;

// Graphic codes of grid cells.
namespace vqGraphic {

constexpr unsigned kEmpty = 0;
constexpr unsigned kOpenContact = 2;
constexpr unsigned kClosedContact = 3;
constexpr unsigned kRisingContact = 4;
constexpr unsigned kFallingContact = 5;
constexpr unsigned kHLink = 6;
constexpr unsigned kOperate = 10;  // 4 x 1
constexpr unsigned kCoil = 12;
constexpr unsigned kNotCoil = 13;
constexpr unsigned kResetCoil = 14;
constexpr unsigned kSetCoil = 15;
constexpr unsigned kJumpCoil = 16;
constexpr unsigned kCompare = 17;  // 2 x 1
constexpr unsigned kCounter = 18;  // 2 x 4 blocks from here
constexpr unsigned kTimer = 19;
constexpr unsigned kFalseContact = 30;
constexpr unsigned kTrueContact = 31;
constexpr unsigned kXorContact = 32;
constexpr unsigned kReturn = 33;
constexpr unsigned kEnd = 34;
constexpr unsigned kMcs = 35;
constexpr unsigned kMcr = 36;
constexpr unsigned kXornContact = 37;
constexpr unsigned kXorfContact = 38;
constexpr unsigned kXorrContact = 39;
constexpr unsigned kStepSet = 40;
constexpr unsigned kStepReset = 41;
constexpr unsigned kStarCoil = 42;
constexpr unsigned kDirect = 45;
constexpr unsigned kText1 = 46;  // 11 x 1 .. 11 x 4
constexpr unsigned kText4 = 49;
constexpr unsigned kDrum = 140;
constexpr unsigned kRegister = 141;
constexpr unsigned kPwm = 142;
constexpr unsigned kStepCounter = 143;
constexpr unsigned kShiftRegister = 144;
constexpr unsigned kMessage = 145;
constexpr unsigned kFastCounter = 146;
constexpr unsigned kPulse = 147;
constexpr unsigned kOtherAction = 170;
constexpr unsigned kCall = 180;

}  // namespace vqGraphic

// Head of a rung as the grid and the label tables name it.
enum vqRUNGTYPE : int {
    vqNoHead = 0,
    vqLabelHead = 1,        // %Ln:
    vqSubroutineHead = 2,   // SRn:
    vqNewRung = 3,          // the empty place after the last user rung
    vqInitialStepHead = 4,  // =*= n
    vqStepHead = 5,         // -*- n
    vqPostHead = 6,         // =*= POST
};

class vqLadderInfo {
public:
    vqLadderInfo(int kind, void* owner);
    vqLadderInfo(const vqLadderInfo& other) = default;
    vqLadderInfo& operator=(const vqLadderInfo& other) = default;
    ~vqLadderInfo() = default;

    // Cell span of a graphic code.
    static void guiSize(unsigned code, int& width, int& height);
    static int guiSizeX(unsigned code);
    static int guiSizeY(unsigned code);

    // The words belong to the editors; the owner words (2, 3) hold a pointer.
    static constexpr int kWords = 18;
    intptr_t word[kWords];
};

class vqBaseLadder {
public:
    // The position and size are the editor's; they are not kept.
    vqBaseLadder(int x, int y, int width, int height, vqGridNode* cell, vqLadderInfo* info, int kind);
    vqBaseLadder(const vqBaseLadder& other) = default;
    vqBaseLadder& operator=(const vqBaseLadder& other) = default;
    virtual ~vqBaseLadder();

    virtual char* GetString();
    virtual void quitEditObj(vqString text);

    vqGridNode* cell;
    vqLadderInfo* info;
    int kind;
};

class vqGridNode {
public:
    vqGridNode() = default;
    // A copy belongs to no grid; assignment keeps the target's grid.
    vqGridNode(const vqGridNode& other);
    vqGridNode& operator=(const vqGridNode& other);

    // Equal code, corners, down flag, label and rectangle (info and the editing object aside).
    int operator==(const vqGridNode& other) const;
    // The cell above the element's right column, null in row 0.
    vqGridNode* above() const;

    vqLadderGrid* grid = nullptr;
    vqBaseLadder* editObject = nullptr;
    uint8_t down = 0;
    uint32_t code = 0;
    uint32_t info = 0;  // program line shown, 0 none
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    vqString label;
    int32_t rect[4] = {0, 0, 0, 0};  // left, top, right, bottom on the editor's screen

private:
    void copyFrom(const vqGridNode& other);
};

class vqLadderGrid {
public:
    static constexpr int kColumns = 11;
    static constexpr int kRows = 7;
    static constexpr int kCells = kColumns * kRows;
    static constexpr int kComments = 5;

    vqLadderGrid();
    vqLadderGrid(const vqLadderGrid& other);
    vqLadderGrid& operator=(const vqLadderGrid& other);
    ~vqLadderGrid() = default;

    // Cell (x, y), stored column by column; null outside the grid.
    vqGridNode* cell(int x, int y);
    const vqGridNode* cell(int x, int y) const;

    void clear();
    void clear(int x, int y);
    int empty() const;
    void erase(int x1, int y1, int x2, int y2);
    void setCell(int x, int y, unsigned code, unsigned info);
    void fillRow(int x1, int x2, int y);
    void fillColumn(int y1, int y2, int x);
    void setDown(int x, int y);
    void toggleDown(int x, int y);
    void toggleFcnDown(int x, int y);
    void clearDown(int x, int y);
    int guiDown(int x, int y) const;
    int downRow(int x, int y) const;
    void shiftX(int x);
    int findClearColumn(int y1, int y2, int xFrom, int xTo) const;
    int findClearRow(int x1, int x2, int yFrom, int yTo) const;
    int Left(int x, int y) const;
    int Right(int x, int y) const;
    int Top(int x, int y) const;
    int Bottom(int x, int y) const;

    // All 77 cells equal; the header is not compared.
    int operator==(const vqLadderGrid& other) const;

    // Output row of a block code, counted from its top row; -1 for every other code.
    static int outputRow(unsigned code);

    vqGridNode nodes[kCells];
    vqString comment[kComments];
    int32_t userRung = 0;
    int32_t headKind = 0;
    int32_t headNumber = 0;

    // Drawing geometry of the editors; the model neither sets nor reads them.
    static int32_t gridNodeX, gridNodeY, leftRailX, rightRailX, rungHeaderY;

private:
    static bool inside(int x, int y) { return x >= 0 && x < kColumns && y >= 0 && y < kRows; }
};
