// Registry queries with defaults, as a driver reads its parameters: a table of values, each
// with its type, its destination and its default. A missing key or value, or a value of
// another type, gives the default; values the table does not name are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/Status.h"
#include "platform/registry/Registry.h"

namespace kern {

struct ParamQuery {
    enum class Kind { Number, Text };

    // A 32-bit registry number.
    static ParamQuery number(std::string name, int32_t* out, int32_t def)
    {
        ParamQuery q;
        q.kind = Kind::Number;
        q.name = std::move(name);
        q.numberOut = out;
        q.numberDefault = def;
        return q;
    }
    // A registry string of at most maxChars characters (0: no limit); a longer one gives the
    // default, as it would not fit the driver's buffer.
    static ParamQuery text(std::string name, std::string* out, std::string def, std::size_t maxChars = 0)
    {
        ParamQuery q;
        q.kind = Kind::Text;
        q.name = std::move(name);
        q.textOut = out;
        q.textDefault = std::move(def);
        q.maxChars = maxChars;
        return q;
    }

    Kind kind = Kind::Number;
    std::string name;
    int32_t* numberOut = nullptr;
    int32_t numberDefault = 0;
    std::string* textOut = nullptr;
    std::string textDefault;
    std::size_t maxChars = 0;
    bool found = false;  // set by the query: the value was read, not defaulted
};

// Splits a kernel registry path ("\Registry\Machine\System\...", "\Registry\User\...") into
// its root and the path below it. A path without that prefix is taken as below
// HKEY_LOCAL_MACHINE. False for "\Registry\" followed by an unknown root.
bool splitKernelPath(std::string_view path, reg::Root& root, std::string& subKey);

// Fills every entry of the table from the key at keyPath (a kernel path, above), in the
// given store or, when null, in reg::Registry::standard(). Returns STATUS_SUCCESS when the
// key was read, STATUS_OBJECT_NAME_NOT_FOUND when it is missing and STATUS_UNSUCCESSFUL when
// the store cannot be read; every destination holds its value or its default in all cases.
NTSTATUS queryParameters(std::string_view keyPath, std::vector<ParamQuery>& table,
                         const reg::Registry* store = nullptr);

}  // namespace kern
