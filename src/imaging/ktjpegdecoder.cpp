// JPEG decoding and encoding with TurboJPEG.
#include <algorithm>
#include <cstring>

#include <turbojpeg.h>

#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {
namespace {

// TurboJPEG handles are cheap to reuse and expensive enough to create per thumbnail that a
// thread keeps one of each kind. A call that fails can leave a handle with what the broken file
// left in it: TurboJPEG 2.1 returns from a failed header read without aborting the stream, so the
// next file is read as the rest of the broken one and fails too, and the tables and warning state
// of a file stay for the next. The decoder therefore drops its handle after every failed call
// and the thread's next file gets a fresh one.
class Handle {
public:
    using Create = tjhandle (*)();
    explicit Handle(Create create) : m_create(create) {}
    ~Handle() { discard(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    // Null when TurboJPEG cannot make one.
    tjhandle get() {
        if (!m_handle) m_handle = m_create();
        return m_handle;
    }
    void discard() {
        if (m_handle) tjDestroy(m_handle);
        m_handle = nullptr;
    }

private:
    Create m_create;
    tjhandle m_handle = nullptr;
};

Handle &decompressor() {
    thread_local Handle handle(tjInitDecompress);
    return handle;
}

Handle &compressor() {
    thread_local Handle handle(tjInitCompress);
    return handle;
}

// The output buffer of the encoder, kept by each thread for the next thumbnail: an encode of one
// then allocates nothing but its result. Larger images get a buffer of their own.
class EncodeBuffer {
public:
    static constexpr unsigned long kMaxKeptBytes = 1 << 20;

    ~EncodeBuffer() { tjFree(m_data); }

    // A buffer of at least `size` bytes; null when it cannot be had.
    unsigned char *reserve(unsigned long size) {
        if (size <= m_size) return m_data;
        tjFree(m_data);
        m_data = tjAlloc(int(size));
        m_size = m_data ? size : 0;
        return m_data;
    }

private:
    unsigned char *m_data = nullptr;
    unsigned long m_size = 0;
};

QString errorText(tjhandle handle) { return QString::fromLocal8Bit(tjGetErrorStr2(handle)); }

struct Header {
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
};

bool readHeader(tjhandle handle, const QByteArray &data, Header *header, QString *failure) {
    if (data.isEmpty()) {
        if (failure) *failure = QStringLiteral("no data");
        return false;
    }
    if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(data.constData()),
                            static_cast<unsigned long>(data.size()), &header->width,
                            &header->height, &header->subsampling, &header->colorspace) != 0) {
        if (failure) *failure = errorText(handle);
        return false;
    }
    // A stream that ends before its frame header is only a warning to TurboJPEG, which then
    // reports success with a size of 0 × 0.
    if (header->width < 1 || header->height < 1) {
        if (failure) *failure = QStringLiteral("no frame header before the end of the data");
        return false;
    }
    return true;
}

// The smallest scaling factor (not above 1) whose result still covers `maxPixelSize` on the
// longer side; 1/1 for 0 or for images that are already small.
tjscalingfactor scalingFactorFor(int width, int height, quint32 maxPixelSize) {
    tjscalingfactor best{1, 1};
    if (maxPixelSize == 0) return best;
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num > factor.denom) continue;
        const int longer = std::max(TJSCALED(width, factor), TJSCALED(height, factor));
        if (quint32(longer) < maxPixelSize) continue;
        if (factor.num * best.denom < best.num * factor.denom) best = factor;
    }
    return best;
}

// What the frame header and the first scan header say about the memory a decode needs.
struct FrameLayout {
    // Progressive files, and sequential ones whose first scan holds only some components, keep
    // the coefficients of the whole image until the last scan: 128 bytes a block, whatever the
    // scale of the output.
    bool keepsCoefficients = false;
    qint64 blocks = 0;  // 8 × 8 blocks of all components
};

int bigEndian16(const QByteArray &data, qsizetype at) {
    return (uchar(data[at]) << 8) | uchar(data[at + 1]);
}

