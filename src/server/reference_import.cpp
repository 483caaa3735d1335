#include "reference_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"

namespace arm::server {
namespace {

const std::string kHeader = "kind,id,municipality_id,name,full_name,active";
constexpr std::size_t kColumns = 6;
constexpr std::size_t kShownErrors = 20;

struct Row {
    int line = 0;
    bool school = false;
    // A municipality's row keeps these defaults for `municipality` and `active`; only a school's
    // row fills them.
    std::int64_t id = 0, municipality = 0, active = 1;
    std::string name, fullName;
};

// The reasons a line is refused, each with its number.
class Refusals {
  public:
    void add(int line, const std::string& reason) { lines_.emplace_back(line, reason); }
    bool any() const { return !lines_.empty(); }
    // Said in the order of the lines, those of the file's form and those of the records alike.
    void throwAny(const std::filesystem::path& file) const {
        if (lines_.empty()) return;
        auto sorted = lines_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string text;
        for (std::size_t i = 0; i < sorted.size() && i < kShownErrors; ++i)
            text += "line " + std::to_string(sorted[i].first) + ": " + sorted[i].second + "\n";
        const std::size_t count = sorted.size();
        throw ReferenceFileError(
            file.string() + ": nothing imported, " + std::to_string(count) + " bad line" +
            (count == 1 ? "" : "s") + ":\n" + text +
            (count > kShownErrors ? "... and " + std::to_string(count - kShownErrors) + " more\n"
                                  : ""));
    }

  private:
    std::vector<std::pair<int, std::string>> lines_;
};

// Why a line is not text: not UTF-8, or a control character; empty when it is.
std::string notText(const std::string& line) {
    for (std::size_t at = 0; at < line.size();) {
        const Utf8Char c = utf8At(line, at);
        // Length 0 marks a broken sequence. It must return here, since adding 0 to `at` would loop
        // for ever.
        if (c.length == 0) return "not UTF-8 text (byte " + std::to_string(at + 1) + ")";
        // Tabs are refused too, even inside quotes.
        if (c.code < 0x20 || c.code == 0x7F)
            return "a control character (byte " + std::to_string(at + 1) + ")";
        at += c.length;
    }
    return "";
}

// The characters of a UTF-8 text.
std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    // Needs text that passed notText: a broken sequence has length 0 and this loop would not end.
    for (std::size_t at = 0; at < text.size(); at += utf8At(text, at).length) ++count;
    return count;
}

// The fields of a CSV line; throws the reason when a quoted field is not closed or is followed
// by anything but a comma.
std::vector<std::string> fields(const std::string& line) {
    // Starts with one empty field and each comma opens another, so "a," gives two fields, the last
    // one empty.
    std::vector<std::string> out(1);
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == ',') {
            // A quote opens a quoted field only as its first character; elsewhere it is kept as
            // ordinary text, so a"b stays a"b.
            out.emplace_back();
        } else if (line[at] == '"' && out.back().empty() && (at == 0 || line[at - 1] == ',')) {
            for (++at;; ++at) {
                if (at >= line.size()) throw std::runtime_error("a quoted field is not closed");
                // A quote closes the field unless another follows; of a pair the first is skipped
                // and the second kept. So "a ""b""" gives a "b", the last quote closing it.
                if (line[at] == '"' && (at + 1 >= line.size() || line[at + 1] != '"')) break;
                if (line[at] == '"') ++at;
                out.back() += line[at];
            }
            if (at + 1 < line.size() && line[at + 1] != ',')
                throw std::runtime_error("text after the closing quote of a field");
        } else {
            out.back() += line[at];
        }
    }
    return out;
}

std::int64_t positiveId(const std::string& text, const std::string& column) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoll(text) == 0)
        throw std::runtime_error(column + " is not a whole number from 1 to 999999999: \"" + text +
                                 "\"");
    return std::stoll(text);
}

std::string name(const std::string& text, const std::string& column, std::size_t longest) {
    std::string out = trimSpaces(text);
    if (out.empty()) throw std::runtime_error(column + " is empty");
    if (characters(out) > longest)
        throw std::runtime_error(column + " is longer than " + std::to_string(longest) +
                                 " characters");
    return out;
}

// One record of the file, or the reason it is refused.
Row parseRow(const std::string& line, int lineNumber) {
    const auto f = fields(line);
    if (f.size() != kColumns)
        throw std::runtime_error(std::to_string(kColumns) + " columns expected (" + kHeader +
                                 "), found " + std::to_string(f.size()));
    Row row;
    row.line = lineNumber;
    if (f[0] != "municipality" && f[0] != "school")
        throw std::runtime_error("kind is neither municipality nor school: \"" + f[0] + "\"");
    row.school = f[0] == "school";
    row.id = positiveId(f[1], "id");
    if (!row.school) {
        if (!f[2].empty() || !f[4].empty() || !f[5].empty())
            throw std::runtime_error("a municipality has no municipality_id, full_name or active");
        row.name = name(f[3], "name", 100);
        return row;
    }
    row.municipality = positiveId(f[2], "municipality_id");
    row.name = name(f[3], "name", 250);
    // Only a truly empty field falls back to the short name; one holding just spaces is refused by
    // name().
    row.fullName = f[4].empty() ? row.name : name(f[4], "full_name", 250);
    if (f[5] != "" && f[5] != "0" && f[5] != "1")
        throw std::runtime_error("active is neither 1 nor 0: \"" + f[5] + "\"");
    row.active = f[5] == "0" ? 0 : 1;
    return row;
}

