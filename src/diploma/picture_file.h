#pragma once
// Document pictures in and out: a template decoded from its JPEG bytes, a finished document
// written to disk in the format its file name's extension names.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace arm::diploma {

// The template as a 24-bit picture to draw on, its rows in the byte order of a Windows bitmap
// (blue, green, red); a null picture when the bytes are no JPEG image or one too large to hold
// (over 512 MiB decoded; an A4 page at 600 dpi takes 100 MiB).
QImage decodeTemplate(const QByteArray& jpeg);

// JPEG (quality 95) for ".jpg" and ".jpeg", PNG for ".png", an uncompressed 24-bit bitmap for
// ".bmp", in any letter case. The file is replaced only once written in full. Returns an empty
// text, or what went wrong in words for the pupil.
QString writePicture(const QImage& picture, const QString& path);

// The path as typed when its extension names one of those formats; otherwise with `extension`
// (no dot) added, so that "Диплом Иванов И.И" becomes "Диплом Иванов И.И.jpg", not a file of the
// unknown format ".И".
QString withPictureExtension(const QString& path, const QString& extension);

}  // namespace arm::diploma
