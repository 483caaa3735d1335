// The main window's handlers of documents, help, About and the update check.
#include <QCoreApplication>
#include <QDir>

#include "TAboutBox.h"
#include "TMainForm.h"
#include "core/file_version.h"
#include "data/TDataForm.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"
#include "ui/Shell.h"

namespace arm::client {

// Documents, help, About and the update check: none of them needs a login.
void TMainForm::openDocument(const QString& path) {
    Shell::openUrl(settings_.documentBaseUrl() + path);
}
void TMainForm::N45Click() {
    openDocument("protection.pdf");
}
void TMainForm::N46Click() {
    openDocument("young.pdf");
}
void TMainForm::N47Click() {
    openDocument("old.pdf");
}
void TMainForm::N15Click() {
    openDocument("help4v3/testUser.pdf");
}
void TMainForm::N26Click() {
    openDocument("appealorder.pdf");
}
void TMainForm::N27Click() {
    openDocument("appealform.pdf");
}
void TMainForm::N31Click() {
    Shell::openUrl(settings_.contactsPage);
}
void TMainForm::onLine1Click() {
    openDocument("help4v3/index.htm");
}
void TMainForm::N33Click() {
    openDocument("help4v3/help4v3.pdf");
}

void TMainForm::N36Click() {
    TAboutBox about(settings_.region, settings_.organisationCity, this);
    about.setWindowIcon(windowIcon());
    about.ProgramIcon->setPixmap(windowIcon().pixmap(89, 89));
    execModal(about);
}

// The update check: the version recorded for the participant's workstation against the
// version block of the running program, compared exactly; any difference starts the updater
// with the program's full path and the main window's handle.
void TMainForm::N51Click() {
    Dataset& recorded = DataForm->dataset("updateVersion");
    recorded.close();
    recorded.open();
    const QString latest = recorded.asString("Version");
    recorded.close();
    // In the system's own spelling: a Windows updater gets C:\...\arm-participant.exe.
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    if (QString::fromStdString(FileVersion(program.toStdString())) == latest) {
        MessageBox::information(
            "У Вас установлена последняя версии программы.\n\rОбновление не требуется");
        return;
    }
    if (!Shell::startProcess(settings_.updater, {program, QString::number(winId())}, this))
        MessageBox::error("Не удалось запустить программу обновления «" + settings_.updater +
                          "».\n\rОбновление не выполнено.");
}

}  // namespace arm::client
