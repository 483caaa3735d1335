// The stored name of an uploaded appeal: quoted-printable decoding and the name rule. A name
// the rule takes is a plain file name of the user's, never a path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string part(reinterpret_cast<const char*>(data), size);
    const std::string name = arm::server::storedAppealName(part);
    if (arm::server::validAppealName(name, 1204)) {
        if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            name.rfind("1204_", 0) != 0 || name.find("..") != std::string::npos)
            std::abort();
    }
    return 0;
}
