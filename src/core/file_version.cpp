/*
 * Gives the version compiled into this program, and reads that of a program file by name: from the
 * version resource on Windows, elsewhere by searching the file's bytes for a marked text block.
 * Both variants of FileVersion format through the same two helpers. A version and a failure come
 * back as the same type, so a caller can tell them apart only by the text.
 */
#include "file_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace arm {
namespace {

std::string failure(int code, const std::string& message) {
    return "GetFileVersionInfo failed: (" + std::to_string(code) + ") " + message;
}

// 2, 1, 0 and 45 give "v2.1.0 build 45".
std::string shown(const ProgramVersion& v) {
    return "v" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.release) + " build " + std::to_string(v.build);
}

// Names arrive in UTF-8 (from Qt); the file system may speak another encoding.
std::filesystem::path pathOf(const std::string& utf8) {
    // A path made from char8_t text is read as UTF-8; plain char would be taken in the system's
    // own encoding on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifndef _WIN32
#define ARM_TEXT_(x) #x
// The extra step expands the macro before it is quoted: for a major version of 3 this gives "3",
// while ARM_TEXT_ alone would give "ARM_VERSION_MAJOR".
#define ARM_TEXT(x) ARM_TEXT_(x)

// Elsewhere than on Windows the block is data of the program itself, kept in the executable
// even though nothing reads it in place. Windows programs carry a version resource instead.
[[gnu::used]] const char kVersionBlock[] =
    "ARMFILEVERSION:" ARM_TEXT(ARM_VERSION_MAJOR) "." ARM_TEXT(ARM_VERSION_MINOR) "." ARM_TEXT(
        ARM_VERSION_PATCH) "." ARM_TEXT(ARM_VERSION_TWEAK) ";";
#endif

}  // namespace

ProgramVersion programVersion() {
    return {ARM_VERSION_MAJOR, ARM_VERSION_MINOR, ARM_VERSION_PATCH, ARM_VERSION_TWEAK};
}

#ifdef _WIN32

std::string FileVersion(const std::string& FileName) {
    const std::wstring name = pathOf(FileName).wstring();
    const auto lastError = [] {
        // Fetched first, since later system calls may overwrite it; for the same reason the lambda
        // is called right after the call that failed.
        const DWORD code = GetLastError();
        char text[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, sizeof text, nullptr);
        std::string message = text;
        // System messages end in a line break, which would split the returned line.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        return failure(static_cast<int>(code), message);
    };
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0) return lastError();
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) return lastError();
    // Will point into block, which therefore has to live until the numbers are read.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr)
        return lastError();
    // Each 32-bit half packs two numbers: 0x00020005 in dwFileVersionMS is major 2, minor 5.
    return shown({static_cast<int>(HIWORD(info->dwFileVersionMS)),
                  static_cast<int>(LOWORD(info->dwFileVersionMS)),
                  static_cast<int>(HIWORD(info->dwFileVersionLS)),
                  static_cast<int>(LOWORD(info->dwFileVersionLS))});
}

#else

std::string FileVersion(const std::string& FileName) {
    std::ifstream file(pathOf(FileName), std::ios::binary);
    if (!file) return failure(errno, std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Searched for in two pieces, so that this function's own text is not taken for the block.
    const std::string marker = std::string("ARMFILE") + "VERSION:";
    // The marker may also occur without a version after it, so the search goes on until a complete
    // block is found.
    for (std::size_t at = bytes.find(marker); at != std::string::npos;
         at = bytes.find(marker, at + 1)) {
        ProgramVersion v;
        char end = 0;
        if (std::sscanf(bytes.c_str() + at + marker.size(), "%d.%d.%d.%d%c", &v.major, &v.minor,
                        &v.release, &v.build, &end) == 5 &&
            end == ';')
            return shown(v);
    }
    // The code and text Windows uses for a missing resource type, so a file without a version
    // reads alike on both platforms.
    return failure(1813, "The specified resource type cannot be found in the image file.");
}

#endif

}  // namespace arm
