/*
 * Turns the text of an xBase key or filter expression into a tree of nodes, then evaluates that
 * tree on raw record images. A recursive-descent parser resolves field names to indexes and gives
 * every node a kind while it builds, so type errors surface at compile time and evaluation has no
 * error path. Evaluation walks the tree with one function per kind; texts go to a shared output
 * buffer. The number formatting and upper-casing at the end serve the evaluator and can be called
 * on their own. A compiled expression keeps a pointer to the field list, which must outlive it.
 */
#include "platform/xbase/XbExpr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One operation of the tree. The op decides which members count: field for Field, number for
// Number, text for Text, args for the operators and functions. The kind is that of the result, not
// of the operands, so STR() is a Text node over Number arguments.
struct XbExpr::Node {
    enum class Op { Field, Number, Text, Upper, Str, Plus, Minus, Not, Deleted };
    Op op = Op::Number;
    int field = -1;
    double number = 0;
    std::string text;
    XbValue::Kind kind = XbValue::Kind::Number;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = XbExpr::Node;
using Kind = XbValue::Kind;

// The same limit is written as 255 in xbAppendStrNumber; change both together, or a width accepted
// at compile time would be clamped there.
constexpr int kMaxStrLen = 255;  // xbStrNumber's widest text

// Precedence follows the call chain: parseSum handles + and -, parseUnary handles .NOT.,
// parsePrimary handles operands. Both members given to the constructor are references, so the
// parser must not outlive the text or the fields.
class Parser {
public:
    Parser(const std::string& text, const std::vector<XbFieldDef>& fields) : s_(text), fields_(fields) {}

    // A tree is handed out only if no error was recorded: some steps return a node even after
    // fail(), so a non-null result alone does not mean success.
    std::unique_ptr<Node> parseAll(std::string& error)
    {
        auto n = parseSum();
        skipBlanks();
        // parseSum stops quietly at anything it does not know. For "name $ name" it stops at the
        // $, index 5, and the message says position 6, counted from 1.
        if (n && pos_ != s_.size()) fail("unexpected text at position " + std::to_string(pos_ + 1));
        if (!error_.empty()) {
            error = error_;
            return nullptr;
        }
        return n;
    }

private:
    void fail(const std::string& why)
    {
        // The first reason is kept, because later ones are mostly consequences of it.
        if (error_.empty()) error_ = why;
    }
    void skipBlanks()
    {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool accept(char c)
    {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Matches without regard to case, but w itself must be in upper case, as only the input is
    // converted. On a mismatch nothing but blanks has been consumed, so the caller can try another
    // rule.
    bool acceptWord(const char* w)
    {
        skipBlanks();
        size_t n = std::strlen(w);
        if (s_.size() - pos_ < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != w[i]) return false;
        pos_ += n;
        return true;
    }

    // Both operands must be non-null. The kind check runs before they are moved into args; a
    // mismatch is recorded, yet the node is still returned.
    std::unique_ptr<Node> binary(Node::Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        if (a->kind != b->kind || a->kind == Kind::Logical)
            fail(std::string("operands of ") + (op == Node::Op::Plus ? "+" : "-") +
                 " must both be texts or both numbers");
        n->kind = a->kind;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    // Builds to the left: a - b - c becomes (a - b) - c, which matters for texts because "-" moves
    // blanks. The error test in the loop stops it after binary() has recorded a mismatch.
    std::unique_ptr<Node> parseSum()
    {
        auto left = parseUnary();
        while (left && error_.empty()) {
            if (accept('+')) {
                auto right = parseUnary();
                if (!right) return nullptr;
                left = binary(Node::Op::Plus, std::move(left), std::move(right));
            } else if (accept('-')) {
                auto right = parseUnary();
                if (!right) return nullptr;
                left = binary(Node::Op::Minus, std::move(left), std::move(right));
            } else {
                break;
            }
        }
        return left;
    }

    // .NOT. applies to the next operand rather than to a whole sum, and may be repeated. It has to
    // be tried before parsePrimary, which takes a leading '.' for the start of a number.
    std::unique_ptr<Node> parseUnary()
    {
        if (acceptWord(".NOT.")) {
            auto a = parseUnary();
            if (!a) return nullptr;
            if (a->kind != Kind::Logical) fail(".NOT. needs a logical operand");
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Not;
            n->kind = Kind::Logical;
            n->args.push_back(std::move(a));
            return n;
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> parsePrimary()
    {
        skipBlanks();
        if (pos_ >= s_.size()) {
            fail("expression ends too early");
            return nullptr;
        }
        char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            // Parentheses leave no node of their own: "(5)" gives the same Number node as "5", and
            // so is accepted as a STR() length.
            auto n = parseSum();
            if (n && !accept(')')) fail("missing )");
            return error_.empty() ? std::move(n) : nullptr;
        }
        // No sign is read here, and parseUnary takes none either, so an expression cannot begin
        // with "-1".
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            size_t start = pos_;
            while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Number;
            n->number = std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
            return n;
        }
        if (c == '"' || c == '\'') {
            // The text ends at the next quote of the same sort. There is no escape, but "it's"
            // works because the other quote is plain text inside.
            size_t end = s_.find(c, pos_ + 1);
            if (end == std::string::npos) {
                fail("unterminated text");
                return nullptr;
            }
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Text;
            n->kind = Kind::Text;
            n->text = s_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return n;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
            std::string name = s_.substr(start, pos_ - start);
            // Field names are stored in upper case, and function names are compared in upper case
            // below, so one conversion makes both case-blind.
            for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // The parenthesis alone tells a call from a field, so a field named STR stays usable.
            // accept() skips blanks, hence "UPPER (name)" is a call too.
            if (accept('(')) return parseCall(name);
            return fieldNode(name);
        }
        fail(std::string("unexpected character '") + c + "'");
        return nullptr;
    }

    std::unique_ptr<Node> fieldNode(const std::string& name)
    {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].name != name) continue;
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Field;
            // The index, not the definition, goes into the node; the order of the field list must
            // therefore stay as it was at compile time.
            n->field = static_cast<int>(i);
            switch (fields_[i].type) {
            case 'N':
            case 'F': n->kind = Kind::Number; break;
            case 'L': n->kind = Kind::Logical; break;
            case 'M': fail("memo field " + name + " cannot be used in an expression"); break;
            // Every other type is used as its raw characters in the record.
            default: n->kind = Kind::Text;
            }
            return error_.empty() ? std::move(n) : nullptr;
        }
        fail("no field " + name);
        return nullptr;
    }

