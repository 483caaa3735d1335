#pragma once
// The catalog of named datasets and operations of the data service. Each entry holds its SQL
// (run only as a prepared statement), its typed parameters and fields, and who may call it.
// One authorization rule, applied here for every entry, binds a pupil's requests to himself.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/input_rules.h"
#include "database.h"

namespace arm::server {

// A refusal or failure the client is shown; status is the HTTP status of the reply.
class ServiceError : public std::runtime_error {
  public:
    // reason: a word the client acts on besides showing the text ("session": log in again);
    // retryAfter: the seconds after which the same request may succeed (0: not said).
    ServiceError(int status, const std::string& message, std::string reason = {},
                 long retryAfter = 0)
        : std::runtime_error(message),
          status_(status),
          reason_(std::move(reason)),
          retryAfter_(retryAfter) {}
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }
    long retryAfter() const { return retryAfter_; }

  private:
    int status_;
    std::string reason_;
    long retryAfter_;
};

// The refusal of a request that needs a live session and has none (never started, ended by
// logout, idle expiry, a block or a password change): the client logs out and asks for a login.
inline ServiceError noSession() {
    return ServiceError(403, "Требуется вход в личный кабинет", "session");
}

enum class Type { Integer, LargeInt, AutoInc, Float, Date, DateTime, Text, WideText, Memo };
const char* typeName(Type type);

// A typed name: a parameter (size: the longest text accepted, 0 no limit) or a field.
struct Field {
    std::string name;
    Type type;
    int size = 0;
};
using Param = Field;

enum class Access {
    Public,    // anyone with the service credentials
    Pupil,     // a logged-in pupil, bound to himself
    Internal,  // the server's own operations only
};

// A row addressed by its own id must belong to the session's user: the SQL sees :value (the
// parameter's value) and :sessionUser and returns a row when it does.
struct Ownership {
    std::string param;
    std::string sql;
};

// Parameter values of one call, by lower-case name.
using Values = std::map<std::string, db::Value>;

struct Call;

struct Entry {
    std::string name;
    Access access = Access::Pupil;
    bool opens = true;  // opened (returns rows) or executed
    std::string sql;    // ":name" markers; ":sessionUser" is the caller's user id
    std::vector<Param> params;
    std::vector<Field> fields;
    bool idNamesUser = false;  // the parameter "id" names the user (the account's own row)
    std::optional<Ownership> ownership;
    std::string duplicateMessage;  // shown when a write would repeat a unique row
    std::string noRowMessage;      // execute: shown when nothing was changed
    // The window's input rules, applied to the parameters before anything is run.
    const std::vector<rules::Check>* rules = nullptr;
    // A dataset whose work is more than one statement; runs instead of sql.
    std::function<db::Result(Call&)> run;
    std::string replyHead;  // an opened dataset's reply up to its rows, written once
    // A lookup of an account that needs no session: each counts toward its client address's
    // limit of lookup misses.
    bool accountLookup = false;
    // A list every caller allowed to open it sees alike (no row of its own, no parameter naming
    // a user): its reply is kept for a few seconds and given to all (SharedReplies).
    bool shared = false;
};

struct Call {
    const Entry& entry;
    Values values;
    int sessionUser;  // 0 without a session
    db::Connection& connection;

    // Runs a statement of this call with ":name" markers bound from the values.
    db::Result query(const std::string& sql);
    std::int64_t integer(const std::string& name) const;
    std::string text(const std::string& name) const;
};

class Catalog {
  public:
    // answerGraceSeconds: how long after a timed test's time is up its answers are still taken.
    explicit Catalog(unsigned answerGraceSeconds = 30);
    const Entry* find(const std::string& name) const;
    const std::map<std::string, Entry>& entries() const { return entries_; }

    // Opens or executes a dataset for a caller: checks access, converts the JSON parameters to
    // the declared types, applies the authorization rule and returns the wire reply's JSON text.
    // sessionUser is 0 without a session; internal entries are refused unless trusted.
    std::string call(const std::string& name, const nlohmann::json& params, int sessionUser,
                     db::Connection& connection, bool trusted = false) const;

    // call() in its two steps, for a caller that keeps replies: the entry a client may name
    // (else 404), the checks before anything is run (access, the typed parameters, the
    // authorization rule, the input rules) giving the values, and the run giving the reply.
    const Entry& callable(const std::string& name, bool trusted = false) const;
    Values admit(const Entry& entry, const nlohmann::json& params, int sessionUser,
                 db::Connection& connection, bool trusted = false) const;
    std::string answer(const Entry& entry, Values values, int sessionUser,
                       db::Connection& connection) const;

    // The same for the server's own operations, with values already typed.
    db::Result run(const std::string& name, Values values, int sessionUser,
                   db::Connection& connection) const;

  private:
    void add(Entry entry);
    std::map<std::string, Entry> entries_;
};

// Groups of entries, one file each.
void addAccountEntries(std::vector<Entry>& out);
void addPersonalEntries(std::vector<Entry>& out);
void addOlympiadEntries(std::vector<Entry>& out);
void addTestingEntries(std::vector<Entry>& out, unsigned answerGraceSeconds);
void addResultEntries(std::vector<Entry>& out);
void addAppealEntries(std::vector<Entry>& out);
void addShellEntries(std::vector<Entry>& out);

// Admission of an appeal, for every write of one (records, claims, the uploaded file): the
// period is the active one and the pupil took part in the olympiad's regional stage.
void requireAppealAdmitted(db::Connection& connection, std::int64_t user, std::int64_t period,
                           std::int64_t olympiad);
// Refuses a pupil who has no appeal left to lodge in the current period (every olympiad of his
// regional stage has its appeal, or he took part in none): what an upload's head can check.
void requireAnAppealOpen(db::Connection& connection, std::int64_t user);

// The query of the current period's id, shared by many statements.
inline constexpr const char* kActivePeriod = "(SELECT `id` FROM `gor_periods` WHERE `active`=1)";

std::string lowerAscii(std::string text);

// A request's JSON parameters as the entry's typed values: every declared parameter given (names
// without regard to letter case), nothing else, each converted to its type; else a 400 refusal.
Values typedParams(const Entry& entry, const nlohmann::json& params);

// The input rules over a call's values (an integer read as its decimal text, NULL as empty):
// the first check that fails refuses with 400 and its message. Values not given are not checked.
void requireRules(const std::vector<rules::Check>& checks, const Values& values);

// The SQL condition that a mail address column holds `value` (a marker: ":name" or "?", given
// twice) in any letter case. The column's collation, which its index serves, ignores letter case
// and accents; the second comparison keeps the accents, so that "é" never reaches "e".
std::string sameMailbox(const std::string& column, const std::string& value);

// The municipality and school of a pupil: a listed municipality and an active school of it,
// or else exactly the pair already stored for him (a school closed since stays his own).
void requireSchool(db::Connection& connection, std::int64_t area, std::int64_t school,
                   std::optional<std::pair<std::int64_t, std::int64_t>> stored);

// "30,31,35" -> the ids; anything but decimal ids separated by commas is refused, naming `what`.
std::vector<std::int64_t> idList(const std::string& text, const std::string& what);

}  // namespace arm::server
