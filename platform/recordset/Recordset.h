// Record sets over one SQLite file: a connection opened from a connection string and a record
// set over a table (keyset: the rows present at open, each read afresh when it becomes current,
// updatable) or over a query (a snapshot, read-only). Failures throw rs::Error with a number and
// a description, as the data access layer of the platform raises them; values always reach
// SQLite as bound parameters, and names only after they were checked against the table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace rs {

// Error numbers.
inline constexpr long kErrProvider = -2147467259;  // 0x80004005: what SQLite refused, its text as description
inline constexpr long kErrNoCurrentRecord = 3021;
inline constexpr long kErrNotUpdatable = 3251;
inline constexpr long kErrItemNotFound = 3265;
inline constexpr long kErrInvalidArgument = 3001;
inline constexpr long kErrObjectClosed = 3704;
inline constexpr long kErrObjectOpen = 3705;

class Error : public std::runtime_error {
public:
    Error(long number, const std::string& description) : std::runtime_error(description), number_(number) {}
    long number() const { return number_; }
    std::string description() const { return what(); }

private:
    long number_;
};

// A field's value: a text or null. Numbers are kept as their text.
using Value = std::optional<std::string>;

enum CursorType { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockType { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };
inline constexpr long adCmdUnspecified = -1;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "path" or "...;Data Source=path;...": the database file, which must exist.
    std::string ConnectionString;
    void Open(const std::string& user = {}, const std::string& password = {}, long options = -1);
    void Close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // The file a connection string names; empty when it names none.
    static std::string databasePath(const std::string& connectionString);

private:
    sqlite3* db_ = nullptr;
};

class Recordset {
public:
    Recordset() = default;
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // source: a table name, or a query beginning with SELECT. Positioned on the first record
    // (EOF and BOF both when there is none).
    void Open(const std::string& source, Connection& connection, CursorType cursor = adOpenKeyset,
              LockType lock = adLockPessimistic, long options = adCmdUnspecified);
    void Close();
    bool isOpen() const { return open_; }

    // MoveFirst and MoveLast of an empty record set raise kErrNoCurrentRecord, as MoveNext at EOF does.
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // Relative move from the current record (n may be negative); past either end gives EOF or BOF.
    void Move(long n);
    bool BOF() const;
    bool EOF_() const;
    long RecordCount() const;

    // Fields of the current record, by position or name.
    long fieldCount() const { return static_cast<long>(columns_.size()); }
    const std::string& fieldName(long index) const;
    Value field(long index) const;
    Value field(const std::string& name) const;
    // An assignment starts an edit of the current record (or fills the one AddNew began);
    // Update writes it. Moving with an edit pending writes it first.
    void setField(const std::string& name, const Value& value);
    void AddNew();
    void Update();
    void CancelUpdate();
    bool editPending() const { return mode_ != Mode::None; }
    // Deletes the current record; the position stays on it until the next move.
    void Delete();
    // Searches from the current record onward (including it) for the first whose field equals
    // value; EOF when none.
    void Find(const std::string& name, const Value& value);

    // The current record's mark, and a move back to it.
    long Bookmark() const;
    void setBookmark(long mark);

    // Rows of `count` records from the current one, each as its fields in order; the cursor
    // ends after the last one read.
    std::vector<std::vector<Value>> GetRows(long count);

private:
    enum class Mode { None, Edit, Add };
    void requireOpen() const;
    void requireCurrent() const;
    long columnIndex(const std::string& name) const;
    void load();  // reads the current key's row into values_
    void flushPending();
    void skipDeletedForward();

    Connection* connection_ = nullptr;
    bool open_ = false;
    bool updatable_ = false;
    std::string table_;  // quoted table name when updatable
    std::vector<std::string> columns_;
    std::vector<int64_t> keys_;                 // row ids (keyset) or snapshot row numbers
    std::vector<std::vector<Value>> snapshot_;  // rows of a query
    std::vector<bool> deleted_;
    long pos_ = 0;  // -1 BOF, keys_.size() EOF
    std::vector<Value> values_;
    Mode mode_ = Mode::None;
    std::map<long, Value> pending_;
};

}  // namespace rs
