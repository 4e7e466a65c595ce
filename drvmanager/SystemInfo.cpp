/*
 * Formats the running system's kernel and C library versions for display. The version texts are
 * cut into numbers by one parser and put into patterns that the caller passes in, while the
 * functions at the end fetch the raw values.
 */
#include "drvmanager/SystemInfo.h"

#include <cstdio>
#include <cstdlib>

#include <gnu/libc-version.h>
#include <sys/utsname.h>

namespace vyre {

namespace {

// The leading numbers of a dotted text, at most count of them.
void numbers(const std::string& text, int* out, int count)
{
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        out[i] = 0;
        // p stays where it is at a non-digit, so the remaining numbers become 0 too: "5.x.3" gives
        // 5, 0 and 0.
        if (*p < '0' || *p > '9') continue;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // Caps large values, so "70000" gives 65535; strtol() itself stops at the largest long, so
        // longer digit runs end here as well.
        out[i] = v > 0xFFFF ? 0xFFFF : int(v);
        p = end;
        if (*p != '.') {
            for (int j = i + 1; j < count; ++j) out[j] = 0;
            return;
        }
        ++p;
    }
}

std::string formatted(const std::string& pattern, const char* s, int a, int b, int c)
{
    char buffer[256];
    // s decides which arguments are passed, so the pattern must fit: a text and three numbers with
    // it, two numbers without it.
    if (s) std::snprintf(buffer, sizeof buffer, pattern.c_str(), s, a, b, c);
    else std::snprintf(buffer, sizeof buffer, pattern.c_str(), a, b);
    return buffer;
}

}  // namespace

std::string systemLine(const std::string& pattern, const std::string& sysname, const std::string& release)
{
    int n[3];
    numbers(release, n, 3);
    return formatted(pattern, sysname.c_str(), n[0], n[1], n[2]);
}

std::string extendedInfo(const std::string& version, const std::string& none)
{
    return version.empty() ? none : version;
}

std::string libraryVersionLine(const std::string& pattern, const char* version, const std::string& notInstalled)
{
    if (!version || *version < '0' || *version > '9') return notInstalled;
    int n[2];
    numbers(version, n, 2);
    return formatted(pattern, nullptr, n[0], n[1], 0);
}

namespace {
struct utsname uts()
{
    struct utsname u {};
    // A failed call leaves all fields empty, so systemLine() shows zeros and extendedInfo() falls
    // back to its replacement text.
    if (::uname(&u) != 0) u = {};
    return u;
}
}  // namespace

std::string systemName() { return uts().sysname; }
std::string systemRelease() { return uts().release; }
std::string systemVersion() { return uts().version; }
const char* cLibraryVersion() { return gnu_get_libc_version(); }

}  // namespace vyre
