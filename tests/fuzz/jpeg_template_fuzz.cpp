// The diploma template decoder: any bytes give a picture or none, never a crash, and never a
// picture larger than the cap.
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "diploma/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QImage picture = arm::diploma::decodeTemplate(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!picture.isNull() &&
        qint64(picture.width()) * picture.height() * 3 > qint64(512) * 1024 * 1024)
        std::abort();
    return 0;
}
