#include "input_rules.h"

#include <algorithm>
#include <charconv>

#include "text.h"

namespace arm::rules {
namespace {

bool isLatin(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool empty(std::string_view s) {
    return s.empty();
}

}  // namespace

bool hasLatin(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isLatin);
}

bool isIntegerText(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

bool classOutOfRange(std::string_view text) {
    const std::string number = trimSpaces(text);
    std::string_view digits = number;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
           n < 1 || n > 11;
}

std::string readText(std::string_view text, TextRead read) {
    switch (read) {
        case TextRead::AsTyped: return std::string(text);
        case TextRead::Trimmed: return trimSpaces(text);
        case TextRead::WithoutHyphens: {
            std::string out(text);
            out.erase(std::remove(out.begin(), out.end(), '-'), out.end());
            return trimSpaces(out);
        }
    }
    return std::string(text);
}

const Check* firstFailure(const std::vector<Check>& checks, const FieldText& textOf) {
    for (const auto& check : checks) {
        std::string text;
        if (textOf(check.field, text) && check.fails(readText(text, check.read))) return &check;
    }
    return nullptr;
}

const std::vector<Check>& registrationChecks() {
    static const std::vector<Check> checks = {
        {"surname", empty, "Не введена фамилия"},
        {"surname", hasLatin, "В фамилии используются недопустимые символы"},
        {"name", empty, "Не введено имя"},
        {"name", hasLatin, "В имени используются недопустимые символы"},
        {"patronymic", empty, "Не введено отчество"},
        {"patronymic", hasLatin, "В отчестве используются недопустимые символы"},
        {"login", empty, "Не введен логин (E-Mail)"},
        {"password", empty, "Не введен пароль"},
        {"login",
         [](std::string_view s) {
             return s.find('@') == std::string_view::npos || s.find('.') == std::string_view::npos;
         },
         "Введенный логин не является электронным адресом почты", TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& generalDataChecks() {
    static const std::vector<Check> checks(registrationChecks().begin(),
                                           registrationChecks().begin() + 6);
    return checks;
}

const std::vector<Check>& additionalDataChecks() {
    static const std::vector<Check> checks = {
        {"citizenship", empty, "Не указано гражанство"},
        {"citizenship", hasLatin, "Поле гражданство содержит недопустимые символы"},
        {"gender", empty, "Не выбрана гендерная принадлежность (пол)"},
        {"gender", hasLatin, "Поле выбора пола содержатся недопустимые символы"},
        {"classStudy", empty, "Не указан класс обучения"},
        {"classStudy", hasLatin, "Поле класс обучения содержит недопустимые символы"},
        {"snils", empty, "Не введен СНИЛС", TextRead::WithoutHyphens},
        {"seriesDoc", hasLatin, "В поле серия документа используются недопустимые символы"},
        {"issued", hasLatin,
         "В поле организации выдавшей документ используются недопустимые символы"},
        {"ovz", empty, "Не указано наличие ОВЗ"},
        {"ovz", hasLatin, "Поле наличие ОВЗ содержит недопустимые символы"},
    };
    return checks;
}

const std::vector<Check>& classOfStudyChecks() {
    static const std::vector<Check> checks = {
        {"classStudy", empty, "Не указан класс обучения"},
        {"classStudy", hasLatin, "Поле класс обучения содержит недопустимые символы"},
        {"classStudy", classOutOfRange, "Значение класса обучения выходит за допустимые пределы",
         TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& mentorChecks() {
    static const std::vector<Check> checks = {
        {"surname", hasLatin, "В фамилии используются недопустимые символы"},
        {"name", hasLatin, "В имени используются недопустимые символы"},
        {"patronymic", hasLatin, "В отчестве используются недопустимые символы"},
        {"placeOfwork", hasLatin, "В поле места работы используются недопустимые символы"},
        {"postWork", hasLatin, "В поле должности используются недопустимые символы"},
    };
    return checks;
}

std::vector<Check> participationClassChecks(const std::function<int()>& classOfStudy) {
    return {
        {"classPart", [](std::string_view s) { return !isIntegerText(s); },
         "Некорректно задан класс участия", TextRead::AsTyped},
        {"classPart", [](std::string_view s) { return isIntegerText(s) && classOutOfRange(s); },
         "Значение класса участия выходит за допустимые пределы", TextRead::AsTyped},
        {"classPart",
         [classOfStudy](std::string_view s) {
             return isIntegerText(s) && !classOutOfRange(s) &&
                    std::stoi(trimSpaces(s)) < classOfStudy();
         },
         "Класс участия не может быть меньше класса обучения", TextRead::AsTyped},
    };
}

}  // namespace arm::rules
