// A raw client gets no further than the windows: every write refuses, with the window's own
// words, what the window would refuse, and stores nothing.
#include <gtest/gtest.h>

#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

using test::kIvanov;

class InputRules : public ::testing::Test {
  protected:
    test::TestServer server;
    std::string token = server.login("ivanov@demo.arm", "Ivanov2026");

    // Everything a pupil's writes can change.
    std::string snapshot() {
        std::string out;
        for (const auto& row :
             server.database
                 .run("CHECKSUM TABLE gor_users, gor_users4add, gor_userseducation, "
                      "gor_usersmentor, gor_appeal, gor_appealclaim")
                 .rows)
            out += std::get<std::string>(row[0]) + "=" +
                   std::to_string(std::get<std::int64_t>(row[1])) + " ";
        return out;
    }
    std::int64_t scalar(const std::string& sql) {
        return std::get<std::int64_t>(server.database.run(sql).rows.at(0).at(0));
    }
};

json generalData() {
    return {{"surname", "Иванов"},
            {"name", "Иван"},
            {"patronymic", "Иванович"},
            {"phone", "(+7)9001234567"},
            {"areaID", 2},
            {"schoolID", 201},
            {"id", kIvanov}};
}

json additionalData() {
    return {{"citizenship", "РФ"},       {"gender", 1},
            {"classStudy", 10},          {"birthday", "2010-04-15"},
            {"snils", "123-456-789 01"}, {"INN", ""},
            {"usersTypeDocID", 1},       {"seriesDoc", "4520"},
            {"numberDoc", "123456"},     {"issuedData", "2024-05-20"},
            {"issued", "ГУ МВД"},        {"ovz", 0},
            {"usersID", kIvanov}};
}

json mentor() {
    return {{"id", 501},
            {"usersmentortypeID", 1},
            {"surname", "Лебедева"},
            {"name", "Наталья"},
            {"patronymic", "Ивановна"},
            {"placeOfwork", "Лицей № 2"},
            {"postWork", "Учитель"},
            {"phone", ""},
            {"email", ""}};
}

json registration() {
    return {{"areaID", 1},
            {"schoolID", 101},
            {"surname", "Новикова"},
            {"name", "Ольга"},
            {"patronymic", "Петровна"},
            {"phone", "(+7)          "},
            {"login", "new@demo.arm"},
            {"password", "Secret1"},
            {"code", "000000"}};
}

// Takes the object by value and returns the changed copy, so calls can be nested to alter two
// fields: the closed-school case sets areaID to 1 and then schoolID to 103. A name not yet present
// is added.
json with(json params, const char* name, json value) {
    params[name] = std::move(value);
    return params;
}

