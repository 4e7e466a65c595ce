/*
 * Writes an application as a text source file: a header, the declarations of its variables, then
 * the program body in ladder or list form. exportSource drives it all through one stream whose
 * buffer turns line feeds into CR LF, so the code here and the program's own writers can end lines
 * with a plain line feed. The declarations are read by name from the object list, which has to be
 * inside a configuration transaction at that point. The static helpers for dates, comments and
 * drum outputs only build strings, apart from the application date, which is looked up on disk.
 */
#include "workbench/sourceexport/CSourceExport.h"

#include <cctype>
#include <ctime>
#include <fstream>
#include <streambuf>
#include <sys/stat.h>

#include "common/vqString.h"
#include "common/vqTableList.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "platform/xbase/xbase.h"
#include "workbench/config/CConfigDrumOutput.h"

namespace {

constexpr long kExported = 2105;
constexpr long kCannotOpen = 5099;
constexpr long kWriteFailed = 2104;

// Every line feed written through it reaches the file as CR LF, also from the program's own
// body writers, which end their lines with a line feed.
class CrLfBuffer : public std::streambuf {
public:
    // The target is borrowed, not owned, so it must outlive this buffer.
    explicit CrLfBuffer(std::streambuf* target) : target_(target) {}

protected:
    // No put area is ever set up, so each character written arrives here singly and can be
    // checked. "A\nB" goes out as A, CR, LF, B; a CR LF already in the text would gain a second
    // CR.
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character; returning anything but eof reports success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (c == '\n' && target_->sputc('\r') == traits_type::eof()) return traits_type::eof();
        return target_->sputc(traits_type::to_char_type(c));
    }
    int sync() override { return target_->pubsync(); }

private:
    std::streambuf* target_;
};

struct Attribute {
    vqPLCObjectList* objects;

    // An object that cannot be found reads as 0, the same as a stored 0. A timer that is not found
    // is therefore declared as TON, 10 MS, 0, NO.
    unsigned value(const std::string& name) const
    {
        vqReference ref;
        if (!objects->getReference(vqString(name.c_str()), ref, 2, 1)) return 0;
        return ref.getValueAsUInt();
    }
    // Symbol, blank, "AT ", the name and the comment groups.
    std::string declaration(const std::string& name) const
    {
        vqReference ref;
        std::string out;
        std::string comment;
        if (objects->getReference(vqString(name.c_str()), ref, 1, 1)) {
            vqString symbol, text;
            ref.getSymbolic(symbol);
            ref.getComment(text);
            // An object without a symbol may give its own address as one; the comparison keeps the
            // address from being printed twice. %KW3 with symbol LIMIT becomes "LIMIT AT %KW3",
            // without one "AT %KW3".
            if (symbol.length() > 0 && std::string(symbol.charText()) != name) {
                out += symbol.charText();
                out += ' ';
            }
            comment = text.charText();
        }
        return out + "AT " + name + CSourceExport::commentGroups(comment);
    }
};

// The text also closes the declaration's parenthesis, so callers add only the line end.
const char* adjustable(unsigned v) { return v == 1 ? "YES);" : "NO);"; }

