#pragma once
// Settings of the workstation, from an INI file; every default is the organisation's value.
#include <QString>

namespace arm::client {

struct ClientSettings {
    QString internetHost = "ais.tevmir.ru";
    QString intranetHost = "ais.tevmir.local";
    int internetPort = 17005;
    int intranetPort = 3306;
    bool useTls = false;
    QString caFile;  // empty: the system's certificate store
    QString contextPath = "datasnap/";
    QString serviceUser = "vazuv";
    QString servicePassword = "Pelmazu604!81";
    QString documentBase;  // empty: "http://" + internetHost + ":17002/"
    QString organisationName = "Тевмир";
    QString organisationCity = "Ижевск";
    QString webSite = "https://tevmir.ru/";
    QString contactsPage = "https://tevmir.ru/contacts/";  // addresses and phones for pupils
    QString region = "Удмуртской Республики";                // in the system's full title
    QString updater = "trelvo";  // the updater program; "Trelvo.exe" on Windows
    QString mysqlLibrary;  // checked beside the program at start-up when set

    // Reads the file named by --config, else "arm-participant.ini" beside the program, else the
    // one in the user's configuration folder, else the machine's (/etc/xdg/Tevmir/
    // arm-participant/); missing keys keep their defaults.
    static ClientSettings load(const QString& explicitPath = {});
    QString documentBaseUrl() const;
};

}  // namespace arm::client
