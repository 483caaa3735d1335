#include "catalog.h"

#include <cmath>
#include <regex>
#include <set>
#include <type_traits>

#include "json_text.h"
#include "log.h"

namespace arm::server {
namespace {

using nlohmann::json;

// Parameters that name the user in a pupil's request (letter case ignored).
bool namesUser(const std::string& lowerName) {
    // Expects a name already in lower case. A new pupil entry must use one of these names for its
    // user parameter, or set idNamesUser or ownership, to be bound to the session.
    return lowerName == "userid" || lowerName == "usersid" || lowerName == "usersid1" ||
           lowerName == "user_id" || lowerName == "iduser";
}

bool isInteger(Type type) {
    return type == Type::Integer || type == Type::LargeInt || type == Type::AutoInc;
}

std::size_t utf8Length(const std::string& text) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so two Cyrillic letters,
    // four bytes long, count as 2.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// A number of the wire as a 64-bit integer (also from a whole float or a decimal text).
template <typename Refuse>
std::int64_t integerValue(const json& value, const Refuse& refuse) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 5.0 becomes 5, while 5.5 falls through to the refusal. The bound lies just under 2^53,
        // up to which a double holds every whole number exactly; it also keeps the cast in range.
        if (std::floor(d) == d && std::abs(d) < 9e15) return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        // At most 18 digits, so std::stoll cannot overflow 64 bits.
        static const std::regex digits("^\\s*-?[0-9]{1,18}\\s*$");
        const auto& s = value.get_ref<const std::string&>();
        if (std::regex_match(s, digits)) return static_cast<std::int64_t>(std::stoll(s));
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    throw refuse();
}

// "YYYY-MM-DD[ HH:MM[:SS]]" naming a real day and time (the zero date "0000-00-00" of a
// missing value too).
bool realDateTime(const std::string& text) {
    // The fixed offsets rely on convertParam having matched the text against its date pattern
    // first.
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)),
              day = std::stoi(text.substr(8, 2));
    if (year == 0 && month == 0 && day == 0) return text.size() == 10;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year by the 400 rule, while 1900 is not, so 1900-02-29 is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is tested before it indexes the table; moving the day test forward would read
    // outside the array.
    if (year < 1000 || month < 1 || month > 12 || day < 1 ||
        day > (month == 2 && !leap ? 28 : days[month - 1]))
        return false;
    if (text.size() <= 10) return true;
    const int hour = std::stoi(text.substr(11, 2)), minute = std::stoi(text.substr(14, 2));
    // Without seconds the text is 16 characters long, and seconds start at position 17.
    const int second = text.size() > 16 ? std::stoi(text.substr(17, 2)) : 0;
    return hour < 24 && minute < 60 && second < 60;
}

db::Value convertParam(const Param& param, const json& value) {
    const auto refuse = [&] {
        return ServiceError(400, "Значение параметра " + param.name + " не подходит к типу " +
                                     typeName(param.type));
    };
    if (value.is_null()) return std::monostate{};
    if (isInteger(param.type)) {
        const std::int64_t n = integerValue(value, refuse);
        // An integer column holds 32 bits; a larger number is refused here, not by the database.
        if (param.type != Type::LargeInt && (n < INT32_MIN || n > INT32_MAX))
            throw ServiceError(400,
                               "Значение параметра " + param.name + " вне допустимого диапазона");
        return n;
    }
    if (param.type == Type::Float) {
        if (value.is_number()) return value.get<double>();
        if (value.is_string()) {
            try {
                std::size_t used = 0;
                const auto& s = value.get_ref<const std::string&>();
                const double d = std::stod(s, &used);
                if (used == s.size() && std::isfinite(d)) return d;
            } catch (...) {
            }
        }
        throw refuse();
    }
    if (param.type == Type::Date || param.type == Type::DateTime) {
        static const std::regex date(
            "^[0-9]{4}-[0-9]{2}-[0-9]{2}([T ][0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$");
        if (!value.is_string() || !std::regex_match(value.get_ref<const std::string&>(), date))
            throw refuse();
        std::string s = value.get<std::string>();
        if (!realDateTime(s))
            throw ServiceError(400, "Значение параметра " + param.name + " не является датой");
        if (s.size() > 10) s[10] = ' ';
        return s;
    }
    // Texts: numbers are taken as their decimal text.
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_number_integer()) {
        text = std::to_string(value.get<std::int64_t>());
    } else if (value.is_number_float()) {
        text = json(value).dump();
    } else {
        throw refuse();
    }
    if (param.size > 0 && utf8Length(text) > static_cast<std::size_t>(param.size))
        throw ServiceError(400, "Значение параметра " + param.name + " длиннее " +
                                    std::to_string(param.size) + " символов");
    return text;
}

