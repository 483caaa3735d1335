// The documents are drawn with fonts, which need the application object of Qt's GUI module.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "diploma/fonts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    arm::diploma::provideFonts({"/usr/share/wine/fonts"});
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