TEST_F(InputRules, EveryWriteRefusesWhatItsWindowRefuses) {
    const auto application =
        scalar("SELECT id FROM gor_userseducation WHERE usersID=1204 AND educationListID=31");
    const json classPart = {{"classPart", 11}, {"id", application}};
    const json classStudy = {{"classStudy", 10}, {"usersID", kIvanov}};
    struct Case {
        const char* call;  // a dataset executed, or an operation
        json params;
        const char* error;
    } cases[] = {
        {"GeneralDataUpd", with(generalData(), "surname", "  "), "Не введена фамилия"},
        {"GeneralDataUpd", with(generalData(), "surname", "Ivanov"),
         "В фамилии используются недопустимые символы"},
        {"GeneralDataUpd", with(generalData(), "name", ""), "Не введено имя"},
        {"GeneralDataUpd", with(generalData(), "name", "Иванx"),
         "В имени используются недопустимые символы"},
        {"GeneralDataUpd", with(generalData(), "patronymic", nullptr), "Не введено отчество"},
        {"GeneralDataUpd", with(generalData(), "patronymic", "Ivanovich"),
         "В отчестве используются недопустимые символы"},
        {"GeneralDataUpd", with(generalData(), "areaID", 0),
         "Не выбрано муниципальное образование"},
        {"GeneralDataUpd", with(generalData(), "areaID", 99),
         "Не выбрано муниципальное образование"},
        {"GeneralDataUpd", with(generalData(), "schoolID", 0),
         "Не выбрана образовательная организация"},
        {"GeneralDataUpd", with(generalData(), "schoolID", 101),
         "Не выбрана образовательная организация"},  // a school of another municipality
        {"GeneralDataUpd", with(with(generalData(), "areaID", 1), "schoolID", 103),
         "Не выбрана образовательная организация"},  // a closed school
        {"GeneralDataAppUpd", with(additionalData(), "citizenship", " "), "Не указано гражанство"},
        {"GeneralDataAppUpd", with(additionalData(), "citizenship", "RF"),
         "Поле гражданство содержит недопустимые символы"},
        {"GeneralDataAppUpd", with(additionalData(), "gender", -1),
         "Не выбрана гендерная принадлежность (пол)"},
        {"GeneralDataAppUpd", with(additionalData(), "classStudy", 12),
         "Значение класса обучения выходит за допустимые пределы"},
        {"GeneralDataAppUpd", with(additionalData(), "snils", "   -   -       "),
         "Не введен СНИЛС"},
        {"GeneralDataAppUpd", with(additionalData(), "seriesDoc", "IV"),
         "В поле серия документа используются недопустимые символы"},
        {"GeneralDataAppUpd", with(additionalData(), "issued", "UFMS"),
         "В поле организации выдавшей документ используются недопустимые символы"},
        {"GeneralDataAppUpd", with(additionalData(), "ovz", 2), "Не указано наличие ОВЗ"},
        {"classStudySet", with(classStudy, "classStudy", 0),
         "Значение класса обучения выходит за допустимые пределы"},
        {"classStudyUpd", with(classStudy, "classStudy", 12),
         "Значение класса обучения выходит за допустимые пределы"},
        {"mentorUpd", with(mentor(), "surname", "Smith"),
         "В фамилии используются недопустимые символы"},
        {"mentorUpd", with(mentor(), "name", "Anna"), "В имени используются недопустимые символы"},
        {"mentorUpd", with(mentor(), "patronymic", "Ивановнa"),
         "В отчестве используются недопустимые символы"},
        {"mentorUpd", with(mentor(), "placeOfwork", "School 2"),
         "В поле места работы используются недопустимые символы"},
        {"mentorUpd", with(mentor(), "postWork", "teacher"),
         "В поле должности используются недопустимые символы"},
        {"classPartSet", with(classPart, "classPart", 0),
         "Значение класса участия выходит за допустимые пределы"},
        {"classPartSet", with(classPart, "classPart", 12),
         "Значение класса участия выходит за допустимые пределы"},
        {"classPartSet", with(classPart, "classPart", 9),
         "Класс участия не может быть меньше класса обучения"},
        {"register", with(registration(), "surname", ""), "Не введена фамилия"},
        {"register", with(registration(), "name", "Olga"),
         "В имени используются недопустимые символы"},
        {"register", with(registration(), "login", " "), "Не введен логин (E-Mail)"},
        {"register", with(registration(), "password", "  "), "Не введен пароль"},
        {"register", with(registration(), "login", "new@demo"),
         "Введенный логин не является электронным адресом почты"},
        {"register", with(registration(), "login", "x@demo.arm>NOTIFY=NEVER"),
         "Введенный логин не является электронным адресом почты"},
        {"register", with(registration(), "areaID", 0), "Не выбрано муниципальное образование"},
        // Control characters are never stored in a name, a phone or a document's field.
        {"GeneralDataUpd", with(generalData(), "surname", std::string("Иван\0ов", 13)),
         "В фамилии используются недопустимые символы"},
        {"GeneralDataUpd", with(generalData(), "name", "Иван\x7f"),
         "В имени используются недопустимые символы"},
        {"GeneralDataUpd", with(generalData(), "patronymic", "\x1bИванович"),
         "В отчестве используются недопустимые символы"},
        {"GeneralDataUpd", with(generalData(), "phone", "(+7)900\n1234567"),
         "В номере телефона используются недопустимые символы"},
        {"GeneralDataAppUpd", with(additionalData(), "snils", "123-456-789 0\t"),
         "В поле СНИЛС используются недопустимые символы"},
        {"GeneralDataAppUpd", with(additionalData(), "issued", "ГУ\rМВД"),
         "В поле организации выдавшей документ используются недопустимые символы"},
        {"mentorUpd", with(mentor(), "postWork", "Учитель\x01"),
         "В поле должности используются недопустимые символы"},
        {"register", with(registration(), "surname", "Нови\x02кова"),
         "В фамилии используются недопустимые символы"},
        {"register", with(registration(), "schoolID", 201),
         "Не выбрана образовательная организация"},
    };
    const std::string before = snapshot();
    for (const auto& c : cases) {
        const std::string call = c.call;
        const auto reply = call == "register" ? server.post(call, c.params)
                                              : server.execute(call, c.params, token);
        EXPECT_EQ(reply.status, 400) << call << " " << c.params.dump() << ": " << reply.raw;
        EXPECT_EQ(reply.body.value("error", ""), c.error) << call << " " << c.params.dump();
    }
    EXPECT_EQ(snapshot(), before) << "nothing was stored";
    // A pupil cannot withdraw applications or wipe mentors around applicationSave.
    EXPECT_EQ(server.execute("deleteUserEdu", {{"usersID", kIvanov}}, token).status, 404);
    EXPECT_EQ(server.execute("deleteUserMentor", {{"usersID", kIvanov}}, token).status, 404);
    EXPECT_EQ(snapshot(), before);
    // What the windows send is taken.
    for (const auto& [call, params] :
         {std::pair{"GeneralDataUpd", generalData()},
          std::pair{"GeneralDataAppUpd", additionalData()}, std::pair{"mentorUpd", mentor()},
          std::pair{"classPartSet", classPart}}) {
        const auto reply = server.execute(call, params, token);
        EXPECT_EQ(reply.status, 200) << call << ": " << reply.raw;
    }
}

// A school closed since the pupil chose it stays his: his other fields can still be saved, but
// he cannot move to another closed school.
TEST_F(InputRules, AStoredSchoolNoLongerActiveStaysThePupils) {
    server.database.run("UPDATE gor_schools SET isActive=0 WHERE id=201");
    const auto saved =
        server.execute("GeneralDataUpd", with(generalData(), "phone", "(+7)9007654321"), token);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_EQ(
        std::get<std::string>(
            server.database.run("SELECT phone FROM gor_users WHERE id=1204").rows.at(0).at(0)),
        "(+7)9007654321");
    const auto moved =
        server.execute("GeneralDataUpd", with(generalData(), "schoolID", 203), token);
    EXPECT_EQ(moved.status, 200) << "an active school of his municipality";
    const auto back = server.execute("GeneralDataUpd", generalData(), token);
    EXPECT_EQ(back.status, 400) << "201 is closed and no longer his";
    EXPECT_EQ(back.body["error"], "Не выбрана образовательная организация");
}

}  // namespace
}  // namespace arm