// The layout of the first frame; all zero when its headers cannot be walked (TurboJPEG then
// judges the file itself).
FrameLayout readFrameLayout(const QByteArray &data, int width, int height) {
    FrameLayout layout;
    int components = 0;
    int samplingH[4] = {}, samplingV[4] = {};
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (uchar(data[at]) != 0xFF) return {};
        const uchar marker = uchar(data[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        const int length = bigEndian16(data, at + 2);
        if (length < 2 || at + 2 + length > data.size()) return {};
        const bool isFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && components == 0 && length >= 8) {
            components = std::min(uchar(data[at + 9]), uchar(4));
            if (length < 8 + 3 * components) return {};
            layout.keepsCoefficients = (marker & 0x03) == 0x02;  // SOF2, SOF6, SOF10, SOF14
            for (int c = 0; c < components; ++c) {
                const uchar sampling = uchar(data[at + 11 + 3 * c]);
                samplingH[c] = std::max(1, sampling >> 4);
                samplingV[c] = std::max(1, sampling & 0x0F);
            }
        } else if (marker == 0xDA) {
            if (components == 0 || length < 3) return {};
            if (uchar(data[at + 4]) < components) layout.keepsCoefficients = true;
            const int maxH = *std::max_element(samplingH, samplingH + components);
            const int maxV = *std::max_element(samplingV, samplingV + components);
            for (int c = 0; c < components; ++c) {
                const qint64 w = (qint64(width) * samplingH[c] + maxH - 1) / maxH;
                const qint64 h = (qint64(height) * samplingV[c] + maxV - 1) / maxV;
                layout.blocks += ((w + 7) / 8) * ((h + 7) / 8);
            }
            return layout;
        }
        at += 2 + length;
    }
    return {};
}

// "Premature end of JPEG file", and "premature end of data segment" for a scan that meets a
// marker before its data is complete: either way the rest of the picture is missing.
bool isPrematureEnd(const QString &text) {
    return text.contains(QLatin1String("premature end"), Qt::CaseInsensitive);
}

// Adobe's CMYK JPEGs (nearly all of them) store the inks inverted.
QImage cmykToRGB(const QImage &cmyk) {
    QImage rgb(cmyk.size(), QImage::Format_RGB32);
    if (rgb.isNull()) return rgb;
    for (int y = 0; y < cmyk.height(); ++y) {
        const uchar *in = cmyk.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(rgb.scanLine(y));
        for (int x = 0; x < cmyk.width(); ++x, in += 4) {
            const int k = in[3];
            out[x] = qRgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
        }
    }
    return rgb;
}

}  // namespace

Probe probeJPEG(const QByteArray &data) {
    Probe probe;
    Header header;
    Handle &handle = decompressor();
    if (!readHeader(handle.get(), data, &header, &probe.failure)) {
        handle.discard();
        probe.status = KTImageSourceStatus::InvalidData;
        return probe;
    }
    probe.status = KTImageSourceStatus::Complete;
    probe.count = 1;
    probe.pixelSize = QSize(header.width, header.height);
    return probe;
}

