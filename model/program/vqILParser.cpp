/*
 * Parses one scanned instruction line with an LALR(1) table parser and passes what it recognises
 * to a vqLineBuilder. The tables are computed from the rule list on first use: Builder forms the
 * LR(1) states, merges those of equal core and fills the action and goto arrays, which all parsers
 * then share. parse pulls tokens from the scanner, keeps states and values on two parallel stacks,
 * and calls reduceAction for each rule before its symbols are popped. A rule's position in the
 * list is its number in the tables and in the switch of reduceAction.
 */
#include "model/program/vqILParser.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "model/program/vqILCodes.h"
#include "model/program/vqILScanner.h"
#include "model/program/vqLineBuilder.h"

using namespace vqIL;

namespace {

// Symbols: terminals are 0..47 (dense, see terminalIndex), nonterminals follow.
enum Nonterminal : int {
    // Starting at kTerminalCount lets a plain comparison tell the two kinds apart: a symbol below
    // it is a terminal, and subtracting it from any other gives the column in gotoTable. New
    // nonterminals belong before NT_END, from which the counts are derived.
    NT_ACCEPT = kTerminalCount,
    NT_LINE,
    NT_BAD_LINE,
    NT_ERROR_RUN,
    NT_INSTRUCTION,
    NT_COUNT,
    NT_MODIFIER,
    NT_ARITH,
    NT_EXPR,
    NT_OPERAND,
    NT_INDEX_START,
    NT_OBJECT,
    NT_END
};
constexpr int kSymbolCount = NT_END;
constexpr int kNonterminalCount = NT_END - kTerminalCount;

constexpr int t(int token) { return terminalIndex(token); }

struct Rule {
    int lhs;
    std::vector<int> rhs;
};

// The grammar of one line, rule numbers as used by reduceAction.
const std::vector<Rule>& grammar()
{
    // New rules go at the end, so that the existing case labels keep their meaning; rule 0 must
    // stay first, since build starts from it.
    static const std::vector<Rule> rules = {
        /* 0 */ {NT_ACCEPT, {NT_LINE, t(END_OF_LINE)}},
        /* 1 */ {NT_LINE, {}},
        /* 2 */ {NT_LINE, {t(COMMENT)}},
        /* 3 */ {NT_LINE, {NT_INSTRUCTION}},
        /* 4 */ {NT_LINE, {NT_INSTRUCTION, t(COMMENT)}},
        /* 5 */ {NT_LINE, {NT_BAD_LINE}},
        /* 6 */ {NT_BAD_LINE, {t(OTHER)}},
        /* 7 */ {NT_BAD_LINE, {NT_ERROR_RUN}},
        /* 8 */ {NT_ERROR_RUN, {t(ERROR_TOKEN)}},
        /* 9 */ {NT_ERROR_RUN, {t(ERROR_TOKEN), NT_ERROR_RUN}},
        /* 10 */ {NT_INSTRUCTION, {t(LABEL), t(COLON)}},
        /* 11 */ {NT_INSTRUCTION, {t(SUBROUTINE), t(COLON)}},
        /* 12 */ {NT_INSTRUCTION, {t(SUBROUTINE)}},
        /* 13 */ {NT_INSTRUCTION, {t(RPAREN)}},
        /* 14 */ {NT_INSTRUCTION, {t(STACK)}},
        /* 15 */ {NT_INSTRUCTION, {t(N)}},
        /* 16 */ {NT_INSTRUCTION, {t(S), NT_OPERAND}},
        /* 17 */ {NT_INSTRUCTION, {t(R), NT_OPERAND}},
        /* 18 */ {NT_INSTRUCTION, {t(S)}},
        /* 19 */ {NT_INSTRUCTION, {t(R)}},
        /* 20 */ {NT_INSTRUCTION, {t(MASTER_CONTROL)}},
        /* 21 */ {NT_INSTRUCTION, {t(GRAFCET)}},
        /* 22 */ {NT_INSTRUCTION, {t(END_RET)}},
        /* 23 */ {NT_INSTRUCTION, {t(JUMP), t(LABEL)}},
        /* 24 */ {NT_INSTRUCTION, {t(BLK), NT_OPERAND}},
        /* 25 */ {NT_INSTRUCTION, {t(BLOCK_END)}},
        /* 26 */ {NT_INSTRUCTION, {t(BLOCK_INPUT), NT_OPERAND}},
        /* 27 */ {NT_INSTRUCTION, {t(BLOCK_INPUT)}},
        /* 28 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), t(BLOCK_OUTPUT)}},
        /* 29 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), t(F)}},
        /* 30 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), NT_OPERAND}},
        /* 31 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), t(LPAREN), NT_OPERAND}},
        /* 32 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), t(LPAREN), NT_MODIFIER, NT_OPERAND}},
        /* 33 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), t(LPAREN), t(LBRACKET), NT_EXPR, t(COMPARE), NT_EXPR, t(RBRACKET)}},
        /* 34 */ {NT_INSTRUCTION, {t(BOOLEAN_OP), t(LBRACKET), NT_EXPR, t(COMPARE), NT_EXPR, t(RBRACKET)}},
        /* 35 */ {NT_INSTRUCTION, {t(LBRACKET), NT_OPERAND, t(ASSIGN), NT_EXPR, t(RBRACKET)}},
        /* 36 */ {NT_INSTRUCTION, {t(LBRACKET), NT_OPERAND, t(ASSIGN), NT_EXPR, NT_ARITH, NT_EXPR, t(RBRACKET)}},
        /* 37 */ {NT_INSTRUCTION, {t(LBRACKET), NT_OPERAND, t(ASSIGN), NT_EXPR, t(BOOLEAN_OP), NT_EXPR, t(RBRACKET)}},
        /* 38 */
        {NT_INSTRUCTION, {t(LBRACKET), NT_OPERAND, t(ASSIGN), t(SQRT), t(LPAREN), NT_OPERAND, t(RPAREN), t(RBRACKET)}},
        /* 39 */
        {NT_INSTRUCTION, {t(LBRACKET), NT_OPERAND, t(ASSIGN), t(NOT), t(LPAREN), NT_OPERAND, t(RPAREN), t(RBRACKET)}},
        /* 40 */
        {NT_INSTRUCTION,
         {t(LBRACKET), NT_OPERAND, t(ASSIGN), t(CONVERSION), t(LPAREN), NT_OPERAND, t(RPAREN), t(RBRACKET)}},
        /* 41 */
        {NT_INSTRUCTION,
         {t(LBRACKET), NT_OPERAND, t(ASSIGN), t(SHIFT), t(LPAREN), NT_OPERAND, t(COMMA), t(DECIMAL), NT_COUNT,
          t(RPAREN), t(RBRACKET)}},
        /* 42 */ {NT_INSTRUCTION, {t(LBRACKET), t(INC_DEC), NT_OPERAND, t(RBRACKET)}},
        /* 43 */ {NT_INSTRUCTION, {t(LBRACKET), t(READ), NT_OPERAND, t(RBRACKET)}},
        /* 44 */ {NT_INSTRUCTION, {t(LBRACKET), t(EXCHANGE), NT_OPERAND, t(RBRACKET)}},
        /* 45 */ {NT_INSTRUCTION, {t(LBRACKET), t(FUNCTION), NT_OPERAND, t(RBRACKET)}},
        /* 46 */ {NT_COUNT, {}},
        /* 47 */ {NT_MODIFIER, {t(N)}},
        /* 48 */ {NT_MODIFIER, {t(F)}},
        /* 49 */ {NT_MODIFIER, {t(R)}},
        /* 50 */ {NT_ARITH, {t(ARITH)}},
        /* 51 */ {NT_ARITH, {t(MINUS)}},
        /* 52 */ {NT_EXPR, {NT_OPERAND}},
        /* 53 */ {NT_EXPR, {t(MINUS), t(DECIMAL)}},
        /* 54 */ {NT_OPERAND, {NT_OBJECT}},
        /* 55 */ {NT_OPERAND, {NT_OBJECT, t(DOT_EXT)}},
        /* 56 */ {NT_OPERAND, {NT_OBJECT, t(DOT_EXT), t(COLON_EXT)}},
        /* 57 */ {NT_OPERAND, {NT_OBJECT, t(COLON_EXT)}},
        /* 58 */ {NT_OPERAND, {NT_OBJECT, t(LBRACKET), NT_INDEX_START, NT_OBJECT, t(RBRACKET)}},
        /* 59 */ {NT_INDEX_START, {}},
        /* 60 */ {NT_OPERAND, {t(DECIMAL)}},
        /* 61 */ {NT_OPERAND, {t(HEX)}},
        /* 62 */ {NT_OPERAND, {t(BIT_STRING)}},
        /* 63 */ {NT_OBJECT, {t(SYMBOL)}},
        /* 64 */ {NT_OBJECT, {t(OBJECT_WORD)}},
    };
    return rules;
}

// The largest int16_t value; parse tests for it before testing for a positive action, as it would
// otherwise read as a shift to state 32766.
constexpr int kAccept = 0x7FFF;

}  // namespace

