// The shell: menu rights, the announcement, the update version, the current period, and the
// general-purpose dataset that no longer takes SQL from the client.
#include "catalog.h"

namespace arm::server {
namespace {

// The call is not looked at: the throw comes before any parameter or connection is touched.
// Keeping the name in the catalog lets the reply point to the named datasets.
db::Result refuseClientSql(Call&) {
    throw ServiceError(400,
                       "Набор данных insUserEdu не принимает SQL от клиента; "
                       "используйте именованный набор данных");
}

}  // namespace

void addShellEntries(std::vector<Entry>& out) {
    out.push_back({
        .name = "insUserEdu",
        .access = Access::Public,
        .run = refuseClientSql,
    });
    out.push_back({
        .name = "activePeriod",
        .access = Access::Public,
        .sql = "SELECT `id` FROM `gor_periods` WHERE `active`=1",
        .fields = {{"id", Type::Integer}},
        .shared = true,
    });
    out.push_back({
        .name = "menuRights",
        .access = Access::Public,
        .sql = "SELECT `MenuItem`,`ToolButton`,`permission` FROM `gor_permissionuser` where "
               "`roleID`=4",
        .fields = {{"MenuItem", Type::Text, 64},
                   {"ToolButton", Type::Text, 64},
                   {"permission", Type::Integer}},
    });
    out.push_back({
        .name = "annIsActive",
        .access = Access::Public,
        .sql = "SELECT `isActive` FROM `gor_advertisement1` WHERE `roleID`=4",
        .fields = {{"isActive", Type::Integer}},
    });
    out.push_back({
        .name = "annBody",
        .access = Access::Public,
        .sql = "SELECT `BodyAdv`, `ColorCanvas` FROM `gor_advertisement1` WHERE  `roleID`=4",
        .fields = {{"BodyAdv", Type::Memo}, {"ColorCanvas", Type::Integer}},
    });
    out.push_back({
        .name = "updateVersion",
        .access = Access::Public,
        .sql = "SELECT `Version` FROM `gor_updatearm` where`roleID`=4",
        .fields = {{"Version", Type::Text, 64}},
    });
}

}  // namespace arm::server
