// arm-server --import-reference: the municipalities and schools of a new region, loaded by the
// real program into a database that has the schema alone, as --init-db leaves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "scratch_database.h"
#include "server_process.h"
#include "test_database.h"

namespace arm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class NewRegion : public ::testing::Test {
  protected:
    // EXPECT and not ASSERT, as a fatal assertion returns from its function and cannot be used in
    // a constructor.
    NewRegion() {
        const auto [status, output] = region.armServer("--init-db");
        EXPECT_EQ(status, 0) << output;
    }
    // Removing a file that was never written is no error, so tests that import only the sample
    // need no special case.
    ~NewRegion() override { fs::remove(csv); }

    std::pair<int, std::string> import(const std::string& file) {
        return region.armServer("--import-reference '" + file + "'");
    }
    std::pair<int, std::string> importText(const std::string& text) {
        // Binary mode keeps line ends and stray bytes exactly as the test wrote them. The
        // temporary stream closes at the end of the statement, so the file is complete before the
        // program reads it. Each call overwrites the previous text.
        std::ofstream(csv, std::ios::binary) << text;
        return import(csv);
    }

    // Every row of both tables, as text.
    std::string reference() {
        std::string out;
        for (const char* sql :
             {"SELECT CONCAT(id, '|', name) FROM gor_areas ORDER BY id",
              "SELECT CONCAT(id, '|', area_id, '|', name, '|', fullname, '|', isActive) FROM "
              "gor_schools ORDER BY id"})
            for (const auto& row : region->run(sql).rows)
                out += std::get<std::string>(row[0]) + "\n";
        return out;
    }

    // Declared before csv, whose initialiser takes the name of this database; that also keeps the
    // files of different databases apart.
    test::ScratchDatabase region{"region"};
    const std::string csv = std::string(ARM_BINARY_DIR) + "/" + region.config().database + ".csv";
    const std::string sample = test::sourcePath("deploy/reference-sample.csv");
};

TEST_F(NewRegion, TheSampleLoadsOnceAndRegistrationOffersItsSchools) {
    auto [status, output] = import(sample);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "municipalities: 3 added, 0 changed, 0 unchanged; schools: 7 added, 0 changed, 0 "
              "unchanged\n");
    const std::string loaded = reference();
    EXPECT_NE(
        loaded.find("\n103|1|ООШ д. Липки|Муниципальное казённое общеобразовательное учреждение "
                    "\"Основная общеобразовательная школа деревни Липки\"|0\n"),
        std::string::npos)
        << "a quoted full name, a closed school\n"
        << loaded;
    EXPECT_NE(loaded.find("\n301|3|СОШ п. Озёрный, корпус 1|СОШ п. Озёрный, корпус 1|1\n"),
              std::string::npos)
        << "a comma in a quoted name, the full name and active by default\n"
        << loaded;

    std::tie(status, output) = import(sample);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "municipalities: 0 added, 0 changed, 3 unchanged; schools: 0 added, 0 changed, 7 "
              "unchanged\n");
    EXPECT_EQ(reference(), loaded) << "a second run changes nothing";

    // A later file renames a school and closes another, by their ids; the rest stays as it is.
    std::tie(status, output) = importText(
        "\xEF\xBB\xBFkind,id,municipality_id,name,full_name,active\r\n"
        "school,202,2,Гимназия № 5 им. Пушкина,,1\r\n"
        "school,203,2,СОШ № 12,\"Муниципальное бюджетное общеобразовательное учреждение "
        "\"\"Средняя общеобразовательная школа № 12\"\"\",0\r\n");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "municipalities: 0 added, 0 changed, 0 unchanged; schools: 0 added, 2 changed, 0 "
              "unchanged\n");

    // Registration's lookups offer what was loaded: the municipalities, a municipality's open
    // schools.
    test::ServerProcess server(region.config(), region.config().database);
    const auto areas = server.post("open", {{"dataset", "Qarea"}, {"params", json::object()}});
    ASSERT_TRUE(areas);
    ASSERT_EQ(areas->status, 200) << areas->body;
    EXPECT_EQ(json::parse(areas->body)["rows"].size(), 3u);
    const auto schools =
        server.post("open", {{"dataset", "QSchoolArea"}, {"params", {{"area_id", 2}}}});
    ASSERT_TRUE(schools);
    ASSERT_EQ(schools->status, 200) << schools->body;
    EXPECT_EQ(json::parse(schools->body)["rows"],
              json::parse(R"([[202, "Гимназия № 5 им. Пушкина"], [201, "Лицей № 2"]])"));
}

TEST_F(NewRegion, EveryBadLineIsRefusedWithItsNumberInOneRunAndNothingIsLoaded) {
    const std::string header = "kind,id,municipality_id,name,full_name,active\n";
    const std::string good = "municipality,1,,Северный район,,\nschool,101,1,СОШ № 1,,1\n";
    struct Case {
        std::string file, expected;
    } cases[] = {
        {header + good + "school,102,1,СОШ № 2\n", "line 4: 6 columns expected"},
        {header + good + "school,102,1,  ,,\n", "line 4: name is empty"},
        {header + good + "school,102,7,СОШ № 2,,\n",
         "line 4: municipality 7 is neither in the file nor on record"},
        {header + good + "school,102,1,СОШ \xE2\x84 2,,\n", "line 4: not UTF-8 text (byte 21)"},
        {header + good + "school,101,1,СОШ № 2,,\n", "line 4: school 101 is already on line 3"},
        {header + good + "school,102,1,\"СОШ № 2,,\n", "line 4: a quoted field is not closed"},
        {header + good + "school,x,1,СОШ № 2,,\n", "line 4: id is not a whole number"},
        {header + good + "school,102,1,СОШ № 2,,yes\n", "line 4: active is neither 1 nor 0"},
        {"id,name\n" + good, "line 1: the first line must be the header"},
        // Every bad line in one run, in their order, those of the form and those of the records.
        {header + good + "school,102,7,СОШ № 2,,\nschool,103,1,  ,,\nschool,104,8,СОШ № 4,,\n",
         "3 bad lines:\nline 4: municipality 7 is neither in the file nor on record\nline 5: name "
         "is "
         "empty\nline 6: municipality 8 is neither in the file nor on record\n"},
    };
    for (const auto& c : cases) {
        const auto [status, output] = importText(c.file);
        EXPECT_NE(status, 0) << c.expected;
        EXPECT_NE(output.find("nothing imported"), std::string::npos) << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_EQ(reference(), "") << "half loaded after: " << c.expected;
    }
}

}  // namespace
}  // namespace arm
