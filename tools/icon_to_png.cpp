// Writes the image of a Windows icon as a PNG for the desktop's icon theme, and if asked its
// bare pixels, 32-bit ARGB words in this machine's byte order, row by row, for a window that
// shows it without decoding an image:
//   icon_to_png <icon.ico> <size> <out.png> [<out.argb32>]
// The theme files an icon under its size, so an image of any other size is an error.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <cstdio>

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "icon_to_png: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: icon_to_png <icon.ico> <size> <out.png> [<out.argb32>]\n");
        return 2;
    }
    const QString icon_path = QString::fromLocal8Bit(argv[1]);
    const QString png_path = QString::fromLocal8Bit(argv[3]);
    bool is_number = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&is_number);
    if (!is_number || size <= 0) {
        return Fail(QStringLiteral("not a size: %1").arg(QString::fromLocal8Bit(argv[2])));
    }

    // The format is named so that a missing ICO plugin reads as such, not as a broken file.
    QImageReader reader(icon_path, "ico");
    const QImage image = reader.read();
    if (image.isNull()) {
        return Fail(QStringLiteral("%1: %2").arg(icon_path, reader.errorString()));
    }
    if (image.size() != QSize(size, size)) {
        return Fail(QStringLiteral("%1: the image is %2x%3, not %4x%4")
                        .arg(icon_path)
                        .arg(image.width())
                        .arg(image.height())
                        .arg(size));
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (!argb.save(png_path, "PNG")) {
        return Fail(QStringLiteral("%1: cannot write the PNG").arg(png_path));
    }
    if (argc == 5) {
        const QString pixels_path = QString::fromLocal8Bit(argv[4]);
        QFile pixels(pixels_path);
        const auto row_bytes = static_cast<qint64>(argb.width()) * 4;
        bool written = pixels.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int y = 0; written && y < argb.height(); ++y) {
            written = pixels.write(reinterpret_cast<const char*>(argb.constScanLine(y)),
                                   row_bytes) == row_bytes;
        }
        if (!written || !pixels.flush()) {
            return Fail(QStringLiteral("%1: cannot write the pixels").arg(pixels_path));
        }
    }
    return 0;
}
