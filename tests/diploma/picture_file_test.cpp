// Templates decoded and documents written, read back with independent decoders.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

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
    EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32),
              theirs.convertToFormat(QImage::Format_RGB32));
}

TEST(DiplomaPictures, BrokenTemplatesGiveNoPicture) {
    const QByteArray jpeg = jpegOf(pattern(120, 90));
    EXPECT_TRUE(decodeTemplate("<html>404</html>").isNull());
    EXPECT_TRUE(decodeTemplate({}).isNull());
    EXPECT_TRUE(decodeTemplate(jpeg.left(jpeg.size() / 3)).isNull());  // a cut transfer
}

// What common editors write and libjpeg only warns about is a template; damaged data is not.
TEST(DiplomaPictures, HarmlessWarningsAreTolerated) {
    const QImage picture = pattern(120, 90);
    const QByteArray jpeg = jpegOf(picture);
    QByteArray extraneous = jpeg;  // stray bytes before the second marker
    extraneous.insert(2, QByteArray("\x00\x00\x00", 3));
    QByteArray revision = jpeg;  // JFIF 2.01, a revision libjpeg does not know
    const auto jfif = revision.indexOf("JFIF");
    ASSERT_GT(jfif, 0);
    revision[jfif + 5] = 2;
    for (const QByteArray& bytes : {extraneous, revision})
        EXPECT_EQ(decodeTemplate(bytes).size(), QSize(120, 90));
    QByteArray corrupt = jpeg;  // entropy data overwritten by a marker
    const auto scan = corrupt.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    corrupt.replace(scan + 40, 2, "\xFF\xD0");
    EXPECT_TRUE(decodeTemplate(corrupt).isNull());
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
    // The rows' padding is zeros, whatever the picture's memory held there.
    QImage dirty(257, 2, QImage::Format_BGR888);
    std::memset(dirty.bits(), 0xAB, std::size_t(dirty.sizeInBytes()));
    for (int y = 0; y < 2; ++y) std::memset(dirty.scanLine(y), 0x11, 257 * 3);
    ASSERT_EQ(writePicture(dirty, dir.filePath("pad.bmp")), QString());
    const QByteArray padded = contents(dir.filePath("pad.bmp"));
    for (int y = 0; y < 2; ++y)
        for (int i = 257 * 3; i < stride; ++i) EXPECT_EQ(padded[54 + y * stride + i], '\0');
    QFile::remove(dir.filePath("pad.bmp"));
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

TEST(DiplomaPictures, ANameWithoutAKnownExtensionGetsTheChosenOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"diplom", "diplom.jpg"},
        {"Диплом Иванов И.И", "Диплом Иванов И.И.jpg"},
        {"itog.2026", "itog.2026.jpg"},
        {"diplom.", "diplom.jpg"},
        {"/home/a.b/diplom", "/home/a.b/diplom.jpg"},
        {"diplom.jpg", "diplom.jpg"},
        {"diplom.JPEG", "diplom.JPEG"},
        {"diplom.png", "diplom.png"},
        {"diplom.Bmp", "diplom.Bmp"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(withPictureExtension(QString::fromUtf8(typed), "jpg").toStdString(), expected)
            << typed;
}
