/*
 * Fills gaps in the installed fonts, first by loading files from the folders, then by registering
 * substitutes.
 */
#include "fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace arm::diploma {

void provideFonts(const QStringList& folders) {
    // This list is taken before any file is loaded, so a family supplied from a folder still gets
    // its substitution entry below.
    const QStringList families = QFontDatabase::families();
    const auto lacks = [&](const char* family) {
        return !families.contains(family, Qt::CaseInsensitive);
    };
    if (lacks("Tahoma") || lacks("MS Sans Serif")) {
        for (const QString& dir : folders) {
            for (const QString& file : QDir(dir).entryList({"tahoma*.ttf", "ms_sans_serif*.ttf"}))
                QFontDatabase::addApplicationFont(dir + "/" + file);
        }
    }
    if (lacks("Times New Roman")) QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    if (lacks("MS Sans Serif")) QFont::insertSubstitution("MS Sans Serif", "Tahoma");
}

}  // namespace arm::diploma
