#pragma once
// Text helpers shared by the programs.
#include <string>
#include <string_view>

namespace arm {

// Removes leading and trailing spaces and control characters (everything up to U+0020).
std::string trimSpaces(std::string_view text);

}  // namespace arm
