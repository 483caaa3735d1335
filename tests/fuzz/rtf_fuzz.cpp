// The RTF reader of announcements: any bytes give runs, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto runs = arm::readRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)arm::plainText(runs);
    return 0;
}
