#pragma once
// MariaDB access: connections that run prepared statements with bound values, and a pool.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "waits.h"

struct st_mysql;
struct st_mysql_stmt;

namespace arm::db {

// A value bound to or read from a statement. Dates travel as text ("YYYY-MM-DD[ HH:MM:SS]").
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

class Error : public std::runtime_error {
  public:
    // unreachable: the database could not be reached or had no connection to give (client
    // codes 2000-2999, or said so); anything else is an answer of the database itself.
    // nothingDone: the connection was never made, or was lost on a read before it wrote.
    Error(const std::string& what, unsigned code, bool unreachable = false,
          bool nothingDone = false)
        : std::runtime_error(what),
          code_(code),
          unreachable_(unreachable || (code >= 2000 && code < 3000)),
          nothingDone_(nothingDone) {}
    unsigned code() const { return code_; }
    bool duplicateKey() const { return code_ == 1062; }
    bool unreachable() const { return unreachable_; }
    // A node of a cluster that cannot serve now: not yet ready or out of the primary component
    // (1047), or a commit that could not be replicated (1180). Nothing was stored; another try
    // in a moment, or on another node, may succeed.
    bool nodeNotReady() const {
        return code_ == 1047 || code_ == 1180 ||
               std::string_view(what()).find("Primary Component") != std::string_view::npos;
    }
    // Nothing the failed connection was lent for was stored: the same work may be done again on
    // another node.
    bool nothingDone() const { return nothingDone_ || nodeNotReady(); }

  private:
    unsigned code_;
    bool unreachable_;
    bool nothingDone_;
};

struct Config {
    std::string host = "127.0.0.1";
    unsigned port = 3306;
    std::string user;
    std::string password;
    std::string database;
    unsigned connectTimeoutSeconds = 5;
    unsigned timeoutSeconds = 30;   // a statement whose reply does not come in time fails
    unsigned poolWaitSeconds = 10;  // longest wait for a free connection of the pool
    // On a Galera cluster: the session's wsrep_sync_wait (1: reads wait for the cluster's
    // latest commit); 0 leaves the server's default.
    unsigned syncWait = 0;
    // TLS: any of these set makes the connection refuse to go without it; with a CA the
    // server's certificate and name are checked. PEM files.
    std::string tlsCa;
    std::string tlsCert;
    std::string tlsKey;
    // The other nodes of a cluster (host, port), moved to in turn when the node in use cannot
    // serve; the pool goes back to host:port a while later.
    std::vector<std::pair<std::string, unsigned>> otherNodes;
};

// How a transaction reads: READ COMMITTED takes no gap locks, so writes of different rows
// (different pupils) never wait for or abort each other.
enum class Isolation { Default, ReadCommitted };

enum class ColumnKind { Integer, Float, Text, Date, DateTime, Null };

struct Column {
    std::string name;
    ColumnKind kind;
};

struct Result {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::uint64_t rowsAffected = 0;
    std::uint64_t insertId = 0;
};

class Connection {
  public:
    explicit Connection(const Config& config);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with "?" markers and the given values, always as a prepared statement;
    // each statement is prepared once per connection and executed as often as it is run.
    Result run(std::string_view sql, const std::vector<Value>& params = {});

    void begin(Isolation isolation = Isolation::Default);
    void commit();
    void rollback();

    // A cheap round trip: false when the server has gone away (then the connection is unusable).
    bool alive();
    // When the connection last ran a statement.
    std::chrono::steady_clock::time_point lastUsed() const { return lastUsed_; }
    // Where its socket is watched now (an I/O thread), nullptr when nowhere.
    server::Place watchedAt() const { return watch_ ? watch_->place() : nullptr; }

    // Runs a script of several statements separated by ";" (text protocol, every result read);
    // for the schema's own files, never for outside input. Throws at the first failing statement.
    // A statement that returns rows (a report for the administrator) hands each row's first
    // column to `line`.
    void runScript(std::string_view sql, const std::function<void(const std::string&)>& line = {});

    // What it was opened with (another connection to the same database).
    const Config& config() const { return config_; }

    // False once the server has gone away; the pool then replaces the connection.
    bool usable() const { return usable_; }
    // True once its node has said it cannot serve, or the connection was lost.
    bool cannotServe() const { return cannotServe_; }
    // Lent for new work: whether that work wrote is counted from here.
    void lent() { wrote_ = false; }

