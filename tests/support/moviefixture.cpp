/*
 * Writes one-second MP4 test movies with FFmpeg: ten frames of a two-coloured picture, optionally
 * marked as rotated or joined by a tone. Both public functions go through writeMovie, which sets
 * up the streams, writes the header, sends the pictures and then the sound, and closes with the
 * trailer. Streams, rotation and codec parameters must be complete before the header is written.
 * Each step runs only while `ok` holds, so a failure falls through to one shared cleanup.
 */
#include "support/moviefixture.h"

#include <cmath>
#include <cstring>

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace testutils {

namespace {

// Sends `frame` (null to flush) and writes every packet the encoder gives back.
bool encode(AVCodecContext *encoder, AVFormatContext *format, AVStream *stream,
            const AVFrame *frame) {
    if (avcodec_send_frame(encoder, frame) < 0) return false;
    AVPacket *packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int result = avcodec_receive_packet(encoder, packet);
        // Neither is a failure: EAGAIN means the encoder wants another frame first, EOF that a
        // flush has delivered everything.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) {
            ok = false;
            break;
        }
        // The muxer may replace the stream's time base when it writes the header, so it is read
        // here for each packet. Were it 1/10000, frame 3 at 1/10 would become 3000.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        if (av_interleaved_write_frame(format, packet) < 0) ok = false;
    }
    av_packet_free(&packet);
    return ok;
}

// An AAC sound stream in `format`: one second of a quiet 440 Hz tone, written by writeSound.
struct Sound {
    AVStream *stream = nullptr;
    AVCodecContext *encoder = nullptr;
};

// On failure `sound` may be half filled; the caller frees the encoder, and the stream belongs to
// `format`.
bool addSound(AVFormatContext *format, Sound &sound) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    sound.stream = avformat_new_stream(format, nullptr);
    sound.encoder = avcodec_alloc_context3(codec);
    if (!sound.stream || !sound.encoder) return false;
    sound.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    sound.encoder->sample_rate = 44100;
    av_channel_layout_default(&sound.encoder->ch_layout, 1);
    sound.encoder->bit_rate = 64000;
    sound.encoder->time_base = AVRational{1, 44100};
    // Such containers keep the codec's setup data in their own header. The encoder must know
    // before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        sound.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(sound.encoder, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(sound.stream->codecpar, sound.encoder) < 0)
        return false;
    sound.stream->time_base = sound.encoder->time_base;
    return true;
}

bool writeSound(AVFormatContext *format, const Sound &sound) {
    AVCodecContext *encoder = sound.encoder;
    AVFrame *frame = av_frame_alloc();
    bool ok = frame != nullptr;
    if (ok) {
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        // Known only once the encoder is open. With AAC's usual 1024 samples the loop below sends
        // 44 frames, 45056 samples, slightly more than one second.
        frame->nb_samples = encoder->frame_size;
        ok = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) >= 0 &&
             av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int64_t start = 0; ok && start < encoder->sample_rate; start += frame->nb_samples) {
        // The encoder may still hold the previous frame's buffer; this makes a copy in that case,
        // so samples already sent are not overwritten.
        ok = av_frame_make_writable(frame) >= 0;
        auto *samples = reinterpret_cast<float *>(frame->data[0]);
        for (int i = 0; ok && i < frame->nb_samples; ++i)
            samples[i] =
                0.1f * float(std::sin(2 * M_PI * 440 * double(start + i) / encoder->sample_rate));
        // The time base is 1/44100, so a timestamp is simply the index of the frame's first
        // sample.
        frame->pts = start;
        ok = ok && encode(encoder, format, sound.stream, frame);
    }
    av_frame_free(&frame);
    return ok && encode(encoder, format, sound.stream, nullptr);
}

bool writeMovie(const QString &path, int width, int height, int clockwiseDegrees, bool withSound) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", fileName.constData()) < 0)
        return false;
    AVStream *stream = avformat_new_stream(format, nullptr);
    AVCodecContext *encoder = avcodec_alloc_context3(codec);
    AVFrame *frame = av_frame_alloc();
    SwsContext *scaler = nullptr;
    bool ok = stream && encoder && frame;
    if (ok) {
        encoder->width = width;
        encoder->height = height;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, 10};
        encoder->framerate = AVRational{10, 1};
        // Makes each picture a key frame, decodable without the others.
        encoder->gop_size = 1;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    if (ok && clockwiseDegrees % 360 != 0) {
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        ok = matrix != nullptr;
        // Readers take av_display_rotation_get as the counterclockwise angle. The setter's
        // sign has been documented both ways over FFmpeg's versions, so check what it made.
        if (ok) {
            // Brings angles into 0 to 359 so that equal turns compare equal. For 90 clockwise the
            // reading should be -90, that is 270; if the setter produced 90, the matrix is made
            // again with the opposite sign.
            auto turn = [](long degrees) { return ((degrees % 360) + 360) % 360; };
            av_display_rotation_set(matrix, double(clockwiseDegrees));
            if (turn(std::lround(av_display_rotation_get(matrix))) != turn(-clockwiseDegrees))
                av_display_rotation_set(matrix, -double(clockwiseDegrees));
        }
    }
    Sound sound;
    // Added before the header, which describes the streams known at that time.
    if (ok && withSound) ok = addSound(format, sound);
    ok = ok && avio_open(&format->pb, fileName.constData(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0;
    if (ok) {
        frame->format = encoder->pix_fmt;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // One RGB picture, converted once and sent ten times.
    QByteArray rgb(width * height * 3, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char *pixel = rgb.data() + (y * width + x) * 3;
            // Left half red, right half blue, so the direction of a turn can be seen: 90 degrees
            // clockwise brings red to the top, 270 to the bottom.
            pixel[0] = x < width / 2 ? char(255) : 0;
            pixel[2] = x < width / 2 ? 0 : char(255);
        }
    }
    if (ok) {
        scaler = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        const uint8_t *planes[1] = {reinterpret_cast<const uint8_t *>(rgb.constData())};
        const int strides[1] = {width * 3};
        ok = scaler && av_frame_make_writable(frame) >= 0 &&
             sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize) > 0;
    }
    for (int index = 0; ok && index < 10; ++index) {
        // Only the timestamp changes; ten frames at 1/10 second make one second.
        frame->pts = index;
        ok = encode(encoder, format, stream, frame);
    }
    if (ok) ok = encode(encoder, format, stream, nullptr);
    // Sound is sent after all the pictures; av_interleaved_write_frame sorts the packets of both
    // streams by time.
    if (ok && withSound) ok = writeSound(format, sound);
    // The MP4 index is completed here; without it the file cannot be played.
    if (ok) ok = av_write_trailer(format) >= 0;
    // The free functions accept null, so this serves a failure at any step above. The file is
    // closed separately because freeing the format context does not close it.
    sws_freeContext(scaler);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avcodec_free_context(&sound.encoder);
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

}  // namespace

bool writeTestMovie(const QString &path, int width, int height, int clockwiseDegrees) {
    return writeMovie(path, width, height, clockwiseDegrees, false);
}

bool writeTestMovieWithSound(const QString &path, int width, int height) {
    // The AAC encoder reports its statistics at the info level when it closes.
    const int level = av_log_get_level();
    // The level applies to the whole process, so it is restored below, and a level already quieter
    // is left alone.
    if (level > AV_LOG_WARNING) av_log_set_level(AV_LOG_WARNING);
    const bool written = writeMovie(path, width, height, 0, true);
    av_log_set_level(level);
    return written;
}

}  // namespace testutils
