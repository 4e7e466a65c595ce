// Instruction list to ladder: the walk that turns a rung's lines into connections between
// junctions (the accumulator as a network), the element nodes made of them, and the XOR check.
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/ladder/vqLadderGrid.h"
#include "model/program/vqLineInfo.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

namespace {

constexpr unsigned long kBlankOrComment = vqInfo::kNotController;
constexpr unsigned long kOpenParen = 0x00800000ul;
// Clearing the low byte would turn this into kSt, so getGraphic compares the full code.
constexpr uint32_t kStx = vqCode::kSt | 0x20;
// Nested parentheses deeper than this are no rung the grid could show.
constexpr int kMaxNesting = 32;

// Expects the operator with its low byte cleared. processNest asks this before it tests for kBlk,
// so adding kBlk here would bypass the setting of the block flags.
bool isOutputFamily(uint32_t op)
{
    using namespace vqCode;
    if (op >= kAssign && op <= kItb) return true;
    switch (op) {
    case kSt:
    case kReset:
    case kSet:
    case kEnd:
    case kEndc:
    case kJmp:
    case kJmpc:
    case kRet:
    case kSubroutineCall:
    case kRead:
    case kExch:
    case kFunc:
    case kGrafcetJump:
    case kGrafcetJumpTo:
    case kGrafcetDeactivate:
    case kIn:
    case kUp:
    case kCountUp:
    case kCountDown:
    case kInput:
    case kOutput:
    case kMcr:
    case kMcs:
    case kPid:
    case kFc2: return true;
    default: return false;
    }
}

// The second character picks the block, and the third splits the P and S groups: "%PWM0" gives 142
// and "%PLS0" gives 147. Characters missing from a short operand read as 0 and lead to 170.
int blockGraphic(const char* operand)
{
    const size_t n = std::strlen(operand);
    const char second = n > 1 ? operand[1] : 0, third = n > 2 ? operand[2] : 0;
    switch (second) {
    case 'C': return 18;
    case 'T': return 19;
    case 'D': return 140;
    case 'R': return 141;
    case 'P': return third == 'W' ? 142 : 147;
    case 'S': return third == 'C' ? 143 : 144;
    case 'M': return 145;
    case 'F': return 146;
    default: return 170;
    }
}

unsigned long vqRungBuilderInfo(vqLineArray* la, int line)
{
    return static_cast<unsigned long>(uint32_t(la->Info(line)));
}

}  // namespace

// The operand plays no part: a load in the output section of a block gets 171 whatever it names.
int vqRungBuilder::mapFcnOutput(const char*) { return 171; }

// The result depends on fcnFlag1 and fcnFlag2 as well as on the line, so it is right only while
// the walk stands at that line. An operator without a drawing gives 0.
int vqRungBuilder::getGraphic(int line)
{
    using namespace vqCode;
    if (line < 1 || !lineArray) return 0;
    vqLine& l = (*lineArray)[line];
    const uint32_t code = uint32_t(l.lineOperator());
    const uint32_t op = code & ~0xFFu;
    const int mod = int(code & 0xFF);
    const char* operand = l.op(1, 0);
    // This has to come before the constant and contact cases, or a load after OUT_BLK would be
    // drawn as an ordinary contact.
    if (op == kLd && fcnFlag2) return mapFcnOutput(operand);
    if (op == kLd || op == kAnd || op == kOr) {
        if (int g = vqReverser::constantGraphic(op == kLd, mod, operand)) return g;
        // Modifiers 16 and up are the parenthesised forms of the same contacts: 18 gives 5 just as
        // 2 does. The ranges 4 to 9 and 20 to 25 pair up in the same way.
        switch (mod) {
        case 0:
        case 16: return 2;
        case 1:
        case 17: return 3;
        case 2:
        case 18: return 5;
        case 3:
        case 19: return 4;
        default: return (mod >= 4 && mod <= 9) || (mod >= 20 && mod <= 25) ? 17 : 0;
        }
    }
    if (code == kSt) return 12;
    if (code == (kSt | kNegated)) return 13;
    if (code == kStx) return 42;
    if (op == kXor) {
        // The mask drops the parenthesis part, so modifier 18 becomes 2 and gives 38.
        switch (mod & 0x0F) {
        case 0: return 32;
        case 1: return 37;
        case 2: return 38;
        case 3: return 39;
        default: return 0;
        }
    }
    // Between BLK and OUT_BLK a set or reset belongs to the block's inputs and gets 170; elsewhere
    // it is a coil, 14 or 15.
    if (op == kReset || op == kSet) return fcnFlag1 && !fcnFlag2 ? 170 : op == kReset ? 14 : 15;
    if ((op >= kAssign && op <= kItb) || op == kRead || op == kExch || op == kFunc || op == kPid || op == kFc2)
        return 10;
    switch (op) {
    case kEnd:
    case kEndc:
    case kEndcn: return 34;
    case kJmp:
    case kJmpc:
    case kJmpcn: return 16;
    case kRet: return 33;
    case kSubroutineCall: return 180;
    case kGrafcetJump:
    case kGrafcetJumpTo: return 40;
    case kGrafcetDeactivate: return 41;
    case kBlk: return blockGraphic(operand);
    case kIn:
    case kUp:
    case kCountUp:
    case kCountDown:
    case kInput:
    case kOutput: return 170;
    case kMcs: return 35;
    case kMcr: return 36;
    default: return 0;
    }
}

