// The cell drawings of the ladder print: each element of a grid row drawn from fixed character
// patterns whose lower-case runs are filled with the element's symbol, address, instruction text
// or block parameters, and the junction character after it that carries the vertical links.
#include <algorithm>
#include <cstring>
#include <string>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

namespace {

// The length carries the width: 10 characters make one cell, 21 make two and 43 make four, each
// one short because the junction character fills the last place. A letter run must be at least
// three long, since the filling code searches for patterns such as "sss".
struct Drawing {
    unsigned number;
    const char* text;  // 11 * width - 1 characters
};

// The comparison block spans two grid columns and is drawn two cells wide, so that the element
// in the column after it keeps its place.
const Drawing kDrawings[] = {
    {0, "ssssssssss"},
    {1, "aaaaaaaaaa"},
    {2, "----| |---"},
    {3, "----|/|---"},
    {4, "----|R|---"},
    {5, "----|F|---"},
    {6, "          "},
    {7, "----------"},
    {8, "-[ XOR  ]-"},
    {9, "-[SHORT ]-"},
    {10, "-[ OPEN ]-"},
    {11, "-[ XORF ]-"},
    {12, "-[ XORN ]-"},
    {13, "-[ XORR ]-"},
    {100, "----( )---"},
    {101, "----(/)---"},
    {102, "----(R)---"},
    {103, "----(S)---"},
    {104, "-( RET )--"},
    {105, "-( END )--"},
    {106, "-( MCS )--"},
    {107, "-( MCR )--"},
    {108, "-->> aaaaa"},
    {109, "----(#)---"},
    {110, "----(#D)--"},
    {111, "----(*)---"},
    {200, " +----------------Operate----------------+ "},
    {201, " |iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii| "},
    {202, "-+iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii+-"},
    {203, " +---------------------------------------+ "},
    {204, " +-----Compare-----+ "},
    {205, " |iiiiiiiiiiiiiiiii| "},
    {206, "-+iiiiiiiiiiiiiiiii+-"},
    {207, " +-----------------+ "},
    {21, " +----aaaaaaaaaa---+ "},
    {22, " ssssssssssssssssss  "},
    {23, " |                 | "},
    {24, " +-----------------+ "},
    {25, "-+ IN            Q +-"},
    {26, "-+ R             E +-"},
    {27, "-+ S             D +-"},
    {28, "-+ CU            F +-"},
    {29, "-+ CD              | "},
    {30, "-+ R             F +-"},
    {31, "-+ U               | "},
    {32, "-+ R             E +-"},
    {33, "-+ I             F +-"},
    {34, "-+ O               | "},
    {35, "-+ R               | "},
    {36, "-+ CU              | "},
    {37, "-+ CD              | "},
    {38, "-+ IN              | "},
    {39, "-+ IN            Q +-"},
    {40, "-+ R             D +-"},
    {41, "-+ R             D +-"},
    {42, " |               E +-"},
    {43, "-+ IN            F +-"},
    {44, "-+ S           TH0 +-"},
    {45, " |             TH1 +-"},
    {2001, " |   TYPE  ttttt   | "},
    {2002, " |   TB    bbbbbbb | "},
    {2003, " |   ADJ   jjj     | "},
    {2004, " |   T.P   pppp    | "},
    {2005, " |   STEPS eee     | "},
    {2006, " |   T_OUT ooo     | "},
    {2007, " |   C.P   pppp    | "},
    {2008, " |   P.P   pppp    | "},
    {2009, " |   F.P   pppp    | "},
};

struct ObjectType {
    unsigned type;
    unsigned lines[6];  // drawing of each line of the full layout
};

// A function block owns four consecutive numbers, one per grid row, so a timer is 20 to 23 from
// top to bottom. Every number that ConvertType returns needs an entry here, and all six drawings
// of an entry must have the same width, or DrawCell gives up with 1.
const ObjectType kObjectTypes[] = {
    {0, {0, 0, 0, 1, 2, 6}},
    {1, {0, 0, 0, 1, 3, 6}},
    {2, {0, 0, 0, 1, 4, 6}},
    {3, {0, 0, 0, 1, 5, 6}},
    {4, {6, 6, 6, 6, 7, 6}},
    {5, {0, 0, 0, 1, 8, 6}},
    {6, {6, 6, 6, 6, 9, 6}},
    {7, {6, 6, 6, 6, 10, 6}},
    {8, {0, 0, 0, 1, 11, 6}},
    {9, {0, 0, 0, 1, 12, 6}},
    {10, {0, 0, 0, 1, 13, 6}},
    {100, {0, 0, 0, 1, 100, 6}},
    {101, {0, 0, 0, 1, 101, 6}},
    {102, {0, 0, 0, 1, 102, 6}},
    {103, {0, 0, 0, 1, 103, 6}},
    {104, {6, 6, 6, 6, 104, 6}},
    {105, {6, 6, 6, 6, 105, 6}},
    {106, {6, 6, 6, 6, 106, 6}},
    {107, {6, 6, 6, 6, 107, 6}},
    {108, {6, 6, 6, 6, 108, 6}},
    {109, {6, 6, 6, 1, 109, 6}},
    {110, {6, 6, 6, 1, 110, 6}},
    {111, {0, 0, 0, 1, 111, 6}},
    {200, {200, 201, 201, 201, 202, 203}},
    {201, {204, 205, 205, 205, 206, 207}},
    // Timer.
    {20, {22, 22, 21, 23, 25, 23}},
    {21, {23, 23, 23, 23, 23, 23}},
    {22, {2001, 2002, 2003, 23, 2004, 23}},
    {23, {23, 23, 23, 23, 23, 24}},
    // Counter.
    {24, {22, 22, 21, 23, 26, 23}},
    {25, {23, 23, 23, 23, 27, 23}},
    {26, {2003, 2007, 23, 23, 28, 23}},
    {27, {23, 23, 23, 23, 29, 24}},
    // Drum.
    {28, {22, 22, 21, 23, 30, 23}},
    {29, {23, 23, 23, 23, 31, 23}},
    {30, {2005, 23, 23, 23, 23, 23}},
    {31, {23, 23, 23, 23, 23, 24}},
    // Register.
    {32, {22, 22, 21, 23, 32, 23}},
    {33, {23, 23, 23, 23, 33, 23}},
    {34, {2001, 23, 23, 23, 34, 23}},
    {35, {23, 23, 23, 23, 23, 24}},
    // %PWM.
    {36, {22, 22, 21, 23, 38, 23}},
    {37, {23, 23, 23, 23, 23, 23}},
    {38, {2002, 2008, 23, 23, 23, 23}},
    {39, {23, 23, 23, 23, 23, 24}},
    // %PLS.
    {40, {22, 22, 21, 23, 39, 23}},
    {41, {23, 23, 23, 23, 40, 23}},
    {42, {2002, 2003, 2008, 23, 23, 23}},
    {43, {23, 23, 23, 23, 23, 24}},
    // %SC, %SBR.
    {44, {22, 22, 21, 23, 35, 23}},
    {45, {23, 23, 23, 23, 36, 23}},
    {46, {23, 23, 23, 23, 37, 23}},
    {47, {23, 23, 23, 23, 23, 24}},
    // %MSG.
    {48, {22, 22, 21, 23, 41, 23}},
    {49, {23, 23, 23, 23, 42, 23}},
    {50, {23, 23, 23, 23, 23, 23}},
    {51, {23, 23, 23, 23, 23, 24}},
    // %FC.
    {52, {22, 22, 21, 23, 43, 23}},
    {53, {23, 23, 23, 23, 44, 23}},
    {54, {2001, 2006, 2003, 2009, 45, 23}},
    {55, {23, 23, 23, 23, 23, 24}},
    {1000, {6, 6, 6, 6, 6, 6}},
};

// Has its own entry of six blank drawings, so an empty cell or an unlisted code prints as blanks
// and does not fail the lookup.
constexpr unsigned kNoType = 1000;
// DrawCell indexes the caller's footnotes up to this count, so that array needs at least this many
// entries.
constexpr int kFootnotes = 35;
// An operate block has four text lines of 39 characters in the full layout, 156 in all, so an
// instruction cut to 151 still fits.
constexpr size_t kSymbolRoom = 83, kAddressRoom = 39, kInstructionRoom = 151;

bool IsBlockCode(unsigned code)
{
    return code == 10 || code == 17 || code == 18 || code == 19 || (code >= 140 && code <= 147);
}
// These blocks cover four grid rows, and each row is drawn by its own call. Codes 10 and 17 are
// left out because they have one fixed object type whatever the row.
bool IsFunctionBlock(unsigned code) { return code == 18 || code == 19 || (code >= 140 && code <= 147); }
bool IsStepCoil(unsigned code) { return code == 40 || code == 41; }

// Returns 0 when found and 1 when not, so the result reads as an error flag. The index is not
// written on failure.
int SearchObjTyp(unsigned objectType, unsigned* index)
{
    for (unsigned i = 0; i < sizeof kObjectTypes / sizeof kObjectTypes[0]; ++i)
        if (kObjectTypes[i].type == objectType) {
            *index = i;
            return 0;
        }
    return 1;
}

int SearchDrawTyp(unsigned drawing, unsigned* index)
{
    for (unsigned i = 0; i < sizeof kDrawings / sizeof kDrawings[0]; ++i)
        if (kDrawings[i].number == drawing) {
            *index = i;
            return 0;
        }
    return 1;
}

// Overwrites the run of the pattern's letter where the pattern first occurs in line with text
// from position on (blanks once it runs out); 0 when the pattern is not there.
int ReplacePattern(const std::string& text, size_t& position, const char* pattern, std::string& line)
{
    const size_t at = line.find(pattern);
    if (at == std::string::npos) return 0;
    // The run may be longer than the pattern: "TON" put into "ttttt" leaves two blanks. The
    // position moves on even past the end of the text, so a later line filled from the same text
    // goes on where this one stopped, or stays blank.
    for (size_t k = at; k < line.size() && line[k] == pattern[0]; ++k)
        line[k] = position < text.size() ? text[position++] : (position++, ' ');
    return 1;
}

// (10 - n) / 2 + 1 blanks, the text, blanks up to width.
std::string CentreText(const std::string& text, size_t width = 10)
{
    // A text of 5 gets 3 blanks before it and 2 after, and one of 9 gets a single blank before it.
    // A text of the full width or more gets none and is cut at the width.
    std::string out(text.size() < width ? (width - text.size()) / 2 + 1 : 0, ' ');
    out += text;
    out.resize(width, ' ');
    return out;
}

// The parameter field that a drawing holds, 0 for none.
char FBParmReqd(unsigned drawing)
{
    // The letter serves twice: it is the run to look for in the drawing, and it selects the
    // attribute suffix in ReplaceFBParmPattern.
    switch (drawing) {
    case 2001: return 't';
    case 2002: return 'b';
    case 2003: return 'j';
    case 2004:
    case 2007:
    case 2008:
    case 2009: return 'p';
    case 2005: return 'e';
    case 2006: return 'o';
    default: return 0;
    }
}

// The block parameter as printed; 0 for an attribute type that has no printed form.
int InterpretFBParm(vqReference& reference, std::string& text)
{
    // The printed form depends on the attribute type of the resolved reference, not on the field
    // letter. An unlisted type leaves the text untouched.
    const unsigned v = reference.getValueAsUInt();
    switch (reference.getAttrType()) {
    case 24:
    case 40:
    case 50:
    case 57:
    case 96: text = std::to_string(v); return 1;
    // Printed one higher than stored, so 7 comes out as 8.
    case 67: text = std::to_string(v + 1); return 1;
    case 27:
    case 43:
    case 51:
    case 58: text = v == 1 ? "Y" : "N"; return 1;
    // Any value but 0 counts as yes here, while the types above accept only 1: a value of 2 prints
    // "Y" here and "N" there.
    case 29: text = v != 0 ? "Y" : "N"; return 1;
    // ReplaceFBParmPattern compares these words literally to build its result, so a changed
    // spelling here must be changed there too.
    case 28:
        if (v == 0) text = "?";
        else if (v >= 32 && v <= 35) text = "FREQ";
        else if (v == 64 || v == 66) text = "UP/DN";
        else if (v >= 128 && v <= 131) text = "UP";
        else text.clear();
        return 1;
    case 42:
    case 52:
    case 98: {
        static const char* const bases[] = {"10 ms", "100 ms", "1 s", "1 min", "1 ms", "0.1 ms"};
        // The range test guards the table index; a value past the end prints as an empty field.
        text = v < 6 ? bases[v] : "";
        return 1;
    }
    case 53: {
        static const char* const kinds[] = {"TON", "TOF", "TP"};
        text = v < 3 ? kinds[v] : "";
        return 1;
    }
    case 71: text = v == 0 ? "FIFO" : v == 1 ? "LIFO" : ""; return 1;
    default: return 0;
    }
}

// "Operate" or "Compare" in the top frame becomes "Operate(n)".
void MarkFootnote(std::string& frame, int number)
{
    size_t at = frame.find("Operate");
    if (at == std::string::npos) at = frame.find("Compare");
    if (at == std::string::npos) return;
    const std::string mark = "(" + std::to_string(number) + ")";
    // Both words have seven letters, so one offset reaches the dashes after either of them.
    at += 7;
    // Overwrites dashes in place, so the frame keeps its length. The limit stops short of the last
    // two characters, which are the corner and the blank after it.
    for (size_t k = 0; k < mark.size() && at + k + 2 < frame.size(); ++k) frame[at + k] = mark[k];
}

// The %FC block's shared compact line: the T_OUT parameter with the TH1 output pin.
void MergeParmLine(std::string& line) { line.replace(line.size() - 7, 7, " TH1 +-"); }

unsigned ConvertType(unsigned code, unsigned row, unsigned y1)
{
    // The row within the block, 0 at its top. A counter (code 18) starting at grid row 2 has r = 2
    // on grid row 4 and gets type 26. If row were less than y1, the unsigned result would be huge
    // and end as kNoType.
    const unsigned r = row - y1;
    switch (code) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 10: return 200;
    case 12: return 100;
    case 13: return 101;
    case 14: return 102;
    case 15: return 103;
    case 16:
    case 180: return 108;
    case 17: return 201;
    case 30: return 7;
    case 31: return 6;
    case 32: return 5;
    case 33: return 104;
    case 34: return 105;
    case 35: return 106;
    case 36: return 107;
    case 37: return 9;
    case 38: return 8;
    case 39: return 10;
    case 40: return 109;
    case 41: return 110;
    case 42: return 111;
    default: break;
    }
    if (r > 3) return kNoType;
    switch (code) {
    case 19: return 20 + r;
    case 18: return 24 + r;
    case 140: return 28 + r;
    case 141: return 32 + r;
    case 142: return 36 + r;
    case 147: return 40 + r;
    case 143:
    case 144: return 44 + r;
    case 145: return 48 + r;
    case 146: return 52 + r;
    default: return kNoType;
    }
}

