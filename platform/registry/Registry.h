// The registry store: keys and typed values under the usual roots, kept in one SQLite file
// that several processes (the driver daemon, the parameter server, the tools) share.
//
// The file is $MZ_REGISTRY, else registry.db in $XDG_CONFIG_HOME/mz462 (or ~/.config/mz462);
// it is created 0600 in a folder created 0700. Key and value names are compared without
// regard to case (ASCII letters; double-byte characters are compared as they are) and stored
// as given. A key path separates its names with '\'. The empty value name is the key's
// default value.
//
// Every call returns a Windows-style result code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...),
// with the same numeric values, because callers hand these codes on to their own clients.
// Each change runs in its own transaction; a Key may be used from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

using LONG = int32_t;

// Result codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;         // no such key or value
inline constexpr LONG ERROR_ACCESS_DENIED = 5;          // handle lacks the right, store read-only,
                                                        // or deleteKey of a key with subkeys
inline constexpr LONG ERROR_INVALID_HANDLE = 6;         // the Key is not open
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;     // bad root, bad type, NUL in a name
inline constexpr LONG ERROR_MORE_DATA = 234;            // the caller's buffer is too small
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;        // enumeration past the last item
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;  // the store could not be read or written
inline constexpr LONG ERROR_KEY_DELETED = 1018;         // the open key was deleted meanwhile
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;    // typed query of a value of another type

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;  // kept and returned as stored, never expanded
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Access rights of an open key.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// The roots, with their usual handle values.
enum class Root : uint32_t {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
    CurrentConfig = 0x80000005,
};
inline constexpr Root HKEY_CLASSES_ROOT = Root::ClassesRoot;
inline constexpr Root HKEY_CURRENT_USER = Root::CurrentUser;
inline constexpr Root HKEY_LOCAL_MACHINE = Root::LocalMachine;
inline constexpr Root HKEY_USERS = Root::Users;
inline constexpr Root HKEY_CURRENT_CONFIG = Root::CurrentConfig;

class Store;

// One value as read back.
struct Value {
    std::string name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

// An open key. Empty when default-constructed or closed; move-only; closes itself.
class Key {
public:
    Key() = default;
    Key(Key&&) noexcept = default;
    Key& operator=(Key&&) noexcept = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() = default;

    bool isOpen() const { return store_ != nullptr; }
    uint32_t access() const { return access_; }
    // ERROR_INVALID_HANDLE when nothing was open.
    LONG close();

    // Opens or creates a key below this one (subKey may be a path; empty names this key).
    LONG openKey(std::string_view subKey, uint32_t access, Key& out) const;
    LONG createKey(std::string_view subKey, uint32_t access, Key& out, bool* created = nullptr) const;
    // deleteKey removes a key without subkeys (ERROR_ACCESS_DENIED otherwise);
    // deleteTree removes it with everything below it. An empty subKey names this key itself;
    // a root is never removed. Handles of removed keys answer ERROR_KEY_DELETED.
    LONG deleteKey(std::string_view subKey) const;
    LONG deleteTree(std::string_view subKey) const;

    // Raw query, as the platform's own: with data null only *size (and *type) are set; with a
    // buffer smaller than the value ERROR_MORE_DATA and *size becomes the size needed.
    // The value's type is not tested. type or size may be null (size null: no data copied).
    LONG queryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;
    LONG queryValue(std::string_view name, Value& out) const;
    // Typed queries: ERROR_UNSUPPORTED_TYPE when the stored type differs (a DWORD must also be
    // exactly 4 bytes). queryString accepts REG_SZ and REG_EXPAND_SZ and drops the terminating NUL.
    LONG queryDword(std::string_view name, uint32_t& out) const;
    LONG queryString(std::string_view name, std::string& out) const;
    LONG queryMultiString(std::string_view name, std::vector<std::string>& out) const;
    LONG queryBinary(std::string_view name, std::vector<uint8_t>& out) const;

    // Raw set: the bytes are stored as given.
    LONG setValue(std::string_view name, uint32_t type, const void* data, uint32_t size) const;
    LONG setDword(std::string_view name, uint32_t value) const;
    // Stored with its terminating NUL counted in the length. type: REG_SZ or REG_EXPAND_SZ.
    LONG setString(std::string_view name, std::string_view value, uint32_t type = REG_SZ) const;
    // Each string NUL-terminated, the list ended by one more NUL.
    LONG setMultiString(std::string_view name, const std::vector<std::string>& values) const;
    LONG setBinary(std::string_view name, const std::vector<uint8_t>& data) const;
    LONG deleteValue(std::string_view name) const;

    // Subkeys enumerate in name order (without regard to case), values in the order they were
    // first set. ERROR_NO_MORE_ITEMS past the last one.
    LONG enumKey(uint32_t index, std::string& name) const;
    LONG enumValue(uint32_t index, Value& out) const;
    LONG queryInfo(uint32_t* subKeys, uint32_t* values) const;

private:
    friend class Store;
    std::shared_ptr<Store> store_;
    int64_t id_ = 0;
    uint32_t access_ = 0;
};

// A connection to one registry file. Processes and threads may each hold their own.
class Registry {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // Opens (creating when missing) the file at path. A file this process may not write, or
    // Mode::ReadOnly, gives a read-only store: keys open for reading only.
    explicit Registry(const std::string& path, Mode mode = Mode::ReadWrite);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // ERROR_SUCCESS when the file could be opened; otherwise every call fails with this code.
    LONG status() const;
    // SQLite's last message, for a trace.
    std::string lastError() const;
    bool readOnly() const;
    const std::string& path() const;

    LONG root(Root root, Key& out) const;  // all access (read only on a read-only store)
    LONG openKey(Root root, std::string_view subKey, uint32_t access, Key& out) const;
    LONG createKey(Root root, std::string_view subKey, uint32_t access, Key& out, bool* created = nullptr) const;
    LONG deleteKey(Root root, std::string_view subKey) const;
    LONG deleteTree(Root root, std::string_view subKey) const;

    // The path of the shared file: $MZ_REGISTRY, else the per-user default.
    static std::string defaultPath();
    // The process's connection to defaultPath(); a change of MZ_REGISTRY opens a new one (keys
    // open on the old one keep working on it).
    static std::shared_ptr<Registry> standard();

private:
    std::shared_ptr<Store> store_;
};

// Shorthands on Registry::standard().
LONG openKey(Root root, std::string_view subKey, uint32_t access, Key& out);
LONG createKey(Root root, std::string_view subKey, uint32_t access, Key& out, bool* created = nullptr);
LONG deleteKey(Root root, std::string_view subKey);
LONG deleteTree(Root root, std::string_view subKey);

// Names as the store compares them: ASCII letters folded to lower case, the two bytes of a
// double-byte character kept as they are.
std::string foldName(std::string_view name);

}  // namespace reg
