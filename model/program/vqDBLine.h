#pragma once
// One program line as stored: instruction code word, line info word, three operand texts
// with their index texts, and the comment.

#include <cstdint>

#include "common/vqString.h"

class vqDBLine {
public:
    // Each operand and index field holds at most 37 characters and the terminator.
    static constexpr int kFieldSize = 38;
    static constexpr int kFieldMax = kFieldSize - 1;

    vqDBLine();
    vqDBLine(const vqDBLine& other);
    vqDBLine& operator=(const vqDBLine& other);
    virtual ~vqDBLine();

    uint32_t getInfo() const { return info; }
    void setInfo(uint32_t value) { info = value; }
    uint32_t getInstruc() const { return instruc; }
    void setInstruc(uint32_t value) { instruc = value; }

    // Operand fields 1-6: 1-3 the operand texts, 4-6 their index texts; "" for any other i.
    const char* field(int i) const;
    // Copies at most 37 characters; false (and the text cut) when it was longer.
    bool setField(int i, const char* text);

    const vqString& getComment() const { return commentText; }
    void setComment(const char* text) { commentText = text ? text : ""; }

    // Both words 0, every text empty.
    void clearRecord();

protected:
    void copyFields(const vqDBLine& other);

    uint32_t info = 0;
    uint32_t instruc = 0;
    // In declaration order: operand 1, index 1, operand 2, index 2, operand 3, index 3.
    char texts[6][kFieldSize] = {};
    vqString commentText;

private:
    static int slot(int i);  // field number 1-6 to the slot of texts, -1 outside
};