// Compact layout of a function block's row 2 (lines 2, 3, 4) and of line 2 of its row 3.
struct CompactBlock {
    unsigned code;
    unsigned row2[3];
    unsigned row3;
};
// Folds the parameter lines of the full layout into the three lines of row 2, with the overflow in
// row 3. The middle entry of row2 lands on the connection line, so a pin belonging to that row
// must sit there, such as 28 for the counter's CU. Every code accepted by IsFunctionBlock has an
// entry.
const CompactBlock kCompactBlocks[] = {
    {19, {2001, 2002, 2003}, 2004},  {18, {2003, 28, 2007}, 23},  {140, {2005, 23, 23}, 23},
    {141, {2001, 34, 23}, 23},       {142, {2002, 2008, 23}, 23}, {147, {2002, 2003, 2008}, 23},
    {143, {23, 37, 23}, 23},         {144, {23, 37, 23}, 23},     {145, {23, 23, 23}, 23},
    {146, {2001, 2006, 2003}, 2009},
};

const CompactBlock* compactBlock(unsigned code)
{
    for (const CompactBlock& b : kCompactBlocks)
        if (b.code == code) return &b;
    return nullptr;
}

// Indexed by the sum of the links that meet: 8 from above, 4 down, 2 from the element on the left,
// 1 to the right. An element with a branch going down gives 2 + 4 = 6, a '+'; a vertical passing
// through gives 8 + 4 = 12, a '|'.
const char kJunction[16] = {' ', ' ', '-', '-', '|', '+', '+', '+', ' ', '+', '+', '+', '|', '+', '+', '+'};

}  // namespace

