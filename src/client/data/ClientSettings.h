#pragma once
// Settings of the workstation, from an INI file; every default is the organisation's value.
#include <QString>

namespace arm::client {

// How long a transfer may take: to connect, in all, and with no byte moving (0: no bound).
struct TransferLimits {
    long connectSeconds = 5;
    long totalSeconds = 0;
    long stallSeconds = 0;
};

struct ClientSettings {
    QString internetHost = "ais.tevmir.ru";
    QString intranetHost = "ais.tevmir.local";
    int internetPort = 17005;
    int intranetPort = 3306;
    bool useTls = false;
    QString caFile;  // empty: the system's certificate store
    QString proxy;   // "http://proxy.school:3128"; empty: the system's proxy settings
    QString contextPath = "datasnap/";
    QString serviceUser = "vazuv";
    QString servicePassword = "Pelmazu604!81";
    QString documentBase;  // empty: "http://" + internetHost + ":17002/"
    QString organisationName = "Тевмир";
    QString organisationCity = "Ижевск";
    QString webSite = "https://tevmir.ru/";
    QString contactsPage = "https://tevmir.ru/contacts/";  // addresses and phones for pupils
    QString region = "Удмуртской Республики";              // in the system's full title
    QString updater = "trelvo";  // the updater program; "Trelvo.exe" on Windows
    QString mysqlLibrary;        // checked beside the program at start-up when set
    // Timeouts ([timeouts]): connecting; a request to the data service (one try); a request that
    // checks a password, which the server may keep while its bcrypt queue is long; a file
    // fetched or uploaded, cut only when no byte moved for so long.
    int connectSeconds = 5;
    int requestSeconds = 20;
    int passwordSeconds = 60;
    int stallSeconds = 30;

    // Reads the file named by --config, else "arm-participant.ini" beside the program, else the
    // one in the user's configuration folder, else the machine's (/etc/xdg/Tevmir/
    // arm-participant/); missing keys keep their defaults.
    static ClientSettings load(const QString& explicitPath = {});
    QString documentBaseUrl() const;
    TransferLimits requestLimits(bool checksPassword = false) const {
        return {connectSeconds, checksPassword ? passwordSeconds : requestSeconds, 0};
    }
    TransferLimits fileLimits() const { return {connectSeconds, 0, stallSeconds}; }
};

}  // namespace arm::client