void writeVariables(std::ostream& out, vqPLCObjectList* objects)
{
    const Attribute a{objects};
    out << "VAR_GLOBAL CONSTANT\n";
    for (int i = 0; i < 64; ++i) {
        const std::string n = "%KW" + std::to_string(i);
        out << a.declaration(n) << " := (" << a.value(n) << ", DECI);\n";
    }
    out << "END_VAR\n";
    out << "VAR_GLOBAL\n";
    for (int i = 0; i < 32; ++i) {
        const std::string n = "%TM" + std::to_string(i);
        // Type 1, base 2, preset 50 and ADJ 1 on %TM3 give "AT %TM3 := (TOFF, 1 S, 50, YES);".
        // Codes not listed fall through to TON and 1 M.
        const unsigned type = a.value(n + ".TYP"), base = a.value(n + ".TB");
        out << a.declaration(n) << " := ("
            << (type == 1   ? "TOFF, "
                : type == 2 ? "TP, "
                            : "TON, ")
            << (base == 0   ? "10 MS, "
                : base == 1 ? "100 MS, "
                : base == 2 ? "1 S, "
                : base == 4 ? "1 MS, "
                            : "1 M, ")
            << a.value(n + ".SP") << ", " << adjustable(a.value(n + ".ADJ")) << '\n';
    }
    for (int i = 0; i < 16; ++i) {
        const std::string n = "%C" + std::to_string(i);
        out << a.declaration(n) << " := (" << a.value(n + ".SP") << ", " << adjustable(a.value(n + ".ADJ")) << '\n';
    }
    for (int i = 0; i < 4; ++i) {
        const std::string n = "%R" + std::to_string(i);
        out << a.declaration(n) << " := (" << (a.value(n + ".TYP") != 0 ? "LIFO" : "FIFO") << ");\n";
    }
    for (int i = 0; i < 4; ++i) {
        const std::string n = "%DR" + std::to_string(i);
        out << a.declaration(n) << " := (1 M, (";
        // All 16 positions are written, because an unassigned bit yields an empty string and its
        // comma alone keeps the later outputs in place.
        for (int b = 0; b < 16; ++b) {
            if (b) out << ',';
            out << CSourceExport::drumOutput(a.value(n + ".BIT" + std::to_string(b)));
        }
        // NBSTEP holds the index of the last step, not the count: 7 prints 8, followed by STEP0 to
        // STEP7.
        const unsigned last = a.value(n + ".NBSTEP");
        out << "), " << last + 1 << ", ";
        for (unsigned s = 0; s <= last && s < 16; ++s) {
            if (s) out << ", ";
            out << a.value(n + ".STEP" + std::to_string(s));
        }
        out << ");\n";
    }
    // The symbols of simple objects, in address order.
    vqTableHandle& table = objects->getSymbolTable();
    if (DATA4St* t = table.use()) {
        // The table is shared, so the selected tag is remembered and put back after the loop. A
        // failed read leaves by break, not return, so that the tag is still restored.
        const TAG4St selected = xbTagSelected(t);
        xbTagSelect(t, xbTag(t, "RSLV_SORT"));
        for (int r = xbTop(t); r == 0 && !xbEof(t); r = xbSkip(t, 1)) {
            vqPLCObject object;
            if (object.readIn(table) != 0) break;
            const int kind = object.getType();
            if (kind < 15 || kind > 20 || !*object.symbolicText()) continue;
            out << object.symbolicText() << " AT " << object.resolvedText()
                << CSourceExport::commentGroups(object.commentText().charText()) << ";\n";
        }
        xbTagSelect(t, selected);
    }
    out << "END_VAR\n";
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CSourceExport::formatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

// Month and day are not padded: 5 March 1998 gives 1998-3-5.
std::string CSourceExport::formatDate(int year, int month, int day)
{
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

void CSourceExport::applicationNameAndDate(const std::string& name, std::string& outName, std::string& outDate)
{
    // A name with no colon, backslash or dot is not taken for a file: it keeps its case and gets
    // the zero date.
    if (name.find_first_of(":\\.") == std::string::npos) {
        outName = name;
        outDate = "0000-00-00";
        return;
    }
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // Only the last extension is cut, so /work/pump.v2.abc becomes PUMP.V2.
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    outName = base;
    // The date stays empty when the file cannot be examined.
    outDate.clear();
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        std::tm local{};
        localtime_r(&st.st_mtime, &local);
        outDate = formatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
}

std::string CSourceExport::commentGroups(const std::string& comment)
{
    std::string text;
    // The limit of 512 counts characters of the source comment, including the CR LF pairs that are
    // dropped. A lone CR or LF is kept.
    for (size_t i = 0; i < comment.size() && i < 512; ++i) {
        if (comment[i] == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += comment[i];
    }
    if (text.empty()) return "";
    // Up to 254 characters fit in one group; 300 are split into 254 and 46. Whatever lies beyond
    // 508 is left out.
    if (text.size() < 255) return " (*" + text + "*)";
    return " (*" + text.substr(0, 254) + "*) (*" + text.substr(254, 254) + "*)";
}

std::string CSourceExport::drumOutput(unsigned word)
{
    if (word == 0) return "";
    const unsigned bit = static_cast<unsigned>(config::BitNumberOfMask(word & 0xFF));
    // The internal-bit flag is tested first and wins over the output flag. Bits 8 to 11 select the
    // group of eight: with bit number 2 and group 3 the result is %M26.
    if (word & 0x8000) return "%M" + std::to_string(bit + ((word >> 8) & 0xF) * 8);
    if (word & 0x2000) {
        const unsigned module = (word & 0x200) ? 1 : 0;
        // Without 0x100 the bit lies in the upper eight outputs: 0x2200 with bit number 2 gives
        // %Q1.10.
        return "%Q" + std::to_string(module) + "." + std::to_string((word & 0x100) ? bit : bit + 8);
    }
    // Neither an internal bit nor an output: no valid configuration holds it.
    return "";
}

vqStatus CSourceExport::exportSource(const char* fileName, vqPLCObjectList* objects, vqLineArray* program, bool ladder)
{
    std::filebuf file;
    // Opening empties an existing file at once, before anything is known about the rest of the
    // export.
    if (!file.open(fileName, std::ios::out | std::ios::trunc | std::ios::binary)) return vqStatus(kCannotOpen);
    CrLfBuffer crlf(&file);
    std::ofstream out;
    // The cast reaches the rdbuf of basic_ios, which replaces the buffer; ofstream's own rdbuf
    // hides it and takes no argument. The stream is declared after both buffers, so it is
    // destroyed before them.
    static_cast<std::basic_ios<char>&>(out).rdbuf(&crlf);

    std::string name, date;
    // Without an application both name and date are written empty.
    if (vqApplication* app = objects->getApp()) applicationNameAndDate(app->Name().charText(), name, date);
    out << "[HEADER]\n"
        << "DATE = date #" << today() << '\n'
        << "STANDARD = 'PLCOpen v0.1 1993'\n"
        << "SENDER = 'Korvanta Rorovaduvu'\n"
        << "[APPLICATION]\n"
        << "NAME = '" << name << "'\n"
        << "DATE = date #" << date << '\n'
        << "VERSION = 'MZ462 V3.0'\n"
        << "[SOURCE_UNIT]\n"
        << "SU_TYPE = PROG\n"
        << "NAME = 'MAST_MAIN'\n"
        << "LANGUAGE = " << (ladder ? "LD" : "IL") << '\n'
        << "BODY =\n"
        << "ADDRESS = MAST MAIN\n";
    // Only a transaction of our own is cancelled: one the configuration window holds keeps its
    // pending changes, and the declarations are left out.
    if (objects->startConfigTransaction()) {
        writeVariables(out, objects);
        objects->cancelConfigTransaction();
    }
    if (ladder) {
        // A program without a rung builder gives an empty ladder body, and the export still counts
        // as done.
        if (vqRungBuilder* rb = program->getRB()) rb->exportMZ4mLadder(out);
    } else {
        program->exportMZ4mList(out);
    }
    out << "[EOF]\n";
    // The flush passes through sync to the file buffer, so a failed write shows in the stream's
    // state before the file is closed; closing can still fail and is checked as well.
    out.flush();
    // A write that failed (a full disk) is not an exported file.
    const bool written = !out.fail() && file.close() != nullptr;
    if (!written) return vqStatus(kWriteFailed, fileName);
    return vqStatus(kExported, fileName);
}