// Action encoding: 0 error, s + 1 shift to state s, -(r + 1) reduce by rule r, kAccept.
struct vqILParser::Tables {
    int states = 0;
    int conflicts = 0;
    std::vector<int16_t> action;     // states x terminals
    std::vector<int16_t> gotoTable;  // states x nonterminals, -1 none
    std::vector<int16_t> defred;     // rule + 1 when the state reduces without a lookahead
    std::vector<int8_t> rhsLength;
    std::vector<int8_t> lhs;

    int act(int s, int term) const { return action[s * kTerminalCount + term]; }
    int go(int s, int nt) const { return gotoTable[s * kNonterminalCount + (nt - kTerminalCount)]; }
};

namespace {

using TermSet = std::bitset<kTerminalCount>;

// Items (rule, dot, lookahead) packed into one word.
inline uint32_t item(int rule, int dot, int la) { return (uint32_t(rule) << 12) | (uint32_t(dot) << 6) | uint32_t(la); }
// Undoes the packing of item: rule 31 with the dot at 2 and lookahead 0 is 31 * 4096 + 2 * 64 =
// 127104. Dot and lookahead have six bits each, so neither the length of a right-hand side nor a
// terminal number may go beyond 63.
inline int itemRule(uint32_t i) { return int(i >> 12); }
inline int itemDot(uint32_t i) { return int((i >> 6) & 63); }
inline int itemLa(uint32_t i) { return int(i & 63); }

struct Builder {
    const std::vector<Rule>& rules = grammar();
    std::vector<bool> nullable = std::vector<bool>(kSymbolCount, false);
    std::vector<TermSet> first = std::vector<TermSet>(kSymbolCount);

