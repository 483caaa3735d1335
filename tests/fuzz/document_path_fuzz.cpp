// The document server's path rule, as a property: a request path either names nothing, or a
// file under the root; and whatever resolves into the pupils' works is private, so it is never
// served without a signature, however the path is spelt.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document_server.h"
#include "http/message.h"
#include "signed_links.h"

namespace {

namespace fs = std::filesystem;

// A small root: public and private files, a link inside and a link out of it.
const fs::path& root() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("arm-fuzz-root-" + std::to_string(::getpid()));
        fs::create_directories(d / "help" / "sub");
        fs::create_directories(d / "untestedwork");
        fs::create_directories(d / "testedwork");
        std::ofstream(d / "a.pdf") << "public";
        std::ofstream(d / "help" / "sub" / "b.htm") << "public";
        std::ofstream(d / "untestedwork" / "W_1_2_3_1.PDF") << "private";
        std::ofstream(d / "testedwork" / "C.PDF") << "private";
        std::error_code ignored;
        fs::create_directory_symlink(d / "untestedwork", d / "help" / "works", ignored);
        fs::create_directory_symlink("/etc", d / "etc", ignored);
        return fs::canonical(d);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string target(reinterpret_cast<const char*>(data), size);
    const std::string path = arm::server::percentDecode(target.substr(0, target.find('?')), false);
    const auto file = arm::server::documentPath(root().string(), path);
    if (file.full.empty()) return 0;
    const std::string base = root().string() + "/";
    if (file.full.compare(0, base.size(), base) != 0 ||
        file.full.substr(base.size()) != file.relative)
        std::abort();  // outside the root, or the relative path is not the file's
    const bool inWorks =
        file.relative.rfind("untestedwork/", 0) == 0 || file.relative.rfind("testedwork/", 0) == 0;
    if (inWorks && !arm::server::isPrivatePath(file.relative)) std::abort();
    // A signature is checked for exactly that file: made-up ones never pass.
    if (arm::server::validLink("secret", file.relative, "99999999999", std::string(64, '0'), 0))
        std::abort();
    return 0;
}
