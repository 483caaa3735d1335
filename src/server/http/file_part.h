#pragma once
// A part of a file as Beast's file body sends it: the bytes from `from` on, `length` of them
// (the whole file when no part is set). Read from disk piece by piece as the reader takes them,
// like a whole file, so that a range costs no memory of its size.
#include <boost/beast/core/file.hpp>

#include <cstdint>
#include <optional>

namespace arm::server {

class FilePart {
  public:
    using native_handle_type = boost::beast::file::native_handle_type;

    void setPart(std::uint64_t from, std::uint64_t length) { part_ = {from, length}; }

    native_handle_type native_handle() const { return file_.native_handle(); }
    bool is_open() const { return file_.is_open(); }
    void close(boost::beast::error_code& ec) { file_.close(ec); }

    void open(const char* path, boost::beast::file_mode mode, boost::beast::error_code& ec) {
        file_.open(path, mode, ec);
        if (!ec && part_) file_.seek(part_->first, ec);
    }
    std::uint64_t size(boost::beast::error_code& ec) const {
        return part_ ? part_->second : file_.size(ec);
    }
    std::uint64_t pos(boost::beast::error_code& ec) const {
        return file_.pos(ec) - (part_ ? part_->first : 0);
    }
    void seek(std::uint64_t offset, boost::beast::error_code& ec) {
        file_.seek(offset + (part_ ? part_->first : 0), ec);
    }
    std::size_t read(void* buffer, std::size_t n, boost::beast::error_code& ec) const {
        return file_.read(buffer, n, ec);
    }
    std::size_t write(const void* buffer, std::size_t n, boost::beast::error_code& ec) {
        return file_.write(buffer, n, ec);
    }

  private:
    boost::beast::file file_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> part_;
};

}  // namespace arm::server
