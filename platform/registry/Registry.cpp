/*
 * Keeps a tree of keys and typed values, in the manner of the Windows registry, in two SQLite
 * tables. A Registry owns a shared Store, which holds the connection, and fills Key objects with a
 * row id, the access asked for and a share of that Store. Key methods test the handle and, where a
 * right is needed, the access bits, then pass the id to the Store, which locks and runs the SQL,
 * with changes inside a write transaction. Results are Windows error codes; the text of a SQLite
 * failure is kept for lastError. The free functions at the end use one Registry per path.
 */
#include "platform/registry/Registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace reg {

namespace {

// Rights that change the store; a read-only store refuses a key opened with any of them.
constexpr uint32_t kWriteRights = 0x000D0026;  // set, create, link, delete, DAC, owner
// How long SQLite waits for a lock held by another connection before the call fails.
constexpr int kBusyTimeoutMs = 10000;

// Maps a root to the row id under which connect inserts it, so these numbers must follow the order
// of kRoots, and remove relies on their being 1 to 5. Zero means a value outside the enum and is
// no row's id.
int64_t rootId(Root r)
{
    switch (r) {
    case Root::ClassesRoot: return 1;
    case Root::CurrentUser: return 2;
    case Root::LocalMachine: return 3;
    case Root::Users: return 4;
    case Root::CurrentConfig: return 5;
    }
    return 0;
}

std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// One prepared statement, finalized on scope exit. Blobs are bound so that names stay the
// bytes they were (code page 936 text is not UTF-8).
class Stmt {
public:
    // A failed prepare leaves its code in rc_. The bind calls then do nothing and step returns
    // that code, so callers can chain them and test only step.
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return rc_ == SQLITE_OK; }
    Stmt& bind(int i, int64_t v)
    {
        if (ok()) rc_ = sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // Names are bound as blobs for storing and for lookup alike. SQLite never finds a blob equal
    // to a text, so a lookup bound as text would match nothing.
    Stmt& bind(int i, std::string_view s) { return bindBlob(i, s.data(), s.size()); }
    Stmt& bindBlob(int i, const void* p, std::size_t n)
    {
        static const char empty = 0;  // a null pointer would bind SQL NULL, not an empty blob
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers rely on it when they bind
        // the temporary from foldName, which is gone before step runs.
        if (ok()) rc_ = sqlite3_bind_blob(st_, i, n ? p : &empty, int(n), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step()
    {
        if (!ok()) return rc_;
        int r = sqlite3_step(st_);
        if (r != SQLITE_ROW && r != SQLITE_DONE) rc_ = r;
        return r;
    }
    int64_t i64(int c) const { return sqlite3_column_int64(st_, c); }
    bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    std::string text(int c) const
    {
        const void* p = sqlite3_column_blob(st_, c);
        int n = sqlite3_column_bytes(st_, c);
        return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
    }
    std::vector<uint8_t> blob(int c) const
    {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, c));
        int n = sqlite3_column_bytes(st_, c);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Creates dir and its missing parents, outermost first: for /a/b/c with only /a present it makes
// /a/b and then /a/b/c. An existing path succeeds only if it is a directory.
bool makeDirs(const std::string& dir)
{
    if (dir.empty()) return true;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    // EEXIST counts as success because another process may create the directory after the stat
    // above.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// Gives the form under which names are compared: ASCII capitals become small, other bytes stay.
// The byte pair 81 41 is left alone, while a lone 41 becomes 61. The fold columns hold this
// result, so a change here would stop existing rows from being found.
std::string foldName(std::string_view name)
{
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE) {
            ++i;  // lead byte: its trail byte may look like an ASCII letter
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = char(c - 'A' + 'a');
        }
    }
    return out;
}

// The connection and everything that runs on it, under one lock.
class Store : public std::enable_shared_from_this<Store> {
public:
    // A failed open does not throw; its code stays in status_, which root, open, create and remove
    // return first. As no Key can be filled from a failed Store, the calls that take a key id need
    // not test it.
    Store(std::string path, bool readOnly) : path_(std::move(path)) { connect(readOnly); }
    ~Store() { sqlite3_close(db_); }

    const std::string& path() const { return path_; }
    LONG status() const { return status_; }
    bool readOnly() const { return readOnly_; }
    std::string lastError() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return lastError_;
    }

    LONG root(Root r, Key& out)
    {
        if (status_ != ERROR_SUCCESS) return status_;
        int64_t id = rootId(r);
        if (id == 0) return ERROR_INVALID_PARAMETER;
        return fill(out, id, readOnly_ ? KEY_READ : KEY_ALL_ACCESS);
    }

    // Fills out only when every part of sub was found, so a failure leaves it as it was. base
    // comes by value, so parent and out may be the same Key.
    LONG open(int64_t base, std::string_view sub, uint32_t access, Key& out)
    {
        if (status_ != ERROR_SUCCESS) return status_;
        if (hasNul(sub)) return ERROR_INVALID_PARAMETER;
        if (readOnly_ && (access & kWriteRights)) return ERROR_ACCESS_DENIED;
        std::lock_guard<std::mutex> g(mu_);
        int64_t id = 0;
        LONG rc = resolve(base, sub, id);
        if (rc != ERROR_SUCCESS) return rc;
        return fill(out, id, access);
    }

    // Walks the path and inserts each missing part in one transaction, so a failure half-way
    // leaves no stray parents. With A present, A\B\C adds B and C and sets created to true; a
    // second call finds them and gives false.
    LONG create(int64_t base, std::string_view sub, uint32_t access, Key& out, bool* created)
    {
        if (status_ != ERROR_SUCCESS) return status_;
        if (hasNul(sub)) return ERROR_INVALID_PARAMETER;
        if (readOnly_) return ERROR_ACCESS_DENIED;
        std::lock_guard<std::mutex> g(mu_);
        bool made = false;
        int64_t id = base;
        LONG rc = inWrite([&]() -> LONG {
            if (!keyExists(id)) return ERROR_KEY_DELETED;
            for (std::string_view part : splitPath(sub)) {
                std::string fold = foldName(part);
                Stmt q(db_, "SELECT id FROM reg_keys WHERE parent=?1 AND fold=?2");
                q.bind(1, id).bind(2, fold);
                int r = q.step();
                if (r == SQLITE_ROW) {
                    id = q.i64(0);
                    continue;
                }
                if (r != SQLITE_DONE) return fail();
                Stmt ins(db_, "INSERT INTO reg_keys(parent, name, fold) VALUES(?1, ?2, ?3)");
                ins.bind(1, id).bind(2, part).bind(3, fold);
                if (ins.step() != SQLITE_DONE) return fail();
                id = sqlite3_last_insert_rowid(db_);
                made = true;
            }
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
        if (created) *created = made;
        return fill(out, id, access);
    }

    // Deletes the key that sub names, or base itself when sub is empty, together with its values.
    // Without tree, a key that has sub keys is refused.
    LONG remove(int64_t base, std::string_view sub, bool tree)
    {
        if (status_ != ERROR_SUCCESS) return status_;
        if (hasNul(sub)) return ERROR_INVALID_PARAMETER;
        if (readOnly_) return ERROR_ACCESS_DENIED;
        std::lock_guard<std::mutex> g(mu_);
        return inWrite([&]() -> LONG {
            int64_t id = 0;
            LONG rc = resolve(base, sub, id);
            if (rc != ERROR_SUCCESS) return rc;
            if (id <= 5) return ERROR_ACCESS_DENIED;  // a root stays
            if (!tree) {
                Stmt q(db_, "SELECT 1 FROM reg_keys WHERE parent=?1 LIMIT 1");
                q.bind(1, id);
                int r = q.step();
                if (r == SQLITE_ROW) return ERROR_ACCESS_DENIED;
                if (r != SQLITE_DONE) return fail();
            }
            // Both statements collect the key and its descendants by following parent links.
            // Values must go first, because the second statement removes the rows that the walk
            // depends on.
            static const char* const kSql[] = {
                "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL "
                "SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
                "DELETE FROM reg_values WHERE key IN t",
                "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL "
                "SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
                "DELETE FROM reg_keys WHERE id IN t",
            };
            for (const char* sql : kSql) {
                Stmt d(db_, sql);
                d.bind(1, id);
                if (d.step() != SQLITE_DONE) return fail();
            }
            return ERROR_SUCCESS;
        });
    }

    // The one-row FROM with a LEFT JOIN yields a row whatever exists, so one statement tells a
    // deleted key, a missing value and a found value apart. type is NOT NULL in the table, so a
    // null there means that no value joined.
    LONG query(int64_t key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data)
    {
        if (hasNul(name)) return ERROR_INVALID_PARAMETER;
        std::lock_guard<std::mutex> g(mu_);
        Stmt q(db_, "SELECT EXISTS(SELECT 1 FROM reg_keys WHERE id=?1), v.type, v.data "
                    "FROM (SELECT 1) LEFT JOIN reg_values v ON v.key=?1 AND v.fold=?2");
        q.bind(1, key).bind(2, foldName(name));
        if (q.step() != SQLITE_ROW) return fail();
        if (q.i64(0) == 0) return ERROR_KEY_DELETED;
        if (q.isNull(1)) return ERROR_FILE_NOT_FOUND;
        type = uint32_t(q.i64(1));
        data = q.blob(2);
        return ERROR_SUCCESS;
    }

    // Inserts the value or, when its folded name exists, replaces type and data only. Setting Foo
    // and then FOO leaves one value, still listed as Foo.
    LONG set(int64_t key, std::string_view name, uint32_t type, const void* data, uint32_t size)
    {
        if (hasNul(name)) return ERROR_INVALID_PARAMETER;
        if (size != 0 && data == nullptr) return ERROR_INVALID_PARAMETER;
        std::lock_guard<std::mutex> g(mu_);
        return inWrite([&]() -> LONG {
            if (!keyExists(key)) return ERROR_KEY_DELETED;
            // An update keeps the row, so a value keeps its place in the enumeration.
            Stmt s(db_, "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                        "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
            s.bind(1, key).bind(2, name).bind(3, foldName(name)).bind(4, int64_t(type));
            s.bindBlob(5, data, size);
            return s.step() == SQLITE_DONE ? ERROR_SUCCESS : fail();
        });
    }

    LONG unset(int64_t key, std::string_view name)
    {
        if (hasNul(name)) return ERROR_INVALID_PARAMETER;
        std::lock_guard<std::mutex> g(mu_);
        return inWrite([&]() -> LONG {
            if (!keyExists(key)) return ERROR_KEY_DELETED;
            Stmt d(db_, "DELETE FROM reg_values WHERE key=?1 AND fold=?2");
            d.bind(1, key).bind(2, foldName(name));
            if (d.step() != SQLITE_DONE) return fail();
            // The change count tells a deletion from a name that was not there.
            return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    }

    // Picks the sub key at a place in the order of folded names. The order is counted afresh on
    // each call: once the key at 0 is deleted, the one at 1 answers to 0, so a loop that deletes
    // must not step forward.
    LONG enumKey(int64_t key, uint32_t index, std::string& name)
    {
        std::lock_guard<std::mutex> g(mu_);
        Stmt q(db_, "SELECT EXISTS(SELECT 1 FROM reg_keys WHERE id=?1), k.name FROM (SELECT 1) "
                    "LEFT JOIN (SELECT name FROM reg_keys WHERE parent=?1 ORDER BY fold "
                    "LIMIT 1 OFFSET ?2) k");
        q.bind(1, key).bind(2, int64_t(index));
        if (q.step() != SQLITE_ROW) return fail();
        if (q.i64(0) == 0) return ERROR_KEY_DELETED;
        if (q.isNull(1)) return ERROR_NO_MORE_ITEMS;
        name = q.text(1);
        return ERROR_SUCCESS;
    }

    // Values come in order of first insertion, by row id. The name returned is the stored
    // spelling, whereas queryValue returns the one asked with.
    LONG enumValue(int64_t key, uint32_t index, Value& out)
    {
        std::lock_guard<std::mutex> g(mu_);
        Stmt q(db_, "SELECT EXISTS(SELECT 1 FROM reg_keys WHERE id=?1), v.name, v.type, v.data "
                    "FROM (SELECT 1) LEFT JOIN (SELECT name, type, data FROM reg_values WHERE key=?1 "
                    "ORDER BY id LIMIT 1 OFFSET ?2) v");
        q.bind(1, key).bind(2, int64_t(index));
        if (q.step() != SQLITE_ROW) return fail();
        if (q.i64(0) == 0) return ERROR_KEY_DELETED;
        if (q.isNull(2)) return ERROR_NO_MORE_ITEMS;
        out.name = q.text(1);
        out.type = uint32_t(q.i64(2));
        out.data = q.blob(3);
        return ERROR_SUCCESS;
    }

    LONG info(int64_t key, uint32_t* subKeys, uint32_t* values)
    {
        std::lock_guard<std::mutex> g(mu_);
        Stmt q(db_, "SELECT EXISTS(SELECT 1 FROM reg_keys WHERE id=?1), "
                    "(SELECT count(*) FROM reg_keys WHERE parent=?1), "
                    "(SELECT count(*) FROM reg_values WHERE key=?1)");
        q.bind(1, key);
        if (q.step() != SQLITE_ROW) return fail();
        if (q.i64(0) == 0) return ERROR_KEY_DELETED;
        if (subKeys) *subKeys = uint32_t(q.i64(1));
        if (values) *values = uint32_t(q.i64(2));
        return ERROR_SUCCESS;
    }

private:
    // Falls back to read-only when a read-write open fails. It runs in the constructor, before
    // other threads can reach the object, so it takes no lock; it must not call fill, as
    // shared_from_this does not work yet.
    void connect(bool readOnly)
    {
        // Create the file ourselves so that it is 0600 from the start; SQLite gives its WAL and
        // shared-memory files the same mode.
        int rc = SQLITE_CANTOPEN;
        if (!readOnly) {
            // O_EXCL lets this succeed only for a new file. An existing one gives -1 and keeps its
            // mode, and no descriptor of it is closed here, which under POSIX would drop locks
            // this process holds on it.
            int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) ::close(fd);
            rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        }
        if (rc != SQLITE_OK) {
            // SQLite can leave a handle behind even when the open fails, so it is released before
            // the second try.
            sqlite3_close(db_);
            db_ = nullptr;
            rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        }
        if (rc != SQLITE_OK) {
            lastError_ = db_ ? sqlite3_errmsg(db_) : "cannot open " + path_;
            status_ = ERROR_REGISTRY_IO_FAILED;
            return;
        }
        // Asked of SQLite, not taken from the argument, because a read-write open of a
        // write-protected file can succeed as read-only.
        readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // The journal mode cannot be switched inside a transaction, so this comes before inWrite.
        if (!readOnly_) exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA foreign_keys=OFF");
        if (readOnly_) {
            // SQLite reads the file only when first needed, and a read-only store cannot create
            // tables. This query shows at once whether the file is a database with reg_keys in it.
            Stmt q(db_, "SELECT count(*) FROM reg_keys");
            if (q.step() != SQLITE_ROW) status_ = fail();
            return;
        }
        LONG r = inWrite([&]() -> LONG {
            // UNIQUE(parent, fold) keeps siblings from differing only in ASCII case, and
            // UNIQUE(key, fold) is the conflict target set needs. AUTOINCREMENT never reuses an
            // id, so a Key whose row was deleted gets ERROR_KEY_DELETED and cannot come to mean a
            // newer key.
            static const char* const kSchema = "CREATE TABLE IF NOT EXISTS reg_keys("
                                               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                               " parent INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,"
                                               " UNIQUE(parent, fold));"
                                               "CREATE TABLE IF NOT EXISTS reg_values("
                                               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                               " key INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,"
                                               " type INTEGER NOT NULL, data BLOB NOT NULL,"
                                               " UNIQUE(key, fold));";
            if (!exec(kSchema)) return ERROR_REGISTRY_IO_FAILED;
            static const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                 "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
            for (int i = 0; i < 5; ++i) {
                // OR IGNORE leaves the roots of an earlier open alone. Their parent 0 is no key's
                // id, so enumeration does not list them.
                Stmt s(db_, "INSERT OR IGNORE INTO reg_keys(id, parent, name, fold) VALUES(?1, 0, ?2, ?3)");
                s.bind(1, int64_t(i + 1)).bind(2, kRoots[i]).bind(3, foldName(kRoots[i]));
                if (s.step() != SQLITE_DONE) return fail();
            }
            return ERROR_SUCCESS;
        });
        if (r != ERROR_SUCCESS) status_ = r;
    }

    bool exec(const char* sql)
    {
        char* msg = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            lastError_ = msg ? msg : sqlite3_errstr(rc);
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    LONG fail()
    {
        lastError_ = sqlite3_errmsg(db_);
        return ERROR_REGISTRY_IO_FAILED;
    }

    // Runs body in one write transaction; anything but success rolls it back.
    template <class F> LONG inWrite(F&& body)
    {
        // IMMEDIATE takes the write lock before body reads anything, so what body checks still
        // holds when it writes. Transactions do not nest, so body must not call inWrite.
        if (!exec("BEGIN IMMEDIATE")) return ERROR_REGISTRY_IO_FAILED;
        LONG rc = body();
        if (rc == ERROR_SUCCESS && !exec("COMMIT")) rc = ERROR_REGISTRY_IO_FAILED;
        // Bypasses exec so that the message of the first failure stays in lastError_.
        if (rc != ERROR_SUCCESS) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }

    bool keyExists(int64_t id)
    {
        Stmt q(db_, "SELECT 1 FROM reg_keys WHERE id=?1");
        q.bind(1, id);
        return q.step() == SQLITE_ROW;
    }

    // Follows the path one part at a time. A base that is gone gives ERROR_KEY_DELETED and a
    // missing part ERROR_FILE_NOT_FOUND, so a stale handle can be told from a wrong path. The
    // caller holds mu_.
    LONG resolve(int64_t base, std::string_view sub, int64_t& id)
    {
        if (!keyExists(base)) return ERROR_KEY_DELETED;
        id = base;
        for (std::string_view part : splitPath(sub)) {
            Stmt q(db_, "SELECT id FROM reg_keys WHERE parent=?1 AND fold=?2");
            q.bind(1, id).bind(2, foldName(part));
            int r = q.step();
            if (r == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
            if (r != SQLITE_ROW) return fail();
            id = q.i64(0);
        }
        return ERROR_SUCCESS;
    }

    // The shared pointer lets a Key outlive its Registry; the connection closes when the last
    // holder lets go.
    LONG fill(Key& out, int64_t id, uint32_t access)
    {
        out.store_ = shared_from_this();
        out.id_ = id;
        out.access_ = access;
        return ERROR_SUCCESS;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    // Guards lastError_ and the connection, which SQLITE_OPEN_NOMUTEX leaves without SQLite's own
    // locking. It is not recursive, so the private helpers must not take it. status_ and readOnly_
    // are fixed after construction and read without it.
    mutable std::mutex mu_;
    LONG status_ = ERROR_SUCCESS;
    bool readOnly_ = false;
    std::string lastError_;
};

// ---- Key ----

LONG Key::close()
{
    if (!store_) return ERROR_INVALID_HANDLE;
    store_.reset();
    id_ = 0;
    access_ = 0;
    return ERROR_SUCCESS;
}

LONG Key::openKey(std::string_view subKey, uint32_t access, Key& out) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    return store_->open(id_, subKey, access, out);
}

LONG Key::createKey(std::string_view subKey, uint32_t access, Key& out, bool* created) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    // The right is needed on this parent key; the access argument applies to the key that is
    // returned.
    if (!(access_ & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    return store_->create(id_, subKey, access, out, created);
}

LONG Key::deleteKey(std::string_view subKey) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    return store_->remove(id_, subKey, false);
}

LONG Key::deleteTree(std::string_view subKey) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    return store_->remove(id_, subKey, true);
}

// With data null, size receives the length and the call succeeds. A buffer that is too small gets
// no bytes, but type and size are set: for a value of 5 bytes and *size 3 the result is
// ERROR_MORE_DATA with *size 5.
LONG Key::queryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    uint32_t t = 0;
    std::vector<uint8_t> bytes;
    LONG rc = store_->query(id_, name, t, bytes);
    if (rc != ERROR_SUCCESS) return rc;
    if (type) *type = t;
    if (!size) return ERROR_SUCCESS;
    auto need = uint32_t(bytes.size());
    if (data && *size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (data && need) std::memcpy(data, bytes.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LONG Key::queryValue(std::string_view name, Value& out) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    uint32_t t = 0;
    std::vector<uint8_t> bytes;
    LONG rc = store_->query(id_, name, t, bytes);
    if (rc != ERROR_SUCCESS) return rc;
    out.name = std::string(name);
    out.type = t;
    out.data = std::move(bytes);
    return ERROR_SUCCESS;
}

LONG Key::queryDword(std::string_view name, uint32_t& out) const
{
    Value v;
    LONG rc = queryValue(name, v);
    if (rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_DWORD || v.data.size() != 4) return ERROR_UNSUPPORTED_TYPE;
    // The lowest byte comes first on every machine, as setDword writes it: 78 56 34 12 reads as
    // 0x12345678. Without the casts a byte would become a signed int, too small for some values
    // shifted by 24.
    out = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 | uint32_t(v.data[3]) << 24;
    return ERROR_SUCCESS;
}

LONG Key::queryString(std::string_view name, std::string& out) const
{
    Value v;
    LONG rc = queryValue(name, v);
    if (rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    std::string s(v.data.begin(), v.data.end());
    // Text ends at its first NUL; a value written without one is taken whole.
    if (std::size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    out = std::move(s);
    return ERROR_SUCCESS;
}

// Splits at the NULs: a 0 b 0 0 gives a and b. out is assigned only at the end, so a wrong type
// leaves it unchanged.
LONG Key::queryMultiString(std::string_view name, std::vector<std::string>& out) const
{
    Value v;
    LONG rc = queryValue(name, v);
    if (rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_MULTI_SZ) return ERROR_UNSUPPORTED_TYPE;
    std::vector<std::string> list;
    std::string cur;
    for (uint8_t b : v.data) {
        if (b != 0) {
            cur.push_back(char(b));
            continue;
        }
        if (cur.empty()) break;  // the empty string ends the list
        list.push_back(std::move(cur));
        cur.clear();
    }
    if (!cur.empty()) list.push_back(std::move(cur));  // last string without its NUL
    out = std::move(list);
    return ERROR_SUCCESS;
}

LONG Key::queryBinary(std::string_view name, std::vector<uint8_t>& out) const
{
    Value v;
    LONG rc = queryValue(name, v);
    if (rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_BINARY) return ERROR_UNSUPPORTED_TYPE;
    out = std::move(v.data);
    return ERROR_SUCCESS;
}

// The typed setters all end here, so handle, right and read-only mode are tested in one place.
LONG Key::setValue(std::string_view name, uint32_t type, const void* data, uint32_t size) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (store_->readOnly()) return ERROR_ACCESS_DENIED;
    return store_->set(id_, name, type, data, size);
}

LONG Key::setDword(std::string_view name, uint32_t value) const
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return setValue(name, REG_DWORD, b, 4);
}

LONG Key::setString(std::string_view name, std::string_view value, uint32_t type) const
{
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    std::string s(value);
    // The terminator counts in the stored size, so abc takes 4 bytes.
    s.push_back('\0');
    return setValue(name, type, s.data(), uint32_t(s.size()));
}

// Ends each string with a NUL and the list with one more, so a and b take 5 bytes. An empty list
// is a single NUL and reads back empty. One refused string means that nothing is written.
LONG Key::setMultiString(std::string_view name, const std::vector<std::string>& values) const
{
    std::string s;
    for (const std::string& v : values) {
        // An empty or NUL-holding string would end the list early when read back.
        if (v.empty() || hasNul(v)) return ERROR_INVALID_PARAMETER;
        s += v;
        s.push_back('\0');
    }
    s.push_back('\0');
    return setValue(name, REG_MULTI_SZ, s.data(), uint32_t(s.size()));
}

LONG Key::setBinary(std::string_view name, const std::vector<uint8_t>& data) const
{
    return setValue(name, REG_BINARY, data.data(), uint32_t(data.size()));
}

LONG Key::deleteValue(std::string_view name) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (store_->readOnly()) return ERROR_ACCESS_DENIED;
    return store_->unset(id_, name);
}

LONG Key::enumKey(uint32_t index, std::string& name) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    return store_->enumKey(id_, index, name);
}

LONG Key::enumValue(uint32_t index, Value& out) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    return store_->enumValue(id_, index, out);
}

LONG Key::queryInfo(uint32_t* subKeys, uint32_t* values) const
{
    if (!store_) return ERROR_INVALID_HANDLE;
    if (!(access_ & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    return store_->info(id_, subKeys, values);
}

// ---- Registry ----

Registry::Registry(const std::string& path, Mode mode) : store_(std::make_shared<Store>(path, mode == Mode::ReadOnly))
{}
Registry::~Registry() = default;

LONG Registry::status() const { return store_->status(); }
std::string Registry::lastError() const { return store_->lastError(); }
bool Registry::readOnly() const { return store_->readOnly(); }
const std::string& Registry::path() const { return store_->path(); }

LONG Registry::root(Root r, Key& out) const { return store_->root(r, out); }

LONG Registry::openKey(Root r, std::string_view subKey, uint32_t access, Key& out) const
{
    int64_t id = rootId(r);
    if (id == 0) return ERROR_INVALID_PARAMETER;
    return store_->open(id, subKey, access, out);
}

// No parent Key takes part, so KEY_CREATE_SUB_KEY is not tested; a read-only Store still refuses.
LONG Registry::createKey(Root r, std::string_view subKey, uint32_t access, Key& out, bool* created) const
{
    int64_t id = rootId(r);
    if (id == 0) return ERROR_INVALID_PARAMETER;
    return store_->create(id, subKey, access, out, created);
}

LONG Registry::deleteKey(Root r, std::string_view subKey) const
{
    int64_t id = rootId(r);
    if (id == 0) return ERROR_INVALID_PARAMETER;
    return store_->remove(id, subKey, false);
}

LONG Registry::deleteTree(Root r, std::string_view subKey) const
{
    int64_t id = rootId(r);
    if (id == 0) return ERROR_INVALID_PARAMETER;
    return store_->remove(id, subKey, true);
}

// The first variable that is set and not empty decides. MZ_REGISTRY is the whole file path, the
// others only a folder: HOME=/h gives /h/.config/mz462/registry.db.
std::string Registry::defaultPath()
{
    if (const char* p = std::getenv("MZ_REGISTRY"); p && *p) return p;
    std::string dir;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        dir = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = std::string(h) + "/.config";
    } else {
        dir = ".config";
    }
    return dir + "/mz462/registry.db";
}

// Keeps one Registry per path, so callers share a connection. The path is worked out on each call,
// so a changed environment leads to another Registry. The lock covers the opening too, so two
// threads cannot both open one path here.
std::shared_ptr<Registry> Registry::standard()
{
    static std::mutex mu;
    static std::map<std::string, std::shared_ptr<Registry>> open;
    std::string path = defaultPath();
    std::lock_guard<std::mutex> g(mu);
    auto it = open.find(path);
    // A Registry that failed to open is tried again on the next call and replaced in the map;
    // those who hold the old one keep it.
    if (it != open.end() && it->second->status() == ERROR_SUCCESS) return it->second;
    // A path from MZ_REGISTRY must already have its folder. If makeDirs fails, the new Registry
    // shows it in its status.
    if (!std::getenv("MZ_REGISTRY") || !*std::getenv("MZ_REGISTRY")) {
        makeDirs(path.substr(0, path.find_last_of('/')));
    }
    auto r = std::make_shared<Registry>(path);
    open[path] = r;
    return r;
}

LONG openKey(Root root, std::string_view subKey, uint32_t access, Key& out)
{
    return Registry::standard()->openKey(root, subKey, access, out);
}
LONG createKey(Root root, std::string_view subKey, uint32_t access, Key& out, bool* created)
{
    return Registry::standard()->createKey(root, subKey, access, out, created);
}
LONG deleteKey(Root root, std::string_view subKey) { return Registry::standard()->deleteKey(root, subKey); }
LONG deleteTree(Root root, std::string_view subKey) { return Registry::standard()->deleteTree(root, subKey); }

}  // namespace reg
