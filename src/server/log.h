#pragma once
// One line per event on standard error. Never pass passwords, codes or parameter values.
#include <string>

namespace arm::server {
void logLine(const std::string& text);
}
