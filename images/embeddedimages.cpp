#include "images/embeddedimages.h"

#include <QByteArray>
#include <QList>
#include <QSysInfo>
#include <QtEndian>

BackupImageFactory *embeddedImageFactory = nullptr;

QImage findEmbeddedImage(const QString &name)
{
    return findEmbeddedImage(embeddedImages, name);
}

QImage findEmbeddedImage(const EmbeddedImage *table, const QString &name)
{
    for (const EmbeddedImage *record = table; record->compressedData; ++record) {
        if (QString::fromUtf8(record->name) != name)
            continue;
        const QByteArray pixels = qUncompress(record->compressedData, record->compressedSize);
        const qsizetype bytesPerLine = (qsizetype(record->width) * record->depth + 31) / 32 * 4;
        QImage::Format format = QImage::Format_Indexed8;
        if (record->depth == 32)
            format = record->hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        QImage image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), record->width,
                              record->height, bytesPerLine, format)
                           .copy();
        if (record->depth == 8)
            image.setColorTable(QList<QRgb>(record->colorTable, record->colorTable + record->numColors));
        if (record->depth == 32 && QSysInfo::ByteOrder == QSysInfo::BigEndian) {
            // The words are stored least significant byte first.
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qFromLittleEndian(line[x]);
            }
        }
        return image;
    }
    return {};
}

BackupImageFactory::BackupImageFactory(const EmbeddedImage *table) : m_table(table) {}

QImage BackupImageFactory::data(const QString &name) const
{
    const auto stored = m_decoded.constFind(name);
    if (stored != m_decoded.constEnd())
        return *stored;
    if (name.isNull())
        return {};
    const QImage image = findEmbeddedImage(m_table, name);
    if (!image.isNull())
        m_decoded.insert(name, image);
    return image;
}

void initEmbeddedImages()
{
    if (!embeddedImageFactory)
        embeddedImageFactory = new BackupImageFactory;
}

void cleanupEmbeddedImages()
{
    delete embeddedImageFactory;
    embeddedImageFactory = nullptr;
}

QPixmap embeddedPixmap(const QString &name)
{
    if (!embeddedImageFactory)
        return {};
    return QPixmap::fromImage(embeddedImageFactory->data(name));
}
