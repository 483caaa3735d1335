// arm-participant: the pupil's workstation.
#include <QScreen>

#include "SingleInstance.h"
#include "Startup.h"
#include "TMainForm.h"
#include "data/TDataForm.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"

int main(int argc, char** argv) {
    arm::client::Application app(argc, argv);
    app.setApplicationName("arm-participant");
    app.setOrganizationName("Tevmir");
    QString config;
    const QStringList args = app.arguments();
    const auto at = args.indexOf("--config");
    if (at >= 0 && at + 1 < args.size()) config = args[at + 1];

    // A second start (a double click) raises the window of the copy already running.
    arm::client::SingleInstance instance;
    switch (instance.claim()) {
        case arm::client::SingleInstance::Claim::Claimed:
            break;
        case arm::client::SingleInstance::Claim::Raised:
            return 0;
        case arm::client::SingleInstance::Claim::Stuck:
            arm::client::MessageBox::error(
                "Программа уже запущена на этом компьютере под Вашей учётной записью, но не "
                "отвечает. Закройте её окно (или завершите её в диспетчере задач) и запустите "
                "программу снова.");
            return 1;
    }

    arm::client::loadFonts();
    arm::client::createWindows(arm::client::ClientSettings::load(config));
    auto* main = arm::client::MainForm;
    // Restored from maximized, the window keeps its frame (title bar included) on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        main->setGeometry(area.adjusted(area.width() / 20, area.height() / 20, -area.width() / 20,
                                        -area.height() / 20));
    }
    main->showMaximized();
    QObject::connect(&instance, &arm::client::SingleInstance::raiseRequested, main, [main] {
        qInfo("arm-participant: a second start of the program raised this window");
        main->setWindowState((main->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        main->show();
        main->raise();
        main->activateWindow();
    });
    const int code = app.exec();
    arm::client::DataForm->logout();
    arm::client::destroyWindows();
    return code;
}