    // Repeats over all rules until a pass changes nothing, since a set may depend on one filled
    // later. A symbol's set is joined in only while all symbols before it can be empty; NT_LINE
    // can, through rule 1, so NT_ACCEPT can also start with END_OF_LINE.
    void computeFirst()
    {
        for (int s = 0; s < kTerminalCount; ++s) first[s].set(s);
        bool changed = true;
        while (changed) {
            changed = false;
            for (const Rule& r : rules) {
                bool allNullable = true;
                for (int sym : r.rhs) {
                    TermSet before = first[r.lhs];
                    first[r.lhs] |= first[sym];
                    if (first[r.lhs] != before) changed = true;
                    if (!nullable[sym]) {
                        allNullable = false;
                        break;
                    }
                }
                if (allNullable && !nullable[r.lhs]) {
                    nullable[r.lhs] = true;
                    changed = true;
                }
            }
        }
    }

    // Adds, for each item whose dot stands before a nonterminal, the rules of that nonterminal
    // with the dot at 0, and treats those in turn. In rule 58 with the dot before NT_INDEX_START,
    // NT_OBJECT follows, so rule 59 is added with the lookaheads SYMBOL and OBJECT_WORD.
    std::vector<uint32_t> closure(std::vector<uint32_t> items) const
    {
        std::vector<uint32_t> work = items;
        while (!work.empty()) {
            uint32_t it = work.back();
            work.pop_back();
            const Rule& r = rules[itemRule(it)];
            int dot = itemDot(it);
            if (dot >= int(r.rhs.size()) || r.rhs[dot] < kTerminalCount) continue;
            // Lookaheads: FIRST of what follows the nonterminal, then the item's own.
            TermSet la;
            bool restNullable = true;
            for (size_t k = dot + 1; k < r.rhs.size(); ++k) {
                la |= first[r.rhs[k]];
                if (!nullable[r.rhs[k]]) {
                    restNullable = false;
                    break;
                }
            }
            // What follows can vanish, so the token after the whole rule may come directly after
            // the nonterminal.
            if (restNullable) la.set(itemLa(it));
            for (size_t ri = 0; ri < rules.size(); ++ri) {
                if (rules[ri].lhs != r.rhs[dot]) continue;
                for (int b = 0; b < kTerminalCount; ++b) {
                    if (!la.test(b)) continue;
                    uint32_t ni = item(int(ri), 0, b);
                    if (std::find(items.begin(), items.end(), ni) == items.end()) {
                        items.push_back(ni);
                        work.push_back(ni);
                    }
                }
            }
        }
        // build looks states up by their item list, so the same set must come out in the same
        // order.
        std::sort(items.begin(), items.end());
        return items;
    }

