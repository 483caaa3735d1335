// Olympiad participation: applications, mentors, class of participation, history.
#include "catalog.h"

namespace arm::server {
namespace {

// Replaces the pupil's applications and mentor rows of the current period in one transaction:
// every chosen olympiad gets an application with the given class and an empty mentor row.
db::Result saveApplications(Call& call) {
    const auto ids = idList(call.text("educationListIDs"), "Список олимпиад");
    const std::int64_t user = call.integer("usersID");
    const std::int64_t classPart = call.integer("classPart");
    return db::inTransaction(call.connection, [&] {
        db::Result total;
        call.query("DELETE FROM `gor_userseducation` WHERE `usersID`=:usersID and `periodsID`=" +
                   std::string(kActivePeriod));
        call.query("DELETE FROM `gor_usersmentor` WHERE `UsersID`=:usersID and `periodsID`=" +
                   std::string(kActivePeriod));
        for (const auto id : ids) {
            call.connection.run(
                "INSERT INTO `gor_userseducation`(`usersID`, `educationListID`, `periodsID`,"
                "`classPart`) VALUES (?,?," +
                    std::string(kActivePeriod) + ",?)",
                {user, id, classPart});
            call.connection.run(
                "INSERT INTO `gor_usersmentor`(`UsersID`, `educationListID`, `periodsID`) "
                "VALUES (?,?," +
                    std::string(kActivePeriod) + ")",
                {user, id});
            ++total.rowsAffected;
        }
        return total;
    });
}

}  // namespace

void addOlympiadEntries(std::vector<Entry>& out) {
    out.push_back({
        .name = "applicationOlymp",
        .access = Access::Public,
        .sql = "SELECT `id`,`nameEdu`, false as choiceEdu FROM `gor_educationallist` WHERE "
               "`isActive`=1 and (`nameEdu` NOT LIKE '%II%')  and (`nameEdu` NOT LIKE '%2%') and "
               "`ElementarySchool`=0 order by `nameEdu`",
        .fields = {{"id", Type::AutoInc},
                   {"nameEdu", Type::WideText, 255},
                   {"choiceEdu", Type::LargeInt}},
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
    });
    out.push_back({
        .name = "deleteUserEdu",
        .opens = false,
        .sql = "DELETE FROM `gor_userseducation` WHERE `usersID`=:usersID and `periodsID`=(SELECT "
               "`id` FROM `gor_periods` WHERE `active`=1)",
        .params = {{"usersID", Type::Integer}},
    });
    out.push_back({
        .name = "deleteUserMentor",
        .opens = false,
        .sql = "DELETE FROM `gor_usersmentor` WHERE `UsersID`=:UsersID and `periodsID`=(SELECT "
               "`id` FROM `gor_periods` WHERE `active`=1)",
        .params = {{"usersID", Type::Integer}},
    });
    out.push_back({
        .name = "applicationSave",
        .opens = false,
        .params = {{"usersID", Type::Integer},
                   {"classPart", Type::Integer},
                   {"educationListIDs", Type::Text}},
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
