#pragma once
// The HTML bodies of the mails of the accounts, as the organisation sends them.
#include <string>

namespace arm {

std::string confirmationMail(const std::string& code);
std::string registrationMail(const std::string& login, const std::string& password);
std::string recoveryMail(const std::string& password);
std::string passwordChangeMail(const std::string& password);

}  // namespace arm
