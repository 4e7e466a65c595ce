// The data page without its window: up to 64 rows of PLC data objects with their live and
// retained values and display formats, the editing of the rows (insert, delete, edit, the next
// or previous object, the next format), the row texts, and the page's file entries. The view
// shows the statuses these return; nothing here shows a box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "plc/vqPlcDataPage.h"

class CAnimationTable;
class vqPLCObjectList;
class vqPlc;

namespace dataformat {

enum Format { Decimal = 0, Hexadecimal = 1, Binary = 2, Ascii = 3 };

// The value's low 16 bits as the dialogs show them: "%d" of the signed word, "%.4X", sixteen
// binary digits, or the two bytes as characters. A byte that cannot stand as itself (a zero,
// a control or non-ASCII byte, the backslash) is written \xNN or \\, and a zero high byte is
// left out, so that the text reads back as the same word.
std::string valueText(uint32_t value, int format);
// The value as a row shows it: hexadecimal with "16#", characters between quotes.
std::string rowValueText(uint32_t value, int format);
// Reads a text of the format (hexadecimal upper-cased, blanks compressed but in ASCII): false
// for a text that does not read; decimal limited to -32768..32767 when signedRange is set.
// The value keeps the low 16 bits.
bool parse(const std::string& text, int format, bool signedRange, uint32_t& value);

// File format codes: 0 no retained value, 1 hexadecimal, 2 decimal, 3 binary, 4 ASCII.
uint32_t fileCode(int format, bool hasRetained);
int formatOfCode(uint32_t code);

// Whether a parsed value suits the named object (message 1776 or the attribute's range check);
// a whole object takes any value. The text is the one the value was read from.
vqStatus checkForObject(vqPLCObjectList& objects, const char* name, unsigned char useSymbols, const std::string& text,
                        int format, uint32_t value);

}  // namespace dataformat

class CDataRow {
public:
    CDataRow(const char* name, const char* symbol, uint32_t current, uint32_t retained, bool hasRetained, int format,
             int valueSize);
    virtual ~CDataRow() = default;

    void setRetained(uint32_t value)
    {
        retained = value;
        hasRetained = true;
    }

    vqString name;
    vqString symbol;
    uint32_t current = 0;
    bool hasCurrent = false;
    bool forced = false;
    uint32_t retained = 0;
    bool hasRetained = false;
    int format = 0;
    int valueSize = 0;
};

class CDataPage {
public:
    static constexpr int kMaxRows = 64;

    explicit CDataPage(vqPLCObjectList* objects) : objects_(objects) {}

    // The table the rows' names join while live values run; null while they are off.
    void setLiveTable(CAnimationTable* table) { live_ = table; }
    CAnimationTable* liveTable() const { return live_; }

    int count() const { return static_cast<int>(rows_.size()); }
    bool full() const { return count() >= kMaxRows; }
    CDataRow& row(int i) { return *rows_[static_cast<size_t>(i)]; }
    const CDataRow& row(int i) const { return *rows_[static_cast<size_t>(i)]; }
    int find(const char* name) const;
    bool clickedIsRow() const { return clicked >= 0 && clicked < count(); }
    std::string rowText(int i) const;

    // Adds the object, or every animatable component of a whole object, after the current row.
    vqStatus addObject(const char* name, const char* symbol, bool hasRetained, uint32_t retained, int format);
    // Deletes the current row. onlyRowWhileLive tells the caller that the last row went while
    // live values ran, so that it stops them.
    vqStatus deleteCurrent(bool& onlyRowWhileLive);
    // The current row takes the dialog's result: the same object keeps its row, another
    // replaces it in place once it has been added, so a name that fails leaves the row as it was.
    vqStatus editCurrent(const char* name, const char* symbol, bool hasRetained, uint32_t retained, int format);
    // The neighbouring address of name (1756 when there is none, empty result on failure).
    vqString adjacentName(const char* name, bool next, vqStatus& status);
    vqStatus addAdjacent(bool next);
    vqStatus nextFormat();
    // Every row deleted, their names out of the live table.
    void removeAllRows();

    // The rows as file entries, in order.
    std::vector<OBJECT> entries() const;
    vqStatus save(vqPlc& plc, const char* file);
    // Reads the file and resolves every entry before any row changes: a file that cannot be
    // read, or an entry that is no data-page object or a second time on the page, leaves the
    // page as it was.
    vqStatus load(vqPlc& plc, const char* file);

    int current = 0;
    int clicked = 0;
    bool modified = false;

private:
    vqStatus addRow(std::unique_ptr<CDataRow> row);
    void eraseRow(int index);

    vqPLCObjectList* objects_;
    CAnimationTable* live_ = nullptr;
    std::vector<std::unique_ptr<CDataRow>> rows_;
};
