// Version data of a module file, as the system's version functions give it: a fixed part
// (file version words and flags) and strings per language and code page
// ("\StringFileInfo\040904E4\FileVersion"). No window system needed.
//
// On Linux a module carries its version data as text in an ELF section ".mzversion", which a
// module declares with MZ_MODULE_VERSION; the file is read, never loaded:
//
//   MZVERSION 1
//   FIXED 1.0.0.3 0            major.minor.build.revision, then the flags (VS_FF_...)
//   040904E4 FileDescription=FERROLINK Driver plug-in
//
// Each string line starts with the language and code page in hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define MZ_MODULE_VERSION(text) __attribute__((section(".mzversion"), used)) static const char mzModuleVersion[] = text

namespace ui {

inline constexpr uint32_t VS_FF_DEBUG = 0x1;
inline constexpr uint32_t VS_FF_PRERELEASE = 0x2;

struct VS_FIXEDFILEINFO {
    uint32_t dwSignature = 0xFEEF04BD;
    uint32_t dwStrucVersion = 0x00010000;
    uint32_t dwFileVersionMS = 0;  // major << 16 | minor
    uint32_t dwFileVersionLS = 0;  // build << 16 | revision
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = VS_FF_DEBUG | VS_FF_PRERELEASE;
    uint32_t dwFileFlags = 0;
};

// The size of the file's version block, 0 when it has none (or is no readable ELF file).
uint32_t GetFileVersionInfoSize(const char* path);
// Fills data (size bytes, at least GetFileVersionInfoSize) with the version block.
bool GetFileVersionInfo(const char* path, uint32_t size, void* data);
// "\" gives the fixed part (when the module has one); "\StringFileInfo\llllcccc\Name" a
// string, NUL-terminated, *length counting the NUL. Pointers point into block.
bool VerQueryValue(const void* block, const char* subBlock, const void** value, uint32_t* length);

// The readers behind them, on bytes in memory (the fuzz target calls them).
// The version text of an ELF image; false when there is none or the image is malformed.
bool versionTextOfImage(const uint8_t* image, std::size_t size, std::string* text);
// The block made from a version text: 0 when the text is no version text.
uint32_t versionBlockSize(const std::string& text);
bool buildVersionBlock(const std::string& text, uint32_t size, void* data);

}  // namespace ui
