// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineInfo.h"
#include "model/program/vqPLCObjectList.h"

#include "workbench/xref/CXrefTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/vqPrintManager.h"
#include "common/vqWorkFolder.h"

namespace {

constexpr long kCancelled = 5409;
// Columns 0 to 76, the length of kSeparator without its terminator. The listing writes exactly
// this many bytes of each line, so the two must change together.
constexpr int kLineWidth = 77;
constexpr int kNameTries = 50;
// OCCUR is two digits wide: a count beyond it stays at its largest value.
constexpr long kMostOccurrences = 99;

// The tag expressions below use these field names, and kFieldNames repeats them in the same order,
// so a renamed or moved field has to be changed in all three places.
const FIELD4INFO kFields[] = {
    {"RESOLVED", 'C', 20, 0, 0}, {"SYMBOLIC", 'C', 37, 0, 0}, {"LINENUMB", 'N', 4, 0, 0}, {"RUNGNUMB", 'N', 4, 0, 0},
    {"LNOPERAT", 'N', 8, 0, 0},  {"XADDRESS", 'N', 6, 0, 0},  {"YADDRESS", 'N', 6, 0, 0}, {"OBJTYPE", 'N', 4, 0, 0},
    {"SORTORDR", 'N', 4, 0, 0},  {"OCCUR", 'N', 2, 0, 0},     {nullptr, 0, 0, 0, 0},
};

// In the order of the enum below: tags_ is filled by index from these names and read with the
// enum's values.
const char* const kTagNames[6] = {"RSLV_SORT", "SYMB_SORT", "LNUM_SORT", "OPER_SORT", "COMB_LINE", "COMB_RUNG"};
enum { RSLV_SORT, SYMB_SORT, LNUM_SORT, OPER_SORT, COMB_LINE, COMB_RUNG };

// The added offsets give the numbers a fixed width, so that their text sorts as the numbers do: a
// sort order of -1 becomes 1000, 2 becomes 1003 and 15 becomes 1016, where bare digits would put
// 15 before 2. COMB_LINE and COMB_RUNG are also the keys by which equal references are found, so a
// change to either has to be made in mergeKey too.
const TAG4INFO kTags[] = {
    {"RSLV_SORT", "STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0) - STR(linenumb+1000,4,0)",
     ".NOT. DELETED()", 0, 0},
    {"SYMB_SORT", "UPPER(symbolic) + STR(linenumb+1000,4,0)", ".NOT. DELETED()", 0, 0},
    {"LNUM_SORT", "STR(linenumb+1000,4,0) - STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0)",
     ".NOT. DELETED()", 0, 0},
    {"OPER_SORT",
     "STR(lnoperat+10000000,8,0) - STR(linenumb+1000,4,0) - STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - "
     "STR(yaddress+101,3,0)",
     ".NOT. DELETED()", 0, 0},
    {"COMB_LINE",
     "STR(linenumb+1000,4,0) - STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0) - "
     "STR(lnoperat+10000000,8,0)",
     ".NOT. DELETED()", 0, 0},
    {"COMB_RUNG",
     "STR(rungnumb+1000,4,0) - STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0) - "
     "STR(lnoperat+10000000,8,0)",
     ".NOT. DELETED()", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Shared by all tables of the process and raised before use, so the first name is XR000000 and two
// tables alive together do not get the same number. Listings count separately.
long tableCounter = -1;
long listingCounter = -1;

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// STR(value, width, 0) as the index computes it, so that a merge key equals the stored key even
// for a value too wide for its part (all '*' then).
void appendPart(std::string& key, long value, int width)
{
    char digits[24];
    int n = 0;
    // The magnitude is taken as unsigned because the smallest long has no positive counterpart.
    // Digits are collected from the last to the first and appended in reverse: with width 4, 1012
    // gives "1012", 7 gives three blanks and "7", and 12345 gives "****".
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    if (n > width) {
        key.append(size_t(width), '*');
        return;
    }
    key.append(size_t(width - n), ' ');
    while (n > 0) key += digits[--n];
}

// Copies text into a field buffer of room bytes, cut to fit and terminated.
void copyText(char* to, size_t room, const char* text)
{
    // A null text counts as empty. strnlen looks at no more than room - 1 bytes, which leaves the
    // last byte for the terminator.
    const size_t n = text ? strnlen(text, room - 1) : 0;
    if (n > 0) std::memcpy(to, text, n);
    to[n] = '\0';
}

// The index in this array is the one assignFields uses for its cached handles, so text(0) is
// RESOLVED and number(9) is OCCUR.
const char* const kFieldNames[10] = {"RESOLVED", "SYMBOLIC", "LINENUMB", "RUNGNUMB", "LNOPERAT",
                                     "XADDRESS", "YADDRESS", "OBJTYPE",  "SORTORDR", "OCCUR"};

// The sort order as SORTORDR stores it: its low 16 bits, read as a signed number, so that the
// empty object's 65535 is kept as -1, fits the four-digit field and sorts before every kind.
long storedSortOrder(long sort) { return static_cast<int16_t>(static_cast<uint16_t>(sort & 0xFFFF)); }

// Copies text to its column of the line buffer and blank-pads it to the line's end, so that a
// column written later cuts it.
void padColumn(char* line, const char* text, int column)
{
    // Columns have to be written from left to right, since each call blanks everything after its
    // text. An operand begins at column 2, behind "| ", and the symbol column starts at 13, so at
    // most 11 of its characters stay visible.
    int i = column;
    for (const char* p = text; *p && i < kLineWidth; ++p) line[i++] = *p;
    for (; i < kLineWidth; ++i) line[i] = ' ';
}

// The plus signs stand at 0, 13, 52, 63 and 76, the columns where writeListing and print put their
// bars.
const char kSeparator[] = "+------------+--------------------------------------+----------+------------+";

struct OperatorEntry {
    long code;
    const char* text;
};

// The codes whose text is the same in both listing modes.
const OperatorEntry kCommonTexts[] = {
    {0x600, "N"},
    {0x700, "--(R)--"},
    {0x800, "--(S)--"},
    {0x850, "R"},
    {0x851, "S"},
    {0x900, "MPS"},
    {0xA00, "MPP"},
    {0xB00, "MRD"},
    {0xC00, ""},
    {0xD00, ""},
    {0xE00, ""},
    {0xF00, ""},
    {0x1000, " ) "},
    {0x1100, "F"},
    {0x1200, "[ := ]"},
    {0x1300, "[ := + ]"},
    {0x1400, "[ := - ]"},
    {0x1500, "[ := * ]"},
    {0x1600, "[ := / ]"},
    {0x1700, "[ := REM ]"},
    {0x1800, "[ := SQRT ]"},
    {0x1900, "[INC]"},
    {0x1A00, "[DEC]"},
    {0x1B00, "[ := AND ]"},
    {0x1C00, "[ := OR ]"},
    {0x1D00, "[ := XOR ]"},
    {0x1E00, "[ := NOT ]"},
    {0x1F00, "[ := SHL ]"},
    {0x2000, "[ := SHR ]"},
    {0x2100, "[ := ROL ]"},
    {0x2200, "[ := ROR ]"},
    {0x2300, "[ := BTI ]"},
    {0x2400, "[ := ITB ]"},
    {0x2500, "[ := STI ]"},
    {0x2600, "[ := ITS ]"},
    {0x2F00, "NOP"},
    {0x3000, "[READ]"},
    {0x3100, "[EXCH]"},
    {0x3600, " =*= POST"},
    {0x3700, "#"},
    {0x3800, " -*- "},
    {0x3900, " =*= "},
    {0x3A00, "#"},
    {0x3B00, "#D"},
    {0x3D00, "BLK: OUT"},
    {0x3E00, "BLK: END"},
    {0x3F00, "IN"},
    {0x4000, "U"},
    {0x4100, "CU"},
    {0x4200, "CD"},
    {0x4300, "I"},
    {0x4400, "O"},
    {0x6500, "[SHORT]"},
    {0x6501, "[OPEN]"},
};

// Indexed by the low four bits of a code, in the same order as the five lists that follow, so one
// index serves both listing modes: index 5 is "--[> ]--" here and "LD [> ]" in the first list.
const char* const kContactLadder[10] = {"--| |--",  "--|/|--",  "--|N|--",  "--|P|--",  "--[< ]--",
                                        "--[> ]--", "--[<>]--", "--[= ]--", "--[<=]--", "--[>=]--"};
const char* const kLdList[10] = {"LD",      "LDN",     "LDF",     "LDR",     "LD [< ]",
                                 "LD [> ]", "LD [<>]", "LD [= ]", "LD [<=]", "LD [>=]"};
const char* const kAndList[10] = {"AND",      "ANDN",     "ANDF",     "ANDR",     "AND [< ]",
                                  "AND [> ]", "AND [<>]", "AND [= ]", "AND [<=]", "AND [>=]"};
const char* const kAndParenList[10] = {"AND(",      "AND( N",    "AND( F",    "AND( R",    "AND( [< ]",
                                       "AND( [> ]", "AND( [<>]", "AND( [= ]", "AND( [<=]", "AND( [>=]"};
const char* const kOrList[10] = {"OR",      "ORN",     "ORF",     "ORR",     "OR [< ]",
                                 "OR [> ]", "OR [<>]", "OR [= ]", "OR [<=]", "OR [>=]"};
const char* const kOrParenList[10] = {"OR(",      "OR( N",    "OR( F",    "OR( R",    "OR( [< ]",
                                      "OR( [> ]", "OR( [<>]", "OR( [= ]", "OR( [<=]", "OR( [>=]"};

// A mode outside 1 to 3, such as the dialog's -1 for no choice, becomes 0, the order by operand.
int normalisedSortMode(const CXrefOptions& options)
{
    return options.sortMode >= 1 && options.sortMode <= 3 ? int(options.sortMode) : 0;
}

// Modes follow the dialog's list, where 2 is the operator and 3 the number. The tags stand the
// other way round there, so a mode cannot be used as an index into tags_.
int listingTag(int mode) { return mode == 1 ? SYMB_SORT : mode == 2 ? OPER_SORT : mode == 3 ? LNUM_SORT : RSLV_SORT; }

std::string numberText(const CXrefRecord& r, bool byLine)
{
    char buf[40];
    const long n = byLine ? r.lineNumber : r.rungNumber;
    if (r.occurrences >= 2) std::snprintf(buf, sizeof buf, "%4ld x%02ld", n, long(r.occurrences));
    else std::snprintf(buf, sizeof buf, "%4ld", n);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CXrefRecord::CXrefRecord()
{
    resolved[0] = '\0';
    symbolic[0] = '\0';
}

CXrefRecord::CXrefRecord(const CXrefRecord& other) { *this = other; }

// Copies the values only. The record number and the cached field handles are left as they were, so
// a copy is not tied to the other record's place in a table.
CXrefRecord& CXrefRecord::operator=(const CXrefRecord& other)
{
    if (this == &other) return *this;
    std::memcpy(resolved, other.resolved, sizeof resolved);
    std::memcpy(symbolic, other.symbolic, sizeof symbolic);
    lineNumber = other.lineNumber;
    rungNumber = other.rungNumber;
    opCode = other.opCode;
    xAddress = other.xAddress;
    yAddress = other.yAddress;
    objectType = other.objectType;
    sortOrder = other.sortOrder;
    occurrences = other.occurrences;
    return *this;
}

CXrefRecord::~CXrefRecord() = default;

// The record number is not touched here: it is set by read, write or append. Texts too long for
// the arrays are cut.
void CXrefRecord::set(const char* resolvedText, const char* symbolText, long line, long rung, long code, long type,
                      long x, long y, long sort, long occur)
{
    copyText(resolved, sizeof resolved, resolvedText);
    copyText(symbolic, sizeof symbolic, symbolText);
    lineNumber = int32_t(line);
    rungNumber = int32_t(rung);
    opCode = int32_t(code);
    objectType = int32_t(type);
    xAddress = int32_t(x);
    yAddress = int32_t(y);
    sortOrder = int32_t(sort);
    occurrences = int32_t(occur);
}

// Loads the record the table stands on. The blanks that pad a character field are dropped, so the
// texts compare equal to unpadded ones. When a field is missing it returns -1, and members read
// before that one have already changed.
int CXrefRecord::read(DATA4St* table)
{
    recordNumber = int32_t(xbRecNo(table));
    auto text = [table](const char* name, char* out, size_t room) {
        FIELD4St f = xbField(table, name);
        if (!f) return false;
        std::string s = xbStr(f);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        std::snprintf(out, room, "%s", s.c_str());
        return true;
    };
    auto number = [table](const char* name, int32_t& out) {
        FIELD4St f = xbField(table, name);
        if (!f) return false;
        out = int32_t(xbLong(f));
        return true;
    };
    if (!text("RESOLVED", resolved, sizeof resolved) || !text("SYMBOLIC", symbolic, sizeof symbolic)) return -1;
    if (!number("LINENUMB", lineNumber) || !number("RUNGNUMB", rungNumber) || !number("LNOPERAT", opCode) ||
        !number("XADDRESS", xAddress) || !number("YADDRESS", yAddress) || !number("OBJTYPE", objectType) ||
        !number("SORTORDR", sortOrder) || !number("OCCUR", occurrences))
        return -1;
    return 0;
}

int CXrefRecord::assignFields(DATA4St* table)
{
    // The fields are found again only for another table (or the same one reopened).
    if (!table) return -1;
    // The first handle stands for all ten, since they are found together. Keeping them saves ten
    // lookups by name for each record appended to the same table.
    if (fields_[0].table.lock() != table->impl)
        for (int i = 0; i < 10; ++i) fields_[i] = xbField(table, kFieldNames[i]);
    auto text = [this](int i, const char* value) { return fields_[i] && xbAssign(fields_[i], value) == 0; };
    auto number = [this](int i, long value) { return fields_[i] && xbAssignLong(fields_[i], value) == 0; };
    if (!text(0, resolved) || !text(1, symbolic) || !number(2, lineNumber) || !number(3, rungNumber) ||
        !number(4, opCode) || !number(5, xAddress) || !number(6, yAddress) || !number(7, objectType) ||
        !number(8, sortOrder) || !number(9, occurrences))
        return -1;
    return 0;
}

// Overwrites the record the table stands on, so the caller must have moved there first:
// addReference does it with a seek, writeOccurrences with xbGo.
int CXrefRecord::write(DATA4St* table, int flush)
{
    recordNumber = int32_t(xbRecNo(table));
    if (assignFields(table) != 0) return -1;
    return flush ? xbFlush(table) : 0;
}

// The new record is blanked before the fields are assigned, because blanking afterwards would wipe
// them. The record number is taken after xbAppend, and addReference keeps it so that
// writeOccurrences can come back to this record.
int CXrefRecord::append(DATA4St* table)
{
    if (xbAppendStart(table, 1) != 0 || xbBlank(table) != 0) return -1;
    if (assignFields(table) != 0) return -1;
    const int rc = xbAppend(table);
    recordNumber = int32_t(xbRecNo(table));
    return rc;
}

// ---------------------------------------------------------------------------------------------

CXrefTable::CXrefTable(vqLineArray* program, vqPLCObjectList* objects, vqTableList& tables, Progress progress)
    : program_(program), objects_(objects), table_(tables), progress_(std::move(progress))
{
    auto nameOf = [](long n) {
        char base[32];
        std::snprintf(base, sizeof base, "XR%06ld", n);
        return vqWorkFolder::file(base);
    };
    // The work folder is the process's own; a name some file holds already is passed over.
    path_ = nameOf(++tableCounter);
    for (int i = 0; i < kNameTries && exists(path_ + ".DBF"); ++i) path_ = nameOf(++tableCounter);
    // The table is opened only if it could be created. A failure of either step is logged and
    // shown as 2504, but the object is still constructed, and its tags are looked up only if use()
    // gives a table.
    const int created = table_.create(path_.c_str(), kFields, kTags);
    if (created == 0) table_.close();
    if (created != 0 || table_.open(path_.c_str()) != 0) {
        vqStatus st;
        st.log(2504);
        st.show(1);
    }
    if (DATA4St* t = table_.use())
        for (int i = 0; i < 6; ++i) tags_[i] = xbTag(t, kTagNames[i]);
}

// The table is closed before its files are removed. The results of unlink are not looked at, so an
// extension for which there is no file makes no difference.
CXrefTable::~CXrefTable()
{
    table_.close();
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) ::unlink((path_ + ext).c_str());
}

// Only picks a name and creates nothing, so a second call gives another name even if the first was
// never used.
std::string CXrefTable::newListingPath()
{
    auto nameOf = [](long n) {
        char base[32];
        std::snprintf(base, sizeof base, "XR%06ld.VWR", n);
        return vqWorkFolder::file(base);
    };
    std::string p = nameOf(++listingCounter);
    for (int i = 0; i < kNameTries && exists(p); ++i) p = nameOf(++listingCounter);
    return p;
}

long CXrefTable::recordCount() { return xbRecCount(table_.use()); }

// A missing program or object list counts as unchanged. generate clears both flags at its end, so
// this is true from then until one of the two reports a change.
bool CXrefTable::isUpToDate(unsigned char clear)
{
    // Both flags are asked every time, so that a clearing call clears both.
    const unsigned char programChanged = program_ ? program_->isChangedForXref(clear) : 0;
    const unsigned char objectsChanged = objects_ ? objects_->isChangedForXref(clear) : 0;
    return !programChanged && !objectsChanged;
}

// Decides for one rung whether ladder codes are recorded and ladder texts shown. Both listings ask
// again for each record, so they should be given the same line or rung choice as the generation.
// By line the answer is always no.
bool CXrefTable::ladderRung(int rung, const CXrefOptions& options)
{
    if (options.isByLine() || !program_ || !program_->getRB()) return false;
    return program_->getRB()->reversible(rung) == 1;
}

void CXrefTable::showProgress(int percent)
{
    if (!progress_) return;
    vqStatus text(2514, percent);
    progress_(text.error(0));
}

// Empties the table, then walks the instructions of the chosen range and passes each operand to
// addReference, which reads the line and rung numbers from lineNumber_ and rung_. Repeated uses
// are only counted during the walk, and the counts are written at the end.
vqStatus CXrefTable::generate(const CXrefOptions& options, bool& done)
{
    done = false;
    seekTag_ = 0;
    resolved_.clear();
    merged_.clear();
    leftovers_ = false;
    if (DATA4St* t = table_.use()) {
        const long count = xbRecCount(t);
        if (count > 0) xbZap(t, 1, count);
        // Records that survive the zap are unknown to merged_. This flag makes addReference look
        // in the table as well, so that a reference is not entered twice.
        leftovers_ = xbRecCount(t) > 0;
    }
    complete_ = options.wholeProgram && options.allElements;
    // done is still false here, which tells the caller that nothing was generated although the
    // status reports no error.
    if (!program_) return vqStatus();

    const int n = program_->NumLines();
    int start = 0, end = n;
    if (!options.wholeProgram) {
        if (options.isByLine()) {
            start = options.start > 0 ? program_->kmbToLine(options.start - 1) : 0;
            end = std::min(program_->kmbToLine(options.end), n);
        } else {
            vqRungBuilder* rb = program_->getRB();
            start = 0;
            if (options.start > 0 && rb) {
                start = rb->bLine(options.start);
                // The same step back for rungs: if the first line of the rung is 40, the walk
                // starts from 39 and its first instruction is looked for from 40 on.
                if (start > 0) start -= 1;
            }
            // An end of 8999 or more sets no limit, so the walk runs to the last line, as it does
            // when there is no rung builder.
            end = options.end < 8999 && rb ? rb->eLine(options.end) : n;
        }
    }

    // Whole percents in integers, so that every fifth one is met; a range of no lines has no
    // span to divide by, and its one pass reports the last step.
    const long long span = end - start;
    showProgress(1);
    int lastPercent = 1;
    bool inBlock = false;
    int line = program_->getNextInstruction(start);
    // Controller line numbers as the walk goes: counting once is what keeps a long program fast.
    int counted = 1, controllerLines = 0;
    for (;;) {
        const bool finished = line > end || line < 0;
        if (!finished) {
            for (; counted < line; ++counted)
                if (!(uint32_t(program_->Info(counted)) & vqInfo::kNotController)) ++controllerLines;
            lineNumber_ = controllerLines;
            rung_ = program_->getRungNumber(line);
            vqLine& l = (*program_)[line];
            long code = long(l.lineOperator());
            const int operands = l.numOperands();
            // Copies: the rung builder may load other lines into the shared current line.
            std::string texts[6];
            // Indexed by operand number from 1 to 3, with entry 0 unused, while texts counts from
            // 0: operand i has types[i] and texts[i - 1].
            int types[4] = {};
            for (int i = 1; i <= 6; ++i) texts[i - 1] = l.op(unsigned(i), 0);
            for (int i = 1; i <= 3; ++i) types[i] = l.opType(i);

            // From a code of 0x3C00 to 0x3C0A up to 0x3D00 or 0x3E00, the codes 0x700 and 0x800
            // are recorded as 0x850 and 0x851, which list as "R" and "S" and not as "--(R)--" and
            // "--(S)--". The state carries over from line to line, so the lines must be walked in
            // order.
            if (code >= 0x3C00 && code <= 0x3C0A) inBlock = true;
            if (inBlock && code == 0x700) code = 0x850;
            if (inBlock && code == 0x800) code = 0x851;
            if (code == 0x3E00 || code == 0x3D00) inBlock = false;

            // The line holds only the bare label text, and the prefix makes it an address that
            // addReference resolves like any other. The colon marks the definition: for the text
            // "5", code 0xD00 gives "%L5:" and the three jump codes give "%L5".
            if (code == 0xD00 || code == 0x2A00 || code == 0x2B00 || code == 0x2C00) {
                std::string operand = "%L" + texts[0];
                if (code == 0xD00) operand += ":";
                addReference(code, operand.c_str(), options);
            } else if (code == 0xC00 || code == 0x2E00) {
                std::string operand = "SR" + texts[0];
                // Both codes are normally recorded as 0xD00, whose text is blank, so only the
                // colon tells the definition from a use. In a ladder rung a use is recorded as
                // 0x2A00 and shows "->>".
                long recorded = 0xD00;
                if (code == 0xC00) operand += ":";
                else if (ladderRung(rung_, options)) recorded = 0x2A00;
                addReference(recorded, operand.c_str(), options);
            } else {
                // An instruction without operands still gets a record, with an empty operand, so
                // that its operator appears in the listing.
                if (operands == 0) addReference(code, "", options);
                for (int i = 1; i <= operands && i <= 3; ++i) {
                    addReference(code, texts[i - 1].c_str(), options);
                    // An operand of type 5 has a second text three places further on: operand 1
                    // uses texts[0] and texts[3], operand 3 uses texts[2] and texts[5]. Each of
                    // the two is recorded as a reference of its own.
                    if (types[i] == 5) addReference(code, texts[i + 2].c_str(), options);
                }
            }
            line = program_->getNextInstruction(line);
        }
        int percent = span > 0 ? int((long long)(line - start) * 100 / span) : 99;
        percent = std::clamp(percent, 1, 99);
        if (percent != lastPercent && percent % 5 == 0) {
            lastPercent = percent;
            showProgress(percent);
        }
        if (finished) break;
    }
    // Has to run before merged_ is cleared below, since the counts above 1 are held only there
    // until now.
    writeOccurrences();
    // The tags of the appended records are built here, in one pass, so that the table is
    // handed over ready to list.
    if (DATA4St* t = table_.use()) {
        const bool byLine = options.isByLine();
        xbTagSelect(t, tags_[byLine ? COMB_LINE : COMB_RUNG]);
        seekTag_ = byLine ? 1 : 2;
        xbTop(t);
    }
    resolved_.clear();
    merged_.clear();
    done = true;
    // The change flags are cleared only once the walk has reached its end, so a call that returned
    // early leaves the table marked as out of date.
    if (program_) program_->isChangedForXref(1);
    if (objects_) objects_->isChangedForXref(1);
    return vqStatus();
}

// Records one use of an operand at the place held in lineNumber_ and rung_. The form of the text
// decides how it is resolved: reserved word, constant, address beginning with "%", or else a
// symbol. The numbers left in work_ then make the key that decides between a new record and a
// higher count.
vqStatus CXrefTable::addReference(long code, const char* operandText, const CXrefOptions& options)
{
    std::string operand = operandText ? operandText : "";
    std::string symbol;
    vqStatus st;
    long sortOrder = 0;
    bool sortSet = false;
    vqString word(operand.c_str());
    // Without an object list the reference is the empty one and the status stays as constructed.
    // work_ must be set on every path, as it still holds the previous operand.
    auto resolveWord = [&](unsigned char useSymbols) {
        if (objects_) st = resolve(word, useSymbols);
        else work_ = empty_;
    };
    if (objects_ && objects_->isReservedWord(word)) {
        if (operand.size() == 1 || operand == "TH0") {
            work_ = empty_;
            for (char& c : operand) c = char(std::toupper(static_cast<unsigned char>(c)));
            // Single letters are ordered by their place in the alphabet, counted from the empty
            // object's order: Q adds 81 - 65 = 16 to 65535, and storedSortOrder turns the 65551
            // into 15. Lower case is raised first, so "q" and "Q" give the same record.
            sortOrder = work_.getSortOrder() + (static_cast<unsigned char>(operand[0]) - 65);
            sortSet = true;
        } else if (operand == "TH1") {
            work_ = empty_;
            // TH0 went through the branch above with 'T' - 65 = 19. TH1 takes 20, which places it
            // directly after TH0.
            sortOrder = work_.getSortOrder() + (84 - 64);
            sortSet = true;
        } else {
            resolveWord(0);
        }
    } else if (!operand.empty() &&
               (std::isdigit(static_cast<unsigned char>(operand[0])) || operand[0] == '-' || operand[0] == '#')) {
        resolveWord(0);
        // In a listing by rung a constant is shown as the connection it makes. With an x address
        // of 1, a code of 0x100 leaves no record and a contact code becomes "[SHORT]"; with 0,
        // both become "[OPEN]". The operand is emptied so that the constant itself is not listed.
        // By line it stays as written.
        if (!options.isByLine()) {
            const int x = work_.getXAddr();
            const bool contact = code == 0x200 || code == 0x300 || code == 0x210 || code == 0x310;
            if (x == 1) {
                if (code == 0x100) return st;
                if (contact) {
                    code = 0x6500;
                    operand.clear();
                }
            } else if (x == 0 && (code == 0x100 || contact)) {
                code = 0x6501;
                operand.clear();
            }
        }
    } else if (!operand.empty() && operand[0] == '%') {
        resolveWord(1);
        vqString s;
        // The line names an address, so its symbol is asked from the resolved reference to fill
        // the other column.
        work_.getSymbolic(s);
        symbol = static_cast<const char*>(s);
    } else {
        resolveWord(0);
        // Here the text in the line is the symbol, so it moves to the symbol column and the
        // resolved text takes its place as the operand. The word has been resolved before operand
        // is overwritten.
        symbol = operand;
        vqString r;
        work_.getResolved(r);
        operand = static_cast<const char*>(r);
    }
    if (!sortSet) sortOrder = work_.getSortOrder();

    const int rung = rung_;
    const int lineNumber = lineNumber_;
    // The code is reduced before the key is made, so in a ladder rung an AND and an OR contact on
    // the same operand fall into one record that is counted twice.
    if (ladderRung(rung, options)) code = ladderCode(code);
    // Must come before record_.set, because the x address it changes goes into the record, its
    // sort position and the merge key.
    setAttributeSortAddress(work_);
    record_.set(operand.c_str(), symbol.c_str(), lineNumber, rung, code, work_.getObjectType(), work_.getXAddr(),
                work_.getYAddr(), storedSortOrder(sortOrder), 1);
    std::string key = mergeKey(record_, options);
    if (auto it = merged_.find(key); it != merged_.end()) {
        // Counted here and written once the last record is appended.
        if (it->second.occurrences < kMostOccurrences) ++it->second.occurrences;
        return st;
    }
    DATA4St* t = table_.use();
    // The table is searched only if the zap left records behind. A record found there is not in
    // merged_, so its count is raised and written at once instead of at the end of the generation.
    if (const long found = leftovers_ ? seekRecord(key, options) : 0; found > 0) {
        if (record_.read(t) == 0) {
            if (record_.occurrences < kMostOccurrences) ++record_.occurrences;
            record_.write(t, 1);
        }
    } else if (record_.append(t) == 0) {
        // Remembered only if the append succeeded, with the record number it was given. The key is
        // moved into the map and must not be used after this.
        merged_.emplace(std::move(key), Merged{long(record_.recordNumber), 1});
    }
    return st;
}

vqStatus CXrefTable::resolve(const vqString& word, unsigned char useSymbols)
{
    // Neither the object list nor its symbols change during a generation: one resolution per
    // text serves every line that uses it.
    std::string key(1, char('0' + useSymbols));
    // The first character is the useSymbols value, so the same text resolved with and without
    // symbols has two separate entries.
    key += static_cast<const char*>(word);
    auto it = resolved_.find(key);
    if (it != resolved_.end()) {
        work_ = it->second.reference;
        return it->second.status;
    }
    work_ = empty_;
    vqStatus st = objects_->getReference(word, work_, 1, useSymbols);
    // The status is kept with the reference, so a word that failed to resolve reports the same
    // status each time it is met, without another search.
    resolved_.emplace(std::move(key), Resolution{work_, st});
    return st;
}

std::string CXrefTable::mergeKey(const CXrefRecord& r, const CXrefOptions& options) const
{
    // The parts exactly as the tags COMB_LINE and COMB_RUNG join them: no blank after the last.
    std::string key;
    key.reserve(24);
    appendPart(key, (options.isByLine() ? r.lineNumber : r.rungNumber) + 1000L, 4);
    appendPart(key, r.sortOrder + 1001L, 4);
    appendPart(key, r.xAddress + 33001L, 5);
    appendPart(key, r.yAddress + 101L, 3);
    appendPart(key, r.opCode + 10000000L, 8);
    return key;
}

long CXrefTable::seekRecord(const std::string& key, const CXrefOptions& options)
{
    DATA4St* t = table_.use();
    if (!t) return 0;
    const bool byLine = options.isByLine();
    const int wanted = byLine ? 1 : 2;
    // Selects the tag only when another one is current. generate and the listings set seekTag_ to
    // 0 when this can no longer be relied on, which forces a new selection here.
    if (seekTag_ != wanted) {
        xbTagSelect(t, tags_[byLine ? COMB_LINE : COMB_RUNG]);
        seekTag_ = wanted;
    }
    // Record numbers start at 1, so 0 can stand for a key that was not found.
    return xbSeek(t, key.c_str()) == 0 ? xbRecNo(t) : 0;
}

void CXrefTable::writeOccurrences()
{
    DATA4St* t = table_.use();
    if (!t) return;
    std::vector<Merged> counted;
    for (const auto& [key, m] : merged_)
        if (m.occurrences > 1) counted.push_back(m);
    // In order of record number, so that the table is passed through once from front to back and
    // not in the order of the keys.
    std::sort(counted.begin(), counted.end(), [](const Merged& a, const Merged& b) { return a.record < b.record; });
    for (const Merged& m : counted) {
        // A record that cannot be reached or read is passed over and keeps the count of 1 it was
        // appended with. Reading it first fills record_ with its values, since write stores all
        // ten fields.
        if (xbGo(t, m.record) != 0 || record_.read(t) != 0) continue;
        record_.occurrences = int32_t(m.occurrences);
        record_.write(t, 1);
    }
}

// Reduces codes that are drawn alike in a ladder to one code, so that they merge and sort
// together. The four contact families become 0x100 with the same modifier: 0x312 gives 0x102. A
// modifier above 9 has no entry in the text lists, and such a code is returned unchanged.
long CXrefTable::ladderCode(long code)
{
    const long c = code & 0xFFFF;
    const long family = c & 0xFFF0;
    const long modifier = c & 0xF;
    if ((family == 0x200 || family == 0x210 || family == 0x300 || family == 0x310) && modifier <= 9)
        return 0x100 + modifier;
    if (c == 0x2800 || c == 0x2900) return 0x2700;
    if (c == 0x2B00 || c == 0x2C00 || c == 0x2E00) return 0x2A00;
    return code;
}

// Gives a reference with an attribute an x address that depends on the attribute's type, which
// then places it in the sort orders and in the merge key. A reference without an attribute, or
// with a type not listed here, keeps the address it has.
void CXrefTable::setAttributeSortAddress(vqReference& reference)
{
    vqAttribute* a = reference.attribPtr();
    if (!a) return;
    int x = -1;
    switch (a->getAttribType()) {
    case 33:
    case 46:
    case 54:
    case 59: x = 16; break;
    case 34:
    case 55:
    case 60: x = 22; break;
    case 39:
    case 63:
    case 70:
    case 76: x = 6; break;
    case 47: x = 14; break;
    case 48:
    case 56: x = 17; break;
    case 49:
    case 62:
    case 94: x = 4; break;
    case 61:
    case 75:
    case 93: x = 5; break;
    case 69: x = 19; break;
    case 73: x = 15; break;
    case 74: x = 9; break;
    case 100: x = 18; break;
    default: return;
    }
    a->setXAddr(x);
}

// Looks in the texts common to both modes first, then the block codes, the contact families and
// last the pairs that differ by mode. 0x205 has family 0x200 and index 5, so it gives "AND [> ]"
// in list form and "--[> ]--" in ladder form. It returns false only for the four codes without a
// text.
bool CXrefTable::operatorText(long code, bool ladder, std::string& text)
{
    const long c = code & 0xFFFF;
    for (const OperatorEntry& e : kCommonTexts)
        if (e.code == c) {
            text = e.text;
            return true;
        }
    if (c >= 0x3C00 && c <= 0x3C0A) {
        text = "BLK";
        return true;
    }
    // FUNC, WRTC, PTC and DELTA have no text of their own: they show none rather than the
    // previous record's.
    if (c == 0x3200 || c == 0x3300 || c == 0x3400 || c == 0x3500) {
        text.clear();
        return false;
    }
    const long family = c & 0xFFF0;
    const long m = c & 0xF;
    auto table = [&](const char* const* list, long count) {
        // The index can reach 15 but the lists have ten entries. A larger one finds no pair below
        // either and ends as asterisks.
        if (m >= count) return false;
        text = ladder ? kContactLadder[m] : list[m];
        return true;
    };
    switch (family) {
    case 0x100:
        if (table(kLdList, 10)) return true;
        break;
    case 0x200:
        if (table(kAndList, 10)) return true;
        break;
    case 0x210:
        if (table(kAndParenList, 10)) return true;
        break;
    case 0x300:
        if (table(kOrList, 10)) return true;
        break;
    case 0x310:
        if (table(kOrParenList, 10)) return true;
        break;
    default: break;
    }
    struct Pair {
        long code;
        const char* list;
        const char* ladder;
    };
    static const Pair pairs[] = {
        {0x400, "ST", "--( )--"},    {0x401, "STN", "--(/)--"},    {0x500, "XOR", "-|XOR |-"},
        {0x501, "XORN", "-|XORN|-"}, {0x502, "XORF", "-|XORF|-"},  {0x503, "XORR", "-|XORR|-"},
        {0x2700, "END", "-<END >-"}, {0x2800, "ENDC", "-<END >-"}, {0x2900, "ENDCN", "-<END >-"},
        {0x2A00, "JMP", "->>"},      {0x2B00, "JMPC", "->>"},      {0x2C00, "JMPCN", "->>"},
        {0x2D00, "RET", "-<RET>-"},  {0x2E00, "", "->>"},          {0x4500, "MCR", "-(MCR )-"},
        {0x4600, "MCS", "-(MCS )-"},
    };
    for (const Pair& p : pairs)
        if (p.code == c) {
            text = ladder ? p.ladder : p.list;
            return true;
        }
    text = "*******";
    return true;
}

// Applies the range first and the element kinds second, so a record has to pass both. The callers
// skip this test when the whole program and all elements are chosen.
bool CXrefTable::passesFilter(const CXrefOptions& options, const CXrefRecord& r)
{
    if (!options.wholeProgram) {
        const long n = options.isByLine() ? r.lineNumber : r.rungNumber;
        // Both ends belong to the range: 10 to 20 keeps 10 and 20.
        if (n < options.start || n > options.end) return false;
    }
    if (options.allElements) return true;
    // The numbers here count from 1 in the order of the dialog's boxes: object type 9 asks flag 3,
    // which is elements[2] and the third box.
    auto flag = [&](int f) { return options.elements[f - 1] != 0; };
    const char* op = r.resolved;
    const bool reservedKind = op[0] == 'Q' || op[0] == 'E' || op[0] == 'F' || op[0] == 'D' ||
                              (op[0] == 'T' && op[1] == 'H' && (op[2] == '0' || op[2] == '1'));
    switch (r.objectType) {
    case 7: return flag(1);
    case 8:
    case 25: return flag(2);
    case 9: return flag(3);
    case 10: return flag(4);
    case 11: return flag(5);
    case 12: return flag(6);
    case 13: return flag(7);
    case 14: return flag(8);
    case 15: return flag(9);
    case 16: return flag(10);
    case 17: return flag(11);
    case 18: return flag(12);
    case 19: return flag(13);
    case 20: return flag(14);
    case 21: return flag(15);
    case 22: return flag(16);
    case 23: return flag(17);
    case 24: return flag(18);
    case 26: return flag(19);
    case 29: return flag(20);
    case 30: return flag(21);
    case 33: return flag(22);
    case 1000:
        // Type 1000 covers both the reserved words, under the last box, and symbols that were not
        // resolved, under the one before it. A record of this type with neither a reserved word
        // nor a symbol is left out.
        if (reservedKind) return flag(24);
        return r.symbolic[0] != '\0' && flag(23);
    default: return false;
    }
}

// Writes the records in the chosen order as lines of fixed width. A separator goes before the
// first line of each group, and one more closes the listing.
vqStatus CXrefTable::writeListing(const char* path, const CXrefOptions& options)
{
    vqStatus st;
    // Opened in binary mode because emit writes the carriage return and line feed itself.
    std::FILE* out = path ? std::fopen(path, "wb") : nullptr;
    if (!out) {
        st.log(2505, path ? path : "");
        return st;
    }
    const int mode = normalisedSortMode(options);
    const bool byLine = options.isByLine();
    const bool everything = options.allElements && options.wholeProgram;
    DATA4St* t = table_.use();
    xbTagSelect(t, tags_[listingTag(mode)]);
    // The listing's tag has replaced the one seekRecord may have selected, so that method has to
    // select its own again.
    seekTag_ = 0;
    listingLines_ = 0;
    // "\n" is no value a field holds, so the first record differs from all of them.
    std::string prevOperand = "\n", prevSymbol = "\n", prevNumber = "\n", prevOperator = "\n";
    long prevNum = -1;
    auto emit = [&](const char* text) {
        std::fwrite(text, 1, kLineWidth, out);
        std::fwrite("\r\n", 1, 2, out);
        ++listingLines_;
    };
    CXrefRecord r;
    for (int rc = xbTop(t); t && rc == 0 && !xbEof(t); rc = xbSkip(t, 1)) {
        if (r.read(t) != 0) {
            st.log(2002);
            break;
        }
        if (!everything && !passesFilter(options, r)) continue;
        char line[81];
        std::memset(line, ' ', sizeof line);
        bool separator = false;

        std::string shown = r.resolved;
        // Ordered by operand or by symbol, a value equal to the one above is left blank, so three
        // uses of one operand show it once. In the other two orders each line shows it. The whole
        // text is compared, not the part that fits the column.
        if ((mode == 0 || mode == 1) && shown == prevOperand) {
            shown.clear();
        } else {
            if (mode == 0) separator = true;
            prevOperand = r.resolved;
        }
        padColumn(line, ("| " + shown).c_str(), 0);

        shown = r.symbolic;
        if ((mode == 0 || mode == 1) && shown == prevSymbol) {
            shown.clear();
        } else {
            if (mode == 1) separator = true;
            prevSymbol = r.symbolic;
        }
        padColumn(line, ("| " + shown).c_str(), 13);

        const long number = byLine ? r.lineNumber : r.rungNumber;
        shown = numberText(r, byLine);
        if (mode == 3 && shown == prevNumber) {
            shown.clear();
        } else {
            // The shown text includes the count, but only the number starts a group: after "  12",
            // a line with "  12 x02" prints its number again without a separator between them.
            if (mode == 3 && number != prevNum) separator = true;
            prevNum = number;
            prevNumber = shown;
        }
        padColumn(line, ("| " + shown).c_str(), 52);

        std::string op;
        operatorText(r.opCode, ladderRung(r.rungNumber, options), op);
        // The operator column starts at 63 and two characters go to the bar and blank, so 11
        // remain before the closing bar at 76.
        if (op.size() > 11) op.resize(11);
        shown = op;
        if (mode == 2 && shown == prevOperator) {
            shown.clear();
        } else {
            if (mode == 2) separator = true;
            prevOperator = op;
        }
        padColumn(line, ("| " + shown).c_str(), 63);
        line[76] = '|';
        if (separator) emit(kSeparator);
        emit(line);
    }
    // Separators are counted too, so zero means that no record was listed. The file then gets a
    // single blank line of full width, and listingLines_ stays 0.
    if (listingLines_ > 0) {
        emit(kSeparator);
    } else {
        char blank[kLineWidth];
        std::memset(blank, ' ', sizeof blank);
        std::fwrite(blank, 1, sizeof blank, out);
        std::fwrite("\r\n", 1, 2, out);
    }
    // Failed writes are not looked at one by one: the stream remembers them until here. fclose is
    // tested as well, because it writes out what is still buffered.
    if (std::ferror(out) != 0) {
        std::fclose(out);
        st.log(2506, path);
        return st;
    }
    if (std::fclose(out) != 0) st.log(2506, path);
    return st;
}

// Prints the same records as writeListing but reads one record ahead, because the line that closes
// a group has to follow the group's last record. Cancelling is checked at the start and before
// each record, and gives 5409 after telling the printer to abort.
vqStatus CXrefTable::print(vqPrintManager& printer, const CXrefOptions& options)
{
    auto cancelled = [&printer] {
        if (!printer.userCancelled()) return false;
        printer.SetAppliAbort();
        return true;
    };
    if (cancelled()) return vqStatus(kCancelled);
    const int mode = normalisedSortMode(options);
    const bool byLine = options.isByLine();
    const bool everything = options.allElements && options.wholeProgram;
    const vqString header = vqStatus(byLine ? 2509 : 2510).error(0);
    const vqString groupLine = vqStatus(2511).error(0);
    for (int i = 0; i < 4; ++i) printer.newLine();
    printer.putstr(header);
    printer.newLine();
    // The four empty lines and the header printed above.
    long pageLines = 5;
    const long bodyLimit = printer.pageSize() - printer.TopAdjust() - printer.BottomMargin() - printer.TopMargin() - 1;

    DATA4St* t = table_.use();
    xbTagSelect(t, tags_[listingTag(mode)]);
    seekTag_ = 0;
    int rc = xbTop(t);
    bool firstOperand = true, firstSymbol = true, closeWithSeparator = true;
    bool operandGroup = false, symbolGroup = false, operandAtPage = false, symbolAtPage = false;
    long printed = 0;
    vqStatus st;
    CXrefRecord r, next;
    while (t && rc == 0 && !xbEof(t)) {
        if (cancelled()) return vqStatus(kCancelled);
        // A record adds at most two to the count, its own line and the group line after it, and
        // the page is changed while there is still room for both.
        if (pageLines >= bodyLimit - 2) {
            if (closeWithSeparator) {
                printer.putstr(groupLine);
                printer.newLine();
            } else {
                printer.newLine();
            }
            printer.newPage();
            printer.putstr(header);
            printer.newLine();
            pageLines = 2;
            // A new page shows operand and symbol again even in the middle of a group, so that it
            // can be read without the page before.
            operandAtPage = symbolAtPage = true;
        }
        closeWithSeparator = true;
        if (r.read(t) != 0) {
            st.log(2002);
            break;
        }
        // Moves on before r is printed, so next can hold the record after it. This is the loop's
        // only step, so a record dropped by the filter below needs no skip of its own.
        rc = xbSkip(t, 1);
        if (!xbEof(t) && next.read(t) != 0) {
            st.log(2002);
            break;
        }
        if (xbEof(t)) {
            // Past the last record: numbers no record holds, so that the last group is closed.
            next.resolved[0] = next.symbolic[0] = '\0';
            next.lineNumber = next.rungNumber = next.opCode = -1;
        }
        if (!everything && !passesFilter(options, r)) continue;

        char line[81];
        std::memset(line, ' ', sizeof line);
        std::string shown;
        // Ordered by operand, it is shown at the start of a group and at the top of a page. In the
        // other orders it appears on each line.
        if (firstOperand || operandGroup || operandAtPage || mode != 0) {
            shown = r.resolved;
            firstOperand = false;
            operandGroup = operandAtPage = false;
        }
        padColumn(line, ("| " + shown).c_str(), 0);
        shown.clear();
        if (firstSymbol || symbolGroup || symbolAtPage) {
            shown = r.symbolic;
            firstSymbol = false;
            symbolGroup = symbolAtPage = false;
        }
        padColumn(line, ("| " + shown).c_str(), 13);
        padColumn(line, ("| " + numberText(r, byLine)).c_str(), 52);
        std::string op, nextOp;
        operatorText(r.opCode, ladderRung(r.rungNumber, options), op);
        std::string cut = op.substr(0, 11);
        padColumn(line, ("| " + cut).c_str(), 63);
        line[76] = '|';
        line[77] = '\0';
        printer.putstr(line);
        ++printed;
        ++pageLines;

        bool groupEnd = false;
        switch (mode) {
        case 0: groupEnd = std::strcmp(r.resolved, next.resolved) != 0; break;
        case 1: groupEnd = std::strcmp(r.symbolic, next.symbolic) != 0; break;
        case 2:
            operatorText(next.opCode, ladderRung(next.rungNumber, options), nextOp);
            // Texts are compared and not codes, so neighbouring records whose codes share a text,
            // as 0x3700 and 0x3A00 share "#", stay in one group.
            groupEnd = op != nextOp;
            break;
        default:
            // By line, the groups are the lines.
            groupEnd = byLine ? r.lineNumber != next.lineNumber : r.rungNumber != next.rungNumber;
            break;
        }
        if (groupEnd) {
            operandGroup = symbolGroup = true;
            printer.newLine();
            printer.putstr(groupLine);
            ++pageLines;
            if (pageLines >= bodyLimit - 2) {
                printer.newPage();
                printer.putstr(header);
                printer.newLine();
                pageLines = 1;
                closeWithSeparator = false;
            }
        }
        printer.newLine();
    }
    // With no record printed, one line feed still follows the header.
    if (printed == 0) printer.newLine();
    return st;
}