    // Called with the opening parenthesis already consumed. Arguments are parsed before the name
    // is looked at, so an error inside them is reported ahead of an unknown function.
    std::unique_ptr<Node> parseCall(const std::string& name)
    {
        auto n = std::make_unique<Node>();
        if (!accept(')')) {
            do {
                auto a = parseSum();
                if (!a) return nullptr;
                n->args.push_back(std::move(a));
            } while (accept(','));
            if (!accept(')')) {
                fail("missing ) after arguments of " + name);
                return nullptr;
            }
        }
        if (name == "UPPER") {
            n->op = Node::Op::Upper;
            n->kind = Kind::Text;
            if (n->args.size() != 1 || n->args[0]->kind != Kind::Text) fail("UPPER() takes one text");
        } else if (name == "STR") {
            n->op = Node::Op::Str;
            n->kind = Kind::Text;
            if (n->args.empty() || n->args.size() > 3) fail("STR() takes one to three numbers");
            for (auto& a : n->args)
                if (a->kind != Kind::Number) fail("STR() takes numbers");
            // Length and decimals are read once, here, and must be plain numbers in range.
            for (size_t i = 1; i < n->args.size() && error_.empty(); ++i) {
                const Node& a = *n->args[i];
                double low = i == 1 ? 1 : 0;
                // Requiring a Number node refuses computed widths such as 2+3. The range also
                // keeps the later casts to int valid; a fraction is cut there, so 4.7 acts as 4.
                if (a.op != Node::Op::Number || !(a.number >= low && a.number <= kMaxStrLen))
                    fail(std::string("STR() ") + (i == 1 ? "length" : "decimals") + " must be a number from " +
                         (i == 1 ? "1" : "0") + " to " + std::to_string(kMaxStrLen));
            }
        } else if (name == "DELETED") {
            n->op = Node::Op::Deleted;
            n->kind = Kind::Logical;
            if (!n->args.empty()) fail("DELETED() takes no argument");
        } else {
            fail("unknown function " + name + "()");
        }
        return error_.empty() ? std::move(n) : nullptr;
    }

