#include "file_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace arm {
namespace {

#define ARM_TEXT_(x) #x
#define ARM_TEXT(x) ARM_TEXT_(x)

// The block itself, kept in the executable even though nothing reads it in place.
[[gnu::used]] const char kVersionBlock[] =
    "ARMFILEVERSION:" ARM_TEXT(ARM_VERSION_MAJOR) "." ARM_TEXT(ARM_VERSION_MINOR) "." ARM_TEXT(
        ARM_VERSION_PATCH) "." ARM_TEXT(ARM_VERSION_TWEAK) ";";

std::string failure(int code, const std::string& message) {
    return "GetFileVersionInfo failed: (" + std::to_string(code) + ") " + message;
}

}  // namespace

ProgramVersion programVersion() {
    return {ARM_VERSION_MAJOR, ARM_VERSION_MINOR, ARM_VERSION_PATCH, ARM_VERSION_TWEAK};
}

std::string FileVersion(const std::string& FileName) {
    std::ifstream file(FileName, std::ios::binary);
    if (!file) return failure(errno, std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Searched for in two pieces, so that this function's own text is not taken for the block.
    const std::string marker = std::string("ARMFILE") + "VERSION:";
    for (std::size_t at = bytes.find(marker); at != std::string::npos;
         at = bytes.find(marker, at + 1)) {
        ProgramVersion v;
        char end = 0;
        if (std::sscanf(bytes.c_str() + at + marker.size(), "%d.%d.%d.%d%c", &v.major, &v.minor,
                        &v.release, &v.build, &end) == 5 &&
            end == ';')
            return "v" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                   std::to_string(v.release) + " build " + std::to_string(v.build);
    }
    return failure(1813, "The specified resource type cannot be found in the image file.");
}

}  // namespace arm
