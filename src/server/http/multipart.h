#pragma once
// A multipart/form-data body read piece by piece as it arrives: each part's name and file name,
// then its bytes, without keeping the body.
#include <functional>
#include <string>

namespace arm::server {

class MultipartReader {
  public:
    using PartStart = std::function<void(const std::string& name, const std::string& filename)>;
    using PartData = std::function<void(const char* data, std::size_t size)>;

    // contentType: the request's header, whose boundary parameter separates the parts; an empty
    // boundary() means the request is no multipart form.
    MultipartReader(const std::string& contentType, PartStart start, PartData data);
    const std::string& boundary() const { return boundary_; }
    // Feeds the next piece of the body; false when the body is malformed.
    bool feed(const char* data, std::size_t size);
    // The closing delimiter has been read.
    bool complete() const { return state_ == State::Done; }

  private:
    enum class State { Preamble, AfterDelimiter, Headers, Data, Done, Broken };
    bool step();
    std::string boundary_;
    std::string delimiter_;  // "\r\n--" + boundary
    std::string pending_;
    State state_ = State::Preamble;
    PartStart start_;
    PartData data_;
};

}  // namespace arm::server
