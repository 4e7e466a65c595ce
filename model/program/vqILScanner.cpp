/*
 * Cuts the characters that getc delivers into tokens and returns a code for each, with 0 at the
 * end of the input. For each token, lex tries the rules that mayStart admits for the next
 * character, keeps the longest matchLength and hands the winning rule to action. Matching reads
 * through peek, which fills one buffer holding both the current token and the characters read past
 * it. A zero byte ends the token in place, so the character under it waits in saved until the next
 * lex puts it back. The token text therefore lasts only until the next lex or reset.
 */
#include "model/program/vqILScanner.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

using namespace vqIL;

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHex(int c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }
bool isWord(int c) { return (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_'; }
bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The bytes 0xC0 to 0xDF count as letters except 0xD7, which is the multiplication sign in
// Latin-1. Lower-case ASCII letters cannot start or continue an identifier; they fall to R_OTHER
// one at a time.
bool isIdentStart(int c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDF) || c == 0xFF;
}
bool isIdentPart(int c) { return isIdentStart(c) || isDigit(c); }

// Whether a rule's match can begin with c: spares trying every rule at every token.
bool mayStart(int rule, int c)
{
    using R = vqILScanner;
    // Each case must admit every first character that matchLength accepts for the same rule. A
    // character refused here hides the rule from lex, however well it would match.
    switch (rule) {
    case R::R_WHITE: return isWhite(c);
    case R::R_LABEL:
    case R::R_OBJECT_WORD: return c == '%';
    case R::R_SUBROUTINE: return c == 'S';
    case R::R_COMMENT_CLOSED:
    case R::R_COMMENT_OPEN:
    case R::R_LPAREN: return c == '(';
    case R::R_IDENTIFIER: return isIdentStart(c);
    case R::R_DOT_EXT: return c == '.';
    case R::R_COLON_EXT:
    case R::R_COLON:
    case R::R_ASSIGN: return c == ':';
    case R::R_STEP:
    case R::R_MINUS: return c == '-';
    case R::R_INITIAL_STEP:
    case R::R_POST:
    case R::R_EQUAL: return c == '=';
    case R::R_HASH:
    case R::R_HASH_D:
    case R::R_HASH_NUMBER: return c == '#';
    case R::R_BIT_STRING: return c == '2';
    case R::R_HEX16: return c == '1';
    case R::R_DECIMAL: return isDigit(c);
    case R::R_COMMA: return c == ',';
    case R::R_STAR: return c == '*';
    case R::R_SLASH: return c == '/';
    case R::R_LBRACKET: return c == '[';
    case R::R_RBRACKET: return c == ']';
    case R::R_LESS:
    case R::R_NOT_EQUAL:
    case R::R_LESS_EQUAL: return c == '<';
    case R::R_GREATER:
    case R::R_GREATER_EQUAL: return c == '>';
    case R::R_RPAREN: return c == ')';
    case R::R_PLUS: return c == '+';
    // R_OTHER comes here, since it takes whatever character no other rule wants.
    default: return true;
    }
}

}  // namespace

vqILScanner::vqILScanner(int tokenBufferSize) : bufferSize(tokenBufferSize > 0 ? tokenBufferSize : 1)
{
    // The extra byte leaves room for the terminator when a token fills the whole buffer.
    text.reset(new (std::nothrow) char[bufferSize + 1]);
    if (!text) {
        std::fputs("No space for scanner!\n", stderr);
        std::exit(1);
    }
    text[0] = 0;
}

vqILScanner::~vqILScanner()
{
    if (ownsBuffers) text.reset();
    ownsBuffers = 0;
}

// Drops the read-ahead together with the token. Length must become 0 as well, otherwise the next
// lex would write the saved character back and move text that is no longer held.
void vqILScanner::reset()
{
    previous = '\n';
    startCondition = 0;
    buffered = 0;
    length = 0;
    line = 1;
    saved = 0;
    atEnd = false;
    text[0] = 0;
}

int vqILScanner::getc() { return in ? std::fgetc(in) : -1; }

// A nonzero result ends the input. An override that has supplied more input returns 0, and lex
// then goes on reading.
int vqILScanner::wrap() { return 1; }