    // Clears the six lookahead bits and drops the duplicates this makes, leaving just rules and
    // dot positions. States with equal results here are merged.
    static std::vector<uint32_t> core(const std::vector<uint32_t>& items)
    {
        std::vector<uint32_t> c;
        for (uint32_t i : items) c.push_back(i & ~uint32_t(63));
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        return c;
    }

    vqILParser::Tables build()
    {
        computeFirst();
        // Canonical LR(1) collection.
        std::vector<std::vector<uint32_t>> states;
        std::map<std::vector<uint32_t>, int> index;
        std::vector<std::vector<std::pair<int, int>>> trans;  // (symbol, target)
        states.push_back(closure({item(0, 0, 0)}));
        index[states[0]] = 0;
        trans.emplace_back();
        // states grows while this loop runs, so it ends once no state yields a new one.
        for (size_t s = 0; s < states.size(); ++s) {
            for (int sym = 1; sym < kSymbolCount; ++sym) {  // the end of line is never shifted
                std::vector<uint32_t> kernel;
                for (uint32_t it : states[s]) {
                    const Rule& r = rules[itemRule(it)];
                    int dot = itemDot(it);
                    if (dot < int(r.rhs.size()) && r.rhs[dot] == sym)
                        kernel.push_back(item(itemRule(it), dot + 1, itemLa(it)));
                }
                if (kernel.empty()) continue;
                std::vector<uint32_t> target = closure(kernel);
                auto found = index.find(target);
                int id;
                if (found == index.end()) {
                    id = int(states.size());
                    index.emplace(target, id);
                    states.push_back(std::move(target));
                    trans.emplace_back();
                } else {
                    id = found->second;
                }
                trans[s].push_back({sym, id});
            }
        }
        // Merge the states of equal cores (LALR), keeping the start state as state 0.
        std::map<std::vector<uint32_t>, int> coreIndex;
        std::vector<int> lalrOf(states.size());
        std::vector<std::vector<uint32_t>> merged;
        for (size_t s = 0; s < states.size(); ++s) {
            std::vector<uint32_t> c = core(states[s]);
            auto found = coreIndex.find(c);
            if (found == coreIndex.end()) {
                lalrOf[s] = int(merged.size());
                coreIndex.emplace(c, lalrOf[s]);
                merged.push_back(states[s]);
            } else {
                lalrOf[s] = found->second;
                auto& m = merged[found->second];
                m.insert(m.end(), states[s].begin(), states[s].end());
            }
        }
        vqILParser::Tables tb;
        tb.states = int(merged.size());
        tb.action.assign(size_t(tb.states) * kTerminalCount, 0);
        tb.gotoTable.assign(size_t(tb.states) * kNonterminalCount, -1);
        tb.defred.assign(tb.states, 0);
        for (const Rule& r : rules) {
            tb.rhsLength.push_back(int8_t(r.rhs.size()));
            tb.lhs.push_back(int8_t(r.lhs));
        }
        for (size_t s = 0; s < states.size(); ++s) {
            int ls = lalrOf[s];
            // Merged states write the same cells more than once, with equal values: the core of a
            // target depends only on the core it is reached from and the symbol.
            for (auto [sym, target] : trans[s]) {
                int lt = lalrOf[target];
                if (sym < kTerminalCount) tb.action[ls * kTerminalCount + sym] = int16_t(lt + 1);
                else tb.gotoTable[ls * kNonterminalCount + (sym - kTerminalCount)] = int16_t(lt);
            }
        }
        for (int s = 0; s < tb.states; ++s) {
            std::vector<uint32_t>& items = merged[s];
            // The rule number is in the top bits, so sorting puts lower rules first; where two
            // reductions want one cell, the lower rule keeps it.
            std::sort(items.begin(), items.end());
            items.erase(std::unique(items.begin(), items.end()), items.end());
            bool anyShift = false;
            for (int term = 0; term < kTerminalCount; ++term)
                if (tb.action[s * kTerminalCount + term] > 0) anyShift = true;
            int soleRule = -1;
            bool oneRule = true;
            for (uint32_t it : items) {
                int ri = itemRule(it);
                const Rule& r = rules[ri];
                int dot = itemDot(it);
                if (ri == 0 && dot == 1) {
                    tb.action[s * kTerminalCount + 0] = kAccept;
                    continue;
                }
                if (dot != int(r.rhs.size())) continue;
                int16_t& cell = tb.action[s * kTerminalCount + itemLa(it)];
                int16_t want = int16_t(-(ri + 1));
                // A cell already taken is left as it is, so a shift wins over a reduction, and the
                // clash is counted for conflictCount.
                if (cell != 0 && cell != want) ++tb.conflicts;
                else cell = want;
                if (soleRule >= 0 && soleRule != ri) oneRule = false;
                soleRule = ri;
            }
            // With no terminal to shift and one finished rule, parse can reduce without asking the
            // scanner for a token. This makes rule 46 run straight after the DECIMAL of rule 41.
            // The rule is stored plus one, so that 0 means none.
            if (!anyShift && oneRule && soleRule > 0) tb.defred[s] = int16_t(soleRule + 1);
        }
        return tb;
    }
};

}  // namespace

