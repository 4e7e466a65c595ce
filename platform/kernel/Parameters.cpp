/*
 * Reads a table of named values from one registry key. Defaults are written before anything can
 * fail, so each early return leaves the destinations filled. The kernel path is then split into a
 * root and a subkey, the key is opened, and entries that read successfully replace their defaults.
 * A value that is absent does not change the returned status; its found flag stays false.
 */
#include "platform/kernel/Parameters.h"

namespace kern {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    return reg::foldName(s.substr(0, prefix.size())) == reg::foldName(prefix);
}

// Also clears found, so a table can be queried again without keeping results of the last run.
void fillDefaults(std::vector<ParamQuery>& table)
{
    for (ParamQuery& q : table) {
        q.found = false;
        if (q.kind == ParamQuery::Kind::Number) {
            if (q.numberOut) *q.numberOut = q.numberDefault;
        } else if (q.textOut) {
            *q.textOut = q.textDefault;
        }
    }
}

}  // namespace

// "\Registry\Machine\System\X" gives HKEY_LOCAL_MACHINE and "System\X", in any letter case. On
// false, root and subKey are left untouched.
bool splitKernelPath(std::string_view path, reg::Root& root, std::string& subKey)
{
    static const struct {
        std::string_view prefix;
        reg::Root root;
    } kRoots[] = {
        {"\\Registry\\Machine", reg::HKEY_LOCAL_MACHINE},
        {"\\Registry\\User", reg::HKEY_USERS},
    };
    for (const auto& r : kRoots) {
        if (!startsWithNoCase(path, r.prefix)) continue;
        std::string_view rest = path.substr(r.prefix.size());
        if (!rest.empty() && rest.front() != '\\') continue;  // "\Registry\MachineX"
        while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
        root = r.root;
        subKey = std::string(rest);
        return true;
    }
    // "\Registry\Other" and a bare "\Registry" fail, while "\RegistryX\Y" is an ordinary path and
    // becomes "RegistryX\Y" below HKEY_LOCAL_MACHINE.
    if (startsWithNoCase(path, "\\Registry\\") || reg::foldName(path) == "\\registry") return false;
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    root = reg::HKEY_LOCAL_MACHINE;
    subKey = std::string(path);
    return true;
}

NTSTATUS queryParameters(std::string_view keyPath, std::vector<ParamQuery>& table, const reg::Registry* store)
{
    fillDefaults(table);
    reg::Root root{};
    std::string sub;
    if (!splitKernelPath(keyPath, root, sub)) return STATUS_OBJECT_NAME_NOT_FOUND;
    // Holds the standard store for the whole call, as store is only a raw pointer into it.
    std::shared_ptr<reg::Registry> standard;
    if (!store) {
        standard = reg::Registry::standard();
        store = standard.get();
    }
    reg::Key key;
    reg::LONG rc = store->openKey(root, sub, reg::KEY_READ, key);
    if (rc == reg::ERROR_FILE_NOT_FOUND) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (rc != reg::ERROR_SUCCESS) return STATUS_UNSUCCESSFUL;
    for (ParamQuery& q : table) {
        if (q.kind == ParamQuery::Kind::Number) {
            uint32_t v = 0;
            if (key.queryDword(q.name, v) == reg::ERROR_SUCCESS) {
                // The bits are kept and read as signed: 0xFFFFFFFF arrives as -1.
                if (q.numberOut) *q.numberOut = int32_t(v);
                q.found = true;
            }
        } else {
            std::string s;
            if (key.queryString(q.name, s) == reg::ERROR_SUCCESS && (q.maxChars == 0 || s.size() <= q.maxChars)) {
                if (q.textOut) *q.textOut = std::move(s);
                q.found = true;
            }
        }
    }
    return STATUS_SUCCESS;
}

}  // namespace kern