// The column a value did not fit, from the database's error: an unknown referenced row, a number
// out of range, a wrong date, a text too long, a missing value. Empty for other errors.
std::string unstorableColumn(const db::Error& error) {
    static const std::set<unsigned> codes = {1048, 1264, 1292, 1366, 1406, 1452};
    if (!codes.count(error.code())) return "";
    // Group 1 takes the column of a foreign key, group 2 a column named in the message, after any
    // quoted qualifiers. "Column 'areaID' cannot be null" gives areaID through group 2.
    static const std::regex named(
        "FOREIGN KEY \\(`([^`]+)`\\)|[Cc]olumn (?:`[^`]*`\\.)*[`']([^`']+)[`']");
    std::smatch match;
    const std::string text = error.what();
    // "?" keeps the result non-empty, so the caller still answers 400; an empty string would make
    // it rethrow the database error.
    if (!std::regex_search(text, match, named)) return "?";
    return match[1].matched ? match[1].str() : match[2].str();
}

// The parameter that carried a column's value: the same name (letter case aside), else one
// named after it ("educationListIDs" for educationListID), else the column itself.
std::string parameterOf(const Entry& entry, const std::string& column) {
    const std::string wanted = lowerAscii(column);
    // Exact names get a full pass first, so a parameter that merely begins with the column's name
    // cannot win by standing earlier in the list.
    for (const auto& p : entry.params)
        if (lowerAscii(p.name) == wanted) return p.name;
    for (const auto& p : entry.params)
        if (lowerAscii(p.name).rfind(wanted, 0) == 0) return p.name;
    return column;
}

// A number column read whatever type the driver gave it (0 for a text that is no number).
template <class Number>
Number numberOf(const db::Value& value) {
    if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<Number>(*i);
    if (auto* f = std::get_if<double>(&value)) return static_cast<Number>(*f);
    try {
        const std::string& text = std::get<std::string>(value);
        if constexpr (std::is_integral_v<Number>)
            return std::stoll(text);
        else
            return std::stod(text);
    } catch (...) {
        return 0;
    }
}

// One value of a row as the wire has it: integers and floats as numbers, other fields as text,
// dates cut to the day and date-times with their 'T'.
void appendField(std::string& out, const Field& field, const db::Value& value) {
    if (std::holds_alternative<std::monostate>(value)) return void(out += "null");
    if (isInteger(field.type)) return appendJsonNumber(out, numberOf<std::int64_t>(value));
    if (field.type == Type::Float) return appendJsonNumber(out, numberOf<double>(value));
    if (auto* i = std::get_if<std::int64_t>(&value))
        return appendJsonString(out, std::to_string(*i));
    if (auto* f = std::get_if<double>(&value)) return appendJsonString(out, json(*f).dump());
    const std::string& text = std::get<std::string>(value);
    if (field.type == Type::Date)
        return appendJsonString(out, std::string_view(text).substr(0, 10));
    if (field.type == Type::DateTime && text.size() > 10) {
        std::string dated = text;
        dated[10] = 'T';
        return appendJsonString(out, dated);
    }
    appendJsonString(out, text);
}

// The start of an opened dataset's reply, the same for every call: its fields, then the rows.
std::string replyHead(const Entry& entry) {
    json fields = json::array();
    for (const auto& f : entry.fields)
        fields.push_back({{"name", f.name}, {"type", typeName(f.type)}, {"size", f.size}});
    // The rows array and the object are left open on purpose; Catalog::call appends the rows and
    // closes both.
    return R"({"fields":)" + fields.dump() + R"(,"rows":[)";
}

}  // namespace

Values typedParams(const Entry& entry, const json& params) {
    if (!params.is_null() && !params.is_object())
        throw ServiceError(400, "Параметры должны быть объектом JSON");
    // Names without regard to letter case, each value converted to its declared type.
    std::map<std::string, const Param*> declared;
    for (const auto& p : entry.params) declared[lowerAscii(p.name)] = &p;
    Values values;
    if (params.is_object()) {
        for (const auto& [key, value] : params.items()) {
            const std::string lower = lowerAscii(key);
            const auto it = declared.find(lower);
            if (it == declared.end())
                throw ServiceError(400,
                                   "Набор данных " + entry.name + " не имеет параметра " + key);
            values[lower] = convertParam(*it->second, value);
        }
    }
    for (const auto& [lower, param] : declared)
        if (!values.count(lower)) throw ServiceError(400, "Не задан параметр " + param->name);
    return values;
}

