#pragma once
// The MariaDB client programs (mariadb-dump, mariadb) run as children on the settings' database.
// The account's password goes to them in an option file readable by this user alone, in a
// private temporary folder removed afterwards: never on their command line, which anyone on
// the machine can read (ps), and never through a shell.
#include <string>
#include <vector>

#include "settings.h"

namespace arm::server {

// Runs `program` (looked up on PATH) with the connection options of the settings, then `args`,
// its standard input and output on the given descriptors (its errors on ours). Throws when it
// cannot be started or does not exit with 0.
void runDatabaseTool(const Settings& settings, const std::string& program,
                     const std::vector<std::string>& args, int input, int output);

}  // namespace arm::server
