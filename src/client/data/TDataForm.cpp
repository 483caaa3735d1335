#include "TDataForm.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "core/text.h"
#include "ui/MessageBox.h"

namespace arm::client {

TDataForm* DataForm = nullptr;

const QStringList& datasetNames() {
    static const QStringList names = {
        // accounts and the shell
        "LastEnter",
        "QExistsMail",
        "insUserEdu",
        "activePeriod",
        "menuRights",
        "annIsActive",
        "annBody",
        "updateVersion",
        // personal data
        "Qarea",
        "QSchoolArea",
        "schoolName",
        "GeneralData",
        "GeneralDataUpd",
        "docType",
        "GeneralDataApp",
        "GeneralDataAppUpd",
        "classStudy",
        "classStudyApp",
        "classStudyAppUpd",
        "classStudyUpd",
        "classStudySet",
        // olympiad participation
        "applicationOlymp",
        "applicationOlympUser",
        "openingReception",
        "deleteUserEdu",
        "deleteUserMentor",
        "applicationSave",
        "mentor",
        "mentorType",
        "schoolMO",
        "mentorUpd",
        "classPart",
        "classPartSet",
        "history",
        // testing
        "themelearning",
        "isTesting",
        "Questions",
        "Answer",
        "AnswerIns",
        "freeAnswerIns",
        "abortTest",
        "testViewResult",
        "testViewResultGet",
        "testViewResultFree",
        // works, ratings and diplomas
        "viewOrig",
        "viewTestWork",
        "viewConclusion",
        "Conclusion",
        "reitingEdu",
        "reitingView",
        "diplom",
        "diplomOne",
        "diplomElementary",
        "diplomWorkCount",
        // appeals
        "appealEdu",
        "appealEvalGet",
        "appealElClaimGet",
        "appealElIns",
        "appealAnswer",
        "appealCountRegion",
        "appealCount",
    };
    return names;
}

// connection_ keeps a reference to the settings, so it is given the member and not the moved-from
// parameter; settings_ must stay declared before it.
TDataForm::TDataForm(ClientSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), connection_(settings_) {
    setObjectName("DataForm");
    for (const QString& name : datasetNames()) new Dataset(name, connection_, this);
    DataModuleCreate();
}

void TDataForm::DataModuleCreate() {
    if (settings_.mysqlLibrary.isEmpty()) return;
    const QString path = QCoreApplication::applicationDirPath() + "/" + settings_.mysqlLibrary;
    // A missing library is only reported; construction goes on.
    if (!QFileInfo::exists(path)) MessageBox::error("Не найдена библиотека " + path);
}

Dataset& TDataForm::dataset(const QString& componentName) {
    auto* found = findChild<Dataset*>(componentName, Qt::FindDirectChildrenOnly);
    if (found == nullptr) throw RequestError("Нет набора данных " + componentName.toStdString());
    return *found;
}

QString TDataForm::authorization(const QString& login, const QString& Password) {
    // Set before any request, so the attempted login is kept even when the server cannot be
    // reached.
    LoginUser = QString::fromStdString(trimSpaces(login.toStdString()));
    logout();  // a new login ends the session before it: until it succeeds nobody is logged in
    // If the request below throws, userID stays -1.
    userID = -1;
    const auto reply = connection_.post(
        "login", {{"login", LoginUser.toStdString()}, {"password", Password.toStdString()}});
    // A reply without userID counts as a refusal, just like an id below 1.
    const int id = reply.value("userID", -1);
    if (id < 1) {
        logout();
        MessageBox::error(QString::fromStdString(reply.value("message", "")));
        userID = -1;
        return "Не авторизованный пользователь";
    }
    userID = id;
    // The token is stored only after the id was accepted; from here on each post carries it as
    // X-Session.
    connection_.setSessionToken(reply.value("token", ""));
    return "Участник " + QString::fromStdString(reply.value("fio", ""));
}

void TDataForm::logout() {
    // Without a token there is no session to end, so a first login costs no extra request.
    if (connection_.sessionToken().empty()) return;
    try {
        // Best effort and short: it also runs on the way out of the program.
        connection_.post("logout", nlohmann::json::object(), 3);
    } catch (const RequestError&) {
        // The session then simply expires on the server.
    }
    // The token is dropped even when the request failed. userID is left alone here and is up to
    // the caller.
    connection_.setSessionToken("");
}

void TDataForm::forgetSession() {
    // No request is sent, unlike in logout, because the server has already dropped the session.
    connection_.setSessionToken("");
    userID = 0;
}

QString TDataForm::my_ucfirst(const QString& inSTR) {
    return QString::fromStdString(myUcfirst(inSTR.toStdString()));
}

void TDataForm::selectNetwork(int choice) {
    if (choice == 1) {
        connection_.setServer(settings_.intranetHost, settings_.intranetPort);
    } else {
        connection_.setServer(settings_.internetHost, settings_.internetPort);
    }
    // The server is switched before this probe, so a failure raised here leaves the new choice in
    // force. Closing first makes sure that open does not work on rows from the former server.
    Dataset& probe = dataset("activePeriod");
    probe.close();
    probe.open();
    probe.close();
}

}  // namespace arm::client
