// The cross-reference of a program: for every operand the lines (or rungs) that use it and with
// which instruction, one record per (operand, line or rung, instruction) with an occurrence
// count, in a temporary xBase table of the work folder. The table writes the fixed-width
// listing file the cross-reference window reads back, and prints through the print manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "common/vqTableList.h"
#include "model/program/vqReference.h"

class vqLineArray;
class vqPLCObjectList;
class vqPrintManager;

// What a generation covers and how a listing is ordered; kept by the main frame.
struct CXrefOptions {
    static constexpr int kElementFlags = 24;
    unsigned char allElements = 0;
    unsigned char wholeProgram = 0;
    // Flags 1 to 24 of the element kinds, in the order of the options dialog's boxes.
    unsigned char elements[kElementFlags] = {};
    int32_t start = 0;
    int32_t end = 0;
    // Only its low byte counts: non-zero by program line, zero by user rung.
    int32_t byLine = 0;
    // 0 operand, 1 symbol, 2 operator, 3 line or rung; any other value sorts as 0.
    int32_t sortMode = 0;

    bool isByLine() const { return (byLine & 0xFF) != 0; }
};

// The fields of one table record.
class CXrefRecord {
public:
    static constexpr int kResolvedWidth = 20;
    static constexpr int kSymbolWidth = 37;

    CXrefRecord();
    CXrefRecord(const CXrefRecord& other);
    // Copies the texts and the numbers, not the record number.
    CXrefRecord& operator=(const CXrefRecord& other);
    virtual ~CXrefRecord();

    void set(const char* resolvedText, const char* symbolText, long line, long rung, long code, long type, long x,
             long y, long sort, long occur);
    // 0 on success; -1 when a field is missing, else the library's result.
    int read(DATA4St* table);
    int write(DATA4St* table, int flush);
    int append(DATA4St* table);

    char resolved[kResolvedWidth + 1];
    char symbolic[kSymbolWidth + 1];
    int32_t lineNumber = -1;
    int32_t rungNumber = -1;
    int32_t opCode = -1;
    int32_t xAddress = -1;
    int32_t yAddress = -1;
    int32_t objectType = -1;
    int32_t sortOrder = -1;
    int32_t occurrences = 1;
    int32_t recordNumber = -1;

private:
    int assignFields(DATA4St* table);

    // The fields of the table last written, found by name once.
    FIELD4St fields_[10];
};

class CXrefTable {
public:
    // Receives each progress text of a generation (code page 936), for the status bar.
    using Progress = std::function<void(const char*)>;

    // Creates and opens a new empty table in the work folder; a table that cannot be opened
    // shows 2504 and leaves an object whose operations fail.
    CXrefTable(vqLineArray* program, vqPLCObjectList* objects, vqTableList& tables, Progress progress = {});
    // Closes the table and deletes its files.
    ~CXrefTable();
    CXrefTable(const CXrefTable&) = delete;
    CXrefTable& operator=(const CXrefTable&) = delete;

    // Neither the program nor the object list changed since the last generation; both change
    // flags are asked (and cleared when clear is set).
    bool isUpToDate(unsigned char clear);
    bool isComplete() const { return complete_ != 0; }
    // Refills the table; done is true once the pass ran to its end. The status is empty: an
    // operand that does not resolve is recorded as it was written.
    vqStatus generate(const CXrefOptions& options, bool& done);

    // The listing file: 77 characters and CR LF a line (2505, 2506, 2002 on failure).
    vqStatus writeListing(const char* path, const CXrefOptions& options);
    bool isListingEmpty() const { return listingLines_ < 1; }
    long listingLines() const { return listingLines_; }
    // Prints into an opened job; 5409 when the user cancelled a printer job.
    vqStatus print(vqPrintManager& printer, const CXrefOptions& options);

    // The table's path without extension, and its record count (-1 when it is not open).
    const std::string& tablePath() const { return path_; }
    long recordCount();
    bool isOpen() const { return table_.isOpen() != 0; }

    // A listing file name of the work folder that no file holds yet.
    static std::string newListingPath();

    // Pure parts of the rules, public for tests.
    static long ladderCode(long code);
    // The operator's text; false for the codes that have none of their own.
    static bool operatorText(long code, bool ladder, std::string& text);
    static bool passesFilter(const CXrefOptions& options, const CXrefRecord& record);

private:
    struct Resolution {
        vqReference reference;
        vqStatus status;
    };
    struct Merged {
        long record;
        long occurrences;
    };

    vqStatus addReference(long code, const char* operand, const CXrefOptions& options);
    vqStatus resolve(const vqString& word, unsigned char useSymbols);
    std::string mergeKey(const CXrefRecord& record, const CXrefOptions& options) const;
    long seekRecord(const std::string& key, const CXrefOptions& options);
    void writeOccurrences();
    void setAttributeSortAddress(vqReference& reference);
    bool ladderRung(int rung, const CXrefOptions& options);
    void showProgress(int percent);

    vqLineArray* program_;
    vqPLCObjectList* objects_;
    vqTableHandle table_;
    Progress progress_;
    std::string path_;
    vqReference work_;
    const vqReference empty_;
    int seekTag_ = 0;
    // Controller line and user rung of the line in hand.
    int lineNumber_ = 0;
    int rung_ = 0;
    TAG4St tags_[6];
    long listingLines_ = 0;
    unsigned char complete_ = 0;
    CXrefRecord record_;
    // During a generation: each operand text resolved once, and the record and count of each
    // merge key appended, so that a reference is merged without a seek in the table.
    std::unordered_map<std::string, Resolution> resolved_;
    std::unordered_map<std::string, Merged> merged_;
    // The table still held records the generation did not append (its zap failed): those are
    // found by their tag.
    bool leftovers_ = false;
};
