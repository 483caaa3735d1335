#pragma once
// The data module: the one connection to the data service, every dataset of the workstation
// under its component name, and the session (userID, LoginUser).
#include <QObject>
#include <QString>

#include <memory>

#include "ClientSettings.h"
#include "Dataset.h"
#include "RemoteConnection.h"

namespace arm::client {

class TDataForm : public QObject {
    Q_OBJECT
  public:
    explicit TDataForm(ClientSettings settings, QObject* parent = nullptr);

    // Start-up check of the MySQL client library beside the program (only when it is set).
    void DataModuleCreate();

    // A dataset by its component name; an unknown name is an error.
    Dataset& dataset(const QString& componentName);

    // Network choice: 0 the internet server (port 17005), 1 the intranet server (port 3306).
    // The new server is used at once; a failure to reach it is raised, the choice stays.
    void selectNetwork(int choice);

    // Looks the account up and verifies the password on the server. Sets LoginUser (trimmed)
    // first, then userID; returns the status-bar text. A stored password that cannot be
    // verified raises an error and leaves userID as it was.
    QString authorization(const QString& login, const QString& Password);
    // Ends the session on the server too (best effort, a few seconds at most).
    void logout();
    // The server has ended the session: nobody is logged in any more (userID 0).
    void forgetSession();

    // A composite operation of the data service (registration, recovery...).
    nlohmann::json operation(const std::string& name, const nlohmann::json& body) {
        return connection_.post(name, body);
    }
    // The stored form of a surname, name or patronymic: trimmed, Latin capitals lowered, the
    // first letter and the one after the first hyphen in capitals.
    static QString my_ucfirst(const QString& inSTR);

    const ClientSettings& settings() const { return settings_; }
    RemoteConnection& connection() { return connection_; }

    // The session: 0 at start, the pupil's id after a login, -1 after a failed login or a
    // change of user. LoginUser is the last login attempted, trimmed.
    int userID = 0;
    QString LoginUser;

  private:
    ClientSettings settings_;
    RemoteConnection connection_;
};

extern TDataForm* DataForm;

// Component names of the datasets the workstation uses.
const QStringList& datasetNames();

}  // namespace arm::client
