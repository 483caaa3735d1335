#include "Startup.h"
#include "ui/ModalDialogs.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "TFormAnnPrewiew.h"
#include "TFormVisibleMessage.h"
#include "TMainForm.h"
#include "accounts/TFormChangePassword.h"
#include "accounts/TFormCheckauthorization.h"
#include "accounts/TFormCodeCheck.h"
#include "accounts/TFormForgotPassword.h"
#include "data/TDataForm.h"
#include "diploma/fonts.h"
#include "ui/AccessibleNames.h"
#include "ui/FocusFrame.h"
#include "ui/ScreenFit.h"

namespace arm::client {

void loadFonts() {
    diploma::provideFonts({"/usr/share/wine/fonts", QApplication::applicationDirPath() + "/fonts"});
    QFont font("Tahoma");
    font.setPixelSize(16);
    QApplication::setFont(font);
}

// Qt's own dialogs (choosing a file) speak Russian too; the translation comes with Qt, or lies
// beside the program where Qt is shipped with it.
void loadQtTranslation() {
    static QTranslator translation;
    if (!translation.isEmpty()) return;
    for (const QString& dir : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QApplication::applicationDirPath() + "/translations"}) {
        if (translation.load(QLocale(QLocale::Russian), "qtbase", "_", dir)) {
            QApplication::installTranslator(&translation);
            return;
        }
    }
}

void createWindows(const ClientSettings& settings) {
    // The program is Russian whatever the machine's locale: "3,333", dates day first.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    loadQtTranslation();
    keepWindowsOnScreen();
    nameControlsWhenShown();
    showFocusPlainly();
    MainForm = new TMainForm(settings);
    MainForm->firstEntryNotice = showFirstEntryNotice;
    MainForm->showAnnouncement = [] {
        TFormAnnPrewiew announcement(MainForm);
        execModal(announcement);
    };
    DataForm = new TDataForm(settings);
    FormCheckauthorization = new TFormCheckauthorization();
    FormCodeCheck = new TFormCodeCheck();
    FormForgotPassword = new TFormForgotPassword();
    FormChangePassword = new TFormChangePassword();
}

void destroyWindows() {
    delete FormChangePassword;
    delete FormForgotPassword;
    delete FormCodeCheck;
    delete FormCheckauthorization;
    delete MainForm;
    delete DataForm;
    FormChangePassword = nullptr;
    FormForgotPassword = nullptr;
    FormCodeCheck = nullptr;
    FormCheckauthorization = nullptr;
    MainForm = nullptr;
    DataForm = nullptr;
}

}  // namespace arm::client
