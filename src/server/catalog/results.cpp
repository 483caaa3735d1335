// Works, expert conclusions, ratings and diplomas.
#include "catalog.h"

namespace arm::server {

void addResultEntries(std::vector<Entry>& out) {
    // The result shown beside an original work is that of the regional stage.
    out.push_back({
        .name = "viewOrig",
        .sql =
            "SELECT P.`name`, E.`nameEdu`, A.`result`, E.`PrefixEncrypt`, W.`educationallistID` "
            "AS educationlListID, W.`periodID` FROM `gor_untestedwork` W JOIN `gor_periods` P ON "
            "P.`id`=W.`periodID` JOIN `gor_educationallist` E ON E.`id`=W.`educationallistID` "
            "LEFT JOIN `gor_application` A ON A.`userID`=W.`user_id` and "
            "A.`educationlListID`=W.`educationallistID` and A.`periodID`=W.`periodID` and "
            "A.`levelolimpID`=3 WHERE W.`user_id`=:userID ORDER BY W.`periodID` DESC, "
            "E.`nameEdu`",
        .params = {{"userID", Type::Integer}},
        .fields = {{"name", Type::WideText, 30},
                   {"nameEdu", Type::WideText, 255},
                   {"result", Type::Float},
                   {"PrefixEncrypt", Type::Text, 20},
                   {"educationlListID", Type::Integer},
                   {"periodID", Type::Integer}},
    });
    out.push_back({
        .name = "viewTestWork",
        .sql =
            "SELECT P.`name`, E.`nameEdu`, W.`bodyFile` FROM `gor_testedwork` W JOIN "
            "`gor_periods` P ON P.`id`=W.`periodID` JOIN `gor_educationallist` E ON "
            "E.`id`=W.`educationallistID` WHERE W.`user_id`=:user_ID ORDER BY W.`periodID` DESC, "
            "E.`nameEdu`",
        .params = {{"user_ID", Type::Integer}},
        .fields = {{"name", Type::WideText, 30},
                   {"nameEdu", Type::WideText, 255},
                   {"bodyFile", Type::WideText, 255}},
    });
    out.push_back({
        .name = "viewConclusion",
        .sql = "SELECT DISTINCT P.`name`, E.`nameEdu`, X.`periodID`, X.`educationallistID` AS "
               "educationlListID FROM `gor_expertestimate` X JOIN `gor_periods` P ON "
               "P.`id`=X.`periodID` JOIN `gor_educationallist` E ON E.`id`=X.`educationallistID` "
               "WHERE X.`user_id`=:user_ID ORDER BY X.`periodID` DESC, E.`nameEdu`",
        .params = {{"user_ID", Type::Integer}},
        .fields = {{"name", Type::WideText, 30},
                   {"nameEdu", Type::WideText, 255},
                   {"periodID", Type::Integer},
                   {"educationlListID", Type::Integer}},
    });
    // One row per task and expert, in the order of the evaluation system.
    out.push_back({
        .name = "Conclusion",
        .sql = "SELECT concat('Учебный год ', P.`name`) AS name, concat('Олимпиада: ', "
               "E.`nameEdu`) AS nameEdu, X.`expertID`, concat('Оценка: ', X.`estimate`, ' из ', "
               "S.`maxEstimate`) AS estimate, X.`commentestimate`, X.`evalutionsystemID`, "
               "S.`titletask` FROM `gor_expertestimate` X JOIN `gor_evalutionsystem` S ON "
               "S.`id`=X.`evalutionsystemID` JOIN `gor_periods` P ON P.`id`=X.`periodID` JOIN "
               "`gor_educationallist` E ON E.`id`=X.`educationallistID` WHERE "
               "X.`user_id`=:user_ID and X.`educationallistID`=:IDedu and X.`periodID`=:IDperiod "
               "ORDER BY S.`sortOrder`, S.`id`, X.`expertID`",
        .params = {{"user_ID", Type::Integer},
                   {"IDedu", Type::Integer},
                   {"IDperiod", Type::Integer}},
        .fields = {{"name", Type::WideText, 43},
                   {"nameEdu", Type::WideText, 266},
                   {"expertID", Type::Integer},
                   {"estimate", Type::WideText, 42},
                   {"commentestimate", Type::WideText, 500},
                   {"evalutionsystemID", Type::Integer},
                   {"titletask", Type::WideText, 20}},
    });
    // Ratings of the regional stage published for the current period.
    out.push_back({
        .name = "reitingEdu",
        .access = Access::Public,
        .sql = "SELECT DISTINCT E.`id`, E.`nameEdu` FROM `gor_reiting` R JOIN "
               "`gor_educationallist` E ON E.`id`=R.`educationlListID` WHERE R.`isPublished`=1 and "
               "R.`levelolimpID`=3 and R.`periodID`=" +
               std::string(kActivePeriod) + " ORDER BY E.`nameEdu`",
        .fields = {{"id", Type::AutoInc}, {"nameEdu", Type::WideText, 255}},
        .shared = true,
    });
    out.push_back({
        .name = "reitingView",
        .sql =
            "SELECT U.`id`, concat(U.`surname`,' ',U.`name`,' ',U.`patronymic`) AS fio, "
            "AR.`name`, S.`nameStatus`, A.`result` FROM `gor_application` A JOIN `gor_users` U "
            "ON U.`id`=A.`userID` JOIN `gor_areas` AR ON AR.`id`=U.`areaID` JOIN "
            "`gor_statusparticipant` S ON S.`id`=A.`statusparticipantID` JOIN `gor_reiting` R ON "
            "R.`educationlListID`=A.`educationlListID` and R.`periodID`=A.`periodID` and "
            "R.`levelolimpID`=A.`levelolimpID` and R.`isPublished`=1 WHERE "
            "A.`educationlListID`=:eduID and A.`levelolimpID`=:levelolimpID and A.`periodID`=" +
            std::string(kActivePeriod) + " ORDER BY A.`result` DESC, fio",
        .params = {{"eduID", Type::Integer}, {"levelolimpID", Type::Integer}},
        .fields = {{"id", Type::AutoInc},
                   {"fio", Type::WideText, 194},
                   {"name", Type::WideText, 100},
                   {"nameStatus", Type::WideText, 32},
                   {"result", Type::Float}},
        .shared = true,
    });
    // Documents: one per participation in a regional stage (and any stage of a primary-school
    // olympiad), newest first.
    out.push_back({
        .name = "diplom",
        .sql = "SELECT E.`id`, concat(E.`nameEdu`, ' (', P.`name`, ', ', L.`nameLevel`, ')') AS "
               "EduName, A.`statusparticipantID`, A.`id` AS idApp FROM `gor_application` A JOIN "
               "`gor_educationallist` E ON E.`id`=A.`educationlListID` JOIN `gor_periods` P ON "
               "P.`id`=A.`periodID` JOIN `gor_levelolimp` L ON L.`id`=A.`levelolimpID` WHERE "
               "A.`userID`=:userID and (A.`levelolimpID`=3 or E.`ElementarySchool`<>0) ORDER BY "
               "A.`periodID` DESC, E.`nameEdu`",
        .params = {{"userID", Type::Integer}},
        .fields = {{"id", Type::AutoInc},
                   {"EduName", Type::WideText, 292},
                   {"statusparticipantID", Type::Integer},
                   {"idApp", Type::Integer}},
    });
    out.push_back({
        .name = "diplomOne",
        .sql =
            "SELECT A.`id`, concat('учащегося ', A.`classStudy`, ' класса') AS class, "
            "P.`year`, U.`surname`, concat(U.`name`,' ',U.`patronymic`) AS namepatr, "
            "IFNULL(S.`fullname`,'') AS fullname, A.`statusparticipantID`, "
            "A.`educationlListID`, A.`userID`, E.`ElementarySchool` FROM `gor_application` A "
            "JOIN `gor_users` U ON U.`id`=A.`userID` JOIN `gor_periods` P ON P.`id`=A.`periodID` "
            "JOIN `gor_educationallist` E ON E.`id`=A.`educationlListID` LEFT JOIN "
            "`gor_schools` S ON S.`id`=IFNULL(A.`schoolID`, U.`schoolID`) WHERE A.`id`=:idApp",
        .params = {{"idApp", Type::Integer}},
        .fields = {{"id", Type::AutoInc},
                   {"class", Type::Text, 20},
                   {"year", Type::Integer},
                   {"surname", Type::Text, 20},
                   {"namepatr", Type::Text, 20},
                   {"fullname", Type::WideText, 255},
                   {"statusparticipantID", Type::Integer},
                   {"educationlListID", Type::Integer},
                   {"userID", Type::Integer},
                   {"ElementarySchool", Type::Integer}},
        .ownership = Ownership{"idApp",
                               "SELECT 1 FROM `gor_application` WHERE `id`=:value and "
                               "`userID`=:sessionUser"},
    });
    // The diploma window's work check, one dataset per statement.
    out.push_back({
        .name = "diplomElementary",
        .access = Access::Public,
        .sql = "SELECT `ElementarySchool` FROM `gor_educationallist` WHERE  `id`=:id",
        .params = {{"id", Type::Integer}},
        .fields = {{"ElementarySchool", Type::Integer}},
    });
    out.push_back({
        .name = "diplomWorkCount",
        .sql = "SELECT count(*) as kol FROM `gor_untestedwork` WHERE `user_id`=:userID and "
               "`educationallistID`=:eduID and (SELECT `ElementarySchool` FROM "
               "`gor_educationallist` WHERE `id`=:eduID)=0",
        .params = {{"userID", Type::Integer}, {"eduID", Type::Integer}},
        .fields = {{"kol", Type::LargeInt}},
    });
}

}  // namespace arm::server