const vqILParser::Tables& vqILParser::tables()
{
    static const Tables tb = Builder().build();
    return tb;
}

int vqILParser::stateCount() { return tables().states; }
int vqILParser::conflictCount() { return tables().conflicts; }

vqILParser::vqILParser(int depth_, vqLineBuilder* owner_) : depth(depth_ > 0 ? depth_ : 1), owner(owner_)
{
    // One slot more than depth, because slot 0 holds the start state and pushes begin at slot 1.
    // The nothrow form returns null on lack of memory, which the test below relies on.
    stateStack.reset(new (std::nothrow) int16_t[depth + 1]);
    valueStack.reset(new (std::nothrow) Value[depth + 1]);
    if (!stateStack || !valueStack) {
        std::fputs("Not enough space for parser stacks\n", stderr);
        std::exit(1);
    }
    tables();
}

vqILParser::~vqILParser() = default;

// Keeps both stacks and state in step. At sp == depth it reports the overflow and returns false
// with nothing changed, and parse then gives up with 1.
bool vqILParser::push(int newState, const Value& value)
{
    if (sp >= depth) {
        if (scanner) scanner->error("Parser stack overflow");
        return false;
    }
    ++sp;
    stateStack[sp] = int16_t(newState);
    valueStack[sp] = value;
    state = int16_t(newState);
    return true;
}

// Returns 0 when END_OF_LINE is accepted and 1 when it gives up. A syntax error does not by itself
// give 1: the line is normally reduced as NT_BAD_LINE and accepted, so errors show in errorCount
// and through errorLog.
int vqILParser::parse(vqILScanner* sc)
{
    if (!sc) {
        std::fputs("No scanner\n", stderr);
        std::exit(1);
    }
    scanner = sc;
    const Tables& tb = tables();
    if (reinit) {
        sp = 0;
        stateStack[0] = 0;
        lookahead = -1;
        recovery = 0;
        errorCount = 0;
        reinit = 0;
    }
    state = stateStack[sp];
    for (;;) {
        int rule = tb.defred[state] - 1;
        if (rule < 0) {
            if (lookahead < 0) {
                lookahead = sc->lex();
                current = sc->value();
                int ti = terminalIndex(lookahead);
                if (ti < 0 || ti >= kTerminalCount) lookahead = OTHER;  // a code the scanner never makes
            }
            int a = tb.act(state, terminalIndex(lookahead));
            if (a == kAccept) return 0;
            // The stored value is the target plus one: 8 shifts to state 7. A shift uses up the
            // lookahead, and each one counts recovery down towards the point where errors are
            // reported again.
            if (a > 0) {
                if (!push(a - 1, current)) return 1;
                lookahead = -1;
                if (recovery > 0) --recovery;
                continue;
            }
            if (a < 0) {
                rule = -a - 1;
            } else {
                // Syntax error.
                if (recovery == 0) {
                    sc->error("Syntax error");
                    ++errorCount;
                }
                // Pops states until one can shift ERROR_TOKEN; the start state can, through rule
                // 8. For an error within an instruction the stack thus falls back to slot 0, the
                // error token is pushed and the offending token stays as lookahead.
                if (recovery < 3) {
                    recovery = 3;
                    for (;;) {
                        int e = tb.act(stateStack[sp], terminalIndex(ERROR_TOKEN));
                        if (e > 0) {
                            state = stateStack[sp];
                            if (!push(e - 1, current)) return 1;
                            break;
                        }
                        if (sp <= 0) return 1;
                        --sp;
                    }
                } else {
                    // The token failed with no shift since the last recovery, so it is skipped.
                    // The tokens go one by one until END_OF_LINE, where rules 8, 7 and 5 reduce
                    // the bad line.
                    if (lookahead == END_OF_LINE) return 1;
                    lookahead = -1;  // drop the token while recovering
                }
                continue;
            }
        }
        int len = tb.rhsLength[rule];
        // By default a rule takes the value of its first symbol; an empty rule has none and takes
        // that of the last token scanned.
        result = len > 0 ? valueStack[sp + 1 - len] : current;
        reduceAction(rule, result);
        sp -= len;
        int g = tb.go(stateStack[sp], tb.lhs[rule]);
        state = stateStack[sp];
        if (g < 0) return 1;  // cannot happen with consistent tables
        if (!push(g, result)) return 1;
    }
}

