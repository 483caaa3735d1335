#pragma once
// One line per event on standard error. Never pass passwords, codes or parameter values.
#include <cstddef>
#include <string>
#include <string_view>

namespace arm::server {

// The line as given, with every control character (CR and LF among them) written as \xNN, so
// that no value from outside can start a line of its own in the log.
void logLine(const std::string& text);

// The same for the line of each request: such lines come by the thousand a second, so they are
// gathered and written together within 50 ms (one write for many instead of one each), in their
// order among the other lines.
void logRequest(const std::string& text);
// Writes what is gathered now (the process's end does so too).
void flushLog();

// The same for events an attacker can repeat at will: at most one line per `kind` in ten
// seconds, the next one saying how many were left out.
void logOccasionally(const std::string& kind, const std::string& text);

// Controls as \xNN, and NEL, U+2028/2029 and the bidirectional controls as \uNNNN.
std::string escapeControls(std::string_view text);

// Text from a client as the log and the replies show it: its first `most` characters, and the
// size of the whole when it is longer, so that a huge name costs neither.
inline constexpr std::size_t kShownChars = 48;
std::string shortened(std::string_view text, std::size_t most = kShownChars);

}  // namespace arm::server
