// The station list window's state without its window: the list's current station, the moves,
// Remove, and the flags the window shows (ResetToDo, Apply and Remove enabled).
#pragma once

#include <string>

#include "platform/recordset/Recordset.h"
#include "stationcfg/StationRecord.h"

namespace station {

class StationList {
public:
    explicit StationList(rs::Recordset& list) : list_(list) {}

    // Makes the record whose StationID is configured current and returns the text the target
    // box shows: the identifier, or "(Default) " (the first record current) when none has it.
    std::string locate(const std::optional<std::string>& configured);

    // The current station (fields by position); nothing at either end of the list.
    std::optional<StationRecord> current() const;
    bool currentIsDefault() const;

    enum class Move { First, Prev, Next, Last };
    // Next at the end stays on the last record, Prev at the start on the first.
    void move(Move m);
    // A row chosen in the grid, by its bookmark.
    void select(long bookmark);
    // Deletes the current station unless it is the default one; the next station (the last
    // when it was the last) becomes current. False when nothing was deleted.
    bool removeCurrent();
    // The station dialog stored a station.
    void stored() { changed(); }
    // The driver runs with the applied station.
    void restarted()
    {
        resetToDo_ = false;
        applyEnabled_ = false;
    }

    bool resetToDo() const { return resetToDo_; }
    bool applyEnabled() const { return applyEnabled_; }
    // Follows the station shown: never the default one.
    bool removeEnabled() const { return !currentIsDefault() && current().has_value(); }
    rs::Recordset& recordset() { return list_; }

private:
    void changed()
    {
        resetToDo_ = true;
        applyEnabled_ = true;
    }

    rs::Recordset& list_;
    bool resetToDo_ = false;
    bool applyEnabled_ = false;
};

}  // namespace station