// The file's rows; the lines it refuses go to `refusals`, and the others are still checked
// against the database, so that one run names every bad line.
std::vector<Row> readFile(const std::filesystem::path& file, Refusals& refusals) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
    std::vector<Row> rows;
    std::map<std::pair<bool, std::int64_t>, int> seen;  // (school, id) -> its line
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a BOM
        if (const std::string why = notText(line); !why.empty()) {
            refusals.add(lineNumber, why);
            continue;
        }
        if (lineNumber == 1) {
            if (line != kHeader) refusals.add(1, "the first line must be the header " + kHeader);
            continue;
        }
        if (line.empty()) continue;
        try {
            Row row = parseRow(line, lineNumber);
            const auto [at, fresh] = seen.emplace(std::make_pair(row.school, row.id), lineNumber);
            if (!fresh)
                throw std::runtime_error(std::string(row.school ? "school" : "municipality") + " " +
                                         std::to_string(row.id) + " is already on line " +
                                         std::to_string(at->second));
            rows.push_back(std::move(row));
        } catch (const std::runtime_error& e) {
            refusals.add(lineNumber, e.what());
        }
    }
    if (rows.empty() && !refusals.any()) refusals.add(1, "no municipality or school in the file");
    return rows;
}

// Counts what an upsert did: 1 row affected is an insert, 2 an update, 0 no change.
void count(ImportCounts& counts, std::uint64_t affected) {
    // Relies on the connection reporting changed rows: with CLIENT_FOUND_ROWS MySQL answers 1 for
    // an unchanged row too, which would count as added.
    ++(affected == 1 ? counts.added : affected == 0 ? counts.unchanged : counts.changed);
}

}  // namespace

ReferenceImport importReference(db::Connection& connection, const std::filesystem::path& file) {
    Refusals ofTheFile;
    const std::vector<Row> rows = readFile(file, ofTheFile);
    if (rows.empty()) ofTheFile.throwAny(file);
    return db::inTransaction(connection, [&] {
        ReferenceImport result;
        Refusals refusals = ofTheFile;  // each try of the transaction afresh
        std::set<std::int64_t> municipalities;
        for (const auto& r : connection.run("SELECT `id` FROM `gor_areas`").rows)
            municipalities.insert(std::get<std::int64_t>(r.at(0)));
        for (const auto& row : rows) {
            if (row.school) continue;
            municipalities.insert(row.id);
            count(result.municipalities,
                  connection
                      .run("INSERT INTO `gor_areas` (`id`, `name`) VALUES (?, ?) ON DUPLICATE KEY "
                           "UPDATE `name`=VALUES(`name`)",
                           {row.id, row.name})
                      .rowsAffected);
        }
        for (const auto& row : rows) {
            if (!row.school) continue;
            if (municipalities.count(row.municipality) == 0) {
                refusals.add(row.line, "municipality " + std::to_string(row.municipality) +
                                           " is neither in the file nor on record");
                continue;
            }
            count(result.schools,
                  connection
                      .run("INSERT INTO `gor_schools` (`id`, `area_id`, `name`, `fullname`, "
                           "`isActive`) VALUES (?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE "
                           "`area_id`=VALUES(`area_id`), `name`=VALUES(`name`), "
                           "`fullname`=VALUES(`fullname`), `isActive`=VALUES(`isActive`)",
                           {row.id, row.municipality, row.name, row.fullName, row.active})
                      .rowsAffected);
        }
        refusals.throwAny(file);  // rolls the transaction back
        return result;
    });
}

int importReferenceFile(db::Connection& connection, const std::filesystem::path& file,
                        std::ostream& out, std::ostream& err) {
    const auto counts = [](const ImportCounts& c) {
        return std::to_string(c.added) + " added, " + std::to_string(c.changed) + " changed, " +
               std::to_string(c.unchanged) + " unchanged";
    };
    try {
        const ReferenceImport done = importReference(connection, file);
        out << "municipalities: " << counts(done.municipalities)
            << "; schools: " << counts(done.schools) << "\n";
        return 0;
    } catch (const ReferenceFileError& e) {
        // Lines of the file are quoted only once they are known to hold no control character.
        err << e.what();
        return 1;
    }
}

}  // namespace arm::server
