#include "picture_file.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace arm::diploma {
namespace {

// libjpeg reports a broken file through its error exit; leaving by an exception keeps the
// program running.
struct JpegFailure {};

struct JpegErrors : jpeg_error_mgr {
    JpegErrors() {
        jpeg_std_error(this);
        error_exit = [](j_common_ptr) { throw JpegFailure{}; };
        output_message = [](j_common_ptr) {};
    }
};

// A decoder of the whole file; `read` starts it and learns the picture's size.
struct JpegReader {
    jpeg_decompress_struct info{};
    JpegErrors errors;

    explicit JpegReader(const QByteArray& jpeg) {
        info.err = &errors;
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                     static_cast<unsigned long>(jpeg.size()));
    }
    ~JpegReader() { jpeg_destroy_decompress(&info); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

// One band of rows: the rows above it are skipped (entropy decoding only), its own decoded into
// the picture's memory.
bool decodeRows(const QByteArray& jpeg, uchar* rows, qsizetype stride, int from, int to) {
    try {
        JpegReader reader(jpeg);
        jpeg_read_header(&reader.info, TRUE);
        reader.info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&reader.info);
        if (from > 0) jpeg_skip_scanlines(&reader.info, JDIMENSION(from));
        while (int(reader.info.output_scanline) < to) {
            JSAMPROW row = rows + stride * reader.info.output_scanline;
            if (jpeg_read_scanlines(&reader.info, &row, 1) != 1) return false;
        }
        // Damaged or cut data is only warned about, and filled in grey: not a template.
        return reader.errors.num_warnings == 0;
    } catch (const JpegFailure&) {
        return false;
    }
}

QSize jpegSize(const QByteArray& jpeg) {
    try {
        JpegReader reader(jpeg);
        jpeg_read_header(&reader.info, TRUE);
        return QSize(int(reader.info.image_width), int(reader.info.image_height));
    } catch (const JpegFailure&) {
        return {};
    }
}

// An uncompressed 24-bit Windows bitmap: rows bottom-up, blue-green-red, each padded to four
// bytes, which is exactly how the picture keeps its rows: they are written as they are.
bool writeBmp(const QImage& picture, QIODevice& out) {
    const quint32 width = quint32(picture.width()), height = quint32(picture.height());
    const quint32 stride = (width * 3 + 3) & ~3u;
    const quint32 pixelBytes = stride * height;
    QByteArray header(54, '\0');
    const auto put = [&](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i) header[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + pixelBytes, 4);  // file size
    put(10, 54, 4);              // where the pixels start
    put(14, 40, 4);              // the info header's size
    put(18, width, 4);
    put(22, height, 4);  // positive: bottom-up
    put(26, 1, 2);       // planes
    put(28, 24, 2);      // bits per pixel
    put(34, pixelBytes, 4);
    put(38, 3780, 4);  // 96 dpi in pixels per metre
    put(42, 3780, 4);
    if (out.write(header) != header.size()) return false;
    for (int y = int(height) - 1; y >= 0; --y) {
        if (out.write(reinterpret_cast<const char*>(picture.constScanLine(y)), stride) != stride)
            return false;
    }
    return true;
}

bool writeJpeg(const QImage& picture, QIODevice& out, int quality) {
    jpeg_compress_struct info{};
    JpegErrors errors;
    info.err = &errors;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    bool written = false;
    try {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &bytes, &size);
        info.image_width = JDIMENSION(picture.width());
        info.image_height = JDIMENSION(picture.height());
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        info.density_unit = 1;  // dots per inch
        info.X_density = info.Y_density = 96;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            auto row = const_cast<JSAMPROW>(picture.constScanLine(int(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        written = out.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
    } catch (const JpegFailure&) {
    }
    jpeg_destroy_compress(&info);
    std::free(bytes);
    return written;
}

}  // namespace

// Decoded straight into the picture's rows, in bands on all cores.
QImage decodeTemplate(const QByteArray& jpeg) {
    const QSize size = jpegSize(jpeg);
    if (size.isEmpty() || qint64(size.width()) * size.height() * 3 > qint64(512) * 1024 * 1024)
        return {};
    QImage picture(size, QImage::Format_BGR888);
    if (picture.isNull()) return {};
    const int bands = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    uchar* rows = picture.bits();
    std::vector<std::future<bool>> decoded;
    for (int band = 0; band < bands; ++band)
        decoded.push_back(std::async(std::launch::async, decodeRows, std::cref(jpeg), rows,
                                     picture.bytesPerLine(), size.height() * band / bands,
                                     size.height() * (band + 1) / bands));
    bool whole = true;
    for (auto& band : decoded) whole = band.get() && whole;
    return whole ? picture : QImage();
}

QString writePicture(const QImage& picture, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QByteArray format = suffix == "jpg" || suffix == "jpeg" ? "jpeg"
                              : suffix == "png"                   ? "png"
                              : suffix == "bmp"                   ? "bmp"
                                                                  : "";
    if (format.isEmpty())
        return "Формат «." + suffix + "» не поддерживается: сохраните документ в JPEG, PNG или BMP";
    const QImage rows = picture.format() == QImage::Format_BGR888
                            ? picture
                            : picture.convertToFormat(QImage::Format_BGR888);
    // Written beside its place under a temporary name and put in place by one rename, so that a
    // failure leaves the earlier file as it was and no part of the new one. Not forced to
    // disk: the document can be made again at any time.
    QTemporaryFile file(path + ".XXXXXX");
    if (!file.open()) return "Не удалось создать файл " + path;
    QImageWriter png(&file, "png");
    bool written = format == "bmp"    ? writeBmp(rows, file)
                   : format == "jpeg" ? writeJpeg(rows, file, 95)
                                      : png.write(rows);
    file.close();
    // A temporary file is private to its owner; the document gets a document's permissions,
    // those of the file it replaces if there is one.
    file.setPermissions(QFile::exists(path) ? QFile::permissions(path)
                                            : QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
    std::error_code failure;
    if (written && file.error() == QFileDevice::NoError)
        std::filesystem::rename(file.fileName().toStdU16String(), path.toStdU16String(), failure);
    else
        written = false;
    if (!written || failure) {
        // The system's reason goes to the log; the pupil reads which file failed.
        qWarning("writing %s: %s", qPrintable(path),
                 failure ? failure.message().c_str() : qPrintable(file.errorString()));
        return "Не удалось записать файл " + path;
    }
    file.setAutoRemove(false);
    return {};
}

}  // namespace arm::diploma
