// Writes the C++ table of the program's pictures from their PNG files, in the order given:
//   embedimages OUTPUT.cpp PICTURE.png...
// 32-bit pictures become 0xAARRGGBB words stored least significant byte first (fully transparent
// pixels as zero words); 8-bit pictures keep their colour table and pad their lines with zeros.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

QByteArray pixelBytes(const QImage &image)
{
    QByteArray bytes;
    const int depth = image.depth() == 8 ? 8 : 32;
    const int bytesPerLine = (image.width() * depth + 31) / 32 * 4;
    bytes.reserve(qsizetype(bytesPerLine) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        QByteArray line;
        if (depth == 8) {
            line = QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
        } else {
            const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb word = qAlpha(pixels[x]) == 0 ? 0 : pixels[x];
                for (int shift = 0; shift < 32; shift += 8)
                    line.append(char((word >> shift) & 0xFF));
            }
        }
        line.append(QByteArray(bytesPerLine - line.size(), '\0'));
        bytes += line;
    }
    return bytes;
}

QString identifier(const QString &fileName)
{
    QString id = fileName;
    for (QChar &c : id) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    }
    return id;
}

void writeArray(QTextStream &out, const QString &type, const QString &name, const QStringList &items)
{
    out << "static const " << type << ' ' << name << "[] = {";
    for (qsizetype i = 0; i < items.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << items[i] << ',';
    out << "\n};\n\n";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: embedimages OUTPUT.cpp PICTURE.png...\n");
        return 2;
    }
    QString table;
    QTextStream out(&table);
    out << "// Generated from the picture files by embedimages; do not edit.\n"
           "#include \"images/embeddedimages.h\"\n\n";
    QStringList records;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QImage image(path);
        if (image.isNull()) {
            std::fprintf(stderr, "embedimages: cannot read %s\n", argv[i]);
            return 1;
        }
        const bool indexed = image.format() == QImage::Format_Indexed8;
        const bool hasAlpha = !indexed && image.hasAlphaChannel();
        if (!indexed)
            image = image.convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QString name = QFileInfo(path).fileName();
        const QString id = identifier(name);

        const QByteArray compressed = qCompress(pixelBytes(image), 9);
        QStringList bytes;
        for (char c : compressed)
            bytes << QStringLiteral("0x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        writeArray(out, QStringLiteral("uchar"), id + QStringLiteral("_data"), bytes);

        QString colors = QStringLiteral("nullptr");
        if (indexed) {
            QStringList words;
            for (QRgb rgb : image.colorTable())
                words << QStringLiteral("0x%1").arg(rgb, 8, 16, QLatin1Char('0'));
            writeArray(out, QStringLiteral("QRgb"), id + QStringLiteral("_colors"), words);
            colors = id + QStringLiteral("_colors");
        }
        records << QStringLiteral("    {%1, %2, %3, %4_data, %5, %6, %7, %8, \"%9\"},")
                       .arg(image.width())
                       .arg(image.height())
                       .arg(indexed ? 8 : 32)
                       .arg(id)
                       .arg(compressed.size())
                       .arg(indexed ? image.colorCount() : 0)
                       .arg(colors, hasAlpha ? QStringLiteral("true") : QStringLiteral("false"), name);
    }
    out << "const EmbeddedImage embeddedImages[] = {\n"
        << records.join(QLatin1Char('\n'))
        << "\n    {0, 0, 0, nullptr, 0, 0, nullptr, false, nullptr},\n};\n";
    out.flush();

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(table.toUtf8()) < 0) {
        std::fprintf(stderr, "embedimages: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
