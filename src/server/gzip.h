#pragma once
// Compressed replies for clients that accept them: a rating of thousands of rows is a tenth of
// its size in gzip, and the workstation's network layer unpacks it by itself.
#include <string>
#include <string_view>

namespace arm::server {

// Whether an Accept-Encoding header takes gzip ("gzip", "x-gzip", "*"; not with q=0).
bool acceptsGzip(std::string_view acceptEncoding);

// `text` in the gzip format; level 1 (fastest) to 9 (smallest).
std::string gzipped(std::string_view text, int level);

}  // namespace arm::server