void vqRungBuilder::GetTypeAndSize(unsigned row, unsigned column, unsigned& code, unsigned& x1, unsigned& x2,
                                   unsigned& y1, unsigned& y2, unsigned& down)
{
    // The cell is used without a null test, so row and column must lie inside the grid.
    const vqGridNode* c = printGrid->cell(int(column), int(row));
    code = c->code;
    x1 = unsigned(c->x1);
    x2 = unsigned(c->x2);
    y1 = unsigned(c->y1);
    y2 = unsigned(c->y2);
    down = c->down;
    // A rung that starts on the constant 1 is drawn as a plain link.
    if (code == 31 && row == 0 && column == 0) code = 6;
}

void vqRungBuilder::GetSymbolAndAddress(unsigned row, unsigned column, std::string& symbol, std::string& address)
{
    const vqGridNode* c = printGrid->cell(int(column), int(row));
    symbol.clear();
    address.clear();
    // With this rung number the cell's own label stands in for the operand, and neither the
    // program lines nor the object list are consulted.
    if (printGrid->userRung == -1) {
        address = static_cast<const char*>(c->label);
        address.resize(std::min(address.size(), kAddressRoom));
        return;
    }
    if (c->code == 0) return;
    std::string operand = c->code == 16 ? "%L" : c->code == 180 ? "SR" : "";
    // Here info is a line number counted from 1, with 0 for no line. The upper bound keeps a
    // number beyond the program from indexing the line array.
    if (c->info != 0 && int(c->info) <= lineArray->NumLines()) operand += (*lineArray)[int(c->info)].op(1, 0);
    if (c->code == 16 || c->code == 180) {
        address = operand;
    } else if (IsStepCoil(c->code)) {
        // The five blanks place the operand's first character directly above the # of "----(#)---"
        // on the next line.
        address = "     " + operand;
    } else {
        vqReference reference;
        if (objectList) objectList->getReference(vqString(operand.c_str()), reference, 1, 1);
        vqString s;
        reference.getSymbolic(s);
        symbol = static_cast<const char*>(s);
        // An operand that does not begin with % gets no address line, though its symbol can still
        // be shown.
        if (!operand.empty() && operand[0] == '%') address = operand;
    }
    symbol.resize(std::min(symbol.size(), kSymbolRoom));
    address.resize(std::min(address.size(), kAddressRoom));
}

