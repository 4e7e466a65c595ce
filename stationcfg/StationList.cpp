/*
 * Drives the cursor of a borrowed record set and keeps two flags beside it. The cursor is the only
 * record of which station is current, so each operation starts from where the last one left it.
 * move, select and removeCurrent raise both flags through changed(), while locate clears them.
 */
#include "stationcfg/StationList.h"

namespace station {

std::string StationList::locate(const std::optional<std::string>& configured)
{
    resetToDo_ = false;
    applyEnabled_ = false;
    if (list_.RecordCount() == 0) return kDefaultStationId;
    list_.MoveFirst();
    if (configured) {
        // A search without a match leaves the cursor at the end, so the first record is made
        // current again below.
        list_.Find("StationID", *configured);
        if (!list_.EOF_()) return *configured;
    }
    list_.MoveFirst();
    return kDefaultStationId;
}

std::optional<StationRecord> StationList::current() const
{
    if (list_.BOF() || list_.EOF_()) return std::nullopt;
    try {
        return StationRecord::current(list_);
    } catch (const rs::Error&) {
        return std::nullopt;  // deleted under the cursor
    }
}

bool StationList::currentIsDefault() const
{
    const auto r = current();
    return r && r->StationID == rs::Value(kDefaultStationId);
}

void StationList::move(Move m)
{
    if (list_.RecordCount() == 0) return;
    switch (m) {
    case Move::First: list_.MoveFirst(); break;
    case Move::Last: list_.MoveLast(); break;
    case Move::Next:
        if (!list_.EOF_()) list_.MoveNext();
        if (list_.EOF_()) list_.MoveLast();
        break;
    case Move::Prev:
        if (!list_.BOF()) list_.MovePrevious();
        if (list_.BOF()) list_.MoveFirst();
        break;
    }
    changed();
}

void StationList::select(long bookmark)
{
    list_.setBookmark(bookmark);
    changed();
}

bool StationList::removeCurrent()
{
    const auto r = current();
    if (!r || currentIsDefault()) return false;
    list_.Delete();
    // The cursor still stands on the deleted record, so it has to step on before current() can
    // read a station.
    list_.MoveNext();
    if (list_.EOF_() && list_.RecordCount() > 0) list_.MoveLast();
    changed();
    return true;
}

}  // namespace station
