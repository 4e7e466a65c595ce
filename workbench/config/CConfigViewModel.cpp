/*
 * Turns one configuration kind into the lines, title and row selection that a window can draw. A
 * constant table links each kind to its command and title message, while a second table, shared by
 * all instances, holds the formatters registered for the kinds that are not lists. show() picks
 * the formatter, cuts its text into lines and resets the selection; click(), up() and down() then
 * move that selection, and canEdit() checks it against the lines.
 */
#include "workbench/config/CConfigViewModel.h"

#include "common/vqCodePage.h"
#include "workbench/config/CConfigText.h"

namespace {

struct KindRow {
    CConfigViewModel::Kind kind;
    long command;
    long titleMessage;  // 0: one blank
};

constexpr KindRow kinds[] = {
    {CConfigViewModel::AppName, 32783, 0},      {CConfigViewModel::Timers, 32771, 3600},
    {CConfigViewModel::Constants, 32773, 3603}, {CConfigViewModel::Counters, 32772, 3601},
    {CConfigViewModel::Drums, 32775, 0},        {CConfigViewModel::FastCounter, 32776, 0},
    {CConfigViewModel::LatchInputs, 32779, 0},  {CConfigViewModel::InputFilter, 32778, 0},
    {CConfigViewModel::ExtPort, 32784, 0},      {CConfigViewModel::PlsPwm, 32777, 0},
    {CConfigViewModel::ProgPort, 32785, 0},     {CConfigViewModel::Registers, 32774, 3602},
    {CConfigViewModel::ScanMode, 32782, 0},     {CConfigViewModel::Schedule, 32786, 0},
    {CConfigViewModel::SafetyOutput, 32781, 0}, {CConfigViewModel::RunStopInput, 32780, 0},
};

const KindRow* rowOf(CConfigViewModel::Kind kind)
{
    for (const KindRow& r : kinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

struct Registered {
    CConfigViewModel::TableFormatter format = nullptr;
    long titleMessage = 0;
};

// The array is built on the first call, so a table can be registered even during static
// initialization. The kind is used as the index unchecked: callers must keep it within None to
// RunStopInput.
Registered& registered(CConfigViewModel::Kind kind)
{
    static Registered tables[CConfigViewModel::RunStopInput + 1];
    return tables[kind];
}

}  // namespace

CConfigViewModel::CConfigViewModel(vqPLCObjectList* objects) : objects_(objects) {}

CConfigViewModel::Kind CConfigViewModel::kindOfCommand(long command)
{
    for (const KindRow& r : kinds)
        if (r.command == command) return r.kind;
    return None;
}

long CConfigViewModel::commandOfKind(Kind kind)
{
    const KindRow* r = rowOf(kind);
    return r ? r->command : 0;
}

void CConfigViewModel::registerTable(Kind kind, TableFormatter format, long titleMessage)
{
    // List kinds are refused because show() formats them itself through CConfigText and would not
    // look at an entry here.
    if (kind <= None || kind > RunStopInput || isListKind(kind)) return;
    registered(kind) = {format, titleMessage};
}

bool CConfigViewModel::isListKind(Kind kind)
{
    return kind == Timers || kind == Constants || kind == Counters || kind == Registers;
}

vqStatus CConfigViewModel::show(Kind kind)
{
    const KindRow* row = rowOf(kind);
    long titleMessage = row ? row->titleMessage : 0;
    // Without a row, as for None, this is false and the registered tables are not touched.
    const bool other = row && !isListKind(kind);
    if (other) titleMessage = registered(kind).titleMessage;
    title_ = titleMessage ? CConfigText::messageText(titleMessage).charText() : " ";
    current_ = highlighted_ = isListKind(kind) ? 0 : -1;
    kind_ = kind;
    lines_.clear();
    vqStatus st;
    if (other && objects_ && registered(kind).format) {
        std::string text;
        st = registered(kind).format(objects_, text);
        // The lines are taken before the status is looked at, so what a failing formatter wrote
        // still shows.
        lines_ = splitLines(text);
        return st;
    }
    if (!isListKind(kind) || !objects_) return st;
    std::string text;
    CConfigText formatter(objects_);
    switch (kind) {
    case Timers: st = formatter.formatTimers(text, true); break;
    case Constants: st = formatter.formatConstants(text, true, true); break;
    case Counters: st = formatter.formatCounters(text); break;
    default: st = formatter.formatRegisters(text); break;
    }
    // Only the rows stay, so that line n is instance n, also when a read cut the table short.
    lines_ = splitLines(CConfigText::rowsOnly(text));
    return st;
}

void CConfigViewModel::click(int row)
{
    if (!isListKind(kind_) || row < 0) return;
    // A click below the last line moves the highlight but not the current instance. With 3 lines
    // and instance 0, click(5) highlights row 5, canEdit() turns false, and down() then brings
    // both to row 1.
    highlighted_ = row;
    if (row < static_cast<int>(lines_.size())) current_ = row;
}

void CConfigViewModel::up()
{
    if (current_ > 0) highlighted_ = --current_;
}

void CConfigViewModel::down()
{
    // The size is cast before 1 is subtracted: an empty table gives -1, where an unsigned size
    // would wrap to a huge number.
    if (current_ != -1 && current_ < static_cast<int>(lines_.size()) - 1) highlighted_ = ++current_;
}

bool CConfigViewModel::canEdit() const
{
    return isListKind(kind_) && highlighted_ >= 0 && highlighted_ < static_cast<int>(lines_.size());
}

std::string CConfigViewModel::headerFrom(int column) const
{
    if (column < 0) column = 0;
    const size_t at = static_cast<size_t>(column);
    if (at >= title_.size()) return " ";
    // Characters are walked from the start, since a byte alone does not tell whether it is a first
    // or a second half. For the bytes 41 82 A0 42 and column 2, i goes 0, 1, 3 and passes the
    // column, so the result is a blank and the last byte.
    size_t i = 0;
    while (i < at) i += (isLeadByte(static_cast<unsigned char>(title_[i])) && i + 1 < title_.size()) ? 2 : 1;
    if (i == at) return title_.substr(at);
    // The column is the second half of a character: it shows as a blank.
    return " " + title_.substr(i);
}

std::vector<std::string> CConfigViewModel::splitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Two line feeds in a row give an empty line, which keeps line numbers equal to row numbers.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const size_t len = vqCodePage::cutLength(text.data() + start, end - start, maxLine);
        out.emplace_back(text, start, len);
        start = end + 1;
    }
    return out;
}
