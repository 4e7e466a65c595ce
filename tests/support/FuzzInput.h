// The input of a fuzz run as a file: one folder per process (removed when it exits), the same
// file name every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::string& fuzzFolder()
{
    static std::string folder;
    return folder;
}

inline std::string fuzzInputFile(const char* target, const char* name, const uint8_t* data, size_t size)
{
    std::string& folder = fuzzFolder();
    if (folder.empty()) {
        std::string pattern = std::string("/tmp/") + target + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern + "/";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fuzzFolder(), ec);
        });
    }
    std::string path = folder + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}