QImage decodeJPEG(const QByteArray &data, quint32 maxPixelSize, QString *failure) {
    Handle &kept = decompressor();
    const tjhandle handle = kept.get();
    if (!handle) {
        if (failure) *failure = QStringLiteral("TurboJPEG is not available");
        return {};
    }
    Header header;
    if (!readHeader(handle, data, &header, failure)) {
        kept.discard();
        return {};
    }
    if (!isAcceptablePixelSize(header.width, header.height)) {
        if (failure) *failure = tooLargeReason(header.width, header.height);
        return {};
    }

    const tjscalingfactor factor = scalingFactorFor(header.width, header.height, maxPixelSize);
    const int width = TJSCALED(header.width, factor);
    const int height = TJSCALED(header.height, factor);

    int pixelFormat = TJPF_BGRX;  // QImage::Format_RGB32 in memory on little-endian machines
    QImage::Format format = QImage::Format_RGB32;
    if (header.colorspace == TJCS_GRAY) {
        pixelFormat = TJPF_GRAY;
        format = QImage::Format_Grayscale8;
    } else if (header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK) {
        pixelFormat = TJPF_CMYK;
        format = QImage::Format_RGB32;  // 4 bytes a pixel; converted below
    }
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TJPF_BGRX matches Format_RGB32 only there");

    // The output and, for files that keep their coefficients, those too: a header that claims
    // more than the file can hold is refused before either is allocated.
    const FrameLayout layout = readFrameLayout(data, header.width, header.height);
    const qint64 working = qint64(width) * height * (format == QImage::Format_Grayscale8 ? 1 : 4) +
                           (layout.keepsCoefficients ? layout.blocks * 128 : 0);
    if (!isWithinDecodeBudget(working, data.size())) {
        if (failure) *failure = beyondBudgetReason(header.width, header.height, data.size());
        return {};
    }

    QImage image(width, height, format);
    if (image.isNull()) {
        if (failure)
            *failure = QStringLiteral("out of memory for %1 × %2 pixels").arg(width).arg(height);
        return {};
    }
    // TJFLAG_LIMITSCANS refuses progressive files with absurd numbers of scans, which could
    // otherwise keep a thread busy for minutes. TJFLAG_STOPONWARNING ends the decode at the
    // first damage: a file cut short stops where its data ends instead of decoding grey for
    // every row its header claims.
    const auto decode = [&](int flags) {
        return tjDecompress2(handle, reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long>(data.size()), image.bits(), width,
                             int(image.bytesPerLine()), height, pixelFormat, flags);
    };
    int result = decode(TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING);
    const bool warned = result != 0;
    // Minor damage (extraneous bytes, a bad marker) still gives a usable picture, as in every
    // viewer: such a file is decoded again past its warnings. A file that ends early would show
    // a grey block and is refused.
    if (result != 0 && tjGetErrorCode(handle) == TJERR_WARNING &&
        !isPrematureEnd(errorText(handle)))
        result = decode(TJFLAG_LIMITSCANS);
    if (result != 0) {
        const QString text = errorText(handle);
        const bool fatal = tjGetErrorCode(handle) == TJERR_FATAL || isPrematureEnd(text);
        kept.discard();
        if (fatal) {
            if (failure) *failure = text;
            return {};
        }
    } else if (warned) {
        kept.discard();
    }
    if (pixelFormat == TJPF_CMYK) return cmykToRGB(image);
    return image;
}

QByteArray encodeJPEG(const QImage &source, int quality, QString *failure) {
    const tjhandle handle = compressor().get();
    if (!handle) {
        if (failure) *failure = QStringLiteral("TurboJPEG is not available");
        return {};
    }
    const QImage image = opaqueImage(source);
    if (image.isNull()) {
        if (failure) *failure = QStringLiteral("no image");
        return {};
    }
    const bool gray = image.format() == QImage::Format_Grayscale8;
    const int subsampling = gray ? TJSAMP_GRAY : TJSAMP_420;
    // The worst case of the encoder's output, which it then never has to grow.
    const unsigned long bound = tjBufSize(image.width(), image.height(), subsampling);
    thread_local EncodeBuffer kept;
    unsigned char *buffer = nullptr;
    int flags = 0;
    if (bound != static_cast<unsigned long>(-1) && bound <= EncodeBuffer::kMaxKeptBytes) {
        buffer = kept.reserve(bound);
        if (buffer) flags = TJFLAG_NOREALLOC;
    }
    unsigned long size = flags ? bound : 0;
    const int result = tjCompress2(
        handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
        gray ? TJPF_GRAY : TJPF_BGRX, &buffer, &size, subsampling, quality, flags);
    QByteArray encoded;
    if (result == 0 && buffer)
        encoded = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    else if (failure)
        *failure = errorText(handle);
    if (!flags) tjFree(buffer);
    return encoded;
}

}  // namespace ktimaging
