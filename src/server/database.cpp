#include "database.h"

#include <errmsg.h>
#include <mysql.h>

#include <cctype>
#include <cstring>
#include <random>
#include <tuple>

#include "log.h"

namespace arm::db {
namespace {

// The kind decides how runOnce converts the fetched text: Integer to a 64-bit number, Float to a
// double, everything else, dates included, left as text. Decimals therefore pass through a double.
ColumnKind kindOf(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
        case MYSQL_TYPE_BIT:
            return ColumnKind::Integer;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return ColumnKind::Float;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return ColumnKind::Date;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return ColumnKind::DateTime;
        case MYSQL_TYPE_NULL:
            return ColumnKind::Null;
        default:
            return ColumnKind::Text;
    }
}

// After one of these codes the session is gone: fail() marks the connection unusable, run() does
// not retry on it, and the pool drops it when it comes back.
bool connectionLost(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
           code == CR_CONN_HOST_ERROR || code == CR_SERVER_LOST_EXTENDED ||
           code == 1927 /* killed */;
}

bool startsWithWord(std::string_view sql, std::string_view word) {
    while (!sql.empty() && (sql.front() == ' ' || sql.front() == '\n' || sql.front() == '('))
        sql.remove_prefix(1);
    if (sql.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((sql[i] & ~0x20) != word[i]) return false;
    return sql.size() == word.size() || !std::isalnum(static_cast<unsigned char>(sql[word.size()]));
}

}  // namespace

Connection::Connection(const Config& config) : config_(config) {
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr) throw Error("Out of memory for a database connection", 0);
    unsigned timeout = config.connectTimeoutSeconds;
    mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // A server that hangs (stopped, not dead) fails the statement instead of holding it forever.
    unsigned io = config.timeoutSeconds;
    mysql_optionsv(mysql_, MYSQL_OPT_READ_TIMEOUT, &io);
    mysql_optionsv(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &io);
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Every call goes through the non-blocking interface (see complete()); its steps run on a
    // stack of the connector's own, made large enough for a TLS handshake.
    const std::size_t stack = 256 * 1024;
    mysql_options(mysql_, MYSQL_OPT_NONBLOCK, &stack);
    if (!config.tlsCa.empty() || !config.tlsCert.empty() || !config.tlsKey.empty()) {
        if (!config.tlsCa.empty()) mysql_optionsv(mysql_, MYSQL_OPT_SSL_CA, config.tlsCa.c_str());
        if (!config.tlsCert.empty())
            mysql_optionsv(mysql_, MYSQL_OPT_SSL_CERT, config.tlsCert.c_str());
        if (!config.tlsKey.empty())
            mysql_optionsv(mysql_, MYSQL_OPT_SSL_KEY, config.tlsKey.c_str());
        my_bool on = 1;
        mysql_optionsv(mysql_, MYSQL_OPT_SSL_ENFORCE, &on);
        if (!config.tlsCa.empty()) mysql_optionsv(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }
    const MYSQL* connected =
        complete(mysql_real_connect_start, mysql_real_connect_cont, mysql_, config.host.c_str(),
                 config.user.c_str(), config.password.c_str(), config.database.c_str(), config.port,
                 nullptr, 0UL);
    if (connected == nullptr) {
        const std::string message = mysql_error(mysql_);
        const unsigned code = mysql_errno(mysql_);
        watch_.reset();
        mysql_close(mysql_);
        mysql_ = nullptr;
        throw Error("Cannot connect to the database: " + message, code, false, true);
    }
    run("SET time_zone = SYSTEM");
    if (config.syncWait > 0)
        run("SET SESSION wsrep_sync_wait = ?", {std::int64_t{config.syncWait}});
}

Connection::~Connection() {
    // The order matters: the watch refers to the socket, and closing a statement still uses the
    // connection.
    watch_.reset();
    for (auto& [sql, stmt] : statements_) mysql_stmt_close(stmt);
    if (mysql_ != nullptr) mysql_close(mysql_);
}

// Looks statements up by their exact text. The pointer stays good until forget() closes it or a
// later call empties the full cache, so it is not to be kept beyond the current run.
MYSQL_STMT* Connection::prepared(std::string_view sql) {
    const auto found = statements_.find(std::string(sql));
    if (found != statements_.end()) return found->second;
    // The statements are the catalog's and the operations' own texts: a bounded set.
    if (statements_.size() >= 512) {
        for (auto& [text, stmt] : statements_) mysql_stmt_close(stmt);
        statements_.clear();
    }
    MYSQL_STMT* stmt = mysql_stmt_init(mysql_);
    if (stmt == nullptr) fail("", mysql_errno(mysql_), mysql_error(mysql_));
    if (complete(mysql_stmt_prepare_start, mysql_stmt_prepare_cont, stmt, sql.data(),
                 static_cast<unsigned long>(sql.size())) != 0) {
        // Both are read before the close, which frees the statement holding them. fail() throws,
        // so a statement that did not prepare does not reach the cache.
        const unsigned code = mysql_stmt_errno(stmt);
        const std::string message = mysql_stmt_error(stmt);
        mysql_stmt_close(stmt);
        fail("", code, message);
    }
    statements_.emplace(std::string(sql), stmt);
    return stmt;
}

void Connection::forget(std::string_view sql) {
    const auto found = statements_.find(std::string(sql));
    if (found == statements_.end()) return;
    mysql_stmt_close(found->second);
    statements_.erase(found);
}

// Drives a start/continue pair of the connector to its end. The start call returns 0 when it is
// done, otherwise a mask of what it waits for; waitFor turns that into what happened, and the
// continue call goes on from there. A query whose reply has not come yet returns MYSQL_WAIT_READ,
// is resumed once the socket is readable, and ends with the plain function's result in `ret`. Args
// are deduced apart from Params so that values such as nullptr convert to the parameter types.
template <class Ret, class Handle, class... Params, class... Args>
Ret Connection::complete(int (*start)(Ret*, Handle*, Params...), int (*go)(Ret*, Handle*, int),
                         Handle* handle, Args... args) {
    Ret ret{};
    int status = start(&ret, handle, args...);
    while (status != 0) status = go(&ret, handle, waitFor(status));
    return ret;
}

int Connection::waitFor(int status) {
    const int timeoutMs = (status & MYSQL_WAIT_TIMEOUT) != 0
                              ? static_cast<int>(mysql_get_timeout_value_ms(mysql_))
                              : -1;
    const auto ready =
        server::waitForSocket(watch_, mysql_get_socket(mysql_), (status & MYSQL_WAIT_READ) != 0,
                              (status & MYSQL_WAIT_WRITE) != 0, timeoutMs);
    if (!ready.read && !ready.write) return MYSQL_WAIT_TIMEOUT;
    return (ready.read ? MYSQL_WAIT_READ : 0) | (ready.write ? MYSQL_WAIT_WRITE : 0);
}

void Connection::fail(const std::string& context, unsigned code, const std::string& message) {
    const bool lost = connectionLost(code);
    if (lost) usable_ = false;
    // A lock wait timeout on a cluster node that has left the primary component (its reads wait
    // for the cluster in vain) is the node's state, not a conflict: said as such, and not tried
    // again as a conflict would be.
    if (code == 1205 && !inPrimaryComponent()) {
        cannotServe_ = true;
        throw Error(context + message + " (the node is not in the cluster's primary component)",
                    1047);
    }
    Error error(context + message, code, false, lost && !wrote_);
    if (lost || error.nodeNotReady()) cannotServe_ = true;
    throw error;
}

bool Connection::inPrimaryComponent() {
    if (askingState_) return false;  // the question itself timed out: the node cannot answer
    askingState_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{askingState_};
    try {
        // Asked without waiting for the cluster, which is what timed out.
        // A server that is no cluster node (wsrep_on off) says "Disconnected": it is its own.
        const auto rows = runOnce(
                              "SET STATEMENT wsrep_sync_wait=0 FOR SELECT @@GLOBAL.wsrep_on = 0 OR "
                              "VARIABLE_VALUE = "
                              "'Primary' FROM information_schema.GLOBAL_STATUS WHERE "
                              "VARIABLE_NAME='WSREP_CLUSTER_STATUS'",
                              {})
                              .rows;
        return rows.empty() || rows[0][0] != Value{std::int64_t{0}};
    } catch (const Error& e) {
        // Unknown: the timeout stays what it said it was, unless the node told its state.
        return !e.nodeNotReady();
    }
}

// A statement outside a transaction is a transaction of its own: when it was undone by a
// deadlock or a certification failure, it is run again.
Result Connection::run(std::string_view sql, const std::vector<Value>& params) {
    for (int attempt = 1;; ++attempt) {
        try {
            lastUsed_ = std::chrono::steady_clock::now();
            return runOnce(sql, params);
        } catch (const Error& e) {
            // Inside a transaction a deadlock has undone the earlier statements too, so repeating
            // just this one would lose them; the whole transaction is the caller's to repeat. The
            // last attempt passes its error on.
            if (inTransaction_ || !transient(e) || attempt == kAttempts || !usable_) throw;
        }
        // The pause stands after the catch block, so no exception is being handled while it may
        // yield to other work.
        backOff(attempt);
    }
}

Result Connection::runOnce(std::string_view sql, const std::vector<Value>& params) {
    // Any statement but a plain read may have written once it was sent.
    wrote_ = wrote_ || !startsWithWord(sql, "SELECT");
    MYSQL_STMT* stmt = prepared(sql);
    // A finished statement keeps no result behind.
    struct FreeResult {
        MYSQL_STMT* stmt;
        ~FreeResult() {
            if (stmt != nullptr)
                connection->complete(mysql_stmt_free_result_start, mysql_stmt_free_result_cont,
                                     stmt);
        }
        Connection* connection;
    } freeResult{stmt, this};
    // A failed statement is closed, its result with it, and prepared afresh next time; the
    // guard above must not touch it after the close (freed memory: written to, it corrupts
    // the heap of the whole server). A failure that reaches the connection rather than the
    // statement (a cluster's abort while rows are fetched) is read from the connection.
    auto stmtFail = [&] {
        unsigned code = mysql_stmt_errno(stmt);
        std::string message = mysql_stmt_error(stmt);
        if (code == 0) {
            code = mysql_errno(mysql_);
            message = mysql_error(mysql_);
        }
        if (message.empty()) message = "database error without a code";
        freeResult.stmt = nullptr;
        forget(sql);
        fail("", code, message);
    };
    if (mysql_stmt_param_count(stmt) != params.size())
        throw Error("Statement expects " + std::to_string(mysql_stmt_param_count(stmt)) +
                        " values, got " + std::to_string(params.size()),
                    0);

    std::vector<MYSQL_BIND> binds(params.size());
    std::vector<long long> ints(params.size());
    std::vector<double> floats(params.size());
    std::vector<unsigned long> lengths(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        if (std::holds_alternative<std::monostate>(params[i])) {
            b.buffer_type = MYSQL_TYPE_NULL;
        } else if (auto* n = std::get_if<std::int64_t>(&params[i])) {
            ints[i] = *n;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[i];
        } else if (auto* f = std::get_if<double>(&params[i])) {
            floats[i] = *f;
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &floats[i];
        } else {
            const auto& s = std::get<std::string>(params[i]);
            lengths[i] = s.size();
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = const_cast<char*>(s.data());
            b.buffer_length = s.size();
            b.length = &lengths[i];
        }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) stmtFail();
    if (complete(mysql_stmt_execute_start, mysql_stmt_execute_cont, stmt) != 0) stmtFail();

    Result result;
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (meta == nullptr) {
        result.rowsAffected = mysql_stmt_affected_rows(stmt);
        result.insertId = mysql_stmt_insert_id(stmt);
        return result;
    }
    const unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    for (unsigned i = 0; i < count; ++i)
        result.columns.push_back({fields[i].name, kindOf(fields[i].type)});
    mysql_free_result(meta);

    // Every column is fetched as text and typed afterwards; long texts are fetched again whole.
    constexpr std::size_t kChunk = 256;
    std::vector<MYSQL_BIND> out(count);
    std::vector<std::string> buffers(count, std::string(kChunk, '\0'));
    std::vector<unsigned long> outLengths(count);
    std::vector<my_bool> nulls(count), errors(count);
    for (unsigned i = 0; i < count; ++i) {
        std::memset(&out[i], 0, sizeof out[i]);
        out[i].buffer_type = MYSQL_TYPE_STRING;
        out[i].buffer = buffers[i].data();
        out[i].buffer_length = kChunk;
        out[i].length = &outLengths[i];
        out[i].is_null = &nulls[i];
        out[i].error = &errors[i];
    }
    if (count > 0 && mysql_stmt_bind_result(stmt, out.data()) != 0) stmtFail();
    while (true) {
        const int status = complete(mysql_stmt_fetch_start, mysql_stmt_fetch_cont, stmt);
        if (status == MYSQL_NO_DATA) break;
        if (status == 1) stmtFail();
        std::vector<Value> row(count);
        for (unsigned i = 0; i < count; ++i) {
            if (nulls[i]) continue;
            std::string text;
            if (outLengths[i] > kChunk) {
                text.assign(outLengths[i], '\0');
                MYSQL_BIND whole;
                std::memset(&whole, 0, sizeof whole);
                whole.buffer_type = MYSQL_TYPE_STRING;
                whole.buffer = text.data();
                whole.buffer_length = text.size();
                if (mysql_stmt_fetch_column(stmt, &whole, i, 0) != 0) stmtFail();
            } else {
                text.assign(buffers[i].data(), outLengths[i]);
            }
            switch (result.columns[i].kind) {
                case ColumnKind::Integer:
                    row[i] = static_cast<std::int64_t>(std::stoll(text));
                    break;
                case ColumnKind::Float:
                    row[i] = std::stod(text);
                    break;
                default:
                    row[i] = std::move(text);
            }
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

void Connection::begin(Isolation isolation) {
    if (isolation == Isolation::ReadCommitted)
        run("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    run("START TRANSACTION");
    inTransaction_ = true;
}
void Connection::commit() {
    struct Ended {
        bool& flag;
        ~Ended() { flag = false; }
    } ended{inTransaction_};
    run("COMMIT");
}
void Connection::rollback() {
    inTransaction_ = false;
    run("ROLLBACK");
}

bool Connection::alive() {
    // A connection already known to be lost is not pinged, and a failed ping marks it as lost for
    // the pool.
    if (usable_ && complete(mysql_ping_start, mysql_ping_cont, mysql_) != 0) usable_ = false;
    return usable_;
}

// Sends the whole text at once through the connector's blocking calls, so it holds its thread
// until the script ends. `line`, if given, receives the first column of each row unless it is
// NULL. A failure stops the script, and nothing here undoes what the earlier statements did.
void Connection::runScript(std::string_view sql,
                           const std::function<void(const std::string&)>& line) {
    mysql_set_server_option(mysql_, MYSQL_OPTION_MULTI_STATEMENTS_ON);
    // Restores single-statement mode also when fail() throws, so the connection does not go on
    // accepting several statements in one text.
    struct SingleAgain {
        MYSQL* mysql;
        ~SingleAgain() { mysql_set_server_option(mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF); }
    } singleAgain{mysql_};
    int status = mysql_real_query(mysql_, sql.data(), sql.size());
    for (int statement = 1;; ++statement) {
        if (status != 0)
            fail("statement " + std::to_string(statement) + ": ", mysql_errno(mysql_),
                 mysql_error(mysql_));
        // A result has to be taken and freed before the next statement's can be read; statements
        // without rows give null here.
        if (MYSQL_RES* result = mysql_store_result(mysql_)) {
            while (MYSQL_ROW row = mysql_fetch_row(result))
                if (line && mysql_num_fields(result) > 0 && row[0] != nullptr) line(row[0]);
            mysql_free_result(result);
        }
        // Returns 0 when another result follows, -1 after the last and a positive number on
        // failure. The failure is raised at the top of the loop after the counter has moved on, so
        // if the third statement fails the message says 3.
        status = mysql_next_result(mysql_);
        if (status == -1) return;
        if (status > 0) status = 1;
    }
}

// Waits 5 to 25 ms after the first attempt and 15 to 75 ms after the third. The random part keeps
// two transactions that collided from colliding again in step. The generator is per thread and
// needs no lock.
void backOff(int attempt) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> millis(5 * attempt, 25 * attempt);
    server::pause(std::chrono::milliseconds(millis(random)));
}

Pool::Pool(Config config, std::size_t size) : config_(std::move(config)), size_(size) {
    nodes_.emplace_back(config_.host, config_.port);
    for (const auto& node : config_.otherNodes) nodes_.push_back(node);
}

bool Pool::onCurrentNode(const Connection& connection) const {
    const auto& [host, port] = nodes_[current_.load(std::memory_order_relaxed)];
    return port == connection.config().port && host == connection.config().host;
}

void Pool::moveOnFrom(const Config& node) {
    if (nodes_.size() < 2 || nodes_[current_] != std::make_pair(node.host, node.port)) return;
    current_ = (current_ + 1) % nodes_.size();
    movedAt_ = std::chrono::steady_clock::now();
    server::logLine("database node " + node.host + ":" + std::to_string(node.port) +
                    " cannot serve: new connections go to " + nodes_[current_].first + ":" +
                    std::to_string(nodes_[current_].second));
}

// A connection to the node in use, else to each of the others in turn.
std::unique_ptr<Connection> Pool::connect() {
    std::unique_lock lock(mutex_);
    // Back to the own node a while after leaving it: most of the time it has come back.
    if (current_ != 0 && std::chrono::steady_clock::now() - movedAt_ > std::chrono::seconds(30))
        current_ = 0;
    for (std::size_t tried = 1;; ++tried) {
        Config node = config_;
        std::tie(node.host, node.port) = nodes_[current_];
        lock.unlock();
        try {
            auto connection = std::make_unique<Connection>(node);
            connection->lent();
            return connection;
        } catch (const Error& e) {
            lock.lock();
            if (tried >= nodes_.size() || !(e.unreachable() || e.nodeNotReady())) throw;
            moveOnFrom(node);
        }
    }
}

// A connection used within the last two seconds is used again at once; one that has rested is
// asked first whether the server is still there (a restart may have dropped it).
namespace {
bool busy(const Connection& connection) {
    return std::chrono::steady_clock::now() - connection.lastUsed() < std::chrono::seconds(2);
}
}  // namespace

// Places are objects alike in size and alignment: their addresses are mixed before they pick a
// shelf, or most would share one.
Pool::Shelf& Pool::shelfOf(server::Place place) {
    static_assert(std::tuple_size_v<decltype(shelves_)> == 64);
    const auto mixed =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(place)) * 0x9E3779B97F4A7C15ull;
    return shelves_[mixed >> 58];
}

// The usual borrow of a handler: the latest connection its own thread gave back, still busy
// (a rested one is asked first, on the slow path), taken under its shelf's lock alone.
std::unique_ptr<Connection> Pool::takeOwn(server::Place place) {
    Shelf& shelf = shelfOf(place);
    std::lock_guard lock(shelf.mutex);
    for (std::size_t i = shelf.idle.size(); i-- > 0;) {
        Connection& c = *shelf.idle[i];
        if (c.watchedAt() != place || !busy(c) || !onCurrentNode(c)) continue;
        auto connection = std::move(shelf.idle[i]);
        shelf.idle.erase(shelf.idle.begin() + static_cast<std::ptrdiff_t>(i));
        idle_.fetch_sub(1, std::memory_order_relaxed);
        return connection;
    }
    return nullptr;
}

// Any idle connection, the caller's own thread's first (called with mutex_ held).
std::unique_ptr<Connection> Pool::takeAny(server::Place place) {
    const std::size_t first = place != nullptr ? &shelfOf(place) - shelves_.data() : 0;
    for (std::size_t k = 0; k < shelves_.size(); ++k) {
        Shelf& shelf = shelves_[(first + k) % shelves_.size()];
        std::lock_guard lock(shelf.mutex);
        if (shelf.idle.empty()) continue;
        auto connection = std::move(shelf.idle.back());
        shelf.idle.pop_back();
        idle_.fetch_sub(1, std::memory_order_relaxed);
        return connection;
    }
    return nullptr;
}

Pool::Lease Pool::borrow() {
    const server::Place here = server::currentPlace();
    if (here != nullptr)
        if (auto own = takeOwn(here)) {
            own->lent();
            return Lease(*this, std::move(own));
        }
    std::unique_lock lock(mutex_);
    ++waiting_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(config_.poolWaitSeconds);
    const auto anyFree = [&] { return idle_.load(std::memory_order_relaxed) > 0 || open_ < size_; };
    bool free;
    if (server::currentWaits() == nullptr) {
        ++blocked_;
        free = available_.wait_until(lock, deadline, anyFree);
        --blocked_;
    } else {
        // A handler on an I/O thread's fiber must not hold the thread: the connections it serves
        // (those that would give a connection back among them) go on while it looks again after
        // a pause.
        auto pause = std::chrono::milliseconds(1);
        while (!anyFree() && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            server::pause(pause);
            pause = std::min(2 * pause, std::chrono::milliseconds(20));
            lock.lock();
        }
        free = anyFree();
    }
    --waiting_;
    if (!free) throw Error("No free database connection in time", 0, true);
    while (auto connection = takeAny(here)) {
        if (!onCurrentNode(*connection)) {  // the pool has moved to another node since
            --open_;
            continue;
        }
        connection->lent();
        if (busy(*connection)) return Lease(*this, std::move(connection));
        lock.unlock();
        const bool alive = connection->alive();
        lock.lock();
        if (alive) return Lease(*this, std::move(connection));
        --open_;  // gone with a restart of the server: replaced by a fresh one below
    }
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, connect());
    } catch (...) {
        lock.lock();
        --open_;
        if (blocked_ > 0) available_.notify_one();
        throw;
    }
}

Pool::Use Pool::use() {
    std::lock_guard lock(mutex_);
    const std::size_t idle = idle_.load(std::memory_order_relaxed);
    return {size_, open_, open_ - std::min(open_, idle), waiting_};
}

// A usable connection goes back to the shelf of the thread that watches it, under that shelf's
// lock alone unless a thread sleeps until one comes back.
void Pool::giveBack(std::unique_ptr<Connection> connection) {
    if (connection->cannotServe()) {
        std::lock_guard lock(mutex_);
        moveOnFrom(connection->config());
    }
    if (connection->usable() && onCurrentNode(*connection)) {
        {
            Shelf& shelf = shelfOf(connection->watchedAt());
            std::lock_guard lock(shelf.mutex);
            shelf.idle.push_back(std::move(connection));
            idle_.fetch_add(1, std::memory_order_relaxed);
        }
        if (blocked_.load(std::memory_order_relaxed) > 0) {
            std::lock_guard lock(mutex_);
            available_.notify_one();
        }
        return;
    }
    std::lock_guard lock(mutex_);
    --open_;  // a lost connection is dropped; the next borrow opens a fresh one
    if (blocked_ > 0) available_.notify_one();
}

Pool::Lease::~Lease() {
    // An empty lease has nothing to give back.
    if (connection_) pool_->giveBack(std::move(connection_));
}

// Replaces :name by ? and lists the names in the order of the marks. "a=:id and b=':x'" becomes
// "a=? and b=':x'" with the single name id, since quoted text is copied unchanged. A name used
// three times is listed three times, so the values can be laid out one per mark.
NamedSql bindNames(std::string_view sql) {
    NamedSql out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            out.sql += c;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // text; inside backticks it is an ordinary character. A doubled quote needs no case of
            // its own: it closes the text and opens it again at once.
            if (c == '\\' && quote != '`' && i + 1 < sql.size()) {
                out.sql += sql[++i];
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out.sql += c;
            continue;
        }
        const auto isNameChar = [](char ch) {
            // The cast is needed because std::isalnum is undefined for negative values, which
            // bytes of non-ASCII text can be where char is signed.
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
        };
        // A colon with no name character after it, as in :=, is copied as it stands.
        if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            std::size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end])) ++end;
            out.names.emplace_back(sql.substr(i + 1, end - i - 1));
            out.sql += '?';
            // Stops on the last character of the name, because the loop itself adds one.
            i = end - 1;
            continue;
        }
        out.sql += c;
    }
    return out;
}

}  // namespace arm::db