void vqILParser::reduceAction(int rule, Value& r)
{
    // Without an owner the line is parsed just the same, but nothing is passed on.
    if (!owner) return;
    const Value* top = &valueStack[sp];  // the last symbol of the right-hand side
    // Symbol k of the right-hand side, counted from 1. Rule 36 has seven symbols, so at(5), the
    // operator, is valueStack[sp - 2].
    auto at = [&](int k) -> const Value& { return valueStack[sp - tables().rhsLength[rule] + k]; };
    switch (rule) {
    case 1: owner->instrucInfo(vqCode::kEmptyLine); break;
    case 2: owner->instrucInfo(vqCode::kCommentLine); break;
    case 4: owner->tokenInfo(COMMENT); break;
    case 6:
    case 7: owner->errorLog(1); break;
    case 10: owner->instrucInfo(vqCode::kLabel); break;
    case 11: owner->instrucInfo(vqCode::kSubroutineLabel); break;
    case 12: owner->instrucInfo(vqCode::kSubroutineCall); break;
    case 13: owner->instrucInfo(vqCode::kCloseParen); break;
    case 29: owner->addOperand(("F"), opTypes(6), 1); break;
    case 31:
        owner->tokenInfo(LPAREN);
        owner->modifyInstruc(0);
        break;
    case 32:
        owner->tokenInfo(LPAREN);
        owner->modifyInstruc(static_cast<unsigned long>(at(3).code));
        break;
    case 33:
        owner->tokenInfo(LPAREN);
        owner->modifyInstruc(static_cast<unsigned long>(at(5).code));
        break;
    case 34: owner->modifyInstruc(static_cast<unsigned long>(at(4).code)); break;
    case 35: owner->instrucInfo(vqCode::kAssign); break;
    case 36: owner->instrucInfo(static_cast<unsigned long>(at(5).code)); break;
    // The rule is empty, so top is still the DECIMAL shifted before it: the shift count goes to
    // the owner after the operand being shifted.
    case 46: owner->addOperand((top->text), opTypes(0), 1); break;
    // 1, 2 and 3 are the modifiers kNegated, kFalling and kRising of vqILCodes.h; rule 32 picks
    // them up as at(3).
    case 47: r.code = 1; break;
    case 48: r.code = 2; break;
    case 49: r.code = 3; break;
    case 50: r.code = at(1).code; break;
    case 51: r.code = vqCode::kSub; break;
    // MINUS is a token of its own, so the sign goes along as the -1.
    case 53: owner->addOperand((top->text), opTypes(0), -1); break;
    case 54:
    case 55:
    case 56:
    case 57: owner->addOperand((at(1).text), opTypes(at(1).kind), 1); break;
    // The indexed object was already added by rule 59, so only the index remains.
    case 58: owner->addIndex((at(4).text), opTypes(at(4).kind)); break;
    // Runs between the bracket and the index: top is LBRACKET, and the object being indexed lies
    // one below it. This hands over the object before the index.
    case 59: owner->addOperand((valueStack[sp - 1].text), opTypes(valueStack[sp - 1].kind), 1); break;
    case 60: owner->addOperand((top->text), opTypes(0), 1); break;
    case 61: owner->addOperand((top->text), opTypes(1), 1); break;
    case 62: owner->addOperand((top->text), opTypes(2), 1); break;
    default: break;
    }
}