void vqILScanner::error(const char* format, ...)
{
    if (line != 0) std::fprintf(stderr, "%d: ", line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void vqILScanner::output(int c)
{
    if (out) std::fputc(c, out);
}

void vqILScanner::fatal(const char* message)
{
    // The message goes in as an argument, so a percent sign in it is printed and not taken as a
    // format.
    error("%s", message);
    std::exit(1);
}

void vqILScanner::echo()
{
    if (out) std::fwrite(text.get(), 1, size_t(length), out);
}

// Characters come back as unsigned values, so a byte such as 0xFF stays 255 and cannot be confused
// with the -1 of the end. Reading ahead consumes nothing: lex removes characters from the buffer
// only once a token is finished.
int vqILScanner::peek(int i)
{
    if (i < buffered) return static_cast<unsigned char>(text[i]);
    while (buffered <= i) {
        if (atEnd) return -1;
        // The end of a run is found by reading the character after it, so a run of n characters
        // needs a buffer of at least n + 1. The return below serves an override of fatal that
        // comes back.
        if (buffered >= bufferSize) {
            fatal("Token buffer overflow");
            return -1;
        }
        int c = getc();
        if (c < 0) {
            atEnd = true;
            return -1;
        }
        text[buffered++] = char(c);
    }
    return static_cast<unsigned char>(text[i]);
}

// Length of the longest text at the front of the buffer that the rule matches, 0 for none.
int vqILScanner::matchLength(int rule)
{
    int c0 = peek(0);
    auto digitsFrom = [&](int i) {  // end of a run of digits from i, i when none
        while (isDigit(peek(i))) ++i;
        return i;
    };
    auto skipWhite = [&](int i) {
        while (isWhite(peek(i))) ++i;
        return i;
    };
    // Returns the length of the literal when it stands at the front, otherwise 0, so the result
    // serves both as the test and as the position after it.
    auto literal = [&](const char* s) {
        int i = 0;
        for (; s[i]; ++i)
            if (peek(i) != static_cast<unsigned char>(s[i])) return 0;
        return i;
    };
    switch (rule) {
    case R_WHITE: {
        int i = 0;
        while (isWhite(peek(i))) ++i;
        return i;
    }
    case R_LABEL:
    case R_SUBROUTINE: {
        // %L12 gives 4 here and also 4 as R_OBJECT_WORD, and the label wins as the earlier rule.
        // %L1A gives 3 here against 4, so it becomes an object word. SR5 and R_IDENTIFIER compete
        // in the same way.
        if (!literal(rule == R_LABEL ? "%L" : "SR")) return 0;
        int e = digitsFrom(2);
        return e > 2 ? e : 0;
    }
    case R_COMMENT_CLOSED:
    case R_COMMENT_OPEN: {
        if (!literal("(*")) return 0;
        // Both rules read to the end of the line; the closed one remembers the last close on the
        // way. The test on i keeps the opening star from closing its own comment: (*) is still
        // open, while (**) is closed with length 4. For (*a*) x the closed rule gives 5 and the
        // open one 7, so the open rule wins.
        int i = 2, lastClose = 0;
        for (int c = peek(i); c >= 0 && c != '\n'; c = peek(++i))
            if (c == ')' && i >= 3 && peek(i - 1) == '*') lastClose = i + 1;
        return rule == R_COMMENT_OPEN ? i : lastClose;
    }
    case R_IDENTIFIER: {
        if (!isIdentStart(c0)) return 0;
        int i = 1;
        while (isIdentPart(peek(i))) ++i;
        return i;
    }
    case R_OBJECT_WORD: {
        int c1 = peek(1);
        if (c0 != '%' || !((c1 >= 'A' && c1 <= 'Z') || c1 == '_')) return 0;
        int i = 2;
        while (isWord(peek(i))) ++i;
        return i;
    }
    case R_DOT_EXT:
    case R_COLON_EXT: {
        if (c0 != (rule == R_DOT_EXT ? '.' : ':')) return 0;
        int i = 1;
        while (isWord(peek(i))) ++i;
        return i > 1 ? i : 0;
    }
    case R_STEP:
    case R_INITIAL_STEP:
    case R_HASH_D: {
        const char* marker = rule == R_STEP ? "-*-" : rule == R_INITIAL_STEP ? "=*=" : "#D";
        int m = literal(marker);
        if (!m) return 0;
        // White space includes line feeds, so the number may stand on a following line. At least
        // one digit is required: #D alone fails here and is left to R_HASH_NUMBER, which reads the
        // D as a hex digit.
        int s = skipWhite(m);
        int e = digitsFrom(s);
        return e > s ? e : 0;
    }
    case R_HASH: return c0 == '#' ? 1 : 0;
    case R_POST: {
        if (!literal("=*=")) return 0;
        int s = skipWhite(3);
        const char* post = "POST";
        for (int k = 0; k < 4; ++k)
            if (peek(s + k) != post[k]) return 0;
        return s + 4;
    }
    case R_BIT_STRING:
    case R_HEX16:
    case R_HASH_NUMBER: {
        // #D5 has length 3 both here and under R_HASH_D, which wins as the earlier rule. #D5A is
        // longer here, with 4 against 3, and becomes HEX.
        int m = literal(rule == R_BIT_STRING ? "2#" : rule == R_HEX16 ? "16#" : "#");
        if (!m) return 0;
        int s = skipWhite(m), e = s;
        while (isHex(peek(e))) ++e;
        return e > s ? e : 0;
    }
    case R_DECIMAL: return digitsFrom(0);
    case R_COMMA: return c0 == ',' ? 1 : 0;
    case R_COLON: return c0 == ':' ? 1 : 0;
    case R_STAR: return c0 == '*' ? 1 : 0;
    case R_SLASH: return c0 == '/' ? 1 : 0;
    case R_LBRACKET: return c0 == '[' ? 1 : 0;
    case R_RBRACKET: return c0 == ']' ? 1 : 0;
    case R_LESS: return c0 == '<' ? 1 : 0;
    case R_GREATER: return c0 == '>' ? 1 : 0;
    case R_NOT_EQUAL: return literal("<>");
    case R_EQUAL: return c0 == '=' ? 1 : 0;
    case R_LESS_EQUAL: return literal("<=");
    case R_GREATER_EQUAL: return literal(">=");
    case R_LPAREN: return c0 == '(' ? 1 : 0;
    case R_RPAREN: return c0 == ')' ? 1 : 0;
    case R_PLUS: return c0 == '+' ? 1 : 0;
    case R_MINUS: return c0 == '-' ? 1 : 0;
    case R_ASSIGN: return literal(":=");
    case R_OTHER: return (c0 >= 0 && c0 != '\n') ? 1 : 0;
    default: return 0;
    }
}

int vqILScanner::lex()
{
    for (;;) {
        // Put back the character that the previous token's terminator covered and move the
        // read-ahead to the front.
        if (length > 0) {
            // This must come before any peek, because the first character of the next token may be
            // the one under the terminator.
            text[length] = char(saved);
            std::memmove(text.get(), text.get() + length, size_t(buffered - length));
            buffered -= length;
            length = 0;
        }
        int c0 = peek(0);
        if (c0 < 0) {
            text[0] = 0;
            if (wrap()) return END_OF_LINE;
            atEnd = false;
            continue;
        }
        int best = 0, bestRule = -1;
        for (int rule = R_WHITE; rule < R_COUNT; ++rule) {
            if (!mayStart(rule, c0)) continue;
            int n = matchLength(rule);
            // The strict comparison keeps the earlier rule on equal length, so the order of the
            // Rule enum decides ties.
            if (n > best) {
                best = n;
                bestRule = rule;
            }
        }
        if (bestRule < 0) {  // only a lone line feed gets here: it is white space
            best = 1;
            bestRule = R_WHITE;
        }
        // A token can itself span lines, as when a step number follows on the next one, so line
        // feeds are counted in whatever was matched.
        for (int i = 0; i < best; ++i)
            if (text[i] == '\n') ++line;
        previous = static_cast<unsigned char>(text[best - 1]);
        length = best;
        saved = static_cast<unsigned char>(text[best]);
        text[best] = 0;
        if (bestRule == R_WHITE) continue;
        return action(bestRule);
    }
}

int vqILScanner::action(int rule)
{
    // Indexed by Rule, so the entries must stay in the order of that enum. MINUS has a code of its
    // own, while the other arithmetic signs share ARITH.
    static const int tokens[R_COUNT] = {
        0,       LABEL,   SUBROUTINE, COMMENT, COMMENT,  SYMBOL,     OBJECT_WORD, DOT_EXT, COLON_EXT,
        GRAFCET, GRAFCET, GRAFCET,    GRAFCET, GRAFCET,  BIT_STRING, HEX,         HEX,     DECIMAL,
        COMMA,   COLON,   ARITH,      ARITH,   LBRACKET, RBRACKET,   COMPARE,     COMPARE, COMPARE,
        COMPARE, COMPARE, COMPARE,    LPAREN,  RPAREN,   ARITH,      MINUS,       ASSIGN,  OTHER};
    return rule > 0 && rule < R_COUNT ? tokens[rule] : OTHER;
}
