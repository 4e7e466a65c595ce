#pragma once
// vqRungBuilder: how the rest of the system sees the program as ladder rungs. It numbers the
// user rungs (an internal rung, or a function block's rungs up to its END_BLK, or the lead-in
// lines when they hold more than blank lines), maps them to internal rungs and program lines,
// and reads and changes how a user rung is shown. The line array owns one.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "model/ladder/vqNodes.h"

class vqLineArray;
class vqRungArray;
class vqPLCObjectList;
class vqLadderGrid;
class vqPrintManager;

class vqRungBuilder {
public:
    explicit vqRungBuilder(vqLineArray* lines);
    ~vqRungBuilder();
    vqRungBuilder(const vqRungBuilder&) = delete;
    vqRungBuilder& operator=(const vqRungBuilder&) = delete;

    int numRungs() const { return count; }
    int FirstRung() const { return first; }
    int LastRung() const { return last; }
    // After the line array made a new rung index.
    void updateRA();
    int version() const;
    static int actionObject(int code);

    // Numbering: u a user rung, r an internal rung, lines from 1.
    int mapToReal(int u) const;
    int mapToUser(int r) const;
    int userRung(int line) const;
    int bLine(int u) const;
    int hLine(int u) const;
    int eLine(int u) const;

    // Display and check state over the internal rungs of a user rung.
    int unchecked(int u) const;  // some internal rung is neither reversible nor irreversible
    int showAsList(int u) const;
    void toggleListLadder(int u);
    void showAllLadder();

    // Takes the lines of user rung u out of the program (kept for undo when undoable != 0).
    vqStatus deleteUserRung(int u, int undoable);
    // Writes the grid's header (title, comments, head) back as the header lines of its user
    // rung, through the line array's special block and without an undo record.
    vqStatus updateRungHeader(vqLadderGrid& grid);
    // Rebuilds the user-rung table; the user rung of line is to be checked again.
    void refreshRungs(int line);

    // Words of the editors; the builder never reads them.
    int32_t editRung = 0;
    int32_t insertMode = 0;
    int32_t ladderViewOpen = 0;
    int32_t rungEditorOpen = 0;
    int32_t animating = 0;

    // State of the instruction-list walk of the conversion.
    int32_t fcnFlag1 = 0;
    int32_t fcnFlag2 = 0;
    // The grid that printing fills.
    vqLadderGrid* printGrid = nullptr;

    int capacityOf() const { return capacity; }

    // Instruction list to ladder (vqRungBuilderConvert.cpp).
    // Walks internal rung `rung` (its own lines when firstLine is 0, following a block into the
    // next rungs, else lines firstLine..lastLine) into the connection list; the last rung reached.
    int buildNodeList(int rung, int firstLine, int lastLine);
    // 5215 when an XOR contact of the last walk starts on the rail or a constant 1.
    vqStatus xorCheck();
    ConnectionList& connections() { return reverser; }
    NodeList& nodes() { return nodeList; }
    // A fault of the last walk that makes its connections no rung (a node-list status), 0 if none.
    int walkFault() const { return walkFault_; }
    // Fills grid with user rung u: its ladder, or a text block and the reason it cannot be drawn.
    vqStatus buildGrid(vqLadderGrid& grid, int u);
    // Title, comments and head of user rung u from its header lines.
    void fillGridHeader(vqLadderGrid& grid, int u);
    // Every internal rung of u can be drawn; unchecked rungs are checked first.
    int reversible(int u);

    // Ladder to instruction list (vqRungBuilderInsert.cpp).
    // Replaces user rung u (or, with insertMode set, puts a new rung before it) by the rung the
    // grid shows; a refusal leaves the program as it was.
    vqStatus insertRung(vqLadderGrid& grid, int u);
    // Checks the grid and reads it into the connection list.
    vqStatus buildNodeListFromGraphic(vqLadderGrid& grid);

    // Ladder printing (vqRungBuilderPrint.cpp): user rungs from..to as character drawings, with
    // symbols (showSymbols) or the compact layout of addresses only.
    vqStatus print(vqPrintManager& printer, int from, int to, unsigned char symbolic, unsigned char showSymbols);
    // One user rung; with useGrid a copy of grid is printed in place of the rung's own.
    vqStatus printRung(vqPrintManager& printer, int u, unsigned char symbolic, unsigned char useGrid,
                       vqLadderGrid& grid, unsigned char showSymbols);
    // Ladder text export (vqRungBuilderExport.cpp).
    vqStatus exportMZ4mLadder(std::ofstream& out);
    // Every cell's label from the program line it shows.
    void fillStrings(vqLadderGrid& grid);
    // Pin names and row counts of a block's inputs and outputs (the ladder view draws them too).
    static vqString getInputString(int code, int row);
    static vqString getOutputString(int code, int row);
    static int fcnIn(int code);
    static int fcnOut(int code);

private:
    // Cell drawings of the ladder print (vqRungBuilderDraw.cpp), into printLines.
    int DrawCell(unsigned row, unsigned column, unsigned* width, unsigned char symbolic, unsigned char showSymbols,
                 vqString* footnotes);
    void GetTypeAndSize(unsigned row, unsigned column, unsigned& code, unsigned& x1, unsigned& x2, unsigned& y1,
                        unsigned& y2, unsigned& down);
    void GetSymbolAndAddress(unsigned row, unsigned column, std::string& symbol, std::string& address);
    void GetInstruction(unsigned row, unsigned column, std::string& text, unsigned char symbolic);
    // Fills a block parameter field of line from the block's attribute; 0 when nothing was filled.
    int ReplaceFBParmPattern(char field, std::string& line, const std::string& address);
    void printHeader(vqPrintManager& printer);
    // The text lines of the grid row being printed (0 to 5, or 2 to 4 in the compact layout).
    std::string printLines[6];

    // The grid's header lines into the open special block: comments, then the head line.
    void insertHeader(vqLadderGrid& grid);
    // First and one past the last internal rung of user rung u.
    int realEnd(int u) const { return mapToReal(u + 1); }
    void put(int entry);
    void processNest(int lastLine, int& line, int nestIn, int nestOut, int& junctions, int& current, int depth);
    int getGraphic(int line);
    int mapFcnOutput(const char* operand);
    void fillReverserNodeList();
    void mapReverserStatus(vqStatus& status);
    void buildTextGrid(vqLadderGrid& grid, int u);
    void checkReversibility(int u);
    // The grid reading's record per cell.
    struct GraphicWork;
    vqStatus checkFields(vqLadderGrid& grid);
    vqStatus gCheck(vqLadderGrid& grid);
    vqStatus g2Check(vqLadderGrid& grid);
    vqStatus badCircuitCheck(vqLadderGrid& grid, GraphicWork& work);
    vqStatus cleanRungShorts(IList& railLinks);
    // Junctions a and b become one.
    void backFillRow(GraphicWork& work, int x, int y, int a, int b);

    NodeList nodeList;
    ConnectionList reverser;
    int32_t walkFault_ = 0;

    vqLineArray* lineArray;
    vqRungArray* rungArray;
    vqPLCObjectList* objectList;
    // Entry u: the last internal rung of user rung u, 0 for the lead-in lines.
    std::vector<int32_t> userRungs;
    int capacity = 100;
    int count = 0;
    int first = 0;
    int last = 0;
    // The table was built over the present rung index, and the first user rung that is a
    // block without its END_BLK.
    static constexpr int kNoOpenBlock = 1 << 30;
    bool tableValid = false;
    int firstOpen = kNoOpenBlock;
};
