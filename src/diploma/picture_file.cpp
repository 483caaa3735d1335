#include "picture_file.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QtGlobal>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace arm::diploma {
namespace {

// libjpeg's error exit must not return, and no C++ exception may pass its C frames: it jumps
// back to the setjmp of the function that called libjpeg (whose frame holds only the decoder and
// plain values, so nothing is skipped). Warnings go on, but those that mean damaged data (a cut
// file, corrupt entropy data) are counted: such a picture is not used. Others, such as extra
// bytes between markers or an unknown JFIF revision, which common editors write, are harmless.
struct JpegErrors : jpeg_error_mgr {
    std::jmp_buf jump;
    int damage = 0;
    JpegErrors() {
        jpeg_std_error(this);
        error_exit = [](j_common_ptr info) {
            std::longjmp(static_cast<JpegErrors*>(info->err)->jump, 1);
        };
        output_message = [](j_common_ptr) {};
        emit_message = [](j_common_ptr info, int level) {
            auto* errors = static_cast<JpegErrors*>(info->err);
            if (level >= 0) return;  // trace messages
            const int code = errors->msg_code;
            if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC ||
                code == JWRN_HUFF_BAD_CODE || code == JWRN_NOT_SEQUENTIAL ||
                code == JWRN_BOGUS_PROGRESSION)
                ++errors->damage;
        };
    }
};

// A decoder of the whole file; jpeg_destroy_decompress is safe on it before creation too.
struct JpegReader {
    jpeg_decompress_struct info{};
    JpegErrors errors;

    JpegReader() { info.err = &errors; }
    void open(const QByteArray& jpeg) {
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
    JpegReader reader;
    if (setjmp(reader.errors.jump)) return false;  // libjpeg's error exit
    reader.open(jpeg);
    jpeg_read_header(&reader.info, TRUE);
    reader.info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&reader.info);
    if (from > 0) jpeg_skip_scanlines(&reader.info, JDIMENSION(from));
    while (int(reader.info.output_scanline) < to) {
        JSAMPROW row = rows + stride * reader.info.output_scanline;
        if (jpeg_read_scanlines(&reader.info, &row, 1) != 1) return false;
    }
    // Damaged or cut data is only warned about, and filled in grey: not a template.
    return reader.errors.damage == 0;
}

QSize jpegSize(const QByteArray& jpeg) {
    JpegReader reader;
    if (setjmp(reader.errors.jump)) return {};
    reader.open(jpeg);
    jpeg_read_header(&reader.info, TRUE);
    return QSize(int(reader.info.image_width), int(reader.info.image_height));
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
    // Each row with its padding as zeros: the picture's own padding bytes are never written
    // (they need not be initialised).
    QByteArray row(qsizetype(stride), '\0');
    for (int y = int(height) - 1; y >= 0; --y) {
        std::memcpy(row.data(), picture.constScanLine(y), width * 3);
        if (out.write(row) != row.size()) return false;
    }
    return true;
}

// The compressor's state lives outside the frame that may be jumped back to.
struct JpegWriter {
    jpeg_compress_struct info{};
    JpegErrors errors;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    JpegWriter() { info.err = &errors; }
    ~JpegWriter() {
        jpeg_destroy_compress(&info);
        std::free(bytes);
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
};

bool compress(JpegWriter& writer, const QImage& picture, int quality) {
    jpeg_compress_struct& info = writer.info;
    if (setjmp(writer.errors.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &writer.bytes, &writer.size);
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
    return true;
}

bool writeJpeg(const QImage& picture, QIODevice& out, int quality) {
    JpegWriter writer;
    return compress(writer, picture, quality) &&
           out.write(reinterpret_cast<const char*>(writer.bytes), qint64(writer.size)) ==
               qint64(writer.size);
}

// The format a file name's extension names, in any letter case; empty for none.
QByteArray formatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "jpg" || suffix == "jpeg" ? "jpeg"
           : suffix == "png"                   ? "png"
           : suffix == "bmp"                   ? "bmp"
                                               : "";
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

QString withPictureExtension(const QString& path, const QString& extension) {
    if (!formatOf(path).isEmpty()) return path;
    return path + (path.endsWith('.') ? "" : ".") + extension;
}

QString writePicture(const QImage& picture, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QByteArray format = formatOf(path);
    if (format.isEmpty())
        return "Формат «." + suffix + "» не поддерживается: сохраните документ в JPEG, PNG или BMP";
    const QImage rows = picture.format() == QImage::Format_BGR888
                            ? picture
                            : picture.convertToFormat(QImage::Format_BGR888);
    // Written beside its place under a temporary name and put in place by one rename (QSaveFile
    // closes its file before the rename, which Windows needs), so that a failure leaves the
    // earlier file as it was and no part of the new one. Not forced to disk: the document can be
    // made again at any time.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return "Не удалось создать файл " + path;
    // A document gets a document's permissions, those of the file it replaces if there is one.
    file.setPermissions(QFile::exists(path) ? QFile::permissions(path)
                                            : QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
    QImageWriter png(&file, "png");
    const bool written = format == "bmp"    ? writeBmp(rows, file)
                         : format == "jpeg" ? writeJpeg(rows, file, 95)
                                            : png.write(rows);
    if (!written) file.cancelWriting();
    if (!file.commit()) {
        // The system's reason goes to the log; the pupil reads which file failed.
        qWarning("writing %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return "Не удалось записать файл " + path;
    }
    return {};
}

}  // namespace arm::diploma
