/*
 * Gives SQLite tables and queries the face of a record set with a current record. Opening a table
 * collects its rowids, and load() then fetches the current row afresh; a query is read completely
 * into a snapshot and is read-only. keys_ and deleted_ run in parallel and pos_ indexes both, from
 * -1 (before the first) to their size (past the last). Changes gather in pending_ under mode_
 * until Update() writes them, and the moves call Update() themselves when something is pending.
 * Deleted rows keep their place and are merely marked, so positions and bookmarks stay valid.
 */
#include "platform/recordset/Recordset.h"

#include <algorithm>
#include <cctype>
#include <sqlite3.h>

namespace rs {

namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold.
// The length never changes, so offsets found in the result also fit the original text.
std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips blanks and tabs only; a text made of nothing else becomes empty.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Makes an SQL identifier, which cannot be bound as a parameter. A quote inside is doubled, so a"b
// becomes "a""b".
std::string quoteName(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// sqlite3_errmsg describes the latest call on the handle, so this must run before any other call
// on it.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw Error(kErrProvider, what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string()));
}

// Owns one prepared statement and finalizes it on leaving the scope, also when an error is thrown.
struct Statement {
    Statement(sqlite3* db, const std::string& sql) : db_(db)
    {
        // If this throws, the destructor does not run, but SQLite leaves st null after a failed
        // prepare, so nothing leaks.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(db, "cannot prepare");
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // An empty optional becomes SQL NULL. SQLITE_TRANSIENT makes SQLite copy the text, so the
    // value may be a temporary. Parameter numbers start at 1, while column numbers start at 0.
    void bind(int i, const Value& v)
    {
        const int rc = v ? sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT)
                         : sqlite3_bind_null(st, i);
        if (rc != SQLITE_OK) fail(db_, "cannot bind");
    }
    void bind(int i, int64_t v)
    {
        if (sqlite3_bind_int64(st, i, v) != SQLITE_OK) fail(db_, "cannot bind");
    }
    // True means that a row is ready to be read, false that the statement has finished; anything
    // else throws.
    bool step()
    {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "cannot run");
    }
    // Keeps NULL apart from an empty text. The byte count is asked for after the conversion to
    // text, so it fits that form and a zero byte inside the text does not cut it short.
    Value text(int col) const
    {
        if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
    }
    sqlite3_stmt* st = nullptr;
    sqlite3* db_;
};

}  // namespace

// --- Connection -----------------------------------------------------------------------------

Connection::~Connection() { Close(); }