    const std::string& s_;
    const std::vector<XbFieldDef>& fields_;
    size_t pos_ = 0;
    std::string error_;
};

// Evaluation by kind: texts are appended to one buffer, so that a key of several parts is
// built without a string for each part.
double evalNumber(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec);
bool evalLogical(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec);
void evalText(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec, std::string& out);

// The raw text of a field in the record, or null when the record is too short to hold it.
const char* fieldText(const XbFieldDef& f, const std::string& rec)
{
    // Offsets count from after the deletion byte, hence the 1. A field at offset 6 with length 4
    // occupies bytes 7 to 10 and needs a record of at least 11 bytes.
    const size_t at = 1 + static_cast<size_t>(f.offset);
    return at + static_cast<size_t>(f.len) <= rec.size() ? rec.data() + at : nullptr;
}

// A node of another kind, or a field beyond the end of a short record, yields 0.
double evalNumber(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec)
{
    switch (n.op) {
    case Node::Op::Field: {
        if (n.kind != Kind::Number) return 0;
        const XbFieldDef& f = fields[static_cast<size_t>(n.field)];
        const char* raw = fieldText(f, rec);
        return raw ? xbParseNumber(raw, f.len) : 0;
    }
    case Node::Op::Number: return n.number;
    case Node::Op::Plus:
    case Node::Op::Minus: {
        if (n.kind != Kind::Number) return 0;
        const double a = evalNumber(*n.args[0], fields, rec);
        const double b = evalNumber(*n.args[1], fields, rec);
        return n.op == Node::Op::Plus ? a + b : a - b;
    }
    default: return 0;
    }
}

bool evalLogical(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec)
{
    switch (n.op) {
    case Node::Op::Field: {
        if (n.kind != Kind::Logical) return false;
        const XbFieldDef& f = fields[static_cast<size_t>(n.field)];
        const char* raw = fieldText(f, rec);
        // A record too short for the field is treated as blank, which is false, as is a field of
        // no length.
        return f.len > 0 && std::strchr("TtYy", raw ? raw[0] : ' ') != nullptr;
    }
    case Node::Op::Not: return !evalLogical(*n.args[0], fields, rec);
    case Node::Op::Deleted: return !rec.empty() && rec[0] == '*';
    default: return false;
    }
}

// Appends to out and leaves what is already there alone; parts of a key depend on that. A node
// that is not a text adds nothing.
void evalText(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec, std::string& out)
{
    switch (n.op) {
    case Node::Op::Field: {
        if (n.kind != Kind::Text) return;
        const XbFieldDef& f = fields[static_cast<size_t>(n.field)];
        const char* raw = fieldText(f, rec);
        if (raw) out.append(raw, static_cast<size_t>(f.len));
        else out.append(static_cast<size_t>(f.len), ' ');
        return;
    }
    case Node::Op::Text: out += n.text; return;
    case Node::Op::Upper: {
        // Remembers where this part starts, so that in name + UPPER(name) the first name keeps its
        // case.
        const size_t from = out.size();
        evalText(*n.args[0], fields, rec, out);
        xbUpperInPlace(out, from);
        return;
    }
    case Node::Op::Str: {
        const double x = evalNumber(*n.args[0], fields, rec);
        // STR(x) alone means width 10 without decimals: 7 gives nine blanks and the digit.
        const int len = n.args.size() > 1 ? static_cast<int>(evalNumber(*n.args[1], fields, rec)) : 10;
        const int dec = n.args.size() > 2 ? static_cast<int>(evalNumber(*n.args[2], fields, rec)) : 0;
        xbAppendStrNumber(out, x, len, dec);
        return;
    }
    case Node::Op::Plus:
    case Node::Op::Minus: {
        if (n.kind != Kind::Text) return;
        const size_t from = out.size();
        evalText(*n.args[0], fields, rec, out);
        if (n.op == Node::Op::Plus) {
            evalText(*n.args[1], fields, rec, out);
            return;
        }
        // dBASE "-": the left text's trailing blanks move to the end of the result.
        size_t keep = out.size();
        while (keep > from && out[keep - 1] == ' ') --keep;
        const size_t blanks = out.size() - keep;
        out.resize(keep);
        evalText(*n.args[1], fields, rec, out);
        out.append(blanks, ' ');
        return;
    }
    default: return;
    }
}

// Fills only the member that matches the kind; the others keep their defaults.
XbValue evalNode(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec)
{
    XbValue v;
    v.kind = n.kind;
    switch (n.kind) {
    case Kind::Text: evalText(n, fields, rec, v.text); break;
    case Kind::Number: v.number = evalNumber(n, fields, rec); break;
    case Kind::Logical: v.logical = evalLogical(n, fields, rec); break;
    }
    return v;
}

}  // namespace

// Defined here because Node is incomplete in the header, and the unique_ptr needs the full type to
// delete it.
XbExpr::~XbExpr() = default;

