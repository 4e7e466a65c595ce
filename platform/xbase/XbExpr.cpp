#include "platform/xbase/XbExpr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

constexpr int kMaxStrLen = 255;  // xbStrNumber's widest text

class Parser {
public:
    Parser(const std::string& text, const std::vector<XbFieldDef>& fields) : s_(text), fields_(fields) {}

    std::unique_ptr<Node> parseAll(std::string& error)
    {
        auto n = parseSum();
        skipBlanks();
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
            auto n = parseSum();
            if (n && !accept(')')) fail("missing )");
            return error_.empty() ? std::move(n) : nullptr;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            size_t start = pos_;
            while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Number;
            n->number = std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
            return n;
        }
        if (c == '"' || c == '\'') {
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
            for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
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
            n->field = static_cast<int>(i);
            switch (fields_[i].type) {
            case 'N':
            case 'F': n->kind = Kind::Number; break;
            case 'L': n->kind = Kind::Logical; break;
            case 'M': fail("memo field " + name + " cannot be used in an expression"); break;
            default: n->kind = Kind::Text;
            }
            return error_.empty() ? std::move(n) : nullptr;
        }
        fail("no field " + name);
        return nullptr;
    }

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

XbValue evalNode(const Node& n, const std::vector<XbFieldDef>& fields, const std::string& rec)
{
    XbValue v;
    v.kind = n.kind;
    switch (n.op) {
    case Node::Op::Field: {
        const XbFieldDef& f = fields[n.field];
        size_t at = 1 + static_cast<size_t>(f.offset);
        std::string raw = at + f.len <= rec.size() ? rec.substr(at, f.len) : std::string(f.len, ' ');
        if (n.kind == Kind::Number) v.number = xbParseNumber(raw.data(), static_cast<int>(raw.size()));
        else if (n.kind == Kind::Logical) v.logical = !raw.empty() && std::strchr("TtYy", raw[0]) != nullptr;
        else v.text = raw;
        break;
    }
    case Node::Op::Number: v.number = n.number; break;
    case Node::Op::Text: v.text = n.text; break;
    case Node::Op::Upper: v.text = xbUpper(evalNode(*n.args[0], fields, rec).text); break;
    case Node::Op::Str: {
        double x = evalNode(*n.args[0], fields, rec).number;
        int len = n.args.size() > 1 ? static_cast<int>(evalNode(*n.args[1], fields, rec).number) : 10;
        int dec = n.args.size() > 2 ? static_cast<int>(evalNode(*n.args[2], fields, rec).number) : 0;
        v.text = xbStrNumber(x, len, dec);
        break;
    }
    case Node::Op::Plus:
    case Node::Op::Minus: {
        XbValue a = evalNode(*n.args[0], fields, rec);
        XbValue b = evalNode(*n.args[1], fields, rec);
        if (n.kind == Kind::Number) {
            v.number = n.op == Node::Op::Plus ? a.number + b.number : a.number - b.number;
        } else if (n.op == Node::Op::Plus) {
            v.text = a.text + b.text;
        } else {
            // dBASE "-": the left text's trailing blanks move to the end of the result.
            size_t keep = a.text.find_last_not_of(' ');
            keep = keep == std::string::npos ? 0 : keep + 1;
            v.text = a.text.substr(0, keep) + b.text + std::string(a.text.size() - keep, ' ');
        }
        break;
    }
    case Node::Op::Not: v.logical = !evalNode(*n.args[0], fields, rec).logical; break;
    case Node::Op::Deleted: v.logical = !rec.empty() && rec[0] == '*'; break;
    }
    return v;
}

}  // namespace

XbExpr::~XbExpr() = default;

std::unique_ptr<XbExpr> XbExpr::compile(const std::string& text, const std::vector<XbFieldDef>& fields,
                                        std::string& error)
{
    Parser p(text, fields);
    auto root = p.parseAll(error);
    if (!root) return nullptr;
    std::unique_ptr<XbExpr> e(new XbExpr);
    e->root_ = std::move(root);
    e->fields_ = &fields;
    return e;
}

XbValue XbExpr::eval(const std::string& record) const { return evalNode(*root_, *fields_, record); }

XbValue::Kind XbExpr::kind() const { return root_->kind; }

std::string xbUpper(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
            ++i;  // the trail byte of a double-byte character may look like a letter
        } else if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string xbStrNumber(double value, int len, int dec)
{
    if (len < 1) len = 1;
    if (len > 255) len = 255;
    if (dec < 0) dec = 0;
    if (dec > 0 && dec > len - 2) dec = len > 2 ? len - 2 : 0;
    char buf[400];
    if (!std::isfinite(value)) return std::string(len, '*');
    if (dec == 0) value = std::round(value);  // halves away from zero, as dBASE does
    // Whole numbers by the integer conversion: the same digits, many times faster than %f.
    int n = dec == 0 && std::fabs(value) < 1e18 ? std::snprintf(buf, sizeof buf, "%*lld", len, (long long)value)
                                                : std::snprintf(buf, sizeof buf, "%*.*f", len, dec, value);
    if (n < 0 || n > len) return std::string(len, '*');
    std::string out(buf, n);
    for (auto& c : out)
        if (c == ',') c = '.';
    return out;
}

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
        double scale = 0.1;
        for (++i; i < len && p[i] >= '0' && p[i] <= '9'; ++i, scale /= 10) v += (p[i] - '0') * scale;
    }
    return negative ? -v : v;
}