// Takes the file name out of a connection string: "Provider=x;Data Source = a.db;Mode=1" gives
// "a.db". Returns an empty text when there are pairs but no data source.
std::string Connection::databasePath(const std::string& connectionString)
{
    const std::string s = trim(connectionString);
    const std::string l = lower(s);
    std::size_t at = l.find("data source");
    if (at != std::string::npos) {
        // The length of "data source"; blanks may follow before the equals sign.
        at += 11;
        while (at < s.size() && s[at] == ' ') ++at;
        // The words without an equals sign after them are no setting, so the text is judged as if
        // they were not there.
        if (at >= s.size() || s[at] != '=') at = std::string::npos;
        else ++at;
    }
    if (at == std::string::npos) {
        // A plain path unless it looks like "name=value" pairs.
        return s.find('=') == std::string::npos ? s : std::string();
    }
    const std::size_t end = s.find(';', at);
    return trim(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

// The arguments are not used; the path comes from the ConnectionString member, which must be set
// before the call.
void Connection::Open(const std::string&, const std::string&, long)
{
    if (db_) throw Error(kErrObjectOpen, "The connection is already open.");
    const std::string path = databasePath(ConnectionString);
    if (path.empty()) throw Error(kErrProvider, "The connection string names no database file.");
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error and not a new empty database. The
    // no-follow flag refuses a path that is a symbolic link.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite normally provides a handle even when opening fails. It carries the message and
        // must still be closed, after the message has been copied; it is null only when memory ran
        // out.
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw Error(kErrProvider, "Cannot open the database '" + path + "': " + why);
    }
    // A statement that meets a lock of another connection retries for up to 10 s before it fails.
    sqlite3_busy_timeout(db, 10000);
    db_ = db;
}

// May be called repeatedly. sqlite3_close_v2 puts off the real closing until the last statement on
// the handle is finalized.
void Connection::Close()
{
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// --- Recordset ------------------------------------------------------------------------------

Recordset::~Recordset() = default;

// Also fails when the connection was closed underneath. connection_ is a plain pointer, so the
// Connection object must outlive the open record set.
void Recordset::requireOpen() const
{
    if (!open_ || !connection_ || !connection_->isOpen())
        throw Error(kErrObjectClosed, "Operation is not allowed when the object is closed.");
}

// Rejects both ends as well as a row marked deleted, so after it pos_ is a valid index into keys_.
void Recordset::requireCurrent() const
{
    requireOpen();
    if (pos_ < 0 || pos_ >= static_cast<long>(keys_.size()) || deleted_[static_cast<std::size_t>(pos_)])
        throw Error(kErrNoCurrentRecord,
                    "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
                    "requires a current record.");
}

// open_ is set only after the keys or rows have been read, so a missing table or a bad query
// leaves the record set closed.
void Recordset::Open(const std::string& source, Connection& connection, CursorType cursor, LockType lock, long)
{
    if (open_) throw Error(kErrObjectOpen, "Operation is not allowed when the object is open.");
    if (!connection.isOpen()) throw Error(kErrObjectClosed, "Operation is not allowed when the object is closed.");
    sqlite3* db = connection.handle();
    const std::string src = trim(source);
    if (src.empty()) throw Error(kErrInvalidArgument, "No source was given.");
    columns_.clear();
    keys_.clear();
    snapshot_.clear();
    deleted_.clear();
    pending_.clear();
    mode_ = Mode::None;

    // The keyword counts only with a blank right after it; any other source is looked up as a
    // table name.
    const bool query = lower(src.substr(0, 7)) == "select " || lower(src.substr(0, 5)) == "with ";
    if (!query) {
        // A table: its name must be one of the file's tables.
        Statement find(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        // The name is matched as a bound value, and the spelling stored in the database is then
        // quoted for the later statements.
        find.bind(1, Value(src));
        if (!find.step()) throw Error(kErrProvider, "The table '" + src + "' does not exist.");
        table_ = quoteName(*find.text(0));
        Statement info(db, "SELECT name FROM pragma_table_info(?1)");
        info.bind(1, find.text(0));
        while (info.step()) columns_.push_back(info.text(0).value_or(""));
        // The set of rows is fixed here in rowid order. Rows that other connections add later do
        // not appear; those they delete are noticed in load().
        Statement ids(db, "SELECT rowid FROM " + table_ + " ORDER BY rowid");
        while (ids.step()) keys_.push_back(sqlite3_column_int64(ids.st, 0));
        // Only table sources get here; a read-only lock or a forward-only cursor still rules out
        // changes.
        updatable_ = lock != adLockReadOnly && cursor != adOpenForwardOnly;
    } else {
        Statement q(db, src);
        const int n = sqlite3_column_count(q.st);
        for (int i = 0; i < n; ++i) columns_.emplace_back(sqlite3_column_name(q.st, i));
        while (q.step()) {
            std::vector<Value> row;
            for (int i = 0; i < n; ++i) row.push_back(q.text(i));
            // For a query the key is just the row's index in the snapshot, which keeps keys_ and
            // deleted_ usable for both kinds of source.
            keys_.push_back(static_cast<int64_t>(snapshot_.size()));
            snapshot_.push_back(std::move(row));
        }
        // An empty table name is what tells load() to read from the snapshot.
        table_.clear();
        updatable_ = false;
    }
    deleted_.assign(keys_.size(), false);
    connection_ = &connection;
    open_ = true;
    // With no rows, position 0 equals the size, so the record set starts at its end.
    pos_ = 0;
    load();
}

// Pending changes are dropped without being written. Calling it on a closed record set does no
// harm.
void Recordset::Close()
{
    open_ = false;
    connection_ = nullptr;
    keys_.clear();
    snapshot_.clear();
    deleted_.clear();
    values_.clear();
    pending_.clear();
    mode_ = Mode::None;
}

// Brings values_ in line with pos_. Outside the rows, or when the row has vanished, values_ stays
// empty; in the latter case the row is also marked deleted, so callers check deleted_ after the
// call.
void Recordset::load()
{
    values_.clear();
    if (pos_ < 0 || pos_ >= static_cast<long>(keys_.size())) return;
    const auto i = static_cast<std::size_t>(pos_);
    if (!table_.empty()) {
        Statement row(connection_->handle(), "SELECT * FROM " + table_ + " WHERE rowid = ?1");
        row.bind(1, keys_[i]);
        if (!row.step()) {
            // Deleted by another connection since the keyset was taken.
            deleted_[i] = true;
            return;
        }
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c) values_.push_back(row.text(c));
    } else {
        values_ = snapshot_[i];
    }
}

// Leaving a record saves it: a started edit or new record is written before the position changes,
// and an error from that write stops the move.
void Recordset::flushPending()
{
    if (mode_ != Mode::None) Update();
}

void Recordset::skipDeletedForward()
{
    while (pos_ >= 0 && pos_ < static_cast<long>(keys_.size()) && deleted_[static_cast<std::size_t>(pos_)]) ++pos_;
}

// The flush comes before the count because a pending new record may be the only row.
void Recordset::MoveFirst()
{
    requireOpen();
    flushPending();
    // With no live row left requireCurrent() is certain to throw, so this line serves to raise the
    // usual error.
    if (RecordCount() == 0) requireCurrent();
    pos_ = 0;
    skipDeletedForward();
    load();
}

void Recordset::MoveLast()
{
    requireOpen();
    flushPending();
    if (RecordCount() == 0) requireCurrent();
    pos_ = static_cast<long>(keys_.size()) - 1;
    while (pos_ >= 0 && deleted_[static_cast<std::size_t>(pos_)]) --pos_;
    if (pos_ < 0) pos_ = static_cast<long>(keys_.size());  // empty: EOF and BOF
    load();
}

// Counts live rows only. With four rows, the second deleted, Move(2) from the first skips index 1,
// counts index 2 and stops at index 3. Going further beyond an end that is already reached throws,
// while stepping onto it is allowed.
void Recordset::Move(long n)
{
    requireOpen();
    if (n == 0) return;
    const long size = static_cast<long>(keys_.size());
    if (n > 0 && pos_ >= size) requireCurrent();
    if (n < 0 && pos_ < 0) requireCurrent();
    flushPending();
    const long step = n > 0 ? 1 : -1;
    for (long left = n > 0 ? n : -n; left > 0;) {
        pos_ += step;
        if (pos_ < 0 || pos_ >= size) break;
        if (deleted_[static_cast<std::size_t>(pos_)]) continue;
        load();
        // load() may just have found that another connection deleted the row; such a row does not
        // use up a step.
        if (pos_ < size && deleted_[static_cast<std::size_t>(pos_)]) continue;
        --left;
    }
    if (pos_ < 0) pos_ = -1;
    if (pos_ > size) pos_ = size;
    load();
}

void Recordset::MoveNext() { Move(1); }
void Recordset::MovePrevious() { Move(-1); }

// With no live row both this and EOF_() are true, whatever the position.
bool Recordset::BOF() const
{
    requireOpen();
    return pos_ < 0 || keys_.empty() || std::all_of(deleted_.begin(), deleted_.end(), [](bool d) { return d; });
}

// The trailing underscore keeps clear of EOF, a macro of the C standard library.
bool Recordset::EOF_() const
{
    requireOpen();
    return pos_ >= static_cast<long>(keys_.size()) || keys_.empty() ||
           std::all_of(deleted_.begin(), deleted_.end(), [](bool d) { return d; });
}

// Rows deleted by another connection are still counted until load() comes across them.
long Recordset::RecordCount() const
{
    requireOpen();
    return static_cast<long>(std::count(deleted_.begin(), deleted_.end(), false));
}

const std::string& Recordset::fieldName(long index) const
{
    requireOpen();
    if (index < 0 || index >= fieldCount())
        throw Error(kErrItemNotFound, "Item cannot be found in the collection corresponding to the requested name "
                                      "or ordinal.");
    return columns_[static_cast<std::size_t>(index)];
}

// Ignores case. When a query yields the same column name twice, the first one is found.
long Recordset::columnIndex(const std::string& name) const
{
    const std::string l = lower(name);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (lower(columns_[i]) == l) return static_cast<long>(i);
    throw Error(kErrItemNotFound, "Item cannot be found in the collection corresponding to the requested name or "
                                  "ordinal.");
}

Value Recordset::field(long index) const
{
    // Called for its checks alone: the record set is open and the index is in range.
    fieldName(index);
    // A value set but not yet written hides the stored one.
    if (mode_ != Mode::None)
        if (auto it = pending_.find(index); it != pending_.end()) return it->second;
    // A new record has no stored row behind it, so its unset fields read as null and no current
    // record is needed.
    if (mode_ == Mode::Add) return std::nullopt;
    requireCurrent();
    return values_[static_cast<std::size_t>(index)];
}

Value Recordset::field(const std::string& name) const
{
    requireOpen();
    return field(columnIndex(name));
}

// The first change to a current record starts an edit; after AddNew() the value goes to the new
// record instead. Nothing reaches the database before Update() or a move.
void Recordset::setField(const std::string& name, const Value& value)
{
    requireOpen();
    const long index = columnIndex(name);
    if (!updatable_) throw Error(kErrNotUpdatable, "The record set cannot be updated.");
    if (mode_ == Mode::None) {
        requireCurrent();
        mode_ = Mode::Edit;
    }
    pending_[index] = value;
}

// An earlier change is saved first. pos_ is left alone, so CancelUpdate() returns to the record
// that was current.
void Recordset::AddNew()
{
    requireOpen();
    if (!updatable_) throw Error(kErrNotUpdatable, "The record set cannot be updated.");
    flushPending();
    mode_ = Mode::Add;
    pending_.clear();
}

void Recordset::CancelUpdate()
{
    requireOpen();
    mode_ = Mode::None;
    pending_.clear();
}

// Writes only the fields that were set. Column names go into the SQL text quoted, values go in as
// parameters.
void Recordset::Update()
{
    requireOpen();
    if (mode_ == Mode::None) return;
    sqlite3* db = connection_->handle();
    // The pending values stay until the write succeeded, so a refused update can be corrected.
    if (mode_ == Mode::Add) {
        std::string sql;
        // An empty column list is not valid SQL, so a record without any set field needs this
        // form.
        if (pending_.empty()) {
            sql = "INSERT INTO " + table_ + " DEFAULT VALUES";
        } else {
            std::string names, marks;
            int n = 0;
            // For columns a and b this builds names "a", "b" and marks ?1, ?2. The binding loop
            // below walks the unchanged map again, so the order is the same.
            for (const auto& [index, value] : pending_) {
                (void)value;
                names += (n ? ", " : "") + quoteName(columns_[static_cast<std::size_t>(index)]);
                marks += (n ? ", ?" : "?") + std::to_string(n + 1);
                ++n;
            }
            sql = "INSERT INTO " + table_ + " (" + names + ") VALUES (" + marks + ")";
        }
        Statement insert(db, sql);
        int n = 1;
        for (const auto& [index, value] : pending_) {
            (void)index;
            insert.bind(n++, value);
        }
        insert.step();
        // The new row joins the end of the keyset, wherever its rowid would sort, and becomes the
        // current record.
        keys_.push_back(sqlite3_last_insert_rowid(db));
        deleted_.push_back(false);
        pos_ = static_cast<long>(keys_.size()) - 1;
    } else {
        requireCurrent();
        std::string sets;
        int n = 0;
        // Two fields give "a" = ?1, "b" = ?2, which leaves ?3 for the rowid.
        for (const auto& [index, value] : pending_) {
            (void)value;
            sets +=
                (n ? ", " : "") + quoteName(columns_[static_cast<std::size_t>(index)]) + " = ?" + std::to_string(n + 1);
            ++n;
        }
        Statement update(db, "UPDATE " + table_ + " SET " + sets + " WHERE rowid = ?" + std::to_string(n + 1));
        n = 1;
        for (const auto& [index, value] : pending_) {
            (void)index;
            update.bind(n++, value);
        }
        // The loop has left n one past the last field, which is the rowid's number.
        update.bind(n, keys_[static_cast<std::size_t>(pos_)]);
        update.step();
    }
    mode_ = Mode::None;
    pending_.clear();
    // Reads the row back, so defaults and conversions made by the database become visible.
    load();
}

// During AddNew() there is no row to remove yet, so only the unsaved record is dropped.
void Recordset::Delete()
{
    requireOpen();
    if (!updatable_) throw Error(kErrNotUpdatable, "The record set cannot be updated.");
    if (mode_ == Mode::Add) {
        CancelUpdate();
        return;
    }
    requireCurrent();
    // Unsaved edits of the row go with it; left in place, the next move would try to write them.
    mode_ = Mode::None;
    pending_.clear();
    Statement del(connection_->handle(), "DELETE FROM " + table_ + " WHERE rowid = ?1");
    del.bind(1, keys_[static_cast<std::size_t>(pos_)]);
    del.step();
    // The position stays on the removed row, so reading a field throws until the caller moves on.
    deleted_[static_cast<std::size_t>(pos_)] = true;
    values_.clear();
}

// Searches forward and begins with the current row itself, so a caller looking for the next match
// must move on first. Without a match the position ends past the last row.
void Recordset::Find(const std::string& name, const Value& value)
{
    requireOpen();
    // Looked up before the flush, so an unknown name throws without writing anything.
    const long index = columnIndex(name);
    flushPending();
    const long size = static_cast<long>(keys_.size());
    if (pos_ < 0) pos_ = 0;
    for (; pos_ < size; ++pos_) {
        if (deleted_[static_cast<std::size_t>(pos_)]) continue;
        load();
        if (deleted_[static_cast<std::size_t>(pos_)]) continue;
        // Compares text exactly, case included; a null value matches only null.
        if (values_[static_cast<std::size_t>(index)] == value) return;
    }
    load();
}

// The position counted from 1. It stays valid because new rows are added at the end and deleted
// ones keep their place.
long Recordset::Bookmark() const
{
    requireCurrent();
    return pos_ + 1;
}

void Recordset::setBookmark(long mark)
{
    requireOpen();
    // Checked before the flush, so an invalid bookmark neither writes pending changes nor moves
    // the position.
    const long pos = mark - 1;
    if (pos < 0 || pos >= static_cast<long>(keys_.size()) || deleted_[static_cast<std::size_t>(pos)])
        throw Error(kErrInvalidArgument, "The bookmark is not valid.");
    flushPending();
    pos_ = pos;
    load();
    // Catches a row that load() has just found to be deleted by another connection.
    requireCurrent();
}

// Returns up to count live rows from the current one on, fewer at the end and none for a count of
// zero or less. The row after the last one returned becomes current.
std::vector<std::vector<Value>> Recordset::GetRows(long count)
{
    requireOpen();
    flushPending();
    std::vector<std::vector<Value>> rows;
    const long size = static_cast<long>(keys_.size());
    while (count-- > 0) {
        skipDeletedForward();
        if (pos_ < 0) pos_ = 0;
        if (pos_ >= size) break;
        load();
        if (deleted_[static_cast<std::size_t>(pos_)]) {
            // Gives back the count that the loop condition took, since this row turned out to be
            // gone and is not returned.
            ++count;
            continue;
        }
        rows.push_back(values_);
        ++pos_;
    }
    load();
    return rows;
}

}  // namespace rs
