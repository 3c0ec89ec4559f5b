#include <cmath>
#include <memory>

#include <QFile>
#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktmoviemodule_p.h"

// The movie module: every FFmpeg call of the program. It is built as a shared object of its own
// and linked with nothing of ours, only FFmpeg and Qt, so that it holds no second copy of any
// state of the static libraries in the program that loads it; the header constants it uses
// carry no state.

namespace ktimaging {

namespace {

// Where the frame is taken: far enough in to pass a black or faded first frame, but at most
// half way through a short clip.
constexpr double kFrameSeconds = 1.0;
// Packets read at most while looking for that frame: a damaged file that yields packets but no
// pictures must not keep a worker busy.
constexpr int kMaxPacketsRead = 2000;

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleFreer {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// The clockwise quarter turns (0-3) the display matrix of `stream` asks for.
int quarterTurns(const AVStream *stream) {
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    // av_display_rotation_get answers counterclockwise degrees.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (!std::isfinite(degrees)) return 0;
    const long turns = std::lround(degrees / 90.0) % 4;
    return int(turns < 0 ? turns + 4 : turns);
}

// The frame converted to RGB32 at its display size (pixel aspect applied), fitted into
// `maxPixelSize`.
QImage convertFrame(const AVFrame &frame, AVRational sampleAspect, quint32 maxPixelSize) {
    double width = frame.width;
    const double height = frame.height;
    if (sampleAspect.num > 0 && sampleAspect.den > 0) width *= av_q2d(sampleAspect);
    double scale = 1.0;
    if (maxPixelSize > 0 && std::max(width, height) > maxPixelSize)
        scale = double(maxPixelSize) / std::max(width, height);
    const int outWidth = std::max(1, int(std::lround(width * scale)));
    const int outHeight = std::max(1, int(std::lround(height * scale)));
    if (outWidth > kMaxPixelSide || outHeight > kMaxPixelSide) return {};

    std::unique_ptr<SwsContext, ScaleFreer> scaler(
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), outWidth, outHeight,
                       AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) return {};
    QImage image(outWidth, outHeight, QImage::Format_RGB32);
    if (image.isNull()) return {};
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return {};
    return image;
}

QImage decodeFrame(const QString &path, quint32 maxPixelSize, QString *failure) {
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        *failure = QStringLiteral("not a movie FFmpeg can open");
        return {};
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        *failure = QStringLiteral("no stream information");
        return {};
    }
    const AVCodec *codec = nullptr;
    const int streamIndex =
        av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec) {
        *failure = QStringLiteral("no decodable video stream");
        return {};
    }
    AVStream *stream = format->streams[streamIndex];
    const AVCodecParameters *parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxPixelSide ||
        parameters->height > kMaxPixelSide ||
        qint64(parameters->width) * parameters->height > kMaxPixelCount) {
        *failure = QStringLiteral("frame size out of bounds");
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) {
        *failure = QStringLiteral("decoder setup failed");
        return {};
    }
    // One frame is wanted: the decoder's own threads would cost more than they save.
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        *failure = QStringLiteral("decoder could not be opened");
        return {};
    }

    double target = kFrameSeconds;
    if (format->duration > 0)
        target = std::min(target, double(format->duration) / AV_TIME_BASE / 2);
    const int64_t targetTimestamp =
        av_rescale_q(int64_t(target * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
    const int64_t startTimestamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // A failed seek leaves the reader at the start, which still gives a frame near it.
    av_seek_frame(format.get(), streamIndex, startTimestamp + targetTimestamp,
                  AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFreer> chosen(av_frame_alloc());
    if (!packet || !frame || !chosen) {
        *failure = QStringLiteral("out of memory");
        return {};
    }
    bool haveFrame = false;
    bool done = false;
    // Takes every frame the decoder has ready; the first at or after the target ends the search,
    // and an earlier one is kept in case the stream ends before the target.
    auto drain = [&] {
        while (!done && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            av_frame_unref(chosen.get());
            av_frame_move_ref(chosen.get(), frame.get());
            haveFrame = true;
            const int64_t timestamp = chosen->best_effort_timestamp;
            if (timestamp == AV_NOPTS_VALUE || timestamp - startTimestamp >= targetTimestamp)
                done = true;
        }
    };
    for (int read = 0; !done && read < kMaxPacketsRead; ++read) {
        if (av_read_frame(format.get(), packet.get()) < 0) break;
        if (packet->stream_index == streamIndex) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    if (!done) {
        avcodec_send_packet(decoder.get(), nullptr);  // flush what the decoder still holds
        drain();
    }
    if (!haveFrame || chosen->width <= 0 || chosen->height <= 0) {
        *failure = QStringLiteral("no frame could be decoded");
        return {};
    }

    const AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, chosen.get());
    QImage image = convertFrame(*chosen, aspect, maxPixelSize);
    if (image.isNull()) {
        *failure = QStringLiteral("frame could not be converted");
        return {};
    }
    if (const int turns = quarterTurns(stream); turns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turns));
    return image;
}

bool holdsDecodableVideo(const QString &path) {
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    return stream >= 0 && decoder;
}

}  // namespace

}  // namespace ktimaging

extern "C" Q_DECL_EXPORT const ktimaging::KTMovieModuleFunctions *dupehound_movie_functions_1() {
    // FFmpeg writes its complaints about damaged files to stderr; the callers log one line per
    // file instead.
    av_log_set_level(AV_LOG_FATAL);
    static constexpr ktimaging::KTMovieModuleFunctions s_functions = {
        ktimaging::holdsDecodableVideo,
        ktimaging::decodeFrame,
    };
    return &s_functions;
}