// Walks the lines and leaves the result in reverser, with any fault in walkFault_. A block without
// END_BLK carries the walk into the next user rung, where the loop stops; the returned rung then
// maps to another user rung, which is how buildGrid notices it. If no internal rung follows, the
// walk ends where it is.
int vqRungBuilder::buildNodeList(int rung, int firstLine, int lastLine)
{
    reverser.clear();
    walkFault_ = 0;
    int junctions = 0, current = 0;
    if (!lineArray || !rungArray) return rung;
    const bool follow = firstLine == 0;
    if (follow) {
        firstLine = rungArray->beginLine(rung);
        lastLine = rungArray->endLine(rung);
    }
    fcnFlag1 = 0;
    fcnFlag2 = 0;
    const int user = mapToUser(rung);
    const int numLines = lineArray->NumLines();
    if (lastLine > numLines) lastLine = numLines;
    while (firstLine <= lastLine && mapToUser(rung) == user && walkFault_ == 0) {
        while (firstLine <= lastLine && (vqRungBuilderInfo(lineArray, firstLine) & kBlankOrComment)) ++firstLine;
        if (firstLine <= lastLine) processNest(lastLine, firstLine, 0, 0, junctions, current, 0);
        // Steps past a closing parenthesis at which processNest stopped at depth 0; without it the
        // loop would meet the same line again.
        ++firstLine;
        if (fcnFlag1 && follow && firstLine > lastLine) {
            // A block's rung takes in the following rungs up to its END_BLK; after the last
            // rung there is nothing more to take.
            if (rung >= rungArray->NumRungs()) break;
            ++rung;
            firstLine = rungArray->beginLine(rung);
            lastLine = rungArray->endLine(rung);
            if (lastLine > numLines) lastLine = numLines;
            // The next internal rung starts at the rail again, while junctions keeps counting, so
            // ids do not repeat across a block's rungs.
            current = 0;
        }
    }
    return rung;
}

