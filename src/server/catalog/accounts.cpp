// Accounts: login lookup, registration and password datasets. The ones that read or set a
// password hash, and the registration inserts, serve only the server's own operations.
#include "catalog.h"

namespace arm::server {

std::string sameMailbox(const std::string& column, const std::string& value) {
    return "`" + column + "` = " + value + " AND LOWER(`" + column +
           "`) COLLATE utf8mb4_bin = LOWER(" + value + ") COLLATE utf8mb4_bin";
}

namespace {

// Every account whose login is the parameter's address in any letter case.
std::string loginTaken(const std::string& param) {
    return sameMailbox("email", ":" + param);
}

// The one account a login names: as above, but accounts told apart by letter case alone (kept
// from before logins ignored it) only by their exact spelling.
std::string loginMatches(const std::string& param) {
    // The parentheses matter because callers append further AND conditions: without them, the
    // caseTwin branch would match on its own and skip the role and activity tests that
    // Qauthorization adds.
    return loginTaken(param) + " AND (`caseTwin` = 0 OR `email` = :" + param +
           " COLLATE utf8mb4_bin)";
}

}  // namespace

void addAccountEntries(std::vector<Entry>& out) {
    out.push_back({
        .name = "Qauthorization",
        .access = Access::Internal,
        .sql = "SELECT count(`id`) as countUser, `id`,`password`,concat(`surname`,' ',`name`,' ',"
               "`patronymic`) as fio FROM `gor_users` WHERE " +
               loginMatches("login") +
               " and `roleID`=4 and "
               "`isActive`>0 group by `id`,`password`,`surname`,`name`,`patronymic`",
        .params = {{"login", Type::Text}},
        .fields = {{"countUser", Type::LargeInt},
                   {"id", Type::Integer},
                   {"password", Type::WideText, 256},
                   {"fio", Type::WideText, 194}},
    });
    out.push_back({
        .name = "LastEnter",
        .opens = false,
        .sql = "UPDATE `gor_users` SET `dateLastEnter`=NOW()  WHERE `id`=:userID",
        .params = {{"userID", Type::Integer}},
    });
    out.push_back({
        .name = "QExistsMail",
        .access = Access::Public,
        .sql = "SELECT count(id) as em FROM gor_users WHERE " + loginTaken("login"),
        .params = {{"login", Type::Text}},
        .fields = {{"em", Type::LargeInt}},
        .accountLookup = true,
    });
    out.push_back({
        .name = "QinsertUser",
        .access = Access::Internal,
        .opens = false,
        .sql = "INSERT INTO gor_users(roleID, surname, name, patronymic, phone, email, password, "
               "areaID, schoolID, dateCreate, dateLastEnter, isActive) VALUES (4,:SurName,:name,"
               ":patronymic,:phone,LOWER(:Login),:Password, :areaID, :schoolID, NOW(),NOW(),1)",
        .params = {{"SurName", Type::Text},
                   {"name", Type::Text},
                   {"patronymic", Type::Text},
                   {"phone", Type::Text},
                   {"Login", Type::Text},
                   {"Password", Type::Text},
                   {"areaID", Type::Integer},
                   {"schoolID", Type::Integer}},
    });
    out.push_back({
        .name = "QmaxIDuser",
        .access = Access::Internal,
        .sql = "select max(id) as maxid from gor_users",
        .fields = {{"maxid", Type::Integer}},
    });
    out.push_back({
        .name = "QinsertUser4add",
        .access = Access::Internal,
        .opens = false,
        .sql = "INSERT INTO gor_users4add (birthday, usersTypeDocID,usersID ) VALUES "
               "(NOW(),1,:IDuser)",
        .params = {{"IDuser", Type::Integer}},
    });
    out.push_back({
        .name = "ForgotPassword",
        .access = Access::Internal,
        .sql = "SELECT count(id) as em, `password`,`id` FROM `gor_users`  WHERE " +
               loginMatches("LOGINS"),
        .params = {{"LOGINS", Type::Text}},
        .fields = {{"em", Type::Integer}, {"password", Type::Text, 20}, {"id", Type::Integer}},
    });
    out.push_back({
        .name = "newPassword",
        .access = Access::Internal,
        .opens = false,
        .sql = "UPDATE `gor_users` SET `password`=:NEWpassword WHERE `id`=:id",
        .params = {{"NEWpassword", Type::Text}, {"id", Type::Integer}},
    });
}

}  // namespace arm::server
