#pragma once
// The program's version as data: a block of four numbers (major, minor, release, build) that is
// compiled into every program from the version the build declares, and read back from a file.
#include <string>

namespace arm {

struct ProgramVersion {
    int major = 0, minor = 0, release = 0, build = 0;
};

// The version this program was built with.
ProgramVersion programVersion();

// The version block of the named executable as "v3.0.0 build 0", or the error text
// "GetFileVersionInfo failed: (code) message" when the file cannot be read or has no block.
std::string FileVersion(const std::string& FileName);

}  // namespace arm
