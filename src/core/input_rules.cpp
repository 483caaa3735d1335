#include "input_rules.h"

#include <algorithm>
#include <charconv>

#include "text.h"

namespace arm::rules {
namespace {

// Testing single bytes is enough: in UTF-8 the bytes of a Cyrillic letter are 0x80 or above, so
// none can pass for a Latin one.
bool isLatin(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool empty(std::string_view s) {
    return s.empty();
}

// The characters of a mailbox besides letters and digits of any script: RFC 5322's atext in
// the local part, hyphens in the domain; dots separate the parts of both.
bool isAddressCharacter(char32_t c, bool local) {
    if (c >= 0x80) return !isUnicodeSpace(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
        return true;
    static constexpr std::string_view kLocalSigns = "!#$%&'*+/=?^_`{|}~";
    return local && kLocalSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

// Dot-separated parts, none empty, each of the part's characters (a domain's labels of at most
// 63 bytes, not starting or ending with a hyphen).
bool dottedParts(std::string_view text, bool local) {
    std::size_t partStart = 0;
    // Runs one step past the last byte so that the final part is checked like the others: "a.b" is
    // cut at 1 and at 3, its end, while empty text and "a..b" meet an empty part and fail.
    for (std::size_t at = 0; at <= text.size();) {
        if (at == text.size() || text[at] == '.') {
            const std::string_view part = text.substr(partStart, at - partStart);
            if (part.empty()) return false;
            if (!local && (part.size() > 63 || part.front() == '-' || part.back() == '-'))
                return false;
            partStart = ++at;
            continue;
        }
        const Utf8Char c = utf8At(text, at);
        // A length of 0 would leave the loop standing still, so it has to end here. A second "@"
        // of the address is refused here too.
        if (c.length == 0 || !isAddressCharacter(c.code, local)) return false;
        at += c.length;
    }
    return true;
}

}  // namespace

bool hasLatin(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isLatin);
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool hasForbiddenLetters(std::string_view text) {
    return hasLatin(text) || hasControl(text);
}

bool isMailbox(std::string_view text) {
    const auto at = text.find('@');
    // The limits count bytes, not characters: 254 for the whole address and, below, 64 for the
    // local part, so a Cyrillic letter uses up two.
    if (at == std::string_view::npos || text.size() > 254) return false;
    const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
    return local.size() <= 64 && dottedParts(local, true) && dottedParts(domain, false) &&
           domain.find('.') != std::string_view::npos;
}

bool isIntegerText(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool classOutOfRange(std::string_view text) {
    const std::string number = trimSpaces(text);
    std::string_view digits = number;
    // from_chars reads a minus but not a plus, so the plus is taken off by hand.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole text must be used up: "11" passes, "12" is too large, "5a" stops early, and a
    // number too big for int comes back as an error.
    return digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
           n < 1 || n > 11;
}

std::string readText(std::string_view text, TextRead read) {
    switch (read) {
        case TextRead::AsTyped:
            return std::string(text);
        case TextRead::Trimmed:
            return trimSpaces(text);
        case TextRead::WithoutHyphens: {
            std::string out(text);
            out.erase(std::remove(out.begin(), out.end(), '-'), out.end());
            return trimSpaces(out);
        }
    }
    return std::string(text);
}

// The result points into the caller's vector, which must outlive it. That matters for the list
// returned by value from participationClassChecks.
const Check* firstFailure(const std::vector<Check>& checks, const FieldText& textOf) {
    for (const auto& check : checks) {
        std::string text;
        if (textOf(check.field, text) && check.fails(readText(text, check.read))) return &check;
    }
    return nullptr;
}

const std::vector<Check>& generalDataChecks() {
    // Emptiness is tested on trimmed text, characters on the text as typed, so that nothing at its
    // ends escapes the test. The phone may be left empty and may hold Latin letters.
    static const std::vector<Check> checks = {
        {"surname", empty, "Не введена фамилия"},
        {"surname", hasForbiddenLetters, "В фамилии используются недопустимые символы",
         TextRead::AsTyped},
        {"name", empty, "Не введено имя"},
        {"name", hasForbiddenLetters, "В имени используются недопустимые символы",
         TextRead::AsTyped},
        {"patronymic", empty, "Не введено отчество"},
        {"patronymic", hasForbiddenLetters, "В отчестве используются недопустимые символы",
         TextRead::AsTyped},
        {"phone", hasControl, "В номере телефона используются недопустимые символы",
         TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& registrationChecks() {
    static const std::vector<Check> checks = [] {
        std::vector<Check> list = generalDataChecks();
        list.insert(list.end(), {
                                    {"login", empty, "Не введен логин (E-Mail)"},
                                    {"password", empty, "Не введен пароль"},
                                    {"login", [](std::string_view s) { return !isMailbox(s); },
                                     "Введенный логин не является электронным адресом почты"},
                                });
        return list;
    }();
    return checks;
}

const std::vector<Check>& additionalDataChecks() {
    // The document's series and issuer have no test for emptiness and may be left blank. The class
    // is not held to 1..11 here; classOfStudyChecks does that.
    static const std::vector<Check> checks = {
        {"citizenship", empty, "Не указано гражанство"},
        {"citizenship", hasForbiddenLetters, "Поле гражданство содержит недопустимые символы",
         TextRead::AsTyped},
        {"gender", empty, "Не выбрана гендерная принадлежность (пол)"},
        {"gender", hasForbiddenLetters, "Поле выбора пола содержатся недопустимые символы",
         TextRead::AsTyped},
        {"classStudy", empty, "Не указан класс обучения"},
        {"classStudy", hasForbiddenLetters, "Поле класс обучения содержит недопустимые символы",
         TextRead::AsTyped},
        {"snils", empty, "Не введен СНИЛС", TextRead::WithoutHyphens},
        {"snils", hasControl, "В поле СНИЛС используются недопустимые символы", TextRead::AsTyped},
        {"seriesDoc", hasForbiddenLetters,
         "В поле серия документа используются недопустимые символы", TextRead::AsTyped},
        {"issued", hasForbiddenLetters,
         "В поле организации выдавшей документ используются недопустимые символы",
         TextRead::AsTyped},
        {"ovz", empty, "Не указано наличие ОВЗ"},
        {"ovz", hasForbiddenLetters, "Поле наличие ОВЗ содержит недопустимые символы",
         TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& classOfStudyChecks() {
    static const std::vector<Check> checks = {
        {"classStudy", empty, "Не указан класс обучения"},
        {"classStudy", hasForbiddenLetters, "Поле класс обучения содержит недопустимые символы",
         TextRead::AsTyped},
        {"classStudy", classOutOfRange, "Значение класса обучения выходит за допустимые пределы",
         TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& mentorChecks() {
    // No field is required: empty text holds no forbidden letter and passes.
    static const std::vector<Check> checks = {
        {"surname", hasForbiddenLetters, "В фамилии используются недопустимые символы",
         TextRead::AsTyped},
        {"name", hasForbiddenLetters, "В имени используются недопустимые символы",
         TextRead::AsTyped},
        {"patronymic", hasForbiddenLetters, "В отчестве используются недопустимые символы",
         TextRead::AsTyped},
        {"placeOfwork", hasForbiddenLetters,
         "В поле места работы используются недопустимые символы", TextRead::AsTyped},
        {"postWork", hasForbiddenLetters, "В поле должности используются недопустимые символы",
         TextRead::AsTyped},
    };
    return checks;
}

// The three conditions exclude one another, so each mistake gets its own message: "7a" is no
// integer, "12" is out of range, and "7" for a pupil of class 8 is too low.
std::vector<Check> participationClassChecks(const std::function<int()>& classOfStudy) {
    return {
        {"classPart", [](std::string_view s) { return !isIntegerText(s); },
         "Некорректно задан класс участия", TextRead::AsTyped},
        {"classPart", [](std::string_view s) { return isIntegerText(s) && classOutOfRange(s); },
         "Значение класса участия выходит за допустимые пределы", TextRead::AsTyped},
        {"classPart",
         [classOfStudy](std::string_view s) {
             // The first two tests guard stoi, which throws on text that is no number or does not
             // fit. classOfStudy is called only once they hold, through the copy kept in the
             // lambda.
             return isIntegerText(s) && !classOutOfRange(s) &&
                    std::stoi(trimSpaces(s)) < classOfStudy();
         },
         "Класс участия не может быть меньше класса обучения", TextRead::AsTyped},
    };
}

}  // namespace arm::rules