// current is the junction the accumulator stands at, 0 being the rail. For LD a, OR( b, AND c, )
// the lines first become 0 to 1, 0 to 2 and 2 to 3; the closing parenthesis then renames 3 to 1,
// which puts b and c in parallel with a. nestIn is where an OR branch leaves, nestOut where it
// joins, and line, junctions and current are shared with the caller.
void vqRungBuilder::processNest(int lastLine, int& line, int nestIn, int nestOut, int& junctions, int& current,
                                int depth)
{
    using namespace vqCode;
    // Marks where this level's connections begin, for the rename at the closing parenthesis.
    const int entry = reverser.count();
    // The stack belongs to one nesting level: an MPP inside parentheses cannot reach a junction
    // pushed outside them.
    JunctionStack stack;
    bool openBranch = false;
    if (depth > kMaxNesting) {
        walkFault_ = vqReverser::kTooBig;
        return;
    }
    auto newJunction = [&]() {
        // Junction ids run 1..99; a rung that needs more cannot be drawn.
        if (junctions >= NodeList::kLastJunction) {
            walkFault_ = vqReverser::kTooBig;
            return junctions;
        }
        return ++junctions;
    };
    auto skipBlank = [&]() {
        while (line + 1 <= lastLine && (vqRungBuilderInfo(lineArray, line + 1) & kBlankOrComment)) ++line;
    };
    while (line <= lastLine && walkFault_ == 0) {
        const uint32_t code = uint32_t((*lineArray)[line].lineOperator());
        const uint32_t op = code & ~0xFFu;
        const int mod = int(code & 0xFF);
        const bool paren = mod >= 16 && mod <= 25;
        int from = -1, to = -1;
        if (op == kLd || op == kAnd || op == kXor) {
            from = op == kLd && (paren ? fcnFlag1 : fcnFlag2) ? 0 : current;
            // A plain OR inside the parentheses must leave from where they opened. For LD a, AND(
            // b, OR c, ) both b and c run from 1 to 2.
            if (paren) nestIn = current;
            to = newJunction();
        } else if (op == kOr) {
            from = nestIn;
            if (paren) {
                to = newJunction();
                openBranch = true;
            } else {
                // A plain OR bridges everything since nestIn and makes no new junction: after LD
                // a, AND b, an OR c runs from 0 to 2.
                to = current;
            }
        } else if (isOutputFamily(op)) {
            from = current;
            // Outputs end at junction 0 and do not move current, so several in a row hang on the
            // same junction.
            to = 0;
        } else if (op == kBlk) {
            from = 0;
            to = 0;
            fcnFlag2 = 0;
            vqString name((*lineArray)[line].op(1, 0));
            vqReference ref;
            if (objectList) {
                vqStatus s = objectList->getReference(name, ref, 1, 1);
                if (!s) s.show(vqStatus::last);
            }
            fcnFlag1 = ref.getAttrType();
            // A block whose reference gives no type is still a block until its END_BLK.
            if (!fcnFlag1) fcnFlag1 = -1;
        } else if (op == kOutBlk) {
            // From here to END_BLK a plain load starts at 0 and getGraphic draws it as a block
            // output.
            fcnFlag2 = 1;
        } else if (op == kEndBlk) {
            fcnFlag1 = 0;
            fcnFlag2 = 0;
        } else if (op == kMps) {
            // The stack lines add no connection and only move current. In LD a, MPS, AND b, ST x,
            // MPP, AND c, ST y, the MPP returns to junction 1, so c starts there beside b.
            if (!stack.push(current)) walkFault_ = vqReverser::kStackError;
        } else if (op == kMrd) {
            if (!stack.top(current)) walkFault_ = vqReverser::kStackError;
        } else if (op == kMpp) {
            if (!stack.pop(current)) walkFault_ = vqReverser::kStackError;
        } else if (op == kCloseParen) {
            if (openBranch) {
                // Only a branch opened by a parenthesised OR joins nestOut. After AND( the group's
                // own end junction stays current and the rung goes on from it.
                reverser.renameJunction(current, nestOut, entry);
                current = nestOut;
            }
            // line is left on the closing parenthesis, and the caller's loop steps over it.
            return;
        }
        // Lines without a connection keep from at -1. The fault test matters too, because a failed
        // newJunction hands back an id already in use.
        if (from >= 0 && walkFault_ == 0) {
            const int g = getGraphic(line);
            vqLine& l = (*lineArray)[line];
            vqString text;
            if (g == 170) {
                l.text(text, 0, 0, 0);
            } else if (g == vqGraphic::kCompare || g == vqGraphic::kOperate) {
                // The whole expression, as the grid keeps it: a block drawn from its first
                // operand alone could not be written back as the line it is.
                l.text(text, 0, 0, 1);
            } else {
                const char* operand = line >= 1 ? l.op(1, 0) : "";
                // A jump with operand 5 is shown as "%L5", a subroutine call as "SR5".
                if (g == 16) text = "%L";
                else if (g == 180) text = "SR";
                text += operand;
            }
            reverser.add(from, to, g, line, static_cast<const char*>(text));
            if (to > 0 && to < 600) current = to;
        }
        skipBlank();
        // Takes parenthesised groups that follow directly. current is passed by value as nestOut,
        // so the join point stays fixed while the nested call moves current.
        while (line + 1 <= lastLine && walkFault_ == 0 && (vqRungBuilderInfo(lineArray, line + 1) & kOpenParen)) {
            ++line;
            processNest(lastLine, line, nestIn, current, junctions, current, depth + 1);
            skipBlank();
        }
        ++line;
    }
}

