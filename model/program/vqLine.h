#pragma once
// A program line with the object list through which its addresses show as symbols; renders
// the line as instruction-list text for the editors, the clipboard, the controller and print.

#include "model/program/vqDBLine.h"

class vqPLCObjectList;
class vqLineBuilder;

class vqLine : public vqDBLine {
public:
    vqLine();
    vqLine(const vqLine& other);
    vqLine& operator=(const vqLine& other);
    ~vqLine() override;

    void setObjList(vqPLCObjectList* list) { objList = list; }
    vqPLCObjectList* getObjList() const { return objList; }

    unsigned long lineOperator() const { return instruc; }
    char* comment() const { return commentText.charText(); }
    int numOperands() const { return int(info & 3); }
    int opType(int i) const { return int((info >> (3 * i - 1)) & 7); }
    unsigned char animatable(int i) const { return opType(i) == 3 && !(info & 0x800); }

    // Text of operand field i (1-6); with symbolic, the field's symbol when it has one, in the
    // shared buffer (valid until the next such call). Any other i returns the buffer unchanged.
    char* op(unsigned long i, unsigned char symbolic);

    void text(vqString& out, unsigned char symbolic, unsigned char withComment, unsigned char bodyOnly);
    void print(vqString& out, unsigned char symbolic, unsigned char full, unsigned char noComment);

    static int printColumns;
    static int lineIndent;
    static constexpr int commentColumn = 30;

private:
    friend class vqLineBuilder;

    void setOp(int i, vqString& value);
    void buildText(vqString& out, unsigned char symbolic, unsigned char bodyOnly);
    void breakUpInstruc(vqString& out, unsigned char symbolic, unsigned char full);
    void addOperand(vqString& out, int i, unsigned char symbolic);
    void addModifier(vqString& out, unsigned char symbolic, unsigned char bodyOnly);
    // The symbol of an address text, or "" when it has none (or no object list is set).
    vqString symbolOf(const char* address) const;

    vqPLCObjectList* objList = nullptr;

    static constexpr int kBufferSize = 256;
    static char buffer[kBufferSize];
};