std::string lowerAscii(std::string text) {
    // The cast is required: std::tolower is undefined for negative values, which the bytes of
    // UTF-8 text can be in a signed char.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::int64_t> idList(const std::string& text, const std::string& what) {
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    // Empty text gives an empty list. Letting start equal the size exposes a trailing comma: for
    // "30," the second round begins at 3, finds an empty item and refuses it.
    while (!text.empty() && start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        // Nine digits at most keep each id under the 32-bit limit.
        if (item.empty() || item.size() > 9 ||
            item.find_first_not_of("0123456789") != std::string::npos)
            throw ServiceError(400, what + " должен состоять из номеров через запятую");
        ids.push_back(std::stoll(item));
        start = comma + 1;
    }
    return ids;
}

void requireRules(const std::vector<rules::Check>& checks, const Values& values) {
    const auto* failed = rules::firstFailure(checks, [&](const char* field, std::string& text) {
        const auto it = values.find(lowerAscii(field));
        if (it == values.end()) return false;
        if (const auto* s = std::get_if<std::string>(&it->second))
            text = *s;
        else if (const auto* n = std::get_if<std::int64_t>(&it->second))
            text = std::to_string(*n);
        else
            text.clear();
        return true;
    });
    if (failed != nullptr) throw ServiceError(400, failed->message);
}

// These words go to the client in the fields list of each opened dataset, so changing one changes
// the wire format.
const char* typeName(Type type) {
    switch (type) {
        case Type::Integer:
            return "integer";
        case Type::LargeInt:
            return "largeint";
        case Type::AutoInc:
            return "autoinc";
        case Type::Float:
            return "float";
        case Type::Date:
            return "date";
        case Type::DateTime:
            return "datetime";
        case Type::Text:
            return "text";
        case Type::WideText:
            return "widetext";
        case Type::Memo:
            return "memo";
    }
    return "text";
}

db::Result Call::query(const std::string& sql) {
    const auto named = db::bindNames(sql);
    std::vector<db::Value> bound;
    bound.reserve(named.names.size());
    // Values are bound in the order bindNames lists the names, with one lookup for each.
    for (const auto& name : named.names) {
        const std::string key = lowerAscii(name);
        // Tested before the values, so a parameter of the same name could not take the place of
        // the session's user.
        if (key == "sessionuser") {
            bound.emplace_back(std::int64_t{sessionUser});
            continue;
        }
        const auto it = values.find(key);
        if (it == values.end()) throw std::logic_error(entry.name + ": no value for :" + name);
        bound.push_back(it->second);
    }
    return connection.run(named.sql, bound);
}

// Returns 0 for NULL or a value that is not an integer, but throws std::out_of_range for a name
// the call does not have.
std::int64_t Call::integer(const std::string& name) const {
    const auto& value = values.at(lowerAscii(name));
    if (auto* n = std::get_if<std::int64_t>(&value)) return *n;
    return 0;
}

std::string Call::text(const std::string& name) const {
    const auto& value = values.at(lowerAscii(name));
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    return "";
}

Catalog::Catalog(unsigned answerGraceSeconds) {
    std::vector<Entry> all;
    addAccountEntries(all);
    addPersonalEntries(all);
    addOlympiadEntries(all);
    addTestingEntries(all, answerGraceSeconds);
    addResultEntries(all);
    addAppealEntries(all);
    addShellEntries(all);
    for (auto& entry : all) add(std::move(entry));
}

void Catalog::add(Entry entry) {
    const std::string key = entry.name;
    if (entry.shared) {
        bool own = !entry.opens || entry.run || entry.ownership || entry.idNamesUser ||
                   entry.sql.find(":sessionUser") != std::string::npos;
        for (const auto& param : entry.params) own = own || namesUser(lowerAscii(param.name));
        if (own) throw std::logic_error("dataset " + key + " is not the same for every caller");
    }
    if (entry.opens) entry.replyHead = replyHead(entry);
    if (!entries_.emplace(key, std::move(entry)).second)
        throw std::logic_error("dataset defined twice: " + key);
}

