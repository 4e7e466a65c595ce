// The symbol table printed as a boxed list: each object that may carry a comment, its address
// and symbol on one line and its comment on as many lines as it takes, kept on one page.
#include <cstring>
#include <string>

#include "common/vqPrintManager.h"
#include "model/program/vqPLCObjectList.h"

namespace {

constexpr int kWidth = 70;
constexpr int kAddressColumn = 2, kSymbolColumn = 11, kCommentColumn = 11, kCommentWidth = 58;
constexpr size_t kCommentMax = 515;  // the comment is split from a buffer of 516 bytes

std::string messageText(long id) { return static_cast<const char*>(vqStatus(id).error(0)); }

// Through "%s", so that a percent sign of the text prints as it stands.
void printLine(vqPrintManager& printer, const std::string& line)
{
    printer.printf("%s", line.c_str());
    printer.newLine();
}

// A boxed line of kWidth characters: "|" at 0, 9 (entry lines only) and 69.
std::string boxed(bool entry)
{
    std::string line(kWidth, ' ');
    line[0] = '|';
    if (entry) line[9] = '|';
    line[kWidth - 1] = '|';
    return line;
}

void place(std::string& line, size_t column, const std::string& text, size_t room)
{
    line.replace(column, std::min(text.size(), room), text.substr(0, room));
}

}  // namespace

vqStatus vqPLCObjectList::print(vqPrintManager& printer, vqSymPrintData& selection)
{
    auto abort = [&] {
        printer.SetAppliAbort();
        return vqStatus(5409);
    };
    if (printer.userCancelled()) return abort();
    printer.newLine();
    printer.newLine();
    printer.printf("%s", messageText(2024).c_str());
    printer.newLine();
    printer.newLine();

    DATA4St* t = table();
    if (!t || xbRecCount(t) <= 0) {
        printer.printf("%s", messageText(2020).c_str());
        printer.newLine();
        return vqStatus();
    }
    symbSeek_ = xbTag(t, "SYMB_SEEK");
    xbTagSelect(t, xbTag(t, selection.order == 0 ? "RSLV_SORT" : "SYMB_SORT"));
    const std::string separator = messageText(2023);
    printLine(printer, messageText(2022));

    vqStatus st;
    for (int r = xbTop(t); r == 0 && !xbEof(t); r = xbSkip(t, 1)) {
        if (printer.userCancelled()) return abort();
        vqPLCObject object;
        if (object.readIn(*table_) != 0) {
            st.log(2002);
            break;
        }
        if (!object.isCommentable()) continue;
        printer.keepStart();
        std::string entry = boxed(true);
        place(entry, kAddressColumn, object.resolvedText(), 7);
        place(entry, kSymbolColumn, object.symbolicText(), 69 - kSymbolColumn - 1);
        printLine(printer, entry);
        printLine(printer, separator);

        std::string comment(static_cast<const char*>(object.commentText()));
        if (comment.size() > kCommentMax) comment.resize(kCommentMax);
        std::string text;
        auto endLine = [&] {
            std::string line = boxed(false);
            place(line, kCommentColumn, text, kCommentWidth);
            printLine(printer, line);
            text.clear();
        };
        for (size_t i = 0; i < comment.size(); ++i) {
            const char c = comment[i];
            // A lone line feed ends the line too: inside the box it would break it.
            if (c == '\r' || c == '\n') {
                endLine();
                if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') ++i;
                continue;
            }
            text += c == '\t' ? ' ' : c;
            if (text.size() == size_t(kCommentWidth)) endLine();
        }
        if (!text.empty() || comment.empty()) endLine();
        if (printer.userCancelled()) return abort();
        printLine(printer, separator);
        printer.keepEnd();
    }
    xbTagSelect(t, rslvSeek_);
    return st;
}
