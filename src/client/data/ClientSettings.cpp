#include "ClientSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace arm::client {

ClientSettings ClientSettings::load(const QString& explicitPath) {
    ClientSettings s;
#ifdef Q_OS_WIN
    s.mysqlLibrary = "libmysql.dll";
    s.updater = "Trelvo.exe";
#endif
    QString path = explicitPath;
    if (path.isEmpty()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/arm-participant.ini";
        // The user's own file, else the machine's (/etc/xdg/... where a package puts it).
        path = QFileInfo::exists(beside) ? beside
                                         : QStandardPaths::locate(QStandardPaths::AppConfigLocation,
                                                                  "arm-participant.ini");
    }
    if (!QFileInfo::exists(path)) return s;
    QSettings ini(path, QSettings::IniFormat);
    const auto text = [&](const char* key, QString& value) {
        value = ini.value(key, value).toString();
    };
    const auto number = [&](const char* key, int& value) { value = ini.value(key, value).toInt(); };
    text("server/internet_host", s.internetHost);
    text("server/intranet_host", s.intranetHost);
    number("server/port", s.internetPort);
    number("server/intranet_port", s.intranetPort);
    s.useTls = ini.value("server/tls", s.useTls).toBool();
    text("server/ca_file", s.caFile);
    text("server/proxy", s.proxy);
    text("server/context", s.contextPath);
    text("server/service_user", s.serviceUser);
    text("server/service_password", s.servicePassword);
    text("server/document_base", s.documentBase);
    text("organisation/name", s.organisationName);
    text("organisation/city", s.organisationCity);
    text("organisation/web_site", s.webSite);
    text("organisation/contacts_page", s.contactsPage);
    text("organisation/region", s.region);
    text("startup/updater", s.updater);
    text("startup/mysql_library", s.mysqlLibrary);
    number("timeouts/connect_seconds", s.connectSeconds);
    number("timeouts/request_seconds", s.requestSeconds);
    number("timeouts/password_seconds", s.passwordSeconds);
    number("timeouts/stall_seconds", s.stallSeconds);
    return s;
}

QString ClientSettings::documentBaseUrl() const {
    QString base = documentBase.isEmpty() ? "http://" + internetHost + ":17002/" : documentBase;
    // The closing slash lets callers append a page name directly, as TFormAppeal does with
    // "hostAppeal.php".
    if (!base.endsWith('/')) base += '/';
    return base;
}

}  // namespace arm::client
