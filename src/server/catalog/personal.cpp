// Personal data: municipalities and schools, general and additional data, class of study.
#include "catalog.h"

namespace arm::server {
namespace {

// The pupil's additional data, read and written with the same names and types.
std::vector<Field> additionalData() {
    return {{"citizenship", Type::Text, 32},   {"gender", Type::Integer},
            {"classStudy", Type::Integer},     {"birthday", Type::Date},
            {"snils", Type::Text, 32},         {"INN", Type::Text, 32},
            {"usersTypeDocID", Type::Integer}, {"seriesDoc", Type::Text, 16},
            {"numberDoc", Type::Text, 16},     {"issuedData", Type::Date},
            {"issued", Type::Text, 128},       {"ovz", Type::Integer}};
}

std::vector<Field> additionalDataAnd(Field key) {
    auto all = additionalData();
    all.push_back(std::move(key));
    return all;
}

}  // namespace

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
    out.push_back({
        .name = "GeneralDataAppUpd",
        .opens = false,
        .sql = "UPDATE `gor_users4add` SET `citizenship`=:citizenship,`gender`=:gender,"
               "`classStudy`=:classStudy,`birthday`=:birthday,`snils`=:snils,`INN`=:INN,"
               "`usersTypeDocID`=:usersTypeDocID,`seriesDoc`=:seriesDoc,`numberDoc`=:numberDoc,"
               "`issuedData`=:issuedData,`issued`=:issued,`ovz`=:ovz WHERE `usersID`=:usersID",
        .params = additionalDataAnd({"usersID", Type::Integer}),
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
    });
    out.push_back({
        .name = "classStudyUpd",
        .opens = false,
        .sql = "UPDATE `gor_users4add` SET `classStudy`=:classStudy WHERE `usersID`=:usersID",
        .params = {{"classStudy", Type::Integer}, {"usersID", Type::Integer}},
    });
}

}  // namespace arm::server