  private:
    // One call of the connector's non-blocking interface, run to its end: between its steps the
    // socket is waited for where the caller waits (a handler's fiber gives its thread back).
    template <class Ret, class Handle, class... Params, class... Args>
    Ret complete(int (*start)(Ret*, Handle*, Params...), int (*go)(Ret*, Handle*, int),
                 Handle* handle, Args... args);
    int waitFor(int status);
    [[noreturn]] void fail(const std::string& context, unsigned code, const std::string& message);
    // False on a node of a cluster that is out of its primary component.
    bool inPrimaryComponent();
    st_mysql_stmt* prepared(std::string_view sql);
    void forget(std::string_view sql);
    Result runOnce(std::string_view sql, const std::vector<Value>& params);
    Config config_;
    st_mysql* mysql_ = nullptr;
    std::unique_ptr<server::Waits::Watch> watch_;  // dropped before the socket closes
    bool usable_ = true;
    bool cannotServe_ = false;
    bool wrote_ = false;  // since lent: a statement ran that may have written
    bool inTransaction_ = false;
    bool askingState_ = false;  // inPrimaryComponent is asking the node
    std::chrono::steady_clock::time_point lastUsed_ = std::chrono::steady_clock::now();
    std::unordered_map<std::string, st_mysql_stmt*> statements_;
};

// A deadlock, a lock wait timeout or a cluster's certification failure (reported as a deadlock):
// the statement or transaction was undone and may simply be run again.
inline bool transient(const Error& error) {
    return error.code() == 1213 || error.code() == 1205;
}

// How often a transient failure is tried again, with a growing random pause.
inline constexpr int kAttempts = 5;

// A short random pause before the next attempt, longer with each one.
void backOff(int attempt);

// Runs a function inside a transaction: committed when it returns, rolled back when it throws.
// A transaction that ends in a deadlock, a lock wait timeout or a certification failure is run
// again, a few times, with a random pause, before the error goes up; the function must touch
// only the database. (A statement run outside a transaction is retried by Connection::run.)
template <typename F>
auto inTransaction(Connection& connection, F&& work, Isolation isolation = Isolation::Default) {
    for (int attempt = 1;; ++attempt) {
        connection.begin(isolation);
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                connection.commit();
                return;
            } else {
                auto result = work();
                connection.commit();
                return result;
            }
        } catch (const Error& e) {
            try {
                connection.rollback();
            } catch (...) {
            }
            if (!transient(e) || attempt == kAttempts || !connection.usable()) throw;
        } catch (...) {
            try {
                connection.rollback();
            } catch (...) {
            }
            throw;
        }
        backOff(attempt);
    }
}

class Pool {
  public:
    Pool(Config config, std::size_t size);

    class Lease {
      public:
        Lease(Pool& pool, std::unique_ptr<Connection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept = default;
        ~Lease();
        Connection& operator*() { return *connection_; }
        Connection* operator->() { return connection_.get(); }

      private:
        Pool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    // Waits for a free connection (at most poolWaitSeconds, then an error); opens a new one when
    // the pool has room. A connection idle for a while is checked first and replaced when the
    // server has gone away meanwhile (a restart), so no request gets a dead one.
    Lease borrow();

    // What the pool holds now: its size, the connections open, those lent out, and the
    // requests waiting for one.
    struct Use {
        std::size_t size, open, lent, waiting;
    };
    Use use();

    // How many nodes besides the one in use a request may be moved to.
    std::size_t otherNodes() const { return nodes_.size() - 1; }

  private:
    // The idle connections given back from the places (I/O threads) that hash to it, under a
    // lock of their own: a handler takes one of its own thread's without meeting the handlers
    // of the other threads.
    struct Shelf {
        std::mutex mutex;
        std::vector<std::unique_ptr<Connection>> idle;
    };
    Shelf& shelfOf(server::Place place);
    std::unique_ptr<Connection> takeOwn(server::Place place);
    std::unique_ptr<Connection> takeAny(server::Place place);
    void giveBack(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connect();
    // A node that could not serve: new connections go to the next one (called locked).
    void moveOnFrom(const Config& node);
    bool onCurrentNode(const Connection& connection) const;
    Config config_;
    std::vector<std::pair<std::string, unsigned>> nodes_;  // the first is config_'s own
    std::atomic<std::size_t> current_ = 0;
    std::chrono::steady_clock::time_point movedAt_;
    std::size_t size_;
    std::size_t open_ = 0;
    std::size_t waiting_ = 0;
    std::atomic<std::size_t> blocked_ = 0;  // of them, threads asleep until one is given back
    std::array<Shelf, 64> shelves_;
    std::atomic<std::size_t> idle_ = 0;  // on the shelves
    std::mutex mutex_;
    std::condition_variable available_;
};

// Rewrites ":name" markers to "?" and returns the names in order; quoted text is left alone.
struct NamedSql {
    std::string sql;
    std::vector<std::string> names;
};
NamedSql bindNames(std::string_view sql);

}  // namespace arm::db
