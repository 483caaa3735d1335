#pragma once
// The input rules of personal data, one implementation for both programs: the workstation's
// windows check what the pupil typed before they send it, the server checks what arrives before
// it writes. Texts are UTF-8.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace arm::rules {

// The text holds at least one of the 52 Latin letters.
bool hasLatin(std::string_view text);
// A control character (U+0000 to U+001F, U+007F): never part of a name, a number or an address.
bool hasControl(std::string_view text);
// What the fields of names and places refuse as "недопустимые символы": Latin letters or control
// characters.
bool hasForbiddenLetters(std::string_view text);
// One mailbox, strictly: a local part and a domain of the usual characters, nothing that could
// end the address or add to it in a mail's envelope or headers (no <>, spaces, quotes, commas,
// control or invisible characters), a domain of at least two labels.
bool isMailbox(std::string_view text);
// After leading spaces, an optional sign and digits only.
bool isIntegerText(std::string_view text);
// A class from 1 to 11 as text; anything that is no number is out of range too.
bool classOutOfRange(std::string_view text);

// How a check reads its field's text.
enum class TextRead { Trimmed, AsTyped, WithoutHyphens };

// One check of a list: the field it reads, when it fails, and what the pupil is told.
struct Check {
    const char* field;
    std::function<bool(std::string_view)> fails;
    const char* message;
    TextRead read = TextRead::Trimmed;
};

// The field's text as the check reads it.
std::string readText(std::string_view text, TextRead read);

// The first check of the list that fails, in list order, or nullptr when all pass. textOf gives
// a field's text; a field it does not know (returns false) is not checked.
using FieldText = std::function<bool(const char* field, std::string& text)>;
const Check* firstFailure(const std::vector<Check>& checks, const FieldText& textOf);

// The lists of checks.
// surname, name, patronymic, phone, login, password
const std::vector<Check>& registrationChecks();
const std::vector<Check>& generalDataChecks();  // surname, name, patronymic, phone
// citizenship, gender, classStudy, snils, seriesDoc, issued, ovz
const std::vector<Check>& additionalDataChecks();
const std::vector<Check>& classOfStudyChecks();  // classStudy
const std::vector<Check>& mentorChecks();        // surname, name, patronymic, placeOfwork, postWork
// classPart; classOfStudy gives the pupil's class of study for the last check.
std::vector<Check> participationClassChecks(const std::function<int()>& classOfStudy);

// What the server says when a stored choice of the lists is missing or not one of them.
inline constexpr const char* kNoArea = "Не выбрано муниципальное образование";
inline constexpr const char* kNoSchool = "Не выбрана образовательная организация";

}  // namespace arm::rules