void vqRungBuilder::GetInstruction(unsigned row, unsigned column, std::string& text, unsigned char symbolic)
{
    const vqGridNode* c = printGrid->cell(int(column), int(row));
    text.clear();
    if (printGrid->userRung == -1) {
        text = static_cast<const char*>(c->label);
    } else if ((c->code == 10 || c->code == 17) && c->info != 0 && int(c->info) <= lineArray->NumLines()) {
        vqString t;
        (*lineArray)[int(c->info)].text(t, symbolic, 0, 1);
        text = static_cast<const char*>(t);
    }
    text.resize(std::min(text.size(), kInstructionRoom));
}

// Returns 0 with the line unchanged if nothing could be filled in, 1 for an ordinary value, 2 for
// "?" or "FREQ", 3 for "UP" and 4 for "UP/DN". DrawCell uses 2 and 3 to decide which %FC lines to
// blank.
int vqRungBuilder::ReplaceFBParmPattern(char field, std::string& line, const std::string& address)
{
    if (!objectList || address.empty() || address[0] != '%') return 0;
    const char* suffix = nullptr;
    switch (field) {
    case 'b': suffix = ".TB"; break;
    case 'e': suffix = ".NBSTEP"; break;
    case 'j': suffix = ".ADJ"; break;
    case 'o': suffix = ".RFX"; break;
    case 'p': suffix = ".SP"; break;
    case 't': suffix = ".TYP"; break;
    default: return 0;
    }
    vqReference reference;
    // The attribute is looked up by name, the block address with the suffix appended, so the
    // address has to be the bare block name.
    if (!objectList->getReference(vqString((address + suffix).c_str()), reference, 2, 1)) return 0;
    std::string value;
    // The result can be ignored: for a type without a printed form the value stays empty and the
    // field is filled with blanks.
    InterpretFBParm(reference, value);
    const char pattern[4] = {field, field, field, 0};
    size_t position = 0;
    if (!ReplacePattern(value, position, pattern, line)) return 0;
    if (value == "?" || value == "FREQ") return 2;
    if (value == "UP") return 3;
    if (value == "UP/DN") return 4;
    return 1;
}

