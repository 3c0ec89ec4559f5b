#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

class KTImageSource;

// The EXIF orientation and the embedded previews of an image file, read with exiv2: the EXIF
// thumbnail of a JPEG or TIFF, the stored previews of a camera raw file. Opening parses the
// metadata once; the preview bytes are read only when asked for.
//
// exiv2's exceptions never leave this class: a file exiv2 cannot read gives no reader, a
// preview it cannot extract gives empty bytes. exiv2's own logging is muted.
//
// One thread at a time (each caller opens its own reader). REQUIRES: the source outlives the
// reader (a source in memory is read in place).
class KTExifReader {
public:
    struct Preview {
        int index = 0;     // for previewData()
        QSize pixelSize;   // as stored; invalid when exiv2 does not know it
        QString mimeType;  // "image/jpeg", "image/tiff", …
        quint32 byteCount = 0;
    };

    // nullptr when exiv2 cannot read the source's metadata.
    static std::unique_ptr<KTExifReader> open(const KTImageSource &source);
    ~KTExifReader();

    // The image's EXIF orientation (1…8); 1 when absent or out of range.
    int orientation() const { return m_orientation; }
    // The embedded previews, smallest first.
    const QList<Preview> &previews() const { return m_previews; }
    // The encoded bytes of a preview; empty when it cannot be extracted.
    QByteArray previewData(const Preview &preview) const;

private:
    struct Private;
    explicit KTExifReader(std::unique_ptr<Private> d);

    std::unique_ptr<Private> d;
    int m_orientation = 1;
    QList<Preview> m_previews;
};
