// Load tool: one diploma of the general layout drawn on a template and written to a file, as the
// workstation does it (decode, draw, write); the format follows the output's extension.
//
//   arm-bench-diploma TEMPLATE.jpg OUT.(bmp|jpg|png)
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "diploma/fonts.h"
#include "diploma/layouts.h"
#include "diploma/picture_file.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: arm-bench-diploma TEMPLATE.jpg OUT.(bmp|jpg|png)\n");
        return 2;
    }
    arm::diploma::provideFonts({"/usr/share/wine/fonts"});
    // Read whole first, as the workstation receives it from the document server.
    QFile file(QString::fromLocal8Bit(argv[1]));
    QImage picture =
        file.open(QIODevice::ReadOnly) ? arm::diploma::decodeTemplate(file.readAll()) : QImage();
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read the template %s\n", argv[1]);
        return 1;
    }
    // The texts of the ImageMagick peer, drawn in the same places.
    arm::diploma::draw(picture, arm::diploma::Layout::General,
                       {.titleDoc = "ДИПЛОМ",
                        .who = "ПОБЕДИТЕЛЯ",
                        .eventName = "Олимпиада по математике",
                        .className = "9 класс",
                        .surname = "Иванов",
                        .namepatr = "Иван Иванович",
                        .fullname = "МБОУ Средняя общеобразовательная школа № 1",
                        .number = "35-1204-2024",
                        .place = "Город, 2024 г."});
    const QString failure = arm::diploma::writePicture(picture, QString::fromLocal8Bit(argv[2]));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
