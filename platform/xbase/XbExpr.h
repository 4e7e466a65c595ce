// Key and filter expressions of xBase tags, compiled once against a table's fields and
// evaluated on raw record images (deletion byte first).
#pragma once

#include <memory>
#include <string>
#include <vector>

struct XbFieldDef {
    std::string name;  // upper case, as stored
    char type = 'C';
    int len = 0;
    int dec = 0;
    int offset = 0;  // in the record image, after the deletion byte
};

struct XbValue {
    enum class Kind { Text, Number, Logical };
    Kind kind = Kind::Text;
    std::string text;
    double number = 0;
    bool logical = false;
};

class XbExpr {
public:
    struct Node;
    ~XbExpr();

    // Null on a syntax or type error, with the reason in error.
    static std::unique_ptr<XbExpr> compile(const std::string& text, const std::vector<XbFieldDef>& fields,
                                           std::string& error);

    XbValue eval(const std::string& record) const;
    // The text of a text expression into out (replacing what it held; its room is kept).
    void evalText(const std::string& record, std::string& out) const;
    bool evalLogical(const std::string& record) const;
    XbValue::Kind kind() const;

private:
    XbExpr() = default;
    std::unique_ptr<Node> root_;
    const std::vector<XbFieldDef>* fields_ = nullptr;
};

// dBASE text helpers, shared with the table code.
std::string xbUpper(const std::string& s);  // ASCII letters only; double-byte text kept
std::string xbStrNumber(double value, int len, int dec);
void xbAppendStrNumber(std::string& out, double value, int len, int dec);
void xbUpperInPlace(std::string& s, size_t from);  // from byte from on
double xbParseNumber(const char* p, int len);
