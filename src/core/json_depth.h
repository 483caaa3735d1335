#pragma once
// How deep a JSON text nests its arrays and objects, measured before it is parsed: both programs
// refuse deeper texts, since a parsed tree is copied and freed by recursion on the thread's stack.
#include <string_view>

namespace arm {

// Far above any request or reply of the system, far below what a thread's stack can take.
inline constexpr int kMaxJsonDepth = 64;

// True when no array or object of the text lies deeper than `limit` (strings are skipped, so a
// bracket inside one does not count). A malformed text is left for the parser to refuse.
bool jsonDepthWithin(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace arm
