// Appeals: the olympiads a pupil applied for, the appeal record, electronic claims by task and
// the commission's answers.
#include "catalog.h"

namespace arm::server {

void requireAppealAdmitted(db::Connection& connection, std::int64_t user, std::int64_t period,
                           std::int64_t olympiad) {
    const auto active = connection.run(std::string("SELECT ") + kActivePeriod).rows;
    if (active.empty() || !std::holds_alternative<std::int64_t>(active[0][0]) ||
        std::get<std::int64_t>(active[0][0]) != period)
        throw ServiceError(409, "Апелляции принимаются только по олимпиадам текущего учебного года");
    if (connection
            .run("SELECT 1 FROM `gor_application` WHERE `userID`=? and `periodID`=? and "
                 "`educationlListID`=? and `levelolimpID`=3 LIMIT 1",
                 {user, period, olympiad})
            .rows.empty())
        throw ServiceError(409,
                           "Апелляция возможна только по олимпиаде, в региональном этапе которой "
                           "Вы участвовали");
}

void addAppealEntries(std::vector<Entry>& out) {
    out.push_back({
        .name = "appealEdu",
        .sql =
            "SELECT U.`educationListID`, E.`nameEdu` FROM `gor_userseducation` U JOIN "
            "`gor_educationallist` E ON E.`id`=U.`educationListID` WHERE U.`usersID`=:userID and "
            "U.`periodsID`=" +
            std::string(kActivePeriod) + " ORDER BY E.`nameEdu`",
        .params = {{"userID", Type::Integer}},
        .fields = {{"educationListID", Type::Integer}, {"nameEdu", Type::WideText, 292}},
    });
    // One appeal per pupil, period and olympiad (a unique key holds it under concurrency).
    out.push_back({
        .name = "appealFileIns",
        .opens = false,
        .sql = "INSERT INTO `gor_appeal` (`usersID`, `periodID`, `educationID`) VALUES (:usersID, "
               ":periodID, :educationID)",
        .params = {{"usersID", Type::Integer},
                   {"periodID", Type::Integer},
                   {"educationID", Type::Integer}},
        .duplicateMessage = "Вы уже подавали апелляцию по этой олимпиаде",
        .run =
            [](Call& call) {
                requireAppealAdmitted(call.connection, call.integer("usersID"),
                                      call.integer("periodID"), call.integer("educationID"));
                return call.query(call.entry.sql);
            },
    });
    out.push_back({
        .name = "appealEvalGet",
        .access = Access::Public,
        .sql = "SELECT `id`, `titletask` FROM `gor_evalutionsystem` WHERE "
               "`educationallistID`=:educationlListID ORDER BY `sortOrder`, `id`",
        .params = {{"educationlListID", Type::Integer}},
        .fields = {{"id", Type::AutoInc}, {"titletask", Type::WideText, 20}},
    });
    out.push_back({
        .name = "appealElClaimGet",
        .sql = "SELECT `claim` FROM `gor_appealclaim` WHERE `usersID`=:usersID and "
               "`educationID`=:educationID and `evalutionsystemID`=:evalutionsystemID",
        .params = {{"usersID", Type::Integer},
                   {"educationID", Type::Integer},
                   {"evalutionsystemID", Type::Integer}},
        .fields = {{"claim", Type::Memo, 500}},
    });
    out.push_back({
        .name = "appelElDel",
        .opens = false,
        .sql = "DELETE FROM `gor_appealclaim` WHERE `usersID`=:usersID and "
               "`educationID`=:educationID and `evalutionsystemID`=:evalutionsystemID",
        .params = {{"usersID", Type::Integer},
                   {"educationID", Type::Integer},
                   {"evalutionsystemID", Type::Integer}},
    });
    // A claim is stored only for a task of the named olympiad's evaluation system.
    out.push_back({
        .name = "appealElIns",
        .opens = false,
        .sql = "INSERT INTO `gor_appealclaim` (`usersID`, `educationID`, `evalutionsystemID`, "
               "`periodID`, `claim`) SELECT :usersID, :educationID, S.`id`, " +
               std::string(kActivePeriod) +
               ", :claim FROM `gor_evalutionsystem` S WHERE "
               "S.`id`=:evalutionsystemID and S.`educationallistID`=:educationID",
        .params = {{"usersID", Type::Integer},
                   {"educationID", Type::Integer},
                   {"evalutionsystemID", Type::Integer},
                   {"claim", Type::Memo, 500}},
        .duplicateMessage = "Претензия по этому заданию уже сохранена",
        .noRowMessage = "Задание не относится к выбранной олимпиаде",
        .run =
            [](Call& call) {
                const auto period = call.connection.run(std::string("SELECT ") + kActivePeriod)
                                        .rows.at(0)
                                        .at(0);
                requireAppealAdmitted(call.connection, call.integer("usersID"),
                                      std::holds_alternative<std::int64_t>(period)
                                          ? std::get<std::int64_t>(period)
                                          : 0,
                                      call.integer("educationID"));
                return call.query(call.entry.sql);
            },
    });
    // The commission's conclusion is delivered as "answerСlaim" with a Cyrillic Es.
    out.push_back({
        .name = "appealAnswer",
        .sql = "SELECT S.`titletask`, C.`claim`, C.`answerClaim` AS `answerСlaim` FROM "
               "`gor_appealclaim` C JOIN `gor_evalutionsystem` S ON S.`id`=C.`evalutionsystemID` "
               "WHERE C.`usersID`=:userID and C.`educationID`=:educationID ORDER BY S.`sortOrder`, "
               "S.`id`",
        .params = {{"userID", Type::Integer}, {"educationID", Type::Integer}},
        .fields = {{"titletask", Type::Text, 20},
                   {"claim", Type::Memo},
                   {"answerСlaim", Type::Memo}},
    });
    // The appeal windows' checks.
    out.push_back({
        .name = "appealCountRegion",
        .sql = "SELECT count(`id`) as countRegion FROM `gor_application` WHERE `userID`=:userID "
               "and `periodID`=(SELECT `id` FROM `gor_periods` WHERE `active`=1) and "
               "`educationlListID`=:educationID and `levelolimpID`=3",
        .params = {{"userID", Type::Integer}, {"educationID", Type::Integer}},
        .fields = {{"countRegion", Type::LargeInt}},
    });
    out.push_back({
        .name = "appealCount",
        .sql = "SELECT Count(`id`) as countAppeal FROM `gor_appeal` WHERE `usersID`=:userID and "
               "`periodID`=(SELECT `id` FROM `gor_periods` WHERE `active`=1) and "
               "`educationID`=:educationID",
        .params = {{"userID", Type::Integer}, {"educationID", Type::Integer}},
        .fields = {{"countAppeal", Type::LargeInt}},
    });
}

}  // namespace arm::server
