/*
 * Gives the elements of a displayed rung objects that prepare their texts, take back typed text
 * and fetch live values. CRungLayout builds these from the cells' graphic codes and owns them; the
 * grid's cells merely point to them. Text passes from the program line to the cell's label and on
 * to the display strings. An edit goes the other way: the line array checks it and, in mode 0, it
 * replaces part of the program line. Mode, owner and settings come from the shared vqLadderInfo
 * words, so info, grid and owner must outlive the objects.
 */
#include "workbench/ladderview/CLadderElements.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "workbench/shell/CAnimation.h"

using namespace ladderinfo;

namespace {

// Status codes the edit methods act on. kUnresolved and kCommentCut let the text be stored all the
// same. A contact passes on kNotInRun and kKeptCode, and a comparison kCompareAlone, as the line
// array gave them; their other refusals are replaced by the general kBadOperand and kBadCompare.
constexpr long kBadOperand = 5139;
constexpr long kUnresolved = 5042;
constexpr long kCommentCut = 5060;
constexpr long kNotInRun = 5219;
constexpr long kKeptCode = 5004;
constexpr long kOnlyLabelOrCall = 5209;
constexpr long kBadInstruction = 5142;
constexpr long kBadCompare = 5140;
constexpr long kCompareAlone = 5220;

constexpr unsigned long kJmp = 0x2A00, kJmpc = 0x2B00, kCallLine = 0x2E00;

// Both accept a text shorter than the position asked for; in from, substr alone would throw there.
std::string lead(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
std::string from(const std::string& s, size_t at) { return s.size() > at ? s.substr(at) : std::string(); }

// The warnings that still store the text.
bool storedAnyway(const vqStatus& s) { return s || s.code() == kUnresolved || s.code() == kCommentCut; }

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Live values: the low 16 bits in hexadecimal, or the signed decimal.
std::string number(int32_t v, bool hex)
{
    char b[24];
    // The mask keeps a negative value at four digits: -1 prints as FFFF, not FFFFFFFF.
    if (hex) std::snprintf(b, sizeof b, "%X", unsigned(v) & 0xFFFFu);
    else std::snprintf(b, sizeof b, "%d", v);
    return b;
}

bool isBlockCode(unsigned c) { return c == 18 || c == 19 || (c >= 140 && c <= 147); }

}  // namespace

// ---------------------------------------------------------------------------------------------

CLadderElement::CLadderElement(const CRect& r, vqGridNode* cell_, vqLadderInfo* info_, int line)
    : vqBaseLadder(r.left, r.top, r.Width(), r.Height(), cell_, info_, line), rect(r)
{
    // Looked up once, here. lines_ stays null without an owner, so code that reads the program
    // tests it first. A later change of the mode word moves owner() but not lines_.
    if (CLadderElementOwner* o = owner()) lines_ = &o->lineArray();
}

CLadderElementOwner* CLadderElement::owner() const
{
    // The word must have been stored as a CLadderElementOwner pointer: reinterpret_cast makes no
    // adjustment for a derived class in which that base does not come first.
    return reinterpret_cast<CLadderElementOwner*>(info->word[mode() == 0 ? kEditor : kRungModel]);
}

vqPLCObjectList* CLadderElement::objects() const { return lines_ ? lines_->GetObjList() : nullptr; }

CAnimationTable* CLadderElement::animationTable() const
{
    return reinterpret_cast<CAnimationTable*>(info->word[kAnimationTable]);
}

void CLadderElement::beginEdit()
{
    // From now on fromLabel() is true, so display texts come from the typed label and not from the
    // program line. The word is shared by the elements using this info record;
    // CContactElement::quitEditObj clears it after accepting a text in mode 1.
    if (info->word[kLabelSource] == 0) info->word[kLabelSource] = 1;
}

std::string CLadderElement::operand(int i, bool symbolic) const
{
    if (!lines_ || line() < 1 || line() > lines_->NumLines()) return {};
    const char* t = (*lines_)[line()].op(static_cast<unsigned long>(i), symbolic ? 1 : 0);
    return t ? t : "";
}

void CLadderElement::report(const vqStatus& status)
{
    CLadderElementOwner* o = owner();
    if (!o) return;
    o->showStatus(status);
    // The rung editor's report beeps by itself.
    if (mode() == 0) o->beep();
}

// ---------------------------------------------------------------------------------------------

CContactElement::CContactElement(const CRect& r, vqGridNode* cell_, vqLadderInfo* info_, int line, int)
    : CLadderElement(r, cell_, info_, line)
{
    reload();
}

CContactElement::~CContactElement()
{
    // Withdraws what prepareAnimation registered, with the same line and count. It reaches the
    // owner through info, so both must still exist when the rung's cells are deleted.
    if (info->word[kAnimating] && owner() && line() > 0) owner()->removeAnimation(line(), 1);
}

void CContactElement::reload()
{
    if (line() > 0) cell->label = operand(1, setting(kDisplaySymbols) != 0).c_str();
    buildTexts();
}

void CContactElement::buildTexts()
{
    operand1.clear();
    operand2.clear();
    address.clear();
    addressCut = operandCut = 0;
    const bool symbols = setting(kDisplaySymbols) != 0;
    const std::string source = fromLabel() ? std::string(cell->label) : operand(1, symbols);
    // Six bytes go to operand1, six more to operand2, and the rest is dropped and flagged.
    // CONVEYOR_START gives CONVEY and OR_STA, with operandCut set for the lost RT.
    auto splitOperand = [&] {
        if (operand1.size() > 6) {
            operand2 = from(operand1, 6);
            operand1 = lead(operand1, 6);
            if (operand2.size() > 6) {
                operandCut = 1;
                operand2 = lead(operand2, 6);
            }
        }
    };
    switch (setting(kLadderInformation)) {
    case 1: {
        operand1 = fromLabel() ? source : operand(1, true);
        vqReference ref;
        // The lookup needs the whole operand, so it must run before splitOperand shortens it.
        if (objects()) objects()->getReference(vqString(operand1.c_str()), ref, 1, 1);
        splitOperand();
        if (info->word[kLabelSource]) {
            const std::string whole = source;
            // A typed text may be an address or a symbol. One starting with % becomes the address
            // and its symbol is looked up; any other becomes the operand, with the resolved
            // address if there is one.
            if (!whole.empty() && whole[0] == '%') {
                address = whole;
                vqString sym;
                ref.getSymbolic(sym);
                operand1 = sym.length() > 0 ? std::string(sym) : std::string();
            } else {
                operand1 = whole;
                vqString res;
                ref.getResolved(res);
                if (res.length() > 0) address = std::string(res);
            }
            // operand1 now holds a whole text again. Without this reset a short one would keep the
            // second half and the cut flag of the first split.
            operand2.clear();
            operandCut = 0;
            splitOperand();
        } else {
            address = line() > 0 ? operand(1, false) : std::string(cell->label);
        }
        if (address.size() > 6) {
            address = lead(address, 6);
            addressCut = 1;
        }
        // When both rows start with the same character, one is dropped. With %I0.1 in both, the
        // operand goes and the address stays. With another shared character the address goes,
        // except for codes 40 and 41, which keep it.
        if (!operand1.empty() && !address.empty() && operand1[0] == address[0]) {
            if (operand1[0] != '%' && cell->code != 40 && cell->code != 41) {
                address.clear();
                addressCut = 0;
            } else {
                operand1.clear();
                operand2.clear();
                operandCut = 0;
            }
        }
        break;
    }
    // One text runs over three rows, so address is merely bytes 13 to 18 here and addressCut means
    // more than 18 bytes. CONVEYOR_START gives CONVEY, OR_STA and RT.
    case 2:
        operand1 = lead(source, 6);
        operand2 = lead(from(source, 6), 6);
        address = from(source, 12);
        if (address.size() > 6) addressCut = 1;
        address = lead(address, 6);
        break;
    default:
        operand1 = source;
        // addressCut stands for the shortened operand1 here, because the painter puts its dots on
        // the bottom row, where this single text is drawn.
        if (operand1.size() > 6) addressCut = 1;
        operand1 = lead(operand1, 6);
        break;
    }
}

void CContactElement::quitEditObj(vqString text)
{
    const std::string t(text);
    vqStatus status;
    vqReference ref;
    if (objects()) objects()->getReference(text, ref, 1, 1);
    const int type = ref.getAttrType();
    const unsigned code = cell->code;
    // Refused before the line array is asked: attribute types 110 to 119, a leading 0 or 1 unless
    // the code is 40 or 41, and a few bare names.
    if (type >= 110 && type <= 119) status.log(kBadOperand);
    else if (code != 40 && code != 41 && !t.empty() && (t[0] == '0' || t[0] == '1')) status.log(kBadOperand);
    else if (t == "D" || t == "E" || t == "F" || t == "Q" || t == "TH0" || t == "TH1") status.log(kBadOperand);
    if (!status) {
        report(status);
        if (mode() == 1 && owner()) owner()->beep();
        return;
    }
    if (!lines_) return;
    if (mode() == 0) {
        unsigned char changed = 0;
        // Replaces operand 1 in the program line itself. If it was stored, reload reads it back,
        // so the label follows the line and not the keyboard.
        status = lines_->replaceOp(line(), 1, text, 1, 0, changed);
        if (storedAnyway(status)) {
            cell->label = text;
            reload();
        } else if (status.code() != kNotInRun && status.code() != kKeptCode) {
            status.flush();
            status = vqStatus(kBadOperand);
        }
        // A warning that stored the text is still shown, since it does not count as success.
        if (!status) report(status);
        return;
    }
    // In mode 1 the text is only checked, as a whole instruction made from the graphic code: code
    // 3 with %I0.1 becomes LDN %I0.1. A code missing here leaves the bare text.
    static const std::pair<unsigned, const char*> prefixes[] = {
        {2, "LD "},   {3, "LDN "},   {4, "LDR "},   {5, "LDF "},   {12, "ST "}, {13, "STN "}, {14, "R "},   {15, "S "},
        {32, "XOR "}, {37, "XORN "}, {38, "XORF "}, {39, "XORR "}, {40, "#"},   {41, "#D "},  {42, "STX "},
    };
    std::string instruction;
    for (const auto& [c, p] : prefixes)
        if (c == code) instruction = p;
    vqString whole((instruction + t).c_str());
    status = lines_->validateLine(whole);
    if (storedAnyway(status)) {
        cell->label = text;
        if (info->word[kLabelSource]) {
            // The texts must be built while the word is still set, or they would be taken from the
            // program line instead of the new label.
            buildTexts();
            info->word[kLabelSource] = 0;
        }
    } else if (status.code() != kNotInRun && status.code() != kKeptCode) {
        status.flush();
        status = vqStatus(kBadOperand);
    }
    if (!status) report(status);
}

void CContactElement::prepareAnimation()
{
    animated.clear();
    if (lines_ && line() > 0 && line() <= lines_->NumLines() && (*lines_)[line()].animatable(1))
        animated = operand(1, false);
    if (owner() && line() > 0) owner()->addAnimation(line(), 1);
    // 9999 stands for not read yet, and the painter shows no state for it. Preparing again without
    // unprepare keeps the last value.
    if (!prepared_) liveValue = 9999;
    prepared_ = 1;
}

void CContactElement::readLiveValues()
{
    CAnimationTable* table = animationTable();
    if (!table || animated.empty()) return;
    if (prepared_) {
        vqValue v;
        // A failed read counts as 0 here, while CExpressionElement turns it into kUnknown.
        if (table->readValue(animated.c_str(), v)) v.getTrue(liveValue, liveSecond);
        else liveValue = 0;
    }
    formatLiveValues();
}

// ---------------------------------------------------------------------------------------------

CJumpElement::CJumpElement(const CRect& r, vqGridNode* cell_, vqLadderInfo* info_, int line)
    : CLadderElement(r, cell_, info_, line)
{
    reload();
}

void CJumpElement::reload()
{
    // The prefix follows the graphic code: operand 3 becomes SR3 for a call and %L3 otherwise.
    if (line() > 0) cell->label = ((cell->code == vqGraphic::kCall ? "SR" : "%L") + operand(1, false)).c_str();
}

void CJumpElement::quitEditObj(vqString text)
{
    if (!lines_) return;
    vqStatus status;
    if (mode() == 1) {
        // In the rung editor the typed prefix decides what the element is. %l5 becomes a jump coil
        // checked as JMPC %L5, sr2 a call checked as SR2, and other texts are refused.
        const std::string t = upper(std::string(text));
        vqString checked;
        if (t.rfind("%L", 0) == 0) {
            cell->code = vqGraphic::kJumpCoil;
            checked = ("JMPC " + t).c_str();
            status = lines_->validateLine(checked);
        } else if (t.rfind("SR", 0) == 0) {
            cell->code = vqGraphic::kCall;
            checked = t.c_str();
            status = lines_->validateLine(checked);
        } else {
            status = vqStatus(kOnlyLabelOrCall);
        }
        if (status) cell->label = t.c_str();
        else report(status);
        return;
    }
    const std::string t(text);
    // In the ladder view the line's present instruction is kept: %L5 typed on a kJmpc line becomes
    // JMPC %L5. A call line takes the text alone, and only if it starts with SR.
    const unsigned long code = line() > 0 ? static_cast<unsigned long>(lines_->Instruc(line())) : 0;
    const char* prefix = code == kJmp ? "JMP  " : code == kJmpc ? "JMPC " : "";
    vqString whole((prefix + t).c_str());
    if (code == kCallLine) {
        if (t.rfind("SR", 0) != 0) status = vqStatus(kOnlyLabelOrCall);
        else whole = t.c_str();
    }
    // The whole line is validated before replaceLine touches the program; a refusal at either step
    // leaves the label as it was.
    if (status) status = lines_->validateLine(whole);
    if (status) {
        unsigned char cut = 0;
        status = lines_->replaceLine(whole, line(), cut);
    }
    if (status) reload();
    else report(status);
}

// ---------------------------------------------------------------------------------------------

CExpressionElement::CExpressionElement(const CRect& r, vqGridNode* cell_, vqLadderInfo* info_, int line)
    : CLadderElement(r, cell_, info_, line)
{
    reload();
}

CExpressionElement::~CExpressionElement()
{
    if (info->word[kAnimating] && owner() && line() > 0) owner()->removeAnimation(line(), count);
}

void CExpressionElement::reload()
{
    if (!lines_ || line() < 1 || line() > lines_->NumLines()) {
        if (line() > 0) cell->label = "";
        return;
    }
    vqString t;
    (*lines_)[line()].text(t, setting(kDisplaySymbols) ? 1 : 0, 0, 1);
    cell->label = t;
}

void CExpressionElement::quitEditObj(vqString text)
{
    if (!lines_) return;
    const bool operate = cell->code == vqGraphic::kOperate;
    const int at = mode() == 1 ? 0 : line();
    const unsigned char checkOnly = mode() == 1 ? 1 : 0;
    vqStatus status =
        operate ? lines_->replaceOperate(at, text, checkOnly) : lines_->replaceCompare(at, text, checkOnly);
    if (storedAnyway(status)) {
        cell->label = text;
        if (mode() == 0) reload();
    } else if (operate) {
        status.flush();
        status = vqStatus(kBadInstruction);
    } else if (status.code() != kCompareAlone) {
        status.flush();
        status = vqStatus(kBadCompare);
    }
    if (!status) report(status);
}

void CExpressionElement::prepareAnimation()
{
    // Operands are sorted into kinds once; unprepare makes the next call do it again. They count
    // from 1, the arrays from 0, and three at most are kept.
    if (!prepared_ && lines_ && line() > 0 && line() <= lines_->NumLines()) {
        vqLine& l = (*lines_)[line()];
        count = std::min(l.numOperands(), 3);
        for (int i = 0; i < count; ++i) {
            const std::string op = operand(i + 1, false);
            if (l.animatable(i + 1)) {
                names[i] = op;
                kinds[i] = 1;
                values[i] = kUnknown;
                continue;
            }
            switch (l.opType(i + 1)) {
            case 0: kinds[i] = 2, values[i] = int32_t(std::atoi(op.c_str())); break;
            case 1: kinds[i] = 2, values[i] = int32_t(vqLineBuilder::aHtol(op.c_str())); break;
            case 2: kinds[i] = 2, values[i] = int32_t(vqLineBuilder::aBtol(op.c_str())); break;
            default: names[i].clear(), kinds[i] = 0, values[i] = kUnknown; break;
            }
        }
        prepared_ = 1;
    }
    // Registered on every call, so count must be settled by now. The destructor withdraws the same
    // count.
    if (owner() && line() > 0) owner()->addAnimation(line(), count);
}

void CExpressionElement::readLiveValues()
{
    CAnimationTable* table = animationTable();
    if (!table || count < 1 || std::none_of(kinds, kinds + count, [](int k) { return k == 1; })) return;
    if (prepared_) {
        for (int i = 0; i < count; ++i) {
            if (kinds[i] != 1) continue;
            vqValue v;
            unsigned second = 0;
            if (table->readValue(names[i].c_str(), v)) v.getTrue(values[i], second);
            else values[i] = kUnknown;
        }
    }
    formatLiveValues();
}

bool CExpressionElement::formatLiveValues()
{
    if (!prepared_ || count < 1 || std::all_of(kinds, kinds + count, [](int k) { return k == 0; })) return false;
    const bool hex = setting(kHexAnimation) != 0;
    valueText.clear();
    for (int i = 0; i < count; ++i) {
        if (i) valueText += "/";
        // The kUnknown test applies to live operands only, so a constant that happens to be 99999
        // is still printed.
        const bool known = (kinds[i] == 1 && values[i] != kUnknown) || kinds[i] == 2;
        valueText += known ? number(values[i], hex) : std::string(" * ");
    }
    // Each operand has room for six decimal characters (-32768) or four hexadecimal ones, plus a
    // slash between operands. Two decimal operands need 2 * 7 - 1 = 13, so 12/-5 gets eight
    // blanks. The painter draws this row opaque, and the blanks cover a longer earlier text.
    const size_t width = size_t(count * (hex ? 5 : 7) - 1);
    if (valueText.size() < width) valueText.append(width - valueText.size(), ' ');
    return true;
}

// ---------------------------------------------------------------------------------------------

CListRungElement::CListRungElement(const CRect& r, vqGridNode* cell_, vqLadderInfo* info_, int, int first_, int last_)
    : CLadderElement(r, cell_, info_, 0), first(first_), last(last_)
{
    // The true number of lines, which may exceed the kMaxLines texts held and is 0 or less if last
    // lies before first; hence the limits here and in joined.
    count = last - first + 1;
    if (!lines_) return;
    const int shown = std::min(count, kMaxLines);
    for (int k = 0; k < shown; ++k) {
        const int i = first + k;
        if (i < 1 || i > lines_->NumLines()) break;
        vqString t;
        (*lines_)[i].text(t, setting(kDisplaySymbols) ? 1 : 0, 1, 0);
        texts[k] = std::string(t);
    }
}

std::string CListRungElement::joined() const
{
    std::string out;
    const int shown = std::clamp(count, 0, kMaxLines);
    for (int k = 0; k < shown; ++k) {
        if (k) out += "\r\n";
        out += texts[k];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

CRungHeader::CRungHeader(int left, int top, int width, int height, vqLadderGrid* grid_, vqLadderInfo* info_)
    : rect(left, top, left + width, top + height), grid(grid_), info(info_)
{
    if (grid->headKind == vqNewRung) grid->comment[0] = vqStatus(5500).error(0);
}

CRungLayout::CRungLayout(int left, int top, int width, int, vqLadderInfo* info_, vqLadderGrid* grid_, int showHeader)
    : grid(grid_), info(info_)
{
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY, lx = vqLadderGrid::leftRailX;
    (void)gy;
    // The header height must be settled before createMissingCells runs, because createCell places
    // its rectangles below it.
    if (showHeader || grid->headKind == vqNewRung || info->word[kMode] == 1) {
        headerHeight = 42;
        header = std::make_unique<CRungHeader>(lx, 0, 11 * gx - 25, 42, grid, info);
    } else if (grid->headKind != vqNoHead) {
        headerHeight = 20;
        header = std::make_unique<CRungHeader>(lx, 0, 75, 20, grid, info);
    }
    headerPresent = header ? -1 : 0;
    if (info->word[kMode] == 1) {
        // The rung editor has seven rows throughout. The view stops at the lowest occupied row: a
        // cell used in row 2 gives 3, an empty grid 0.
        usedRows = 7;
    } else {
        usedRows = 0;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x)
            for (int y = 0; y < vqLadderGrid::kRows; ++y)
                if (grid->cell(x, y)->code != 0) usedRows = std::max(usedRows, y + 1);
    }
    rect = CRect(left, top, left + width, top + usedRows * vqLadderGrid::gridNodeY + headerHeight - 1);
    createMissingCells();
}

CRungLayout::~CRungLayout() { deleteCells(); }

void CRungLayout::createMissingCells()
{
    // createCell enters an object in all cells of its span, so the test has to be made during the
    // walk: cells under an earlier element are then skipped.
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < usedRows; ++y)
            if (!grid->cell(x, y)->editObject) createCell(x, y, grid->cell(x, y)->code);
}

// Builds one element's object and enters it in each cell that guiSize gives it. An object already
// there is not deleted, so the span must be emptied first, as rebuildEmpty does.
void CRungLayout::createCell(int column, int row, unsigned code)
{
    vqGridNode* c = grid->cell(column, row);
    if (!c) return;
    int w = 1, h = 1;
    vqLadderInfo::guiSize(code, w, h);
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY;
    const int left = gx * column + vqLadderGrid::leftRailX, top = gy * row + headerHeight;
    const CRect r(left, top, left + gx * w - 1, top + gy * h - 1);
    c->x1 = column;
    c->y1 = row;
    // Ends are inclusive: an element three wide at column 4 covers x1 = 4 to x2 = 6.
    c->x2 = column + w - 1;
    c->y2 = row + h - 1;
    const int lineNo = int(c->info);
    vqBaseLadder* object = nullptr;
    switch (code) {
    case 0: object = new vqBaseLadder(r.left, r.top, r.Width(), r.Height(), c, info, 0); break;
    case 6:
    case 30:
    case 31:
    case 33:
    case 34:
    case 35:
    case 36: object = new vqBaseLadder(r.left, r.top, r.Width(), r.Height(), c, info, lineNo); break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 12:
    case 13:
    case 14:
    case 15:
    case 32:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42: object = new CContactElement(r, c, info, lineNo, 0); break;
    case 10:
    case 17: object = new CExpressionElement(r, c, info, lineNo); break;
    case 16:
    case 180: object = new CJumpElement(r, c, info, lineNo); break;
    case 46:
    case 47:
    case 48:
    case 49: object = new CListRungElement(r, c, info, 0, firstLine(), lastLine()); break;
    default:
        if (isBlockCode(code)) object = new CFunctionBlockElement(r, c->label, c, info, lineNo);
        break;
    }
    if (!object) return;
    for (int x = column; x < column + w; ++x)
        for (int y = row; y < row + h; ++y)
            if (vqGridNode* s = grid->cell(x, y)) s->editObject = object;
}

void CRungLayout::deleteCells()
{
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < vqLadderGrid::kRows; ++y) {
            vqGridNode* c = grid->cell(x, y);
            vqBaseLadder* object = c->editObject;
            if (!object) continue;
            // Every cell of the span points to the same object; clear them all before it goes.
            for (int xx = 0; xx < vqLadderGrid::kColumns; ++xx)
                for (int yy = 0; yy < vqLadderGrid::kRows; ++yy)
                    if (grid->cell(xx, yy)->editObject == object) grid->cell(xx, yy)->editObject = nullptr;
            delete object;
        }
}

void CRungLayout::rebuildEmpty()
{
    // The objects can be found only through the cells, so they go before the grid is cleared.
    // Afterwards all rows get an empty element, not just usedRows.
    deleteCells();
    grid->clear();
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < vqLadderGrid::kRows; ++y) createCell(x, y, 0);
}

int CRungLayout::firstLine() const { return int(grid->cell(0, 0)->info); }

int CRungLayout::lastLine() const
{
    CLadderElementOwner* o =
        reinterpret_cast<CLadderElementOwner*>(info->word[info->word[kMode] == 0 ? kEditor : kRungModel]);
    return o ? o->rungLastLine(grid->userRung) : 0;
}

CLadderElement* CRungLayout::element(int column, int row) const
{
    const vqGridNode* c = grid->cell(column, row);
    // Also null where the cell has a plain vqBaseLadder, as empty cells do, so callers must test
    // the result.
    return c ? dynamic_cast<CLadderElement*>(c->editObject) : nullptr;
}
