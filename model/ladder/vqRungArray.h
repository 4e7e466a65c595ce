#pragma once
// The rung index: the program cut into rungs, each with its kind, display and check state,
// the first line of its header, its first instruction line and its last line. The line array
// reports every line it inserts, removes or replaces, and the index moves the boundaries by
// one line instead of scanning the program again.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/vqStatus.h"
#include "model/program/vqLineInfo.h"

class vqLineArray;

// Kind of an internal rung, from the rung-start bits of its first line.
enum RUNG_TYPE : int {
    rungContact = 0,  // LD
    rungJump = 1,     // JMP, RET, END
    rungBlock = 2,    // BLK: the rung opens a function block
    rungGrafcet = 3,  // a rung start of a Grafcet line
    rungLeadIn = 4,   // the lines before the first rung
};

class vqRung {
public:
    // State bits (low byte of flags).
    static constexpr uint16_t kHidden = 0x01;
    static constexpr uint16_t kList = 0x02;
    static constexpr uint16_t kReversible = 0x04;
    static constexpr uint16_t kValidated = 0x08;
    static constexpr uint16_t kNotReversible = 0x10;
    static constexpr uint16_t kHeader = 0x20;
    static constexpr uint16_t kUnresolved = 0x40;

    vqRung(int line, int end, RUNG_TYPE kind);

    RUNG_TYPE rungType() const;
    int reversible() const { return flags & kReversible ? 1 : 0; }
    int unchecked() const { return flags & (kReversible | kNotReversible) ? 0 : 1; }
    int hasHeader() const { return flags & kHeader ? 1 : 0; }
    int showAsList() const { return flags & kList ? 1 : 0; }

    uint16_t flags;
    int32_t beginLine;
    int32_t beginHeader;
    int32_t endLine;
};

class vqRungArray {
public:
    explicit vqRungArray(vqLineArray* lines);
    ~vqRungArray();
    vqRungArray(const vqRungArray&) = delete;
    vqRungArray& operator=(const vqRungArray&) = delete;

    vqStatus startNewRung(int line, RUNG_TYPE kind);
    void addLine(int line);
    void removeLine(int line, unsigned long oldInfo);
    void replaceLine(int line, unsigned long oldInfo);

    int findRung(int line, int from) const;
    int mapLineToRung(int line) const;
    static RUNG_TYPE getRungType(unsigned long info);
    void removeRungs(int first, int last);

    int NumRungs() const { return count; }
    int capacityOf() const { return capacity; }
    // Entry r, null past the rungs (no bound check beyond the table).
    vqRung* operator[](int r) const { return rungs[size_t(r)].get(); }
    int beginLine(int r) const;
    int endLine(int r) const;
    int beginHeader(int r) const;

    void hideRung(int r);
    void showRung(int r);
    void showAllRungs();
    void toggleList(int r);
    void showAllAsLadder();
    void rungValidated(int r);
    void rungUnresolved(int r);
    // state > 0 reversible, 0 not reversible, < 0 unchecked.
    void rungReversible(int r, int state);
    void increaseRASize();

    // The lowest rung whose place, lines or neighbour changed since the last takeTouched():
    // the rungs below it are as they were. A large value when nothing changed.
    int takeTouched()
    {
        const int t = touched;
        touched = kUntouched;
        return t;
    }
    static constexpr int kUntouched = 1 << 30;

    // Info bits the index reads.
    static constexpr unsigned long kRungStart = 0xC0000000ul;
    static constexpr unsigned long kGrafcet = 0x00200000ul;
    static constexpr unsigned long kHeadLine = vqInfo::kHeadLine;
    static constexpr unsigned long kCommentLine = 0x04100000ul;
    static constexpr unsigned long kEndBlock = 0x00002000ul;

private:
    void fixUp(int r, int delta);
    void markUnchecked(int r);
    void shiftAllUp(int r);
    void shiftAllDown(int r);
    void touch(int r) { touched = std::min(touched, std::max(r, 0)); }
    bool valid(int r) const { return r >= 0 && r <= count && rungs[size_t(r)]; }
    unsigned long info(int line) const;
    bool isComment(int line) const { return (info(line) & kCommentLine) == kCommentLine; }

    vqLineArray* lineArray;
    int capacity = 100;
    std::vector<std::unique_ptr<vqRung>> rungs;
    int count = 0;
    int touched = 0;  // a new index: nothing below rung 0 is known
};
