#pragma once
// The instruction-list compiler: turns one text line into a program line (code word, info
// word, operands, comment) and checks its operands against the object catalogue. Every
// problem is a numbered message in the returned status; a line that fails keeps its text.

#include <memory>
#include <string>
#include <unordered_map>

#include "common/vqStatus.h"
#include "common/vqString.h"

class vqLine;
class vqLineScanner;
class vqILParser;
class vqPLCObjectList;

// Operand type, 3 bits per operand in the line info word.
enum opTypes : int {
    opDecimal = 0,
    opHex = 1,
    opBitString = 2,
    opObject = 3,
    opSymbol = 4,
    opIndexed = 5,
    opWord = 6,
    opInvalid = 7,
};

class vqLineBuilder {
public:
    explicit vqLineBuilder(vqPLCObjectList* objects);
    ~vqLineBuilder();
    vqLineBuilder(const vqLineBuilder&) = delete;
    vqLineBuilder& operator=(const vqLineBuilder&) = delete;

    // Compiles text into line; an over-long text is cut in the caller's string.
    vqStatus compileLine(vqLine* line, vqString& text);
    vqStatus revalidateOperands(vqLine* line);
    void setVersion(int v) { version = v; }
    int getVersion() const { return version; }
    unsigned long info() const;

    // Building operations, called by the scanner and the parser while they read a line.
    void addOperand(const char* text, opTypes kind, int sign);
    void addIndex(const char* text, opTypes kind);
    void setExtension(const char* text, int which);
    void setComment(const char* text, const char* suffix);
    void instrucInfo(unsigned long code);
    void tokenInfo(int token);
    void modifyInstruc(unsigned long modifier);
    void errorLog(long what);

    static long aBtol(const char* text);
    static long aHtol(const char* text);

    // Operand attribute pseudo-types of the checks.
    enum : int {
        attrDecimal = 127,
        attrHex = 126,
        attrBitString = 125,
        attrIndexed = 122,
        attrWord = 121,
        attrUnresolved = 0,
    };

private:
    void reset();
    void validateOperands();
    void checkRange(const char* text, unsigned long kind);
    void checkType(int position, const char* text, const char* index, unsigned long attributeType);
    void keep(int k, int attributeType, int length);

    // What the catalogue says of an address text ("%..."): it depends on the text alone, so
    // it is kept for the next line that names the same address.
    struct AddressInfo {
        bool found = false;
        int attr = 0;
        int x = -1;
        int y = -1;
        long low = 0, high = 0;
    };
    AddressInfo lookUpAddress(const char* text);
    std::unordered_map<std::string, AddressInfo> addressCache;
    bool storeField(int i, const char* text);  // 5067 when the text does not fit

    vqLine* line = nullptr;
    vqStatus status;
    vqPLCObjectList* objects;
    std::unique_ptr<vqLineScanner> scanner;
    std::unique_ptr<vqILParser> parser;
    int length1 = -1, length2 = -1;
    int attr1 = 0, attr2 = 0;
    int commentCut = 0;
    vqString dotExtension, colonExtension;
    int operandCount = 0;
    int version = 2;
    int refusals = 0;  // messages that only refuse a recognised form (Grafcet, MCS, MCR)
};
