// The edit objects of a displayed rung: one per element of a vqLadderGrid, made by the rung's
// CRungLayout from the cell's graphic code. Each knows the texts drawn in and around its
// element, checks and stores a text typed over it, and names the live references it needs.
// They serve the ladder view (info mode 0, every cell tied to its program line) and the rung
// editor (mode 1, a scratch rung checked by compiling); their owner is reached through the
// vqLadderInfo record as a CLadderElementOwner.
#pragma once

#include <memory>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/ladder/vqLadderGrid.h"
#include "platform/ui/uiTypes.h"

class CAnimationTable;
class vqLineArray;
class vqPLCObjectList;

// The words of vqLadderInfo as the ladder editors use them.
namespace ladderinfo {
enum Word : int {
    kAnimating = 0,
    kLabelSource = 1,
    kRungModel = 2,
    kEditor = 3,
    kAnimationTable = 4,
    kSession = 5,
    kMode = 6,
    kDisplaySymbols = 7,
    kShowHeader = 8,
    kLadderInformation = 9,
    kShowGrid = 10,
    kHexAnimation = 11,
    kBehaveOnLine = 12,
    kCursorRung = 13,
    kCursorColumn = 14,
    kCursorRow = 15,
    kMarkLast = 16,
    kMarkFirst = 17,
};
}  // namespace ladderinfo

// What an element needs of the editor that owns its rung. The ladder editing context is one
// (info word kEditor, mode 0); a rung editor is the other (word kRungModel, mode 1).
class CLadderElementOwner {
public:
    virtual ~CLadderElementOwner() = default;
    virtual vqLineArray& lineArray() = 0;
    // Mode 0: the main frame's status bar; mode 1: the rung editor's report, which also beeps.
    virtual void showStatus(const vqStatus& status) = 0;
    virtual void beep() = 0;
    // A message box (function blocks report a refused operand so).
    virtual void showBox(const vqStatus& status) = 0;
    virtual void addAnimation(int line, int count) = 0;
    virtual void removeAnimation(int line, int count) = 0;
    // Last line of user rung u.
    virtual int rungLastLine(int u) = 0;
};

class CLadderElement : public vqBaseLadder {
public:
    CLadderElement(const CRect& r, vqGridNode* cell, vqLadderInfo* info, int line);
    ~CLadderElement() override = default;

    virtual void reload() {}
    virtual void beginEdit();
    // True when the element shows a live state (contacts) or texts.
    virtual bool formatLiveValues() { return false; }
    virtual void readLiveValues() {}
    virtual void prepareAnimation() {}

    int line() const { return kind; }
    int mode() const { return int(info->word[ladderinfo::kMode]); }
    int setting(ladderinfo::Word w) const { return int(info->word[w]); }
    CLadderElementOwner* owner() const;
    vqLineArray* lines() const { return lines_; }
    vqPLCObjectList* objects() const;
    CAnimationTable* animationTable() const;
    bool prepared() const { return prepared_ != 0; }
    // Stops reading and showing live values until prepared again.
    void unprepare() { prepared_ = 0; }
    CRect rect;

protected:
    // Where display texts take the operand: the cell's label, or the program line.
    bool fromLabel() const { return info->word[ladderinfo::kLabelSource] != 0 || line() == 0; }
    // Operand i of the line as written (symbolic per the flag).
    std::string operand(int i, bool symbolic) const;
    void report(const vqStatus& status);
    int prepared_ = 0;
    vqLineArray* lines_ = nullptr;
};

class CContactElement : public CLadderElement {
public:
    CContactElement(const CRect& r, vqGridNode* cell, vqLadderInfo* info, int line, int unused = 0);
    ~CContactElement() override;
    void quitEditObj(vqString text) override;
    void reload() override;
    bool formatLiveValues() override { return !animated.empty(); }
    void readLiveValues() override;
    void prepareAnimation() override;
    void buildTexts();

    int32_t liveValue = 0;
    unsigned liveSecond = 0;
    std::string operand1, operand2, address;
    int addressCut = 0;
    int operandCut = 0;
    std::string animated;
};

class CJumpElement : public CLadderElement {
public:
    CJumpElement(const CRect& r, vqGridNode* cell, vqLadderInfo* info, int line);
    void quitEditObj(vqString text) override;
    void reload() override;
};

class CExpressionElement : public CLadderElement {
public:
    static constexpr int32_t kUnknown = 99999;
    CExpressionElement(const CRect& r, vqGridNode* cell, vqLadderInfo* info, int line);
    ~CExpressionElement() override;
    void quitEditObj(vqString text) override;
    void reload() override;
    bool formatLiveValues() override;
    void readLiveValues() override;
    void prepareAnimation() override;

    std::string valueText;
    std::string names[3];
    int count = 0;
    int kinds[3] = {0, 0, 0};  // 0 nothing, 1 live operand, 2 constant
    int32_t values[3] = {kUnknown, kUnknown, kUnknown};
};

class CFunctionBlockElement : public CLadderElement {
public:
    static constexpr int32_t kUnknown = 99999;
    CFunctionBlockElement(const CRect& r, const char* operand, vqGridNode* cell, vqLadderInfo* info, int line);
    ~CFunctionBlockElement() override;
    void quitEditObj(vqString text) override;
    void reload() override;
    void beginEdit() override {}
    bool formatLiveValues() override;
    void readLiveValues() override;
    void prepareAnimation() override;
    virtual void buildInfoText();
    virtual void formatCounterValues();
    virtual void prepareCounterAnimation();

    // Default operand of a block placed from the palette.
    static const char* defaultOperand(unsigned code);

    std::string title[3];
    std::string infoText;  // lines each after a "\n"
    std::string names[6];
    int32_t values[6] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    std::string valueTexts[6];
    int count = 0;
    int fastCounterType = -1;
    int suffixes[6] = {0, 0, 0, 0, 0, 0};
    int offsets[4] = {0, 0, 0, 0};

private:
    int readFastCounterType();
    unsigned valueOf(const std::string& reference, int* attrType = nullptr);
    void buildTitle();
};

class CListRungElement : public CLadderElement {
public:
    static constexpr int kMaxLines = 60;
    CListRungElement(const CRect& r, vqGridNode* cell, vqLadderInfo* info, int unused, int first, int last);
    // The line texts joined by CR LF.
    std::string joined() const;

    std::string texts[kMaxLines];
    int count = 0;
    int first = 0, last = 0;
};

class CRungHeader {
public:
    CRungHeader(int left, int top, int width, int height, vqLadderGrid* grid, vqLadderInfo* info);
    CRect rect;
    vqLadderGrid* grid;
    vqLadderInfo* info;
};

// One displayed rung: its geometry and the edit objects of its grid's cells (owned).
class CRungLayout {
public:
    CRungLayout(int left, int top, int width, int height, vqLadderInfo* info, vqLadderGrid* grid, int showHeader);
    ~CRungLayout();
    CRungLayout(const CRungLayout&) = delete;
    CRungLayout& operator=(const CRungLayout&) = delete;

    void createCell(int column, int row, unsigned code);
    void rebuildEmpty();
    void deleteCells();
    int firstLine() const;
    int lastLine() const;
    CLadderElement* element(int column, int row) const;

    vqLadderGrid* grid;
    vqLadderInfo* info;
    std::unique_ptr<CRungHeader> header;
    int headerPresent = 0;  // -1 when there is a header row
    CRect rect;
    int usedRows = 0;
    int headerHeight = 0;

private:
    void createMissingCells();
};
