#include "imaging/ktmovieprobe.h"

#include <memory>

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "imaging/ktregularfile.h"

namespace ktimaging {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

}  // namespace

bool canOpenMovieAtURL(const QUrl &url) {
    if (!url.isLocalFile()) return false;
    const QString path = url.toLocalFile();
    // A FIFO or a device under a movie's name would block the open for good.
    if (!isRegularFile(path)) return false;
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    return stream >= 0 && decoder;
}

}  // namespace ktimaging
