// Olympiad participation: applications, mentors, class of participation, history.
#include "catalog.h"

#include "core/text.h"

namespace arm::server {
namespace {

// The olympiads offered for applications: active, without "II" or "2" in the name, not for
// primary school.
const std::string kOffered =
    "`isActive`=1 and (`nameEdu` NOT LIKE '%II%')  and (`nameEdu` NOT LIKE '%2%') and "
    "`ElementarySchool`=0";

// "?,?,?" for n values.
std::string markers(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
    return out;
}

// Saves the ticked olympiads of the active period in one transaction: applications of olympiads
// that stay ticked keep their class of participation and mentor rows; newly ticked ones get an
// application with the class of study and an empty mentor row; unticked ones are deleted with
// their mentor rows; an application without a mentor row gets an empty one. Only while the
// period accepts applications, only olympiads offered.
db::Result saveApplications(Call& call) {
    const auto ids = idList(call.text("educationListIDs"), "Список олимпиад");
    if (ids.empty()) throw ServiceError(400, "Нет выбранных мероприятий для сохранения.");
    const std::int64_t user = call.integer("usersID");
    const auto open = call.query(
        "SELECT `id`, CASE WHEN NOW()>=`dateStart` and NOW()<=`dateEnd` THEN 1 ELSE 0 END FROM "
        "`gor_periods` where `active`=1");
    if (open.rows.empty() || std::get<std::int64_t>(open.rows[0][1]) == 0)
        throw ServiceError(409, "Простите, но прием заявлений в текущем учебном году завершен.");
    const std::int64_t period = std::get<std::int64_t>(open.rows[0][0]);
    std::vector<db::Value> idValues(ids.begin(), ids.end());
    const auto offered =
        call.connection.run("SELECT count(*) FROM `gor_educationallist` WHERE " + kOffered +
                                " and `id` IN (" + markers(ids.size()) + ")",
                            idValues);
    if (static_cast<std::size_t>(std::get<std::int64_t>(offered.rows.at(0).at(0))) != ids.size())
        throw ServiceError(409, "Заявка возможна только на олимпиады из списка");
    const auto classRow =
        call.connection.run("SELECT `classStudy` FROM `gor_users4add` WHERE `usersID`=?", {user});
    std::int64_t classStudy = 1;
    if (!classRow.rows.empty() && std::holds_alternative<std::int64_t>(classRow.rows[0][0]) &&
        std::get<std::int64_t>(classRow.rows[0][0]) > 0)
        classStudy = std::get<std::int64_t>(classRow.rows[0][0]);
    // The pupil's own rows only, found by their keys, read committed: no gap or range locks, so
    // saves of different pupils never wait for each other or abort each other (on a cluster
    // neither), and the period is a value, not a locking read of gor_periods. Saves of one
    // pupil first write his own counter row, and so run one after the other (on a cluster, the
    // later one is certified against the earlier): each reads the rows the one before left,
    // and the list stored is exactly one of those sent.
    return db::inTransaction(
        call.connection,
        [&] {
            call.connection.run(
                "INSERT INTO `gor_applicationsaves`(`usersID`, `saves`) VALUES (?, 1) ON "
                "DUPLICATE KEY UPDATE `saves`=`saves`+1",
                {user});
            db::Result total;
            std::vector<db::Value> keep = {user, period};
            keep.insert(keep.end(), ids.begin(), ids.end());
            for (const auto& [table, userColumn] : {std::pair{"`gor_userseducation`", "`usersID`"},
                                                    std::pair{"`gor_usersmentor`", "`UsersID`"}}) {
                const auto gone = call.connection.run(
                    std::string("SELECT `id` FROM ") + table + " WHERE " + userColumn +
                        "=? and `periodsID`=? and `educationListID` NOT IN (" +
                        markers(ids.size()) + ")",
                    keep);
                if (gone.rows.empty()) continue;
                std::vector<db::Value> keys;
                for (const auto& row : gone.rows) keys.push_back(row[0]);
                total.rowsAffected += call.connection
                                          .run(std::string("DELETE FROM ") + table +
                                                   " WHERE `id` IN (" + markers(keys.size()) + ")",
                                               keys)
                                          .rowsAffected;
            }
            for (const auto id : ids)
                total.rowsAffected +=
                    call.connection
                        .run(
                            "INSERT IGNORE INTO `gor_userseducation`(`usersID`, "
                            "`educationListID`, `periodsID`,`classPart`) VALUES (?,?,?,?)",
                            {user, id, period, classStudy})
                        .rowsAffected;
            // Every application of the period has its mentor row: the new ones, and any that
            // lost it.
            call.connection.run(
                "INSERT INTO `gor_usersmentor`(`UsersID`, `educationListID`, `periodsID`) SELECT "
                "E.`usersID`, E.`educationListID`, E.`periodsID` FROM `gor_userseducation` E "
                "WHERE E.`usersID`=? and E.`periodsID`=? and NOT EXISTS (SELECT 1 FROM "
                "`gor_usersmentor` M WHERE M.`UsersID`=E.`usersID` and "
                "M.`educationListID`=E.`educationListID` and M.`periodsID`=E.`periodsID`)",
                {user, period});
            return total;
        },
        db::Isolation::ReadCommitted);
}

// A class of participation from 1 to 11, not below the pupil's class of study.
db::Result setClassPart(Call& call) {
    const auto study = call.query(
        "SELECT IFNULL(MAX(`classStudy`), 0) FROM `gor_users4add` WHERE `usersID`=:sessionUser");
    const auto classStudy = static_cast<int>(std::get<std::int64_t>(study.rows.at(0).at(0)));
    requireRules(rules::participationClassChecks([&] { return classStudy; }), call.values);
    return call.query(call.entry.sql);
}

// A mentor of a listed type, with names as stored everywhere and the other fields trimmed.
db::Result updateMentor(Call& call) {
    if (call.query("SELECT 1 FROM `gor_usersmentortype` WHERE `id`=:usersmentortypeID")
            .rows.empty())
        throw ServiceError(400, "Значение параметра usersmentortypeID: нет такого типа наставника");
    for (const char* name : {"surname", "name", "patronymic"})
        call.values[name] = myUcfirst(call.text(name));
    for (const char* field : {"placeOfwork", "postWork", "phone", "email"})
        call.values[lowerAscii(field)] = trimSpaces(call.text(field));
    return call.query(call.entry.sql);
}

}  // namespace

void addOlympiadEntries(std::vector<Entry>& out) {
    out.push_back({
        .name = "applicationOlymp",
        .access = Access::Public,
        .sql = "SELECT `id`,`nameEdu`, false as choiceEdu FROM `gor_educationallist` WHERE " +
               kOffered + " order by `nameEdu`",
        .fields = {{"id", Type::AutoInc},
                   {"nameEdu", Type::WideText, 255},
                   {"choiceEdu", Type::LargeInt}},
        .shared = true,
    });
    out.push_back({
        .name = "applicationOlympUser",
        .sql = "SELECT `educationListID` FROM `gor_userseducation` WHERE `usersID`=:usersID and "
               "`periodsID`=(SELECT `id` FROM `gor_periods` WHERE `active`=1)",
        .params = {{"usersID", Type::Integer}},
        .fields = {{"educationListID", Type::Integer}},
    });
    out.push_back({
        .name = "openingReception",
        .access = Access::Public,
        .sql = "SELECT CASE WHEN NOW()>=`dateStart` and NOW()<=`dateEnd` THEN 1 ELSE 0 END AS "
               "openingReception FROM `gor_periods` where `active`=1",
        .fields = {{"openingReception", Type::Integer}},
        .shared = true,
    });
    out.push_back({
        .name = "deleteUserEdu",
        .access = Access::Internal,  // applications change only through applicationSave
        .opens = false,
        .sql = "DELETE FROM `gor_userseducation` WHERE `usersID`=:usersID and `periodsID`=(SELECT "
               "`id` FROM `gor_periods` WHERE `active`=1)",
        .params = {{"usersID", Type::Integer}},
    });
    out.push_back({
        .name = "deleteUserMentor",
        .access = Access::Internal,  // applications change only through applicationSave
        .opens = false,
        .sql = "DELETE FROM `gor_usersmentor` WHERE `UsersID`=:UsersID and `periodsID`=(SELECT "
               "`id` FROM `gor_periods` WHERE `active`=1)",
        .params = {{"usersID", Type::Integer}},
    });
    out.push_back({
        .name = "applicationSave",
        .opens = false,
        .params = {{"usersID", Type::Integer}, {"educationListIDs", Type::Text}},
        .duplicateMessage = "Олимпиада указана в заявке дважды",
        .run = saveApplications,
    });
    out.push_back({
        .name = "mentor",
        .sql = "SELECT A.`id`,B.nameEdu,C.namementor  , A.`surname`, A.`name`, A.`patronymic`, "
               "A.`placeOfwork`, A.`postWork`,A.`usersmentortypeID`,`phone`,`email`  FROM "
               "`gor_usersmentor` A, `gor_educationallist` B, `gor_usersmentortype` C WHERE "
               "C.`id`=A.`usersmentortypeID` and A.`educationListID`=B.`id` and "
               "A.`UsersID`=:UsersID and A.`periodsID`=(SELECT `id` FROM `gor_periods` WHERE "
               "`active`=1) order by B.nameEdu",
        .params = {{"usersID", Type::Integer}},
        .fields = {{"id", Type::Integer},
                   {"nameEdu", Type::WideText, 255},
                   {"namementor", Type::WideText, 32},
                   {"surname", Type::WideText, 32},
                   {"name", Type::WideText, 32},
                   {"patronymic", Type::WideText, 32},
                   {"placeOfwork", Type::WideText, 128},
                   {"postWork", Type::WideText, 64},
                   {"usersmentortypeID", Type::Integer},
                   {"phone", Type::Text, 32},
                   {"email", Type::Text, 128}},
    });
    out.push_back({
        .name = "mentorType",
        .access = Access::Public,
        .sql = "SELECT `id`,`namementor` FROM `gor_usersmentortype` order BY `namementor`",
        .fields = {{"id", Type::AutoInc}, {"namementor", Type::WideText, 32}},
    });
    out.push_back({
        .name = "schoolMO",
        .sql = "SELECT `id`, `fullname` FROM `gor_schools` WHERE `area_id`=(SELECT `areaID` FROM "
               "`gor_users` WHERE `id`=:usersID) and `isActive`=1 order by `fullname`",
        .params = {{"usersID", Type::Integer}},
        .fields = {{"id", Type::Integer}, {"fullname", Type::Text, 250}},
    });
    out.push_back({
        .name = "mentorUpd",
        .opens = false,
        .sql = "UPDATE `gor_usersmentor` SET `usersmentortypeID`=:usersmentortypeID,"
               "`surname`=:surname,`name`=:name,`patronymic`=:patronymic,"
               "`placeOfwork`=:placeOfwork,`postWork`=:postWork,`phone`=:phone,`email`=:email "
               "WHERE `id`=:id",
        .params = {{"usersmentortypeID", Type::Integer},
                   {"surname", Type::Text, 32},
                   {"name", Type::Text, 32},
                   {"patronymic", Type::Text, 32},
                   {"placeOfwork", Type::Text, 128},
                   {"postWork", Type::Text, 64},
                   {"phone", Type::Text, 32},
                   {"email", Type::Text, 128},
                   {"id", Type::Integer}},
        .ownership = Ownership{"id",
                               "SELECT 1 FROM `gor_usersmentor` WHERE `id`=:value and "
                               "`UsersID`=:sessionUser"},
        .rules = &rules::mentorChecks(),
        .run = updateMentor,
    });
    out.push_back({
        .name = "classPart",
        .sql = "SELECT U.`id`, E.`nameEdu`, U.`classPart` FROM `gor_userseducation` U JOIN "
               "`gor_educationallist` E ON E.`id`=U.`educationListID` WHERE U.`usersID`=:usersID "
               "and U.`periodsID`=" +
               std::string(kActivePeriod) + " ORDER BY E.`nameEdu`",
        .params = {{"usersID", Type::Integer}},
        .fields = {{"id", Type::AutoInc},
                   {"nameEdu", Type::WideText, 255},
                   {"classPart", Type::Integer}},
    });
    out.push_back({
        .name = "classPartSet",
        .opens = false,
        .sql = "UPDATE `gor_userseducation` SET `classPart`=:classPart WHERE `id`=:id",
        .params = {{"classPart", Type::Integer}, {"id", Type::Integer}},
        .ownership = Ownership{"id",
                               "SELECT 1 FROM `gor_userseducation` WHERE `id`=:value and "
                               "`usersID`=:sessionUser"},
        .run = setClassPart,
    });
    out.push_back({
        .name = "history",
        .sql = "SELECT D.`name`,B.`nameEdu`,C.`nameLevel`,A.`result`, E.`nameStatus`,"
               "A.`statusparticipantID` FROM `gor_application` A, `gor_educationallist` B ,"
               "`gor_levelolimp` C, `gor_periods` D,`gor_statusparticipant` E WHERE "
               "A.`userID`=:userID and B.`id`=A.`educationlListID` and C.`id`=A.`levelolimpID`and "
               "D.`id`=A.`periodID` and E.`id`=A.`statusparticipantID` order by A.`periodID`,"
               "C.`id`,B.`nameEdu`",
        .params = {{"userID", Type::Integer}},
        .fields = {{"name", Type::WideText, 30},
                   {"nameEdu", Type::WideText, 255},
                   {"nameLevel", Type::WideText, 16},
                   {"result", Type::Float},
                   {"nameStatus", Type::WideText, 32},
                   {"statusparticipantID", Type::Integer}},
    });
}

}  // namespace arm::server
