/*
 * Creates one temporary folder for the process when a path is first asked for, then answers from
 * the stored name. The creation also registers the exit handler that deletes the folder, and
 * g_owner ties that handler to the creating process.
 */
#include "common/vqWorkFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

std::string g_folder;
pid_t g_owner = 0;

void removeFolder()
{
    // A forked child inherits the handler and the name; the pid check keeps it from deleting its
    // parent's folder.
    if (g_folder.empty() || ::getpid() != g_owner) return;
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);  // never follows links out of the folder
}

std::string makeFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/mz462-" + std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        std::perror("mz462: work folder");
        return std::string();
    }
    g_owner = ::getpid();
    std::atexit(removeFolder);
    return std::string(name.data()) + "/";
}

}  // namespace

const std::string& vqWorkFolder::path()
{
    static std::once_flag once;
    std::call_once(once, [] { g_folder = makeFolder(); });
    return g_folder;
}

std::string vqWorkFolder::file(const char* name) { return path() + (name ? name : ""); }
