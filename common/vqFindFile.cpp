/*
 * Builds file paths from an installation folder that is found once and cached. The environment
 * variable comes first, then the data folder, which is searched for from the library's own
 * location and then the program's. g_mutex guards the cached folder, and resetInstallFolder()
 * empties it.
 */
#include "common/vqFindFile.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> g_install;
std::mutex g_mutex;

std::string withSlash(std::string s)
{
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// share/mz462 beside the parent of the folder that holds file, when it exists.
std::optional<std::string> besideParent(const fs::path& file)
{
    std::error_code ec;
    // Links are resolved first, so "/proc/self/exe" becomes the program's real path: "/usr/bin/x"
    // leads to "/usr/share/mz462/".
    fs::path p = fs::weakly_canonical(file, ec);
    if (ec || p.empty()) return std::nullopt;
    fs::path data = p.parent_path().parent_path() / "share" / "mz462";
    if (fs::is_directory(data, ec) && data != data.root_path()) return withSlash(data.string());
    return std::nullopt;
}

std::string findDataFolder()
{
    Dl_info info{};
    // The address of a function in this library makes dladdr name the file that holds it.
    if (dladdr(reinterpret_cast<void*>(&vqFindFile::resetInstallFolder), &info) && info.dli_fname) {
        if (auto d = besideParent(info.dli_fname)) return *d;
    }
    if (auto d = besideParent("/proc/self/exe")) return *d;
#ifdef MZ_BUILD_DATA_DIR
    return withSlash(MZ_BUILD_DATA_DIR);
#else
    return "./";
#endif
}

}  // namespace

vqFindFile::vqFindFile(const char* name, const char* searchVariable) { reset(name, searchVariable); }

void vqFindFile::reset(const char* name, const char* /*searchVariable*/)
{
    if (!name) {
        name_.clear();
        realPath_.clear();
        return;
    }
    name_ = name;
    // The path is fixed here; a later resetInstallFolder() does not change it.
    realPath_ = installFolder() + name_;
}

const std::string& vqFindFile::dataFolder()
{
    static const std::string folder = findDataFolder();
    return folder;
}

std::string vqFindFile::installFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_install) {
        const char* env = std::getenv("MZ462WIN");
        // dataFolder() runs with g_mutex held, so it must not call installFolder(), which would
        // lock it again.
        if (env && *env && std::char_traits<char>::length(env) <= 255) g_install = withSlash(env);
        else g_install = dataFolder();
    }
    // Returned as a copy, which stays valid after a reset.
    return *g_install;
}

void vqFindFile::resetInstallFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_install.reset();
}

std::string vqFindFile::userFolder()
{
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return withSlash(x) + "mz462/";
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return withSlash(h) + ".config/mz462/";
    return installFolder();
}
