// The ladder exchange text: one block per user rung that can be drawn, listing the 77 cells of
// its grid row by row with one keyword per element and the vertical links after them.
#include <fstream>
#include <string>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"

namespace {

void EXP_GUI_OBJ(const char* keyword, std::ofstream& out, const vqString& label)
{
    out << keyword << '(' << static_cast<const char*>(label) << "),";
}

// Ends the statement with a semicolon and a new line, so it suits elements that close their grid
// row; EXP_GUI_OBJ leaves the row open with a comma.
void EXP_GUI_OBJ_END(const char* keyword, std::ofstream& out, const vqString& label)
{
    out << keyword << '(' << static_cast<const char*>(label) << ");\n";
}

void EXP_GUI_OBJ_BLK(std::ofstream& out, const vqString& label)
{
    out << "BLOCK(" << static_cast<const char*>(label) << "),";
}

// A cell the export writes as a plain link end: nothing right of it continues the line.
bool endsLink(unsigned code)
{
    // Each code listed is one that the export writes as EMPTY(1). If one of them is given a
    // keyword of its own, it must be taken out here, or a vertical link before it will not be
    // joined to it.
    switch (code) {
    case 0:
    case 30:
    case 31:
    case 32:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 45: return true;
    default: return code >= 142 && code <= 147;
    }
}

}  // namespace

// Must run after the grid is built, because it reads each cell's code and line number, and before
// the cells are written, because the export takes its operands from the labels.
void vqRungBuilder::fillStrings(vqLadderGrid& grid)
{
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < vqLadderGrid::kRows; ++y) {
            vqGridNode* c = grid.cell(x, y);
            // Cleared first, so a cell without a valid program line ends with an empty label and
            // keeps nothing from the rung before.
            c->label = "";
            if (c->info == 0 || int(c->info) > lineArray->NumLines()) continue;
            vqLine& line = (*lineArray)[int(c->info)];
            std::string text;
            if (c->code == 10 || c->code == 17) {
                vqString t;
                line.text(t, 0, 0, 0);
                text = static_cast<const char*>(t);
            } else if (c->code == 16) {
                text = std::string("%L") + line.op(1, 0);
            } else if (c->code == 180) {
                text = std::string("SR") + line.op(1, 0);
            } else {
                text = line.op(1, 0);
            }
            c->label = text.c_str();
        }
}

vqStatus vqRungBuilder::exportMZ4mLadder(std::ofstream& out)
{
    out << "PROGRAM\n";
    vqLadderGrid grid;
    vqStatus result;
    for (int u = 0; u < numRungs(); ++u) {
        // One grid serves all rungs, so it is emptied before each build.
        grid.clear();
        vqStatus status = buildGrid(grid, u);
        fillStrings(grid);
        // A rung left out is reported, whichever it was; the first one left out names the reason.
        if (!status) {
            if (result) result = status;
            continue;
        }
        out << "RUNG ";
        if (grid.headKind == vqLabelHead) out << "%L" << grid.headNumber << ' ';
        if (grid.comment[0].length()) out << "(* " << static_cast<const char*>(grid.comment[0]) << " *)";
        out << '\n';
        for (int y = 0; y < vqLadderGrid::kRows; ++y) {
            for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
                vqGridNode* c = grid.cell(x, y);
                auto empty = [&] { out << (x == vqLadderGrid::kColumns - 1 ? "EMPTY(1);\n" : "EMPTY(1),"); };
                // An element covering several cells is written once, at its top left cell. The
                // lower rows of a block therefore appear as EMPTY(1) in each of its columns.
                if (c->x1 != x || c->y1 != y) {
                    empty();
                } else {
                    switch (c->code) {
                    case 2: EXP_GUI_OBJ("OPEN_CONTACT", out, c->label); break;
                    case 3: EXP_GUI_OBJ("CLOSED_CONTACT", out, c->label); break;
                    case 4: EXP_GUI_OBJ("P_CONTACT", out, c->label); break;
                    case 5: EXP_GUI_OBJ("N_CONTACT", out, c->label); break;
                    case 6: out << "H_LINK(1),"; break;
                    case 10:
                        out << "OPERATE " << static_cast<const char*>(c->label) << " END_BLOCK;\n";
                        // The operate block closes its row. Moving to the last column ends the
                        // column loop after this pass, and the vertical link test below then looks
                        // at that column.
                        x = vqLadderGrid::kColumns - 1;
                        break;
                    case 12: EXP_GUI_OBJ_END("COIL", out, c->label); break;
                    case 13: EXP_GUI_OBJ_END("NOT_COIL", out, c->label); break;
                    case 14: EXP_GUI_OBJ_END("RESET_COIL", out, c->label); break;
                    case 15: EXP_GUI_OBJ_END("SET_COIL", out, c->label); break;
                    case 16: EXP_GUI_OBJ_END("JUMP_COIL", out, c->label); break;
                    case 180: EXP_GUI_OBJ_END("CALL_COIL", out, c->label); break;
                    case 17:
                        out << "H_COMPARE " << static_cast<const char*>(c->label) << " END_BLOCK,";
                        // Skips the second column that the comparison covers, so no EMPTY(1) is
                        // written for it and the link test below uses the block's right edge.
                        ++x;
                        break;
                    case 18:
                    case 19:
                    case 140:
                    case 141:
                        EXP_GUI_OBJ_BLK(out, c->label);
                        ++x;
                        break;
                    case 33: out << "RET_COIL;\n"; break;
                    case 34: out << "HALT_COIL;\n"; break;
                    case 35: out << "MCS_COIL;\n"; break;
                    case 36: out << "MCR_COIL;\n"; break;
                    default: empty(); break;
                    }
                }
                // The extra step over a two-column element can pass the right edge; leaving here
                // avoids using a cell outside the grid.
                if (x >= vqLadderGrid::kColumns) break;
                if (grid.cell(x, y)->down) {
                    const vqGridNode* right = grid.cell(x + 1, y);
                    // A vertical link follows its element's keyword. The plus form is used if the
                    // cell to the right carries the line on; at the right edge, or before a cell
                    // written as EMPTY(1), the comma form is used.
                    out << (!right || endsLink(right->code) ? "V_LINK," : "V_LINK+");
                }
            }
        }
        out << "END_RUNG\n";
    }
    out << "END_PROGRAM\n";
    out.flush();
    // Good only if every rung was written; otherwise it holds the first failure, although the file
    // still contains all the other rungs.
    return result;
}
