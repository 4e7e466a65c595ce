#pragma once
// The folder of a test's own source file, for the data files kept beside it. The compiler may
// be given the file by a path relative to the build folder (a compiler cache rewrites absolute
// paths so), and such a __FILE__ means nothing in the folder a test runs in.

#include <filesystem>

namespace mztest {

inline std::filesystem::path sourceFolder(const char* file)
{
    std::filesystem::path p(file);
    if (p.is_relative()) p = std::filesystem::path(MZ_BUILD_DIR) / p;
    return p.lexically_normal().parent_path();
}

}  // namespace mztest
