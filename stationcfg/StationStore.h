// The station list's file: one SQLite table "Stations" whose 17 text columns are the station
// record's fields, in the user's configuration folder beside the registry file, made 0600.
#pragma once

#include <memory>
#include <string>

#include "platform/recordset/Recordset.h"

namespace station {

inline constexpr const char* kStationTable = "Stations";

// "stations.db" in the folder of the registry file this process uses.
std::string defaultStorePath();

// Creates the file (0600, without following a link) with its table and the default station
// when it is missing; an existing file keeps its rows. False with why when it cannot be made,
// or when the file may be read by others (the list holds modem passwords).
bool ensureStore(const std::string& path, std::string* why);

// The open list: its connection and a keyset record set over the table.
struct StationStore {
    rs::Connection connection;
    rs::Recordset list;
    // Opens path's list; raises rs::Error as the record set does.
    void open(const std::string& path);
};

}  // namespace station