// The pointer stays valid while the catalog lives, since only the constructor adds entries and map
// nodes do not move.
const Entry* Catalog::find(const std::string& name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

// Skips access, user and ownership checks, and lets database errors through untranslated. The keys
// of the values must be in lower case, or the rules and markers will not find them.
db::Result Catalog::run(const std::string& name, Values values, int sessionUser,
                        db::Connection& connection) const {
    const Entry* entry = find(name);
    if (entry == nullptr) throw std::logic_error("no dataset " + name);
    if (entry->rules) requireRules(*entry->rules, values);
    Call call{*entry, std::move(values), sessionUser, connection};
    if (entry->run) return entry->run(call);
    return call.query(entry->sql);
}

std::string Catalog::call(const std::string& name, const json& params, int sessionUser,
                          db::Connection& connection, bool trusted) const {
    const Entry& entry = callable(name, trusted);
    return answer(entry, admit(entry, params, sessionUser, connection, trusted), sessionUser,
                  connection);
}

const Entry& Catalog::callable(const std::string& name, bool trusted) const {
    const Entry* entry = find(name);
    if (entry == nullptr || (entry->access == Access::Internal && !trusted))
        throw ServiceError(404, "Неизвестный набор данных: " + shortened(name));
    return *entry;
}

Values Catalog::admit(const Entry& entry, const json& params, int sessionUser,
                      db::Connection& connection, bool trusted) const {
    if (entry.access == Access::Pupil && sessionUser <= 0) throw noSession();
    Values values = typedParams(entry, params);

    // The authorization rule: a pupil's request names only himself and his own rows.
    if (entry.access == Access::Pupil && !trusted) {
        for (const auto& [lower, value] : values) {
            if (!namesUser(lower) && !(entry.idNamesUser && lower == "id")) continue;
            const auto* n = std::get_if<std::int64_t>(&value);
            if (n == nullptr || *n != sessionUser)
                throw ServiceError(403, "Доступ запрещён: запрос касается другого пользователя");
        }
        if (entry.ownership) {
            Call check{entry,
                       {{"value", values.at(lowerAscii(entry.ownership->param))}},
                       sessionUser,
                       connection};
            if (check.query(entry.ownership->sql).rows.empty())
                throw ServiceError(403, "Доступ запрещён: запись принадлежит другому пользователю");
        }
    }

    if (entry.rules) requireRules(*entry.rules, values);
    return values;
}

std::string Catalog::answer(const Entry& entry, Values values, int sessionUser,
                            db::Connection& connection) const {
    Call call{entry, std::move(values), sessionUser, connection};
    db::Result result;
    try {
        result = entry.run ? entry.run(call) : call.query(entry.sql);
    } catch (const db::Error& e) {
        if (e.duplicateKey() && !entry.duplicateMessage.empty())
            throw ServiceError(409, entry.duplicateMessage);
        const std::string column = unstorableColumn(e);
        if (!column.empty())
            throw ServiceError(400,
                               "Недопустимое значение параметра " + parameterOf(entry, column));
        throw;
    }

    if (!entry.opens) {
        if (result.rowsAffected == 0 && !entry.noRowMessage.empty())
            throw ServiceError(409, entry.noRowMessage);
        std::string reply = R"({"rowsAffected":)";
        appendJsonNumber(reply, static_cast<std::int64_t>(result.rowsAffected));
        return reply + "}";
    }
    // The statement's columns are the declared fields, by name and in order.
    if (result.columns.size() != entry.fields.size())
        throw std::logic_error(entry.name + " returns " + std::to_string(result.columns.size()) +
                               " columns, " + std::to_string(entry.fields.size()) + " declared");
    for (std::size_t i = 0; i < result.columns.size(); ++i)
        if (result.columns[i].name != entry.fields[i].name)
            throw std::logic_error(entry.name + " returns column " + result.columns[i].name +
                                   " where " + entry.fields[i].name + " is declared");
    std::string reply = entry.replyHead;
    reply.reserve(reply.size() + 16 + result.rows.size() * entry.fields.size() * 12);
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        if (r > 0) reply += ',';
        reply += '[';
        const auto& row = result.rows[r];
        for (std::size_t i = 0; i < entry.fields.size(); ++i) {
            if (i > 0) reply += ',';
            if (i < row.size())
                appendField(reply, entry.fields[i], row[i]);
            else
                reply += "null";
        }
        reply += ']';
    }
    return reply + "]}";
}

}  // namespace arm::server
