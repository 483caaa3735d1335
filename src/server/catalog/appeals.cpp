// Appeals: the olympiads a pupil applied for, the appeal record, electronic claims by task and
// the commission's answers.
#include "catalog.h"

namespace arm::server {

void requireAppealAdmitted(db::Connection& connection, std::int64_t user, std::int64_t period,
                           std::int64_t olympiad) {
    const auto active = connection.run(std::string("SELECT ") + kActivePeriod).rows;
    if (active.empty() || !std::holds_alternative<std::int64_t>(active[0][0]) ||
        std::get<std::int64_t>(active[0][0]) != period)
        throw ServiceError(409,
                           "Апелляции принимаются только по олимпиадам текущего учебного года");
    if (connection
            .run("SELECT 1 FROM `gor_application` WHERE `userID`=? and `periodID`=? and "
                 "`educationlListID`=? and `levelolimpID`=3 LIMIT 1",
                 {user, period, olympiad})
            .rows.empty())
        throw ServiceError(409,
                           "Апелляция возможна только по олимпиаде, в региональном этапе которой "
                           "Вы участвовали");
}

void requireAnAppealOpen(db::Connection& connection, std::int64_t user) {
    if (connection
            .run(std::string("SELECT 1 FROM `gor_application` A WHERE A.`userID`=? AND "
                             "A.`periodID`=") +
                     kActivePeriod +
                     " AND A.`levelolimpID`=3 AND NOT EXISTS (SELECT 1 FROM `gor_appeal` P WHERE "
                     "P.`usersID`=A.`userID` AND P.`periodID`=A.`periodID` AND "
                     "P.`educationID`=A.`educationlListID`) LIMIT 1",
                 {user})
            .rows.empty())
        throw ServiceError(409,
                           "Апелляция возможна только по олимпиаде текущего учебного года, в "
                           "региональном этапе которой Вы участвовали, и только одна");
}

namespace {

db::Result saveClaim(Call& call) {
    db::Connection& connection = call.connection;
    const auto active = connection.run(std::string("SELECT ") + kActivePeriod).rows;
    const std::int64_t period =
        !active.empty() && std::holds_alternative<std::int64_t>(active[0][0])
            ? std::get<std::int64_t>(active[0][0])
            : 0;
    const std::int64_t user = call.integer("usersID"), olympiad = call.integer("educationID");
    requireAppealAdmitted(connection, user, period, olympiad);
    if (connection
            .run("SELECT 1 FROM `gor_evalutionsystem` WHERE `id`=? and `educationallistID`=?",
                 {call.integer("evalutionsystemID"), olympiad})
            .rows.empty())
        throw ServiceError(409, "Задание не относится к выбранной олимпиаде");
    return db::inTransaction(connection, [&] {
        const auto appeal = connection.run(
            "SELECT `fileName` FROM `gor_appeal` WHERE `usersID`=? and `periodID`=? and "
            "`educationID`=? FOR UPDATE",
            {user, period, olympiad});
        if (appeal.rows.empty())
            connection.run(
                "INSERT INTO `gor_appeal` (`usersID`, `periodID`, `educationID`) "
                "VALUES (?, ?, ?)",
                {user, period, olympiad});
        else if (appeal.rows[0][0] != db::Value{std::string()})
            throw ServiceError(409, "Вы уже подавали апелляцию по этой олимпиаде");
        // Once the commission has answered any claim, the appeal's claims are closed.
        if (!connection
                 .run("SELECT 1 FROM `gor_appealclaim` WHERE `usersID`=? and `periodID`=? and "
                      "`educationID`=? and `answerClaim` IS NOT NULL and `answerClaim`<>'' LIMIT 1",
                      {user, period, olympiad})
                 .rows.empty())
            throw ServiceError(409,
                               "Апелляция уже рассмотрена комиссией: претензии не принимаются");
        call.values["periodid"] = period;
        return call.query(call.entry.sql);
    });
}

}  // namespace

// The entries about a pupil's own data take the year from the active period inside the SQL, not
// from a parameter. With no active period the comparison is with NULL and matches nothing: lists
// come back empty and counts are 0.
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
    // Needs no session, as it reads only the task list and nothing about a pupil. The returned id
    // is what the claim entries take as evalutionsystemID; sorting by it last keeps tasks with
    // equal sortOrder in a fixed order.
    out.push_back({
        .name = "appealEvalGet",
        .access = Access::Public,
        .sql = "SELECT `id`, `titletask` FROM `gor_evalutionsystem` WHERE "
               "`educationallistID`=:educationlListID ORDER BY `sortOrder`, `id`",
        .params = {{"educationlListID", Type::Integer}},
        .fields = {{"id", Type::AutoInc}, {"titletask", Type::WideText, 20}},
    });
    // Gives no row when the pupil has made no claim for the task.
    out.push_back({
        .name = "appealElClaimGet",
        .sql = "SELECT `claim` FROM `gor_appealclaim` WHERE `usersID`=:usersID and "
               "`educationID`=:educationID and `evalutionsystemID`=:evalutionsystemID and "
               "`periodID`=" +
               std::string(kActivePeriod),
        .params = {{"usersID", Type::Integer},
                   {"educationID", Type::Integer},
                   {"evalutionsystemID", Type::Integer}},
        .fields = {{"claim", Type::Memo, 500}},
    });
    // A claim replaces the pupil's earlier claim for the task this year in one step; the first
    // claim of an olympiad records the electronic appeal (no file), which the once-only rule and
    // the results window count. Claims of an appeal lodged with a file, or of one the commission
    // has
    // answered, are refused.
    out.push_back({
        .name = "appealElIns",
        .opens = false,
        .sql = "INSERT INTO `gor_appealclaim` (`usersID`, `educationID`, `evalutionsystemID`, "
               "`periodID`, `claim`) VALUES (:usersID, :educationID, :evalutionsystemID, "
               ":periodID, :claim) ON DUPLICATE KEY UPDATE `claim`=VALUES(`claim`)",
        .params = {{"usersID", Type::Integer},
                   {"educationID", Type::Integer},
                   {"evalutionsystemID", Type::Integer},
                   {"claim", Type::Memo, 500}},
        .run = saveClaim,
    });
    // The commission's conclusion is delivered as "answerСlaim" with a Cyrillic Es.
    out.push_back({
        .name = "appealAnswer",
        .sql = "SELECT S.`titletask`, C.`claim`, C.`answerClaim` AS `answerСlaim` FROM "
               "`gor_appealclaim` C JOIN `gor_evalutionsystem` S ON S.`id`=C.`evalutionsystemID` "
               "WHERE C.`usersID`=:userID and C.`educationID`=:educationID and C.`periodID`=" +
               std::string(kActivePeriod) + " ORDER BY S.`sortOrder`, S.`id`",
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
    // Counts appeals lodged either way, since saveClaim adds a gor_appeal row for an electronic
    // one too.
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
