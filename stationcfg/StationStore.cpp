/*
 * Prepares the SQLite file and then opens it as a record set. ensureStore first creates the file
 * and checks its type, owner and mode with system calls, then makes and fills the table in one
 * transaction over a short connection of its own. StationStore::open makes a separate, lasting
 * connection, so ensureStore has to succeed before it.
 */
#include "stationcfg/StationStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/Registry.h"
#include "stationcfg/StationRecord.h"

namespace station {

std::string defaultStorePath()
{
    const std::filesystem::path registry = reg::Registry::defaultPath();
    return (registry.parent_path() / "stations.db").string();
}

namespace {

// The default station: the line defaults of the station dialog on COM1, without modem.
StationRecord defaultStation()
{
    // Fields not set here keep the struct's defaults, such as Base 1 and Number 3. The three modem
    // fields stay null, which ConnMode turns into 0.
    StationRecord r;
    r.StationID = std::string(kDefaultStationId);
    r.Port = std::string("COM1");
    r.Parity = std::string("Odd ");
    r.DataBits = std::string("8 bits ");
    r.StopBits = std::string("1 bit ");
    r.Speed = std::string("9600 Bits/s");
    return r;
}

}  // namespace

bool ensureStore(const std::string& path, std::string* why)
{
    auto failed = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const std::filesystem::path p(path);
    std::error_code ec;
    // Only a folder made here gets mode 0700; one that already exists keeps its own.
    if (!p.parent_path().empty() && !std::filesystem::exists(p.parent_path(), ec)) {
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return failed("cannot make the folder " + p.parent_path().string() + ": " + ec.message());
        ::chmod(p.parent_path().c_str(), 0700);
    }
    // The mode 0600 applies only to a file created by this call, so an existing file has its mode
    // tested below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failed("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answer concerns the file that was
    // really opened.
    const bool statOk = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statOk || !S_ISREG(st.st_mode)) return failed(path + " is not a plain file");
    // The mask 077 covers the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return failed(path + " may be opened by other users; it must be the user's own, mode 0600");

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // SQLite normally returns a handle even when opening fails, and it must still be closed.
        // The message belongs to that handle, so it is copied first.
        std::string text = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return failed("cannot open " + path + ": " + text);
    }
    sqlite3_busy_timeout(db, 10000);
    std::string sql = "CREATE TABLE IF NOT EXISTS Stations (";
    for (int i = 0; i < kFieldCount; ++i) sql += std::string(i ? ", " : "") + kFieldNames[std::size_t(i)] + " TEXT";
    sql += ")";
    // IMMEDIATE takes the write lock before the rows are counted. Two processes starting together
    // therefore cannot both find the table empty and both insert the default station.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_stmt* count = nullptr;
        ok = sqlite3_prepare_v2(db, "SELECT count(*) FROM Stations", -1, &count, nullptr) == SQLITE_OK &&
             sqlite3_step(count) == SQLITE_ROW;
        const bool empty = ok && sqlite3_column_int(count, 0) == 0;
        sqlite3_finalize(count);
        // Depends on the row count, not on whether the table is new, so an existing table without
        // rows gets the default station as well.
        if (ok && empty) {
            std::string insert = "INSERT INTO Stations VALUES (";
            // Builds numbered parameters, "?1, ?2" and so on to "?17", one for each column.
            for (int i = 0; i < kFieldCount; ++i) insert += std::string(i ? ", ?" : "?") + std::to_string(i + 1);
            insert += ")";
            sqlite3_stmt* st = nullptr;
            ok = sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) == SQLITE_OK;
            const auto values = defaultStation().fields();
            for (int i = 0; ok && i < kFieldCount; ++i) {
                const rs::Value& v = values[std::size_t(i)];
                // Parameters count from 1 while the values count from 0. A null field is stored as
                // NULL, not as an empty text, a difference ConnMode depends on.
                ok = (v ? sqlite3_bind_text(st, i + 1, v->c_str(), -1, SQLITE_TRANSIENT)
                        : sqlite3_bind_null(st, i + 1)) == SQLITE_OK;
            }
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
        }
    }
    const std::string error = sqlite3_errmsg(db);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok ? true : failed("cannot make the station table in " + path + ": " + error);
}

void StationStore::open(const std::string& path)
{
    connection.ConnectionString = path;
    connection.Open();
    // The record set works through the connection, so the connection is opened first. It is also
    // declared first in the struct and so outlives the list on destruction.
    list.Open(kStationTable, connection, rs::adOpenKeyset, rs::adLockPessimistic);
}

}  // namespace station
