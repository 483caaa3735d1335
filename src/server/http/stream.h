#pragma once
// A connection's byte stream as the listener's HTTP code sees it, plain TCP or TLS alike: the
// HTTP reading and writing is compiled once for both, and TLS lives in a file of its own.
//
// Each connection runs on a strand of its own, named by its concrete type: an executor of that
// type is copied by every operation, and a type-erased one would allocate for each copy.
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "deadline.h"

namespace boost::asio::ssl {
class context;
}

namespace arm::server {

template <class T = void>
using Task = boost::asio::awaitable<T, Executor>;
inline constexpr boost::asio::use_awaitable_t<Executor> await;

// The handler of the one read or the one write a connection has pending, kept in storage of the
// connection's own: no operation allocates for it.
class HandlerSlot {
  public:
    using Complete = void (*)(HandlerSlot&, boost::system::error_code, std::size_t);
    using Drop = void (*)(HandlerSlot&);

    template <class Handler>
    void put(Handler&& given) {
        using H = std::decay_t<Handler>;
        static_assert(sizeof(H) <= sizeof(storage_) && alignof(H) <= alignof(std::max_align_t),
                      "the slot is too small for this handler");
        new (storage_) H(std::forward<Handler>(given));
        complete_ = [](HandlerSlot& slot, boost::system::error_code ec, std::size_t bytes) {
            H* stored = std::launder(reinterpret_cast<H*>(slot.storage_));
            H handler(std::move(*stored));  // the slot is free again for the next operation
            stored->~H();
            handler(ec, bytes);
        };
        // Moved out first here too: the handler may own the coroutine whose frame holds the slot.
        drop_ = [](HandlerSlot& slot) {
            H* stored = std::launder(reinterpret_cast<H*>(slot.storage_));
            H handler(std::move(*stored));
            stored->~H();
        };
    }
    void complete(boost::system::error_code ec, std::size_t bytes) { complete_(*this, ec, bytes); }
    void drop() { drop_(*this); }

  private:
    alignas(std::max_align_t) unsigned char storage_[320];
    Complete complete_ = nullptr;
    Drop drop_ = nullptr;
};

// What the transport calls when an operation ends: the handler in its slot, on the connection's
// strand, told the timeout when the deadline cut the connection. One that is destroyed uncalled
// (the server stopping) destroys the handler.
class Completion {
  public:
    using executor_type = Executor;
    Completion(HandlerSlot& slot, Deadline& deadline, Executor executor)
        : slot_(&slot), deadline_(&deadline), executor_(std::move(executor)) {}
    Completion(Completion&& other) noexcept
        : slot_(std::exchange(other.slot_, nullptr)),
          deadline_(other.deadline_),
          executor_(other.executor_) {}
    Completion& operator=(Completion&&) = delete;
    ~Completion() {
        if (slot_ != nullptr) slot_->drop();
    }
    void operator()(boost::system::error_code ec, std::size_t bytes) {
        ec = deadline_->end(ec);
        std::exchange(slot_, nullptr)->complete(ec, bytes);
    }
    executor_type get_executor() const noexcept { return executor_; }

  private:
    HandlerSlot* slot_;
    Deadline* deadline_;
    Executor executor_;
};

// The pieces of one write: a write may take fewer than it is offered.
struct WriteBuffers {
    using value_type = boost::asio::const_buffer;
    using const_iterator = const boost::asio::const_buffer*;
    std::array<boost::asio::const_buffer, 8> items;
    std::size_t count = 0;
    const_iterator begin() const { return items.data(); }
    const_iterator end() const { return items.data() + count; }
};

// Plain TCP or TLS under the stream.
class Transport {
  public:
    virtual ~Transport() = default;
    virtual Socket& socket() = 0;
    virtual void readSome(boost::asio::mutable_buffer into, Completion done) = 0;
    virtual void writeSome(const WriteBuffers& from, Completion done) = 0;
    // The TLS handshake, within the deadline; false when it failed.
    virtual Task<bool> start(Deadline& deadline) = 0;
    // What was written reaches the reader before the close, within a deadline of its own when
    // that takes an exchange.
    virtual Task<void> closeGracefully(Deadline& deadline) = 0;
};

std::unique_ptr<Transport> plainTransport(Socket socket);
std::unique_ptr<Transport> tlsTransport(Socket socket, boost::asio::ssl::context& tls);

// The stream the HTTP code reads and writes (an asynchronous read and write stream).
class Stream {
  public:
    using executor_type = Executor;
    explicit Stream(std::unique_ptr<Transport> transport)
        : transport_(std::move(transport)), deadline_(transport_->socket()) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    executor_type get_executor() { return transport_->socket().get_executor(); }
    // The reads and writes from now on, the TLS handshake and shutdown included, end by then.
    void expiresAfter(std::chrono::steady_clock::duration after) { deadline_.expiresAfter(after); }
    // The reads under way end (with operation_aborted).
    void cancel() {
        boost::system::error_code ignored;
        transport_->socket().cancel(ignored);
    }
    // Bytes the socket holds unread (a request already on its way, TLS records included).
    std::size_t pending() {
        boost::system::error_code ignored;
        return transport_->socket().available(ignored);
    }
    Task<bool> start() { return transport_->start(deadline_); }
    Task<void> closeGracefully() { return transport_->closeGracefully(deadline_); }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& offered) {
                // A read may fill less than it is offered: the first piece with room.
                boost::asio::mutable_buffer into;
                for (auto it = boost::asio::buffer_sequence_begin(offered);
                     it != boost::asio::buffer_sequence_end(offered) && into.size() == 0; ++it)
                    into = *it;
                transport_->readSome(into, completion(reading_, std::move(handler)));
            },
            token, buffers);
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const ConstBuffers& offered) {
                WriteBuffers from;
                for (auto it = boost::asio::buffer_sequence_begin(offered);
                     it != boost::asio::buffer_sequence_end(offered) &&
                     from.count < from.items.size();
                     ++it)
                    if (boost::asio::const_buffer piece = *it; piece.size() > 0)
                        from.items[from.count++] = piece;
                transport_->writeSome(from, completion(writing_, std::move(handler)));
            },
            token, buffers);
    }

  private:
    template <class Handler>
    Completion completion(HandlerSlot& slot, Handler handler) {
        Executor executor = boost::asio::get_associated_executor(handler, get_executor());
        slot.put(std::move(handler));
        deadline_.begin();
        return Completion(slot, deadline_, std::move(executor));
    }

    std::unique_ptr<Transport> transport_;
    Deadline deadline_;
    HandlerSlot reading_;
    HandlerSlot writing_;
};

}  // namespace arm::server