// One pass is enough because a constant's connection stands in the list before the XOR that starts
// at its end junction. An XOR that opens a rung has from = 0 and is refused at once.
vqStatus vqRungBuilder::xorCheck()
{
    vqStatus s;
    IList constants;
    for (int i = 0; i < reverser.count(); ++i) {
        const ConnectionList::Connection& c = reverser.at(i);
        if (c.code == 45) constants.add(c.to);
        const bool isXor = c.code == 32 || c.code == 37 || c.code == 38 || c.code == 39;
        if (!isXor) continue;
        if (c.from == 0 || c.from >= 93 || constants.find(c.from) >= 0) {
            s.log(5215);
            return s;
        }
    }
    return s;
}

void vqRungBuilder::fillReverserNodeList()
{
    for (int i = 0; i < reverser.count(); ++i) {
        const ConnectionList::Connection& c = reverser.at(i);
        // Connections with a negative code make no node; code 0 still does.
        if (c.code >= 0) nodeList.makeNode(c.code, c.line, c.from, c.to, static_cast<const char*>(c.text));
    }
}

void vqRungBuilder::mapReverserStatus(vqStatus& status) { status.log(vqReverser::messageOf(nodeList.status())); }

// ---- the grid of a user rung ----

void vqRungBuilder::checkReversibility(int u)
{
    // The last rung is inclusive here, hence the - 1 on the start of the next user rung.
    if (lineArray) lineArray->checkReversibilityMultiple(mapToReal(u), mapToReal(u + 1) - 1, 1, 0);
}

// May run a check and so change rung states. A rung still unchecked afterwards counts as not
// reversible.
int vqRungBuilder::reversible(int u)
{
    if (!rungArray) return 0;
    if (unchecked(u)) checkReversibility(u);
    for (int r = mapToReal(u); r < realEnd(u); ++r)
        if (const vqRung* g = r <= rungArray->NumRungs() ? (*rungArray)[r] : nullptr; g && !g->reversible()) return 0;
    return 1;
}

// Replaces whatever the grid held by one text cell at the top left that points to the first header
// line, so a partly placed ladder does not remain.
void vqRungBuilder::buildTextGrid(vqLadderGrid& grid, int u)
{
    grid.clear();
    grid.userRung = u;
    grid.headKind = 0;
    const int h = hLine(u), e = eLine(u);
    const int n = e - h + 1;
    // The cell code grows with the number of lines n: 1 gives 46, 2 to 4 give 47, 5 gives 48, and
    // 6 or more give 49.
    int k = n / 2 - 1;
    if (n % 4 != 0) ++k;
    const unsigned code = k <= 0 ? 46 : k == 1 ? 47 : k == 2 ? 48 : 49;
    grid.setCell(0, 0, code, unsigned(h));
}

