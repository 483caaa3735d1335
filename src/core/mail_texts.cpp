/*
 * Builds each mail body by joining fixed HTML with the values passed in, and ends it with the same
 * closing notice.
 */
#include "mail_texts.h"

namespace arm {
namespace {

// Set up during static initialisation, so these functions must not be called from another source
// file's static initialiser.
const std::string kClosing =
    "<p align=\"center\"><Font color=\"blue\">Это письмо создано автоматически. Не отвечайте на "
    "него.</font></p><p align=\"center\"><Font color=\"blue\">Если это письмо адресовано не Вам, "
    "удалите его.</font></p>";

std::string headline(const std::string& title, const std::string& value) {
    return "<P align=\"center\"><B>" + title + "</B></P><P align=\"center\"><B><font size=\"+2\">" +
           value + "</font></B></P>";
}

}  // namespace

std::string confirmationMail(const std::string& code) {
    return headline("Код подтверждения:", code) + kClosing;
}

// Has its own markup because headline places one value under a title, while here login and
// password share one title.
std::string registrationMail(const std::string& login, const std::string& password) {
    return "<P align=\"center\"><B>Регистрация в АИС</B></P><P align=\"center\"><B><font "
           "size=\"+2\">Ваш логин: " +
           login +
           "</font></B></P><P align=\"center\"><B><font "
           "size=\"+2\">Ваш пароль: " +
           password + "</font></B></P>" + kClosing;
}

std::string recoveryMail(const std::string& password) {
    return headline("Ваш пароль:", password) + kClosing;
}

std::string passwordChangeMail(const std::string& password) {
    return headline("Ваш новый пароль:", password) + kClosing;
}

}  // namespace arm
