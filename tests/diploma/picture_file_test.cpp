// Templates decoded and documents written, read back with independent decoders.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "diploma/picture_file.h"

using namespace arm::diploma;

namespace {

// A colourful picture whose odd sizes and fine detail show any seam between decoded bands.
QImage pattern(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x ^ y) % 256));
    return picture;
}

QByteArray jpegOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(picture);
    return bytes;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(DiplomaPictures, DecodedTemplateEqualsQtsOwnDecoding) {
    const QByteArray jpeg = jpegOf(pattern(301, 203));
    const QImage ours = decodeTemplate(jpeg);
    QImage theirs;
    ASSERT_TRUE(theirs.loadFromData(jpeg, "JPG"));
    ASSERT_EQ(ours.size(), QSize(301, 203));
    EXPECT_EQ(ours.format(), QImage::Format_BGR888);
    EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32), theirs.convertToFormat(QImage::Format_RGB32));
}

TEST(DiplomaPictures, BrokenTemplatesGiveNoPicture) {
    const QByteArray jpeg = jpegOf(pattern(120, 90));
    EXPECT_TRUE(decodeTemplate("<html>404</html>").isNull());
    EXPECT_TRUE(decodeTemplate({}).isNull());
    EXPECT_TRUE(decodeTemplate(jpeg.left(jpeg.size() / 3)).isNull());  // a cut transfer
}

// Each extension gets its own format at full size; the bitmap is 24-bit and exact.
TEST(DiplomaPictures, WrittenInTheFormatTheExtensionNames) {
    QTemporaryDir dir;
    const QImage picture = decodeTemplate(jpegOf(pattern(257, 131)));
    struct Case {
        const char* name;
        const char* format;
        bool exact;
    };
    for (const Case& c : {Case{"d.jpg", "jpeg", false}, Case{"d.JPEG", "jpeg", false},
                          Case{"d.png", "png", true}, Case{"d.bmp", "bmp", true}}) {
        const QString path = dir.filePath(c.name);
        ASSERT_EQ(writePicture(picture, path), QString()) << c.name;
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), picture.size()) << c.name;
        if (c.exact) {
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
                      picture.convertToFormat(QImage::Format_RGB32))
                << c.name;
        }
    }
    const QByteArray bmp = contents(dir.filePath("d.bmp"));
    const int stride = (257 * 3 + 3) / 4 * 4;
    EXPECT_EQ(bmp.size(), 54 + stride * 131);
    EXPECT_EQ(bmp[28], 24);  // bits per pixel
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);  // no temporary left over
    EXPECT_TRUE(QFile::permissions(dir.filePath("d.png")) & QFile::ReadOther);
}

// A name the workstation cannot write, or a place it cannot write to, fails in words and leaves
// the file that was there before as it was.
TEST(DiplomaPictures, FailuresLeaveEarlierFilesAlone) {
    QTemporaryDir dir;
    const QImage picture = decodeTemplate(jpegOf(pattern(64, 48)));
    const QString earlier = dir.filePath("d.gif");
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    file.close();
    EXPECT_EQ(writePicture(picture, earlier),
              "Формат «.gif» не поддерживается: сохраните документ в JPEG, PNG или BMP");
    EXPECT_EQ(contents(earlier), QByteArray("earlier"));
    EXPECT_EQ(writePicture(picture, dir.filePath("missing/d.jpg")),
              "Не удалось создать файл " + dir.filePath("missing/d.jpg"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"d.gif"});
}
