// vqObjBase: one record of a symbol table held in memory, moved to and from the xBase
// table field by field. vqPLCObject: the meaning of those fields (kind, instance
// numbers, index ranges, information bits) and the one-line text form of a record.
#pragma once

#include <cstdint>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "platform/xbase/xbase.h"

class vqTableHandle;

class vqObjBase {
public:
    // Widths of the address and symbol fields, terminator not counted.
    static constexpr int resolvedWidth = 20;
    static constexpr int symbolicWidth = 39;

    vqObjBase();
    vqObjBase(const vqObjBase& other);
    vqObjBase& operator=(const vqObjBase& other);
    virtual ~vqObjBase();

    long recno() const { return recno_; }

    // 0 success, -1 a field is missing, else the library's result.
    int readIn(DATA4St& table, CODE4St& context);
    int readIn(vqTableHandle& table);
    int writeOut(DATA4St& table, int flush);
    int writeOut(vqTableHandle& table, int flush);
    int append(DATA4St& table);
    int append(vqTableHandle& table);

    int writeRESOLVED(DATA4St& t);
    int writeSYMBOLIC(DATA4St& t);
    int writeCOMMENT(DATA4St& t);
    int writeNUMADDR(DATA4St& t);
    int writeNUMATTR(DATA4St& t);
    int writeXADDRESS(DATA4St& t);
    int writeYADDRESS(DATA4St& t);
    int writeTYPE(DATA4St& t);
    int writeOWNEDBY(DATA4St& t);
    int writeINFO(DATA4St& t);
    int writeSORTORDR(DATA4St& t);
    int writeRESOLVED(vqTableHandle& t);
    int writeSYMBOLIC(vqTableHandle& t);
    int writeCOMMENT(vqTableHandle& t);
    int writeNUMADDR(vqTableHandle& t);
    int writeNUMATTR(vqTableHandle& t);
    int writeXADDRESS(vqTableHandle& t);
    int writeYADDRESS(vqTableHandle& t);
    int writeTYPE(vqTableHandle& t);
    int writeOWNEDBY(vqTableHandle& t);
    int writeINFO(vqTableHandle& t);
    int writeSORTORDR(vqTableHandle& t);

    // 0 on success (the table is left closed), else the creation's result.
    static int create(vqTableHandle& handle, const char* name);
    // Non-zero when the table was created (and closed again), 0 when creation failed.
    static int create(CODE4St& context, const char* name);
    static void destroy(const char* name);
    static const FIELD4INFO* fieldInfo();
    static const TAG4INFO* tagInfo();

protected:
    void copyFields(const vqObjBase& other);
    int setFields(DATA4St& table);
    int writeLongField(DATA4St& t, const char* field, int32_t value);
    int writeTextField(DATA4St& t, const char* field, const char* text);

    char resolved[resolvedWidth + 1];
    char symbolic[symbolicWidth + 1];
    vqString comment;
    int32_t numAddr = 0;
    int32_t numAttr = 0;
    int32_t xAddr = 0;
    int32_t yAddr = 0;
    int32_t type = 0;
    int32_t ownedByKind = 0;
    int32_t info = 0;
    int32_t sortOrder = 0;
    int32_t recno_ = 0;
};

class vqPLCObject : public vqObjBase {
public:
    static constexpr char blankString = '$';
    static constexpr int cmtStartCount = 10;
    // The object list's text buffers: a whole line, and the comment read back.
    static constexpr int lineBufferSize = 580;
    static constexpr int commentBufferSize = 516;

    static constexpr int32_t undefinedType = 1000;
    static constexpr int32_t immediateType = 30;

    static constexpr long commentableBit = 1;
    static constexpr long notRemovableBit = 2;
    static constexpr long usedBit = 4;

    vqPLCObject();
    vqPLCObject(const vqPLCObject& other);
    vqPLCObject& operator=(const vqPLCObject& other);
    ~vqPLCObject() override;
    // Catalogue entries; info comes before ownedBy here. Texts are cut to their widths.
    vqPLCObject(const char* resolved, const char* symbolic, const char* comment, long numAddr, long numAttr, long xAddr,
                long yAddr, long type, long info, long ownedBy, long sortOrder);

    void initUndef();

    void getSymbolic(vqString& out) const { out = symbolic; }
    void getResolved(vqString& out) const { out = resolved; }
    void getComment(vqString& out) const { out = comment; }
    const char* symbolicText() const { return symbolic; }
    const char* resolvedText() const { return resolved; }
    const vqString& commentText() const { return comment; }

    // Refused with 2005 (object unchanged) when longer than its field.
    vqStatus setSymbolic(const vqString& text);
    vqStatus setComment(const vqString& text);
    vqStatus setResolved(const vqString& text);

    int getNumAddresses() const { return numAddr; }
    int getNumAttributes() const { return numAttr; }
    int getXAddr() const { return xAddr; }
    int getYAddr() const { return yAddr; }
    int getType() const { return type; }
    long getSortOrder() const { return sortOrder; }
    void getAddrRange(int& xmin, int& xmax, int& ymin, int& ymax) const;
    static void addrRangeOf(int type, int& xmin, int& xmax, int& ymin, int& ymax);

    void ownedBy(int kind) { ownedByKind = static_cast<int32_t>(kind); }
    int ownedBy() const { return ownedByKind; }
    unsigned char used() const { return (info & usedBit) != 0; }
    void used(unsigned char on);
    unsigned char isCommentable() const { return (info & commentableBit) != 0; }
    unsigned char isRemovable() const { return (info & notRemovableBit) == 0; }
    void setInfoBit(long mask) { info |= static_cast<int32_t>(mask); }
    void clearInfoBit(long mask) { info &= ~static_cast<int32_t>(mask); }
    long getInfo() const { return info; }

    // Writes the text form into buffer (size bytes); the length written, or -1 when the
    // line and its terminator do not fit (buffer then holds an empty text).
    int putDataToBuffer(char* buffer, int size) const;
    // Reads the text form; 0 on success, -1 when the line is no text form of an object
    // (fewer than ten blanks, a word wider than its field, a comment wider than 516
    // bytes): the object is then left unchanged.
    int getDataFromBuffer(const char* buffer);
};
