// CConfigViewModel: what the configuration window's view shows, without a window: the table of
// one object kind as lines, its column title in the header pane after a horizontal scroll, and
// the row selection of the list kinds (one row per instance).
#pragma once

#include <string>
#include <vector>

#include "common/vqStatus.h"

class vqPLCObjectList;

class CConfigViewModel {
public:
    enum Kind {
        None = 0,
        AppName = 1,
        Timers = 2,
        Constants = 3,
        Counters = 4,
        Drums = 5,
        FastCounter = 6,
        LatchInputs = 7,
        InputFilter = 8,
        ExtPort = 9,
        PlsPwm = 10,
        ProgPort = 11,
        Registers = 12,
        ScanMode = 13,
        Schedule = 14,
        SafetyOutput = 15,
        RunStopInput = 16,
    };

    explicit CConfigViewModel(vqPLCObjectList* objects);

    // The kind a configuration command shows (32771 to 32786), None for any other command.
    static Kind kindOfCommand(long command);
    static long commandOfKind(Kind kind);
    static bool isListKind(Kind kind);

    // The table of a kind that is not a list, written by that kind's own formatter: the whole
    // text is shown, title and borders included. titleMessage 0 leaves the header one blank.
    using TableFormatter = vqStatus (*)(vqPLCObjectList* objects, std::string& out);
    static void registerTable(Kind kind, TableFormatter format, long titleMessage = 0);

    // Shows the kind's table; the status of its formatter is returned. A kind that is neither a
    // list nor registered shows nothing.
    vqStatus show(Kind kind);

    Kind kind() const { return kind_; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& title() const { return title_; }
    int currentInstance() const { return current_; }
    int highlightedRow() const { return highlighted_; }

    // Selection of the list kinds; the other kinds ignore them.
    void click(int row);
    void up();
    void down();
    // Edit applies to the highlighted row while it holds a line.
    bool canEdit() const;

    // The header pane after a horizontal scroll to the given character column: the title from
    // there, one blank past its end; half of a double-byte character shows as a blank.
    std::string headerFrom(int column) const;

    // Text into lines without their line feeds; text after the last line feed is not a line.
    // A line keeps at most maxLine bytes, cut between characters.
    static std::vector<std::string> splitLines(const std::string& text);
    static constexpr size_t maxLine = 254;

private:
    vqPLCObjectList* objects_;
    Kind kind_ = None;
    std::vector<std::string> lines_;
    std::string title_ = " ";
    int current_ = -1;
    int highlighted_ = -1;
};
