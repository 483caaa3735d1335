#pragma once
// arm-server --import-reference FILE.csv: the region's municipalities and schools, which
// registration and the general data offer, loaded from a CSV file in UTF-8.
//
//   kind,id,municipality_id,name,full_name,active
//   municipality,1,,Северный муниципальный район,,
//   school,101,1,СОШ № 1 п. Северный,"Муниципальное ... ""Средняя ... № 1""",1
//
// The first line is this header. One record a line; a field may be quoted ("..." with "" for a
// quote) and then hold commas. `id` is the row's key (gor_areas.id, gor_schools.id, the numbers
// pupils' accounts keep): a line whose id is on record updates that row, any other is added, so
// a second run of the same file changes nothing. A school names its municipality by its id (of
// the file or on record); its full name defaults to its name, `active` (1, or 0 for a closed
// school that is no longer offered) to 1. The file is taken whole or not at all: a bad line
// stops the import with its number and reason, and nothing is stored.
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "database.h"

namespace arm::server {

struct ImportCounts {
    int added = 0, changed = 0, unchanged = 0;
};

struct ReferenceImport {
    ImportCounts municipalities, schools;
};

// The file's bad lines ("line 4: ..."), one a line.
class ReferenceFileError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

ReferenceImport importReference(db::Connection& connection, const std::filesystem::path& file);

// The command: what was done ("municipalities: 3 added, 0 changed, 0 unchanged; schools: ...")
// to `out` and 0, or the bad lines, one a line, to `err` and 1.
int importReferenceFile(db::Connection& connection, const std::filesystem::path& file,
                        std::ostream& out, std::ostream& err);

}  // namespace arm::server