void vqRungBuilder::fillGridHeader(vqLadderGrid& grid, int u)
{
    grid.userRung = u;
    grid.headKind = 0;
    if (!rungArray || !lineArray) return;
    const int r = mapToReal(u);
    const int h = rungArray->beginHeader(r), b = rungArray->beginLine(r);
    if (b < h) return;
    const vqRung* g = r >= 0 && r <= rungArray->NumRungs() ? (*rungArray)[r] : nullptr;
    // The first head line decides kind and number; later ones in the range are not looked at.
    if (g && g->hasHeader())
        for (int l = h; l <= b; ++l) {
            if (!(vqRungBuilderInfo(lineArray, l) & vqInfo::kHeadLine)) continue;
            vqLine& line = (*lineArray)[l];
            grid.headNumber = std::atoi(line.op(1, 0));
            switch (uint32_t(line.lineOperator()) & vqCode::kFamilyMask) {
            case vqCode::kLabel: grid.headKind = vqLabelHead; break;
            case vqCode::kSubroutineLabel: grid.headKind = vqSubroutineHead; break;
            case vqCode::kGrafcetInitialStep: grid.headKind = vqInitialStepHead; break;
            case vqCode::kGrafcetStep: grid.headKind = vqStepHead; break;
            case vqCode::kGrafcetPost: grid.headKind = vqPostHead; break;
            default: grid.headKind = vqNoHead; break;
            }
            break;
        }
    int c = 0;
    // Comment lines beyond kComments do not reach the grid. An empty one still takes a slot.
    for (int l = h; l <= b && c < vqLadderGrid::kComments; ++l) {
        if (uint32_t(lineArray->Instruc(l)) != vqCode::kCommentLine) continue;
        // Stored with its delimiters: "(* " text " *)".
        std::string t((*lineArray)[l].comment());
        const size_t len = t.size();
        // "(* abc *)" has a blank before its end mark, so 3 characters go at each side and "abc"
        // remains; "(* abc*)" loses 2 at the end. In "(* *)", of length 5, the one blank belongs
        // to the opening, and the result is empty.
        size_t cut = len != 5 && len >= 3 && t[len - 3] == ' ' ? 3 : 2;
        t = len >= cut + 3 ? t.substr(3, len - cut - 3) : std::string();
        grid.comment[c++] = t.c_str();
    }
}

// The status gives the reason when no ladder is drawn, and the grid then holds the text cell,
// except after 6002, where it stays cleared. The steps build on one another: walk to connections,
// connections to nodes, reduce, measure, place.
vqStatus vqRungBuilder::buildGrid(vqLadderGrid& grid, int u)
{
    vqStatus s;
    grid.clear();
    // One past the last user rung stands for a rung yet to be written: an empty grid, and no
    // error.
    if (u == numRungs()) {
        grid.userRung = u;
        grid.headKind = vqNewRung;
        return s;
    }
    const int r = mapToReal(u);
    if (!reversible(u)) s.log(5313);
    else if (showAsList(u)) s.log(5319);
    if (!s) {
        buildTextGrid(grid, u);
        return s;
    }
    auto report = [&] {
        vqStatus t = s;
        lineArray->LAlogClear();
        lineArray->LAlog(-1, t, 2);
    };
    auto refuse = [&] {
        // Marking the first internal rung is enough, since reversible() wants them all; the next
        // call goes straight to the text cell with 5313.
        rungArray->rungReversible(r, 0);
        mapReverserStatus(s);
        report();
        buildTextGrid(grid, u);
        return s;
    };
    const int last = buildNodeList(r, 0, 0);
    // The walk ran out of this user rung, so its connections mix lines of two rungs and must not
    // be drawn.
    if (mapToUser(last) != u) {
        s.log(6002);
        report();
        return s;
    }
    nodeList.reset();
    // The grid is the caller's: the list keeps no pointer to it once the call returns.
    struct Release {
        NodeList& list;
        ~Release() { list.setGrid(nullptr); }
    } release{nodeList};
    // A walk fault is handed to the node list so that refuse() reports it the same way as a fault
    // of the reduction.
    if (walkFault_) nodeList.setStatus(walkFault_);
    else {
        fillReverserNodeList();
        nodeList.reduce(0);
    }
    if (nodeList.status() != 0) return refuse();
    CellPair e = nodeList.measure();
    nodeList.placeAll(e, grid);
    if (nodeList.status() != 0) return refuse();
    e = nodeList.measure();
    // After placing, the drawing must measure exactly kRows by kColumns. The header is filled in
    // on this path alone; a text cell goes without it.
    if (e == CellPair(vqLadderGrid::kRows, vqLadderGrid::kColumns)) {
        fillGridHeader(grid, u);
        return s;
    }
    rungArray->rungReversible(r, 0);
    s.log(5314);
    buildTextGrid(grid, u);
    report();
    return s;
}