// Appends one element to the print lines and returns 0, or returns 1 if it cannot be drawn. Every
// failure exit comes before the first write to printLines, footnotes or width, so a failed call
// leaves all three as they were. Keep new checks ahead of the fill loop.
int vqRungBuilder::DrawCell(unsigned row, unsigned column, unsigned* width, unsigned char symbolic,
                            unsigned char showSymbols, vqString* footnotes)
{
    unsigned code, x1, x2, y1, y2, down;
    GetTypeAndSize(row, column, code, x1, x2, y1, y2, down);
    std::string symbol, address, instruction;
    GetSymbolAndAddress(row, column, symbol, address);
    GetInstruction(row, column, instruction, symbolic);
    unsigned typeIndex;
    if (SearchObjTyp(ConvertType(code, row, y1), &typeIndex)) return 1;
    const ObjectType& type = kObjectTypes[typeIndex];

    // The drawings of the element's lines, by line of the full layout.
    unsigned drawings[6];
    // Without symbols a grid row prints as three lines, kept at indexes 2 to 4, instead of six at
    // 0 to 5.
    const bool compact = !showSymbols;
    std::copy(type.lines, type.lines + 6, drawings);
    if (compact) {
        const unsigned r = row - y1;
        const CompactBlock* block = IsFunctionBlock(code) ? compactBlock(code) : nullptr;
        if (code == 10 || code == 17) {
            // The block shrinks to top frame, connection line and bottom frame, which leaves a
            // single line for the instruction.
            drawings[2] = type.lines[0];
            drawings[3] = type.lines[4];
            drawings[4] = type.lines[5];
        } else if (block && r == 2) {
            std::copy(block->row2, block->row2 + 3, drawings + 2);
        } else {
            drawings[2] = block && r == 3 ? block->row3 : type.lines[IsFunctionBlock(code) ? 2 : 3];
            drawings[3] = type.lines[4];
            drawings[4] = type.lines[5];
        }
    }
    const int firstLine = compact ? 2 : 0, lastLine = compact ? 4 : 5;
    const int connection = compact ? 3 : 4;

    std::string texts[6];
    unsigned w = 0;
    for (int k = firstLine; k <= lastLine; ++k) {
        unsigned index;
        if (SearchDrawTyp(drawings[k], &index)) return 1;
        texts[k] = kDrawings[index].text;
        // Adding the junction place gives whole cells: 11 / 11 = 1, 22 / 11 = 2, 44 / 11 = 4.
        // Lines of unequal width would push the following elements out of line, hence the check
        // below.
        const unsigned cells = unsigned(texts[k].size() + 1) / 11;
        if (w == 0) w = cells;
        else if (w != cells) return 1;
    }
    if (column + w > unsigned(vqLadderGrid::kColumns)) return 1;

    // The symbol of a single cell over its three lines, of a function block over two.
    std::string symbolText;
    if (!IsFunctionBlock(code)) {
        const size_t n = symbol.size();
        if (n == 0) symbolText.assign(30, ' ');
        else if (n < 10) symbolText = std::string(20, ' ') + CentreText(symbol);
        else if (n <= 20) symbolText = std::string(10, ' ') + symbol;
        else if (n <= 30) symbolText = symbol;
        else symbolText = symbol.substr(0, 29) + "+";
    }
    std::string addressText;
    // The jump and call drawing has room for just five characters after its arrow.
    if (code == 16 || code == 180) addressText = address.substr(0, 5);
    else if (IsStepCoil(code)) addressText = address.substr(0, 10);
    else if (compact && address.size() >= 11) addressText = address.substr(0, 9) + "+";
    else if (address.size() >= 10) addressText = address.substr(0, 10);
    else if (!address.empty()) addressText = CentreText(address);

    // These positions live outside the loop so that a text flows from one line of the element to
    // the next.
    size_t symbolAt = 0, addressAt = 0, textAt = 0;
    int fcType = 0;  // what the %FC block's TYPE field was filled with
    for (int k = firstLine; k <= lastLine; ++k) {
        std::string& t = texts[k];
        const unsigned d = drawings[k];
        if (d == 0) {
            ReplacePattern(symbolText, symbolAt, "sss", t);
        } else if (d == 22) {
            // Two lines of 18 characters. Up to 19, the symbol is centred on the lower line alone:
            // 7 characters get (19 - 7) / 2 + 1 = 7 blanks before them. From 20 on, the first 18
            // go to the upper line and the rest to the lower.
            const size_t n = std::min<size_t>(symbol.size(), 36);
            if (n == 0) {
                t.assign(21, ' ');
            } else if (n <= 19) {
                t = k == 1 ? std::string((19 - n) / 2 + 1, ' ') + symbol : std::string();
                t.resize(21, ' ');
            } else {
                const std::string part = k == 0 ? symbol.substr(0, 18) : symbol.substr(18, n - 18);
                t = " " + part;
                t.resize(21, ' ');
            }
        } else if (d == 1 || d == 108) {
            ReplacePattern(addressText, addressAt, "aaa", t);
        } else if (d == 21) {
            const size_t n = address.size();
            std::string f(n < 10 ? (10 - n) / 2 + (compact ? 1 : 0) : 0, ' ');
            f += address;
            f.resize(11, ' ');
            // Replaces the ten letters and the dash before them, 11 characters for 11, so the
            // frame keeps its width. "%TM0" gets 3 blanks before it in the full layout and 4 in
            // the compact one.
            t.replace(5, 11, f);
        } else if (d == 201 || d == 202 || d == 205 || d == 206) {
            if (!compact) {
                ReplacePattern(instruction, textAt, "iii", t);
            } else {
                const size_t room = code == 10 ? 39 : 17;
                std::string shown = instruction;
                if (shown.size() > room) {
                    shown = shown.substr(0, room - 1) + "+";
                    // The full text goes to the first empty entry, and its number, counted from 1,
                    // is written into the top frame. If all entries are taken, the '+' is the sole
                    // sign of the cut.
                    for (int f = 0; f < kFootnotes; ++f)
                        if (footnotes[f].length() == 0) {
                            footnotes[f] = vqString(instruction.c_str());
                            MarkFootnote(texts[2], f + 1);
                            break;
                        }
                }
                ReplacePattern(shown, textAt, "iii", t);
            }
        } else if (char field = FBParmReqd(d)) {
            // Works because TYPE is the first line of the block's row 2, so fcType is set before
            // the lines that depend on it, within the same call. "FREQ" or "?" blanks T_OUT, ADJ
            // and F.P; "UP" keeps T_OUT.
            if (!compact && code == 146 && fcType && (d == 2003 || d == 2009 || (d == 2006 && fcType == 2))) {
                t = " |                 | ";
                continue;
            }
            const int filled = ReplaceFBParmPattern(field, t, address);
            if (code == 146 && d == 2001 && (filled == 2 || filled == 3)) fcType = filled;
            // T_OUT sits on the connection line here, so it must also show the output pin. The
            // value in columns 11 to 13 survives, since the pin text starts at column 14.
            if (compact && code == 146 && d == 2006) MergeParmLine(t);
        }
    }

    // Junction characters after the element.
    const unsigned last = column + w - 1;
    const vqGridNode* lastCell = printGrid->cell(int(last), int(row));
    const vqGridNode* above = row > 0 ? printGrid->cell(int(last), int(row) - 1) : nullptr;
    const bool fromAbove = above && above->down;
    const bool goesDown = lastCell->down != 0;
    const vqGridNode* right = printGrid->cell(int(column + w), int(row));
    const bool rightFilled = right && right->code != 0;
    int bits = (fromAbove ? 8 : 0) | (goesDown ? 4 : 0) | (rightFilled ? 1 : 0);
    // A block with a vertical coming from above does not count as linked on its left: with the
    // vertical going on down, the index is 12 and prints '|', not '+'.
    if (code != 0 && !(IsBlockCode(code) && fromAbove)) bits |= 2;
    for (int k = firstLine; k <= lastLine; ++k) {
        char j;
        if (k < connection) j = fromAbove ? '|' : ' ';
        else if (k > connection) j = goesDown ? '|' : ' ';
        else if (IsFunctionBlock(code) && !rightFilled && texts[k].back() == ' ') j = ' ';
        else j = kJunction[bits];
        printLines[k] += texts[k];
        printLines[k] += j;
    }
    *width = w;
    return 0;
}