std::unique_ptr<XbExpr> XbExpr::compile(const std::string& text, const std::vector<XbFieldDef>& fields,
                                        std::string& error)
{
    Parser p(text, fields);
    auto root = p.parseAll(error);
    if (!root) return nullptr;
    std::unique_ptr<XbExpr> e(new XbExpr);
    e->root_ = std::move(root);
    // Kept as a pointer, not copied: the caller's list must stay alive and unchanged while the
    // expression is used.
    e->fields_ = &fields;
    return e;
}

XbValue XbExpr::eval(const std::string& record) const { return evalNode(*root_, *fields_, record); }

// Clearing keeps the string's capacity in common library implementations, so one buffer can serve
// many records. An expression that is not a text leaves it empty.
void XbExpr::evalText(const std::string& record, std::string& out) const
{
    out.clear();
    ::evalText(*root_, *fields_, record, out);
}

// Gives false for an expression that is not logical; kind() tells the two cases apart.
bool XbExpr::evalLogical(const std::string& record) const { return ::evalLogical(*root_, *fields_, record); }

XbValue::Kind XbExpr::kind() const { return root_->kind; }

std::string xbUpper(const std::string& s)
{
    std::string out = s;
    xbUpperInPlace(out, 0);
    return out;
}

// from must fall on the start of a character; begun on a trail byte, the scan could pair bytes
// wrongly.
void xbUpperInPlace(std::string& s, size_t from)
{
    for (size_t i = from; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A byte from 0x81 to 0xFE is taken as a lead byte and the next one is skipped: B0 61 7A
        // becomes B0 61 5A. At the very end of the string there is no pair, and the byte stays as
        // it is.
        if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
            ++i;  // the trail byte of a double-byte character may look like a letter
        } else if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
}

std::string xbStrNumber(double value, int len, int dec)
{
    std::string out;
    xbAppendStrNumber(out, value, len, dec);
    return out;
}

// Appends exactly len characters after clamping: the number right-aligned, or all asterisks if it
// does not fit.
void xbAppendStrNumber(std::string& out, double value, int len, int dec)
{
    if (len < 1) len = 1;
    if (len > 255) len = 255;
    if (dec < 0) dec = 0;
    // Leaves room for one digit and the point: width 4 with 3 decimals is cut to 2 decimals, and
    // width 2 gets none.
    if (dec > 0 && dec > len - 2) dec = len > 2 ? len - 2 : 0;
    // Must come before the cast to an integer below, which is undefined for infinities and NaN.
    if (!std::isfinite(value)) {
        out.append(static_cast<size_t>(len), '*');
        return;
    }
    if (dec == 0) value = std::round(value);  // halves away from zero, as dBASE does
    // The bound keeps the value within long long and at most 18 digits, so digits has room for the
    // sign. Larger whole numbers take the snprintf path.
    if (dec == 0 && std::fabs(value) < 1e18) {
        // Whole numbers digit by digit: the text of "%*lld", without the formatting machinery
        // that a key of several numbers per record would pay for each of them.
        const long long whole = static_cast<long long>(value);
        unsigned long long magnitude = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : whole;
        char digits[24];
        int n = 0;
        do {
            // Digits arrive lowest first, with the sign last, so the buffer is copied out
            // backwards.
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (whole < 0) digits[n++] = '-';
        if (n > len) {
            out.append(static_cast<size_t>(len), '*');
            return;
        }
        out.append(static_cast<size_t>(len - n), ' ');
        while (n > 0) out += digits[--n];
        return;
    }
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", len, dec, value);
    // n is the length the full text would have had, even when buf was too small. As len is at most
    // 255, any text that passes this test is complete in buf.
    if (n < 0 || n > len) {
        out.append(static_cast<size_t>(len), '*');
        return;
    }
    // snprintf may write the locale's decimal comma. Only the new characters are changed, since
    // commas in earlier parts of out are data.
    const size_t from = out.size();
    out.append(buf, static_cast<size_t>(n));
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] == ',') out[i] = '.';
}

// Reads blanks, an optional sign, digits and an optional fraction, then stops at the first
// character that does not fit: "42xyz" is 42 and an all-blank field is 0. p needs no terminator,
// as len bounds every read.
double xbParseNumber(const char* p, int len)
{
    // By hand, so that the process locale's decimal mark does not matter.
    int i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    double v = 0;
    while (i < len && p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i++] - '0');
    if (i < len && p[i] == '.') {
        // Each decimal digit weighs a tenth of the one before: "3.25" is 3 + 2*0.1 + 5*0.01.
        double scale = 0.1;
        for (++i; i < len && p[i] >= '0' && p[i] <= '9'; ++i, scale /= 10) v += (p[i] - '0') * scale;
    }
    return negative ? -v : v;
}
