#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

// The pictures built into the program: one record per picture, closed by a record whose
// compressedData is null. The table is generated from the PNG files beside this header.
struct EmbeddedImage
{
    qint32 width;
    qint32 height;
    qint32 depth; // 32: 0xAARRGGBB words, least significant byte first; 8: indices into colorTable
    const uchar *compressedData; // 4-byte big-endian length of the pixel bytes, then one zlib stream
    qint32 compressedSize;
    qint32 numColors;
    const QRgb *colorTable;
    bool hasAlpha;
    const char *name;
};

extern const EmbeddedImage embeddedImages[];

// The picture stored under exactly this name (case-sensitive, nothing trimmed), decoded; a null image
// when the table has no such name.
QImage findEmbeddedImage(const QString &name);
QImage findEmbeddedImage(const EmbeddedImage *table, const QString &name);

// Answers requests for pictures by name, decoding each at most once and keeping it until the source
// itself goes, at process exit.
class BackupImageFactory
{
public:
    explicit BackupImageFactory(const EmbeddedImage *table = embeddedImages);

    // The picture, or a null image when there is none of that name.
    QImage data(const QString &name) const;

private:
    const EmbeddedImage *m_table;
    mutable QHash<QString, QImage> m_decoded;
};

// The one image source of the process, registered before main runs; null before and after.
extern BackupImageFactory *embeddedImageFactory;

void initEmbeddedImages();
void cleanupEmbeddedImages();

// Registers the image source for as long as the one instance of it lives.
struct EmbeddedImagesRegistration
{
    EmbeddedImagesRegistration() { initEmbeddedImages(); }
    ~EmbeddedImagesRegistration() { cleanupEmbeddedImages(); }
    EmbeddedImagesRegistration(const EmbeddedImagesRegistration &) = delete;
    EmbeddedImagesRegistration &operator=(const EmbeddedImagesRegistration &) = delete;
};

// A picture from the registered image source, ready for a widget; null when nothing answers.
QPixmap embeddedPixmap(const QString &name);
