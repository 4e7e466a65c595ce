// xBase tables: dBASE III files with a memo file (".DBT") and index tags whose
// descriptions live in a tag file (".MDX", our own format; the indexes are rebuilt in
// memory when a table is opened, so other dBASE readers see a plain memo table).
//
// One table is one open `DATA4St`; copies of it share the table. Every operation takes the
// table (or a field) and fails cleanly, with an error code, on a null or closed table, so a
// caller may pass on whatever a table handle gave it.
//
// Results: 0 on success; XB_AFTER / XB_EOF / XB_BOF for positioning outcomes; a negative
// XB_ERR_ code on failure, with a text in xbLastError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Field description of a new table; a list ends with an entry whose name is null.
// type is 'C' (character, length 1-254), 'N' (numeric, length 1-20) or 'M' (memo, length 10).
struct FIELD4INFO {
    const char* name;
    int16_t type;
    uint16_t len;
    uint16_t dec;
    uint16_t nulls;
};

// Tag description of a new table; a list ends with an entry whose name is null.
// The key is a character expression over the fields: field names, UPPER(), STR(n,len,dec),
// numbers, quoted texts, + and - (the dBASE concatenations, or arithmetic on numbers).
// The filter (null or empty: none) is a logical expression: DELETED(), .NOT.
struct TAG4INFO {
    const char* name;
    const char* expression;
    const char* filter;
    int16_t unique;
    uint16_t descending;
};

// A library context: settings and the last failure of an open or create.
struct CODE4St {
    std::string defaultPath;  // prefixed to relative table names when not empty
    int version = 0;
    int reportOpenErrors = 1;  // a failed open or create is also written to stderr
    int reportTagErrors = 1;   // a tag name not found is also written to stderr
    unsigned char safety = 1;  // create refuses to replace a table that exists
    int errorCode = 0;         // last failure, 0 after a success
    std::string errorText;
};

class XbTable;

// An open table. Copies share it; xbClose closes it for every copy.
struct DATA4St {
    std::shared_ptr<XbTable> impl;
};

// A tag of a table, by its position in the tag file (1 = first); 0 = none, natural order.
// It stays valid across a close and a reopen of the same table.
struct TAG4St {
    int number = 0;
    explicit operator bool() const { return number > 0; }
    bool operator==(const TAG4St&) const = default;
};

// A field of an open table; false when the name was not found or the table is gone.
struct FIELD4St {
    std::weak_ptr<XbTable> table;
    int index = -1;
    explicit operator bool() const { return index >= 0; }
};

enum : int {
    XB_OK = 0,
    XB_AFTER = 2,         // seek: not found, positioned on the next key
    XB_EOF = 3,           // at (or moved to) the end of file
    XB_BOF = 4,           // moved before the first record
    XB_ERR_TABLE = -10,   // null or closed table, or no such field
    XB_ERR_OPEN = -20,    // a file cannot be opened or created
    XB_ERR_READ = -21,    // a file is short or cannot be read
    XB_ERR_WRITE = -22,   // a write failed or was short
    XB_ERR_FORMAT = -30,  // a file's content is not a valid table
    XB_ERR_EXPR = -40,    // bad key or filter expression
    XB_ERR_DATA = -50,    // bad field or tag description, or value too wide
    XB_ERR_RECORD = -60,  // no such record, or no current record
    XB_ERR_TAG = -70,     // no tag selected, or no such tag
    XB_ERR_EXISTS = -80,  // create over an existing table with safety on
};

// Context.
int xbInit(CODE4St& context, const char* defaultPath, int version);

// Tables. A name without extension gets ".DBF"; the memo and tag files share its base name.
std::unique_ptr<DATA4St> xbOpen(CODE4St& context, const char* name);
std::unique_ptr<DATA4St> xbCreate(CODE4St& context, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags);
int xbClose(DATA4St* table);  // writes a changed record first; 0 when it was not open
std::string xbLastError(const DATA4St* table);

// Tags.
TAG4St xbTag(DATA4St* table, const char* name);
TAG4St xbTagSelected(DATA4St* table);
int xbTagSelect(DATA4St* table, TAG4St tag);  // TAG4St{} selects the natural order

// Position. Moves write a changed current record first.
long xbRecNo(DATA4St* table);     // 0 while appending, count + 1 at end of file, -1: no table
long xbRecCount(DATA4St* table);  // -1: no table
int xbGo(DATA4St* table, long record);
int xbGoEof(DATA4St* table);
int xbTop(DATA4St* table);  // first record in the selected order
int xbSkip(DATA4St* table, long count);
int xbEof(DATA4St* table);  // non-zero past the last record
int xbBof(DATA4St* table);  // non-zero after a skip before the first
// Seeks the key in the selected tag. The key matches a key of the tag that begins with it
// (a key longer than the tag's keys is cut to their length): 0 found, XB_AFTER, XB_EOF.
int xbSeek(DATA4St* table, const char* key);

// Records.
int xbAppendStart(DATA4St* table, int useMemoEntries);  // new record from the current one
int xbBlank(DATA4St* table);
int xbAppend(DATA4St* table);
int xbFlush(DATA4St* table);
int xbDelete(DATA4St* table);                      // marks the current record deleted
int xbDeleted(DATA4St* table);                     // 1 when the current record is marked deleted
int xbPack(DATA4St* table);                        // removes the marked records; numbers stay dense
int xbZap(DATA4St* table, long first, long last);  // removes records first..last

// Fields of the current record.
FIELD4St xbField(DATA4St* table, const char* name);
int xbAssign(FIELD4St field, const char* text);  // blank-padded; longer text is cut
int xbAssignLong(FIELD4St field, long value);    // XB_ERR_DATA when it does not fit
int xbMemoAssign(FIELD4St field, const char* text);
long xbLong(FIELD4St field);
std::string xbStr(FIELD4St field);  // character field text, blank-padded
std::string xbMemoStr(FIELD4St field);
// Removes trailing blanks of text[0..len) in place, terminates it; returns the new length.
int xbTrim(char* text, int len);
