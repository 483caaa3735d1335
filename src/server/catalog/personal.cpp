// Personal data: municipalities and schools, general and additional data, class of study.
#include "catalog.h"

namespace arm::server {
namespace {

// The pupil's additional data, read and written with the same names and types.
std::vector<Field> additionalData() {
    // One list serves both directions: GeneralDataApp uses it as its result fields, and
    // GeneralDataAppUpd, through additionalDataAnd, as its parameters. The order is that of the
    // columns selected in GeneralDataApp. A field added here also needs its column in that SELECT
    // and in the column list, the VALUES and the update part of the INSERT.
    return {{"citizenship", Type::Text, 32},   {"gender", Type::Integer},
            {"classStudy", Type::Integer},     {"birthday", Type::Date},
            {"snils", Type::Text, 32},         {"INN", Type::Text, 32},
            {"usersTypeDocID", Type::Integer}, {"seriesDoc", Type::Text, 16},
            {"numberDoc", Type::Text, 16},     {"issuedData", Type::Date},
            {"issued", Type::Text, 128},       {"ovz", Type::Integer}};
}

// Builds a fresh list on each call and puts the key after the 12 data fields, which gives the 13
// parameters that the INSERT of GeneralDataAppUpd names. The reading entry takes the key as a
// parameter instead, so it uses the list without it.
std::vector<Field> additionalDataAnd(Field key) {
    auto all = additionalData();
    all.push_back(std::move(key));
    return all;
}

// The class of study is stored like the rest of the additional data: the pupil's row is made on
// its first save, so a pupil without one has his class stored all the same.
constexpr const char* kClassStudyStore =
    "INSERT INTO `gor_users4add` (`usersID`, `classStudy`) VALUES (:usersID, :classStudy) ON "
    "DUPLICATE KEY UPDATE `classStudy`=VALUES(`classStudy`)";

// Only a listed entry is stored: a value outside its range is refused as the window words it.
void requireRange(const Call& call, const char* name, std::int64_t low, std::int64_t high,
                  const char* message) {
    const std::int64_t value = call.integer(name);
    // Both ends are allowed: with low 0 and high 1, the values 0 and 1 pass, while -1 and 2 are
    // refused with status 400 and the caller's message.
    if (value < low || value > high) throw ServiceError(400, message);
}

// Shared by the four entries that write a class of study, so that the personal data and the
// applications accept the same values. The rules look the value up in call.values, so an entry
// using this needs its parameter to be called classStudy.
void requireClass(const Call& call) {
    requireRules(rules::classOfStudyChecks(), call.values);
}

// The general data, in a municipality and school of the lists or those already stored.
db::Result updateGeneralData(Call& call) {
    // Read before the update, because afterwards the row would hold the submitted pair and every
    // choice would look like the stored one.
    const auto stored = call.query("SELECT `areaID`, `schoolID` FROM `gor_users` WHERE `id`=:id");
    // Stays empty when the user has no row or when either column is NULL; the submitted pair must
    // then pass the list checks. The type tests come first because std::get throws on a variant
    // holding another type.
    std::optional<std::pair<std::int64_t, std::int64_t>> storedPair;
    if (!stored.rows.empty() && std::holds_alternative<std::int64_t>(stored.rows[0][0]) &&
        std::holds_alternative<std::int64_t>(stored.rows[0][1]))
        storedPair.emplace(std::get<std::int64_t>(stored.rows[0][0]),
                           std::get<std::int64_t>(stored.rows[0][1]));
    // Throws on a bad pair, so the UPDATE below is not reached and the other general data stays
    // unchanged too.
    requireSchool(call.connection, call.integer("areaID"), call.integer("schoolID"), storedPair);
    return call.query(call.entry.sql);
}

}  // namespace

// Accepts a municipality and school in one of two ways: they equal the stored pair, or both are
// found in the tables. Pass an empty optional when there is nothing stored to compare with.
// Returns normally on success and throws ServiceError 400 otherwise.
void requireSchool(db::Connection& connection, std::int64_t area, std::int64_t school,
                   std::optional<std::pair<std::int64_t, std::int64_t>> stored) {
    // Lets a pupil whose school has since closed go on saving a new phone or name. Both halves
    // must match: with (3, 15) stored, (3, 15) passes at once, but (3, 16) and (4, 15) go through
    // the queries.
    if (stored && stored->first == area && stored->second == school) return;
    // Asked separately from the school, so that an unknown municipality gets its own message.
    if (connection.run("SELECT 1 FROM `gor_areas` WHERE `id`=?", {area}).rows.empty())
        throw ServiceError(400, rules::kNoArea);
    // The area condition refuses an active school that belongs to another municipality. These are
    // the conditions by which QSchoolArea lists schools; change them together, or the window will
    // offer schools that cannot be saved.
    if (connection
            .run("SELECT 1 FROM `gor_schools` WHERE `id`=? and `area_id`=? and `isActive`=1",
                 {school, area})
            .rows.empty())
        throw ServiceError(400, rules::kNoSchool);
}

void addPersonalEntries(std::vector<Entry>& out) {
    out.push_back({
        .name = "Qarea",
        .access = Access::Public,
        .sql = "SELECT `id`,`name` FROM `gor_areas` ORDER BY `name`",
        .fields = {{"id", Type::Integer}, {"name", Type::Text, 100}},
    });
    out.push_back({
        .name = "QSchoolArea",
        .access = Access::Public,
        .sql = "SELECT `id`,`name` FROM `gor_schools` WHERE `area_id`=:area_id and `isActive`=1 "
               "order by `name`",
        .params = {{"area_id", Type::Integer}},
        .fields = {{"id", Type::AutoInc}, {"name", Type::WideText, 250}},
    });
    // The name of one school, closed ones too: a pupil's stored school that the list no longer
    // offers is still shown by name.
    out.push_back({
        .name = "schoolName",
        .access = Access::Public,
        .sql = "SELECT `name` FROM `gor_schools` WHERE `id`=:id",
        .params = {{"id", Type::Integer}},
        .fields = {{"name", Type::WideText, 250}},
    });
    out.push_back({
        .name = "GeneralData",
        .sql = "SELECT `areaID`,`schoolID`,`surname`,`name`,`patronymic`,`email`,`phone` FROM "
               "`gor_users` WHERE `id`=:id",
        .params = {{"id", Type::Integer}},
        .fields = {{"areaID", Type::Integer},
                   {"schoolID", Type::Integer},
                   {"surname", Type::Text, 64},
                   {"name", Type::Text, 64},
                   {"patronymic", Type::Text, 64},
                   {"email", Type::Text, 128},
                   {"phone", Type::Text, 32}},
        .idNamesUser = true,
    });
    out.push_back({
        .name = "GeneralDataUpd",
        .opens = false,
        .sql = "UPDATE `gor_users` SET `surname`=:surname,`name`=:name,`patronymic`=:patronymic,"
               "`phone`=:phone,`areaID`=:areaID,`schoolID`=:schoolID WHERE `id`=:id",
        .params = {{"surname", Type::Text, 64},
                   {"name", Type::Text, 64},
                   {"patronymic", Type::Text, 64},
                   {"phone", Type::Text, 32},
                   {"areaID", Type::Integer},
                   {"schoolID", Type::Integer},
                   {"id", Type::Integer}},
        .idNamesUser = true,
        .rules = &rules::generalDataChecks(),
        .run = updateGeneralData,
    });
    out.push_back({
        .name = "docType",
        .access = Access::Public,
        .sql = "SELECT `id`,`nameDoc` FROM `gor_userstypedoc`",
        .fields = {{"id", Type::Integer}, {"nameDoc", Type::Text, 20}},
    });
    out.push_back({
        .name = "GeneralDataApp",
        .sql = "SELECT `citizenship`, `gender`, `classStudy`, `birthday`, `snils`, `INN`, "
               "`usersTypeDocID`, `seriesDoc`, `numberDoc`, `issuedData`, `issued`, `ovz` FROM "
               "`gor_users4add` WHERE `usersID`=:usersID",
        .params = {{"usersID", Type::Integer}},
        .fields = additionalData(),
    });
    // Written for the session's pupil, creating his row on the first save.
    out.push_back({
        .name = "GeneralDataAppUpd",
        .opens = false,
        .sql = "INSERT INTO `gor_users4add` (`usersID`, `citizenship`, `gender`, `classStudy`, "
               "`birthday`, `snils`, `INN`, `usersTypeDocID`, `seriesDoc`, `numberDoc`, "
               "`issuedData`, `issued`, `ovz`) VALUES (:usersID, :citizenship, :gender, "
               ":classStudy, :birthday, :snils, :INN, :usersTypeDocID, :seriesDoc, :numberDoc, "
               ":issuedData, :issued, :ovz) ON DUPLICATE KEY UPDATE "
               "`citizenship`=VALUES(`citizenship`),`gender`=VALUES(`gender`),"
               "`classStudy`=VALUES(`classStudy`),`birthday`=VALUES(`birthday`),"
               "`snils`=VALUES(`snils`),`INN`=VALUES(`INN`),"
               "`usersTypeDocID`=VALUES(`usersTypeDocID`),`seriesDoc`=VALUES(`seriesDoc`),"
               "`numberDoc`=VALUES(`numberDoc`),`issuedData`=VALUES(`issuedData`),"
               "`issued`=VALUES(`issued`),`ovz`=VALUES(`ovz`)",
        .params = additionalDataAnd({"usersID", Type::Integer}),
        .rules = &rules::additionalDataChecks(),
        .run =
            [](Call& call) {
                requireRange(call, "gender", 0, 1, "Не выбрана гендерная принадлежность (пол)");
                requireClass(call);
                requireRange(call, "ovz", 0, 1, "Не указано наличие ОВЗ");
                return call.query(call.entry.sql);
            },
    });
    out.push_back({
        .name = "classStudy",
        .sql = "SELECT `classStudy` FROM `gor_users4add` WHERE `usersID`=:usersID",
        .params = {{"usersID", Type::Integer}},
        .fields = {{"classStudy", Type::Integer}},
    });
    out.push_back({
        .name = "classStudyApp",
        .sql = "SELECT case when min(D.`classStudy`) IS NULL or min(D.`classStudy`) = '' then "
               "'Нет заявок' else min(D.`classStudy`) end as classStudy FROM `gor_application` D "
               "WHERE D.`periodID`=(SELECT `id` FROM `gor_periods` WHERE `active`=1) and "
               "D.`userID`=:usersID",
        .params = {{"usersID", Type::Integer}},
        .fields = {{"classStudy", Type::Text, 20}},
    });
    out.push_back({
        .name = "classStudyAppUpd",
        .opens = false,
        .sql = "UPDATE `gor_application` SET `classStudy`=:classStudy WHERE `userID`=:userID and "
               "`periodID`=(select `id` from `gor_periods` where `active`=1)",
        .params = {{"classStudy", Type::Integer}, {"userID", Type::Integer}},
        .run =
            [](Call& call) {
                requireClass(call);
                return call.query(call.entry.sql);
            },
    });
    out.push_back({
        .name = "classStudyUpd",
        .opens = false,
        .sql = kClassStudyStore,
        .params = {{"classStudy", Type::Integer}, {"usersID", Type::Integer}},
        .run =
            [](Call& call) {
                requireClass(call);
                return call.query(call.entry.sql);
            },
    });
    // The class of study set everywhere at once: the personal data and the applications of the
    // active period, both or neither.
    out.push_back({
        .name = "classStudySet",
        .opens = false,
        .params = {{"classStudy", Type::Integer}, {"usersID", Type::Integer}},
        .run =
            [](Call& call) {
                requireClass(call);
                return db::inTransaction(call.connection, [&] {
                    auto result = call.query(kClassStudyStore);
                    result.rowsAffected +=
                        call.query(
                                "UPDATE `gor_application` SET `classStudy`=:classStudy WHERE "
                                "`userID`=:usersID and `periodID`=" +
                                std::string(kActivePeriod))
                            .rowsAffected;
                    return result;
                });
            },
    });
}

}  // namespace arm::server
