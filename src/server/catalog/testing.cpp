// Testing: the tests a pupil may take, their questions and answers, recording and scoring of
// answers, the write-off of a broken-off run, and the pupil's own results.
#include "catalog.h"

#include <algorithm>
#include <set>

#include "core/scoring.h"

namespace arm::server {
namespace {

// A test is open to pupils while it is active and inside its time window.
const std::string kTestOpen = "T.`isActive`=1 and NOW() BETWEEN T.`dateStart` and T.`dateEnd`";
// Results are shown once the test is over in the whole region.
const std::string kTestOver = "T.`dateEnd` < NOW()";
const std::string kAnswered = "Ответ на этот вопрос уже записан";
const char kTestClosed[] = "Тестирование по этому тесту закрыто";
// The status of a refusal that ends the pupil's run (time over, the test closed or never
// started), as against one that concerns a single answer (409).
constexpr int kRunOver = 410;

// Fetching the questions starts the run: the attempt is recorded first, so that a run broken
// off by killing the program still counts as taken. Asking again for a started run gives the
// same run (its start stays the first one), so a client whose reply was lost can ask again.
db::Result questions(Call& call) {
    const std::string select =
        "SELECT Q.`Id`, Q.`IdTypeOfQuestions`, Q.`BodyQuestion` FROM `gor_questions` Q JOIN "
        "`gor_themelearning` T ON T.`Id`=Q.`IdThemeLearning` WHERE Q.`IdThemeLearning`="
        ":IdThemeLearning and " +
        kTestOpen + " ORDER BY Q.`sortOrder`, Q.`Id`";
    auto result = call.query(select);
    if (!result.rows.empty())
        call.query(
            "INSERT IGNORE INTO `gor_testattempts` (`userID`, `idThemeLearning`, "
            "`periodID`, `started`) VALUES (:sessionUser, :IdThemeLearning, IFNULL(" +
            std::string(kActivePeriod) + ",0), NOW())");
    else if (call.query("SELECT 1 FROM `gor_themelearning` T WHERE T.`Id`=:IdThemeLearning and " +
                        kTestOpen)
                 .rows.empty())
        throw ServiceError(kRunOver, kTestClosed);
    return result;
}

// The pupil's run of the test: started by him (his recorded attempt) and the test still open.
// Returns whether his own time (plus the grace) is over in a timed test.
bool runStillHis(Call& call, unsigned graceSeconds) {
    const auto rows = call.query("SELECT " + kTestOpen +
                                 " AS isOpen, T.`LimitTime`=1 and NOW() > A.`started` + INTERVAL "
                                 "T.`duration` MINUTE + INTERVAL " +
                                 std::to_string(graceSeconds) +
                                 " SECOND AS late FROM `gor_themelearning` T JOIN "
                                 "`gor_testattempts` A ON A.`idThemeLearning`=T.`Id` and "
                                 "A.`userID`=:sessionUser WHERE T.`Id`=:idtheme")
                          .rows;
    if (rows.empty()) throw ServiceError(kRunOver, "Тест не был начат: ответ не принят");
    if (std::get<std::int64_t>(rows[0][0]) == 0)
        throw ServiceError(kRunOver, std::string(kTestClosed) + ": ответ не принят");
    return std::get<std::int64_t>(rows[0][1]) == 1;
}

// An answer is taken only while the run is the pupil's and, for a timed test, before his own
// time is up plus a grace for the last click.
void requireRunning(Call& call, unsigned graceSeconds) {
    if (runStillHis(call, graceSeconds))
        throw ServiceError(kRunOver, "Время тестирования истекло: ответ не принят");
}

// The score of a choice question is computed here from the chosen answers, never taken from
// the client.
db::Result recordChoice(Call& call) {
    // One query fetches the answers and proves the question fits: it must belong to :idtheme and
    // have a type above 1, types up to 1 being the free-answer ones that freeAnswerIns takes. The
    // type is repeated in each row because the rows share one question, so reading it from row 0
    // is enough.
    const auto offered = call.query(
        "SELECT A.`Id`, A.`rightAnswer`, Q.`IdTypeOfQuestions` FROM `gor_answers` A JOIN "
        "`gor_questions` Q ON "
        "Q.`Id`=A.`idQuestion` WHERE A.`idQuestion`=:idQuestion and Q.`IdThemeLearning`=:idtheme "
        "and Q.`IdTypeOfQuestions`>1 ORDER BY A.`sortOrder`, A.`Id`");
    // A choice question without a single stored answer ends here too, since the join then has
    // nothing to return.
    if (offered.rows.empty())
        throw ServiceError(409, "Вопрос с выбором ответа не относится к выбранному тесту");
    const auto chosen = idList(call.text("chosen"), "Список выбранных ответов");
    if (chosen.empty()) throw ServiceError(400, "Не выбран ни один ответ");
    // Type 2 takes exactly one answer; the higher types take one or more.
    if (std::get<std::int64_t>(offered.rows[0][2]) == 2 && chosen.size() != 1)
        throw ServiceError(400, "В этом вопросе выбирается ровно один ответ");
    // Holds a pair (is right, was chosen) for each offered answer, the unchosen ones included, so
    // that the scoring also sees right answers the pupil missed.
    std::vector<OfferedAnswer> infoAns;
    std::size_t matched = 0;
    for (const auto& row : offered.rows) {
        const auto id = std::get<std::int64_t>(row[0]);
        const bool isChosen = std::find(chosen.begin(), chosen.end(), id) != chosen.end();
        matched += isChosen ? 1 : 0;
        infoAns.push_back({static_cast<int>(std::get<std::int64_t>(row[1])), isChosen ? 1 : 0});
    }
    // Counts the chosen ids that were found among the offered ones. With 10, 11 and 12 offered and
    // 11 and 99 chosen, matched is 1 against 2 and the answer is refused. An id standing twice in
    // `chosen` would fail the same way, because an offered answer is counted once.
    if (matched != chosen.size()) throw ServiceError(400, "Выбран ответ другого вопроса");
    double score;
    try {
        // Scoring comes before the insert, so a question that cannot be scored leaves no row
        // behind and is reported as a conflict in the data, not as a zero for the pupil.
        score = calcBilling(infoAns);
    } catch (const UnscorableQuestion&) {
        throw ServiceError(409,
                           "У вопроса нет правильного ответа в базе данных; ответ не может "
                           "быть оценён. Сообщите организаторам.");
    }
    // Overwrites whatever the client sent as `estimate`, a parameter the entry still declares. It
    // must happen before the query below, which binds :estimate from these values.
    call.values["estimate"] = score;
    // INSERT ... SELECT copies the direction from the test's own row, so the client has no say in
    // which direction the result is counted under.
    return call.query(
        "INSERT INTO `gor_resulttest`(`educationlListID`, `idThemeLearning`, `idQuestion`, "
        "`userId`, `periodID`, `estimate`) SELECT T.`educationallistID`, T.`Id`, :idQuestion, "
        ":userID, " +
        std::string(kActivePeriod) +
        ", :estimate FROM `gor_themelearning` T WHERE "
        "T.`Id`=:idtheme");
}

// Writes, in one transaction, a zero score for every choice question and an empty answer for
// every free-answer question from the broken-off question (0: the first) to the last that has
// no row yet, for a run that is still the pupil's to end.
db::Result abortTest(Call& call) {
    runStillHis(call, 0);
    const auto all = call.query(
        "SELECT Q.`Id`, Q.`IdTypeOfQuestions` FROM `gor_questions` Q WHERE "
        "Q.`IdThemeLearning`=:idtheme ORDER BY Q.`sortOrder`, Q.`Id`");
    const auto current = call.integer("idQuestion");
    const auto from = current == 0
                          ? all.rows.begin()
                          : std::find_if(all.rows.begin(), all.rows.end(), [&](const auto& row) {
                                return std::get<std::int64_t>(row[0]) == current;
                            });
    if (from == all.rows.end()) throw ServiceError(409, "Вопрос не относится к выбранному тесту");
    const std::int64_t test = call.integer("idtheme");
    const std::int64_t user = call.integer("userID");
    const std::string direction =
        "(SELECT `educationallistID` FROM `gor_themelearning` WHERE `Id`=?)";
    return db::inTransaction(call.connection, [&] {
        // Questions answered meanwhile (a reply lost, or a refusal of one answer before a later
        // one was taken) keep their row.
        std::set<std::int64_t> answered;
        for (const auto& row :
             call.connection
                 .run("SELECT `idQuestion` FROM `gor_resulttest` WHERE `userId`=? and "
                      "`idThemeLearning`=? UNION SELECT `idQuestion` FROM "
                      "`gor_resulttestfreeanswer` WHERE `userId`=? and `idThemeLearning`=?",
                      {user, test, user, test})
                 .rows)
            answered.insert(std::get<std::int64_t>(row[0]));
        db::Result total;
        std::string choices;
        std::vector<db::Value> choiceValues;
        for (auto row = from; row != all.rows.end(); ++row) {
            const auto question = std::get<std::int64_t>((*row)[0]);
            if (answered.count(question) != 0) continue;
            if (std::get<std::int64_t>((*row)[1]) > 1) {
                choices += std::string(choices.empty() ? "" : ",") + "(" + direction + ",?,?,?," +
                           kActivePeriod + ",0)";
                choiceValues.insert(choiceValues.end(), {test, test, question, user});
            } else {
                total.rowsAffected +=
                    call.connection
                        .run(
                            "INSERT INTO `gor_resulttestfreeanswer`( `educationlListID`, "
                            "`idThemeLearning`, `idQuestion`, `userId`, `periodID`,  "
                            "`bodyAnswer`) VALUES (" +
                                direction + ",?,?,?," + kActivePeriod + ",'')",
                            {test, test, question, user})
                        .rowsAffected;
            }
        }
        if (!choices.empty())
            total.rowsAffected +=
                call.connection
                    .run(
                        "INSERT INTO `gor_resulttest`(`educationlListID`, `idThemeLearning`, "
                        "`idQuestion`, `userId`, `periodID`, `estimate`) VALUES " +
                            choices,
                        choiceValues)
                    .rowsAffected;
        return total;
    });
}

}  // namespace

// The conditions kTestOpen and kTestOver are spliced into the statements as text, so a query using
// them must give `gor_themelearning` the alias T. The grace is captured by value in the handlers,
// because they are called long after this function has returned.
void addTestingEntries(std::vector<Entry>& out, unsigned answerGraceSeconds) {
    // A test disappears from the list once it has an attempt, a scored answer or a free answer.
    // The result tables are checked besides the attempts so that results without a recorded
    // attempt count as well. Both parameters have to carry the same pupil: usersID filters the
    // attempts, usersID1 the two result tables.
    out.push_back({
        .name = "themelearning",
        .sql = "SELECT T.`Id`, T.`BodyTheme`, T.`duration`, T.`LimitTime` FROM "
               "`gor_themelearning` T WHERE " +
               kTestOpen +
               " and NOT EXISTS (SELECT 1 FROM `gor_testattempts` A WHERE A.`userID`=:usersID and "
               "A.`idThemeLearning`=T.`Id`) and NOT EXISTS (SELECT 1 FROM `gor_resulttest` R WHERE "
               "R.`userId`=:usersID1 and R.`idThemeLearning`=T.`Id`) and NOT EXISTS (SELECT 1 FROM "
               "`gor_resulttestfreeanswer` F WHERE F.`userId`=:usersID1 and "
               "F.`idThemeLearning`=T.`Id`) ORDER BY T.`BodyTheme`",
        .params = {{"usersID", Type::Integer}, {"usersID1", Type::Integer}},
        .fields = {{"Id", Type::Integer},
                   {"BodyTheme", Type::Text, 250},
                   {"duration", Type::Integer},
                   {"LimitTime", Type::Integer}},
    });
    // Already tested in the test's direction in the current school year: a result, or a run
    // started (and maybe killed) before any answer was written.
    const std::string direction =
        "(SELECT `educationallistID` FROM `gor_themelearning` WHERE `Id`=";
    // `yes` is a sum of row counts, not a flag: five scored answers, two free ones and one attempt
    // give 8, so a caller must test for non-zero. `direction` ends with an open parenthesis; the
    // text after it supplies the id and closes both that subquery and the count around it.
    out.push_back({
        .name = "isTesting",
        .sql = "SELECT (SELECT count(*) FROM `gor_resulttest` R WHERE R.`userId`=:userID and "
               "R.`periodID`=" +
               std::string(kActivePeriod) + " and R.`educationlListID`=" + direction +
               ":idtheme)) + (SELECT count(*) FROM `gor_resulttestfreeanswer` F WHERE "
               "F.`userId`=:userID and F.`periodID`=" +
               kActivePeriod +
               " and "
               "F.`educationlListID`=" +
               direction +
               ":idtheme1)) + (SELECT count(*) FROM "
               "`gor_testattempts` A JOIN `gor_themelearning` T ON T.`Id`=A.`idThemeLearning` "
               "WHERE A.`userID`=:userID and A.`periodID`=" +
               kActivePeriod +
               " and "
               "T.`educationallistID`=" +
               direction + ":idtheme)) AS yes",
        .params = {{"idtheme", Type::Integer},
                   {"idtheme1", Type::Integer},
                   {"userID", Type::Integer}},
        .fields = {{"yes", Type::Integer}},
    });
    // Opening this dataset is not a pure read: its handler also records the attempt, after which
    // themelearning stops listing the test.
    out.push_back({
        .name = "Questions",
        .params = {{"IdThemeLearning", Type::Integer}},
        .fields = {{"Id", Type::Integer},
                   {"IdTypeOfQuestions", Type::Integer},
                   {"BodyQuestion", Type::WideText, 500}},
        .run = questions,
    });
    // rightAnswer never leaves the server: the field is kept for the layout and always 0.
    out.push_back({
        .name = "Answer",
        .sql = "SELECT A.`Id`, 0 AS rightAnswer, A.`BodyAnswer` FROM `gor_answers` A JOIN "
               "`gor_questions` Q ON Q.`Id`=A.`idQuestion` JOIN `gor_themelearning` T ON "
               "T.`Id`=Q.`IdThemeLearning` WHERE A.`idQuestion`=:id and " +
               kTestOpen + " ORDER BY A.`sortOrder`, A.`Id`",
        .params = {{"id", Type::Integer}},
        .fields = {{"Id", Type::Integer},
                   {"rightAnswer", Type::Integer},
                   {"BodyAnswer", Type::WideText, 500}},
    });
    // The client sends the ids it chose in `chosen`; its `estimate` is replaced before anything is
    // stored.
    out.push_back({
        .name = "AnswerIns",
        .opens = false,
        .params = {{"idtheme", Type::Integer},
                   {"idtheme1", Type::Integer},
                   {"idQuestion", Type::Integer},
                   {"userID", Type::Integer},
                   {"estimate", Type::Float},
                   {"chosen", Type::Text}},
        .duplicateMessage = kAnswered,
        .run =
            [answerGraceSeconds](Call& call) {
                // Has to come first: recordChoice checks the question and the answers, but neither
                // the attempt nor the time.
                requireRunning(call, answerGraceSeconds);
                return recordChoice(call);
            },
    });
    // The WHERE clause does the checking: a question of another test, or one of a choice type,
    // selects nothing, so nothing is inserted and noRowMessage applies. This is the counterpart of
    // the type test in recordChoice.
    out.push_back({
        .name = "freeAnswerIns",
        .opens = false,
        .sql = "INSERT INTO `gor_resulttestfreeanswer`(`educationlListID`, `idThemeLearning`, "
               "`idQuestion`, `userId`, `periodID`, `bodyAnswer`) SELECT T.`educationallistID`, "
               "T.`Id`, Q.`Id`, :userID, " +
               std::string(kActivePeriod) +
               ", :bodyAnswer FROM "
               "`gor_themelearning` T JOIN `gor_questions` Q ON Q.`IdThemeLearning`=T.`Id` WHERE "
               "T.`Id`=:idtheme and Q.`Id`=:idQuestion and Q.`IdTypeOfQuestions`<=1",
        // bodyAnswer is declared an integer in the client's layout but always carries the text.
        .params = {{"idtheme", Type::Integer},
                   {"idtheme1", Type::Integer},
                   {"idQuestion", Type::Integer},
                   {"userID", Type::Integer},
                   {"bodyAnswer", Type::Memo, 500}},
        .duplicateMessage = kAnswered,
        .noRowMessage = "Вопрос со свободным ответом не относится к выбранному тесту",
        .run =
            [answerGraceSeconds](Call& call) {
                // The entry has both .sql and .run so that this check can go ahead of its own
                // statement, which the handler then runs itself.
                requireRunning(call, answerGraceSeconds);
                return call.query(call.entry.sql);
            },
    });
    // Takes the first question to write off, not a list; the handler works out the rest from the
    // question order.
    out.push_back({
        .name = "abortTest",
        .opens = false,
        .params = {{"idtheme", Type::Integer},
                   {"idQuestion", Type::Integer},
                   {"userID", Type::Integer}},
        .duplicateMessage = kAnswered,
        .run = abortTest,
    });
    // Lists tests with at least one stored result. A run that was started but left no answer has
    // only an attempt and does not show up here.
    out.push_back({
        .name = "testViewResult",
        .sql = "SELECT T.`Id`, T.`BodyTheme` FROM `gor_themelearning` T WHERE " + kTestOver +
               " and (EXISTS (SELECT 1 FROM `gor_resulttest` R WHERE R.`userId`=:usersID and "
               "R.`idThemeLearning`=T.`Id`) or EXISTS (SELECT 1 FROM `gor_resulttestfreeanswer` F "
               "WHERE F.`userId`=:usersID1 and F.`idThemeLearning`=T.`Id`)) ORDER BY T.`BodyTheme`",
        .params = {{"usersID", Type::Integer}, {"usersID1", Type::Integer}},
        .fields = {{"Id", Type::Integer}, {"BodyTheme", Type::Text, 250}},
    });
    // kTestOver is repeated here and in testViewResultFree because the test id comes from the
    // caller, who may ask without having seen the list above.
    out.push_back({
        .name = "testViewResultGet",
        .sql =
            "SELECT R.`estimate`, Q.`BodyQuestion` FROM `gor_resulttest` R JOIN `gor_questions` "
            "Q ON Q.`Id`=R.`idQuestion` JOIN `gor_themelearning` T ON T.`Id`=R.`idThemeLearning` "
            "WHERE R.`userId`=:userId and R.`idThemeLearning`=:idThemeLearning and " +
            kTestOver + " ORDER BY Q.`sortOrder`, Q.`Id`",
        .params = {{"userId", Type::Integer}, {"idThemeLearning", Type::Integer}},
        .fields = {{"estimate", Type::Float}, {"BodyQuestion", Type::Text, 250}},
    });
    // An answer that has no estimate yet reads as 0, the same as one that was given zero points.
    out.push_back({
        .name = "testViewResultFree",
        .sql = "SELECT Q.`BodyQuestion`, IFNULL(F.`estimate`, 0) AS estimate FROM "
               "`gor_resulttestfreeanswer` F JOIN `gor_questions` Q ON Q.`Id`=F.`idQuestion` JOIN "
               "`gor_themelearning` T ON T.`Id`=F.`idThemeLearning` WHERE F.`userId`=:userId and "
               "F.`idThemeLearning`=:idThemeLearning and " +
               kTestOver + " ORDER BY Q.`sortOrder`, Q.`Id`",
        .params = {{"userId", Type::Integer}, {"idThemeLearning", Type::Integer}},
        .fields = {{"BodyQuestion", Type::Text}, {"estimate", Type::Float}},
    });
}

}  // namespace arm::server
