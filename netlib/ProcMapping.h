// What the library and an outside driver process share for the names "QUB00" to "QUB09".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace netlib {

constexpr std::size_t kProcPidAt = 0;
constexpr std::size_t kProcCodeAt = 4;
constexpr std::size_t kProcBlockAt = 8;
constexpr std::size_t kProcDataAt = 106;
constexpr std::size_t kProcAsyncBlockAt = 2154;
constexpr std::size_t kProcAsyncDataAt = 2252;
constexpr std::size_t kProcMappingSize = 2252 + 2048;
// Each area's data follows its 98-byte block, as in a request block.
static_assert(kProcDataAt == kProcBlockAt + 98 && kProcAsyncDataAt == kProcAsyncBlockAt + 98);
constexpr uint32_t kProcOpen = 0;
constexpr uint32_t kProcClose = 1;

// Object names of index n ("QUB_MUTEX_0" + n, ...). The prefix is empty in use; tests set
// MZ_QUB_PREFIX so that test processes running side by side never share objects.
inline std::string procPrefix()
{
    const char* p = std::getenv("MZ_QUB_PREFIX");
    return p ? std::string(p) : std::string();
}
inline std::string procObjectName(const char* base, int index)
{
    std::string name(1, '/');
    name += procPrefix();
    name += base;
    name += std::to_string(index);
    return name;
}
// A queued request's completion semaphore: the client creates it, the driver process opens it
// by the client's process id and the token in the first word of `overlapped`, and posts it.
inline std::string procDoneName(uint32_t pid, uint32_t token)
{
    std::string name(1, '/');
    name += procPrefix();
    name += "QUB_DONE_";
    name += std::to_string(pid);
    name += '_';
    name += std::to_string(token);
    return name;
}

}  // namespace netlib
