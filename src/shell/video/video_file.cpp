// The video file, through libavformat (the container), libavcodec (libx264 and
// the native AAC encoder) and libswscale (the scaling and the colours' conversion).
#include "shell/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

#include "shell/saves/screenshot.h"

// Everything one output needs while it is being written. VideoFileCloser frees the contexts,
// frames and packet; the two streams belong to `format` and go with it.
struct VideoFile {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* sound_stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture_frame = nullptr;
    AVFrame* sound_frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> rgb;          // the picture in RGB, unscaled
    std::vector<float> sound_pending;  // frames not yet a whole frame of the encoder
    // Timestamps in each encoder's own time base: this one counts pictures, next_sound counts
    // samples.
    int64_t next_picture = 0;
    int64_t next_sound = 0;
    bool header_written = false;
    bool file_open = false;
};

namespace {

std::string library_error(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Every packet the encoder has ready, into the file.
bool drain(VideoFile& f, AVCodecContext* codec, AVStream* stream, std::string& error) {
    // Encoders hold input back, so one frame sent may yield no packet or several. EAGAIN means
    // more input is wanted and EOF that a flush is complete; both end the loop as success.
    while (true) {
        const int got = avcodec_receive_packet(codec, f.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) {
            error = library_error("encoding failed", got);
            return false;
        }
        // Each picture lasts one frame, the last one too: the file's duration is
        // then the frames' count at 60 a second.
        if (codec == f.video && f.packet->duration == 0) f.packet->duration = 1;
        // The container may choose its own time base when the header is written, so timestamps are
        // converted here. Picture 3 at 1/60 becomes 768 in a stream that counts in 1/15360.
        av_packet_rescale_ts(f.packet, codec->time_base, stream->time_base);
        f.packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, which is why it can
        // be received into again without an unref.
        const int written = av_interleaved_write_frame(f.format, f.packet);
        if (written < 0) {
            error = library_error("writing the video failed", written);
            return false;
        }
    }
}

// A null frame tells the encoder that no more input comes, and the drain then fetches what it
// still held. Draining after each send also keeps the encoder ready to accept the next frame.
bool encode(VideoFile& f, AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) {
        error = library_error("encoding failed", sent);
        return false;
    }
    return drain(f, codec, stream, error);
}

// Adds a stream to the container and opens an encoder for it, with `set_up` filling in the fields
// that must be known before opening. The caller owns the returned context; on null, `error` is set
// and the stream stays with the container.
AVCodecContext* open_encoder(VideoFile& f, const AVCodec* codec, AVStream*& stream, AVDictionary** options,
                             void (*set_up)(AVCodecContext*, const void*), const void* arg, std::string& error) {
    stream = avformat_new_stream(f.format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (stream == nullptr || c == nullptr) {
        avcodec_free_context(&c);
        error = "out of memory";
        return nullptr;
    }
    set_up(c, arg);
    // Containers such as MP4 keep the codec headers once, outside the packets. The flag has to be
    // set before opening, when the encoder produces them.
    if (f.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, codec, options);
    if (opened >= 0) {
        // Copied after opening, since only then do the parameters include the encoder's headers.
        const int copied = avcodec_parameters_from_context(stream->codecpar, c);
        if (copied >= 0) {
            stream->time_base = c->time_base;
            return c;
        }
        error = library_error("setting up the video failed", copied);
    } else {
        error = library_error("opening the encoder failed", opened);
    }
    avcodec_free_context(&c);
    return nullptr;
}

struct PictureSetup {
    int width, height;
    bool lossless;
};

}  // namespace

// Also cleans up a half-opened file: the FFmpeg free functions accept null members. The output is
// closed before the format context that holds its handle is freed, and no trailer is written here.
void VideoFileCloser::operator()(VideoFile* f) const {
    if (f == nullptr) return;
    sws_freeContext(f->scaler);
    av_frame_free(&f->picture_frame);
    av_frame_free(&f->sound_frame);
    av_packet_free(&f->packet);
    avcodec_free_context(&f->video);
    avcodec_free_context(&f->sound);
    if (f->format != nullptr && f->file_open) avio_closep(&f->format->pb);
    avformat_free_context(f->format);
    delete f;
}

// The output path is touched only after the encoders, scaler and buffers are ready, so an earlier
// failure leaves an existing file of that name as it was. Each early return frees what was built
// through the handle.
VideoFileHandle open_video_file(const std::string& path, const VideoSettings& settings, std::string& error) {
    // The libraries would print their statistics over the terminal; every failure
    // comes back as a result.
    av_log_set_level(AV_LOG_QUIET);
    VideoFileHandle handle(new VideoFile);
    VideoFile& f = *handle;
    const int made = avformat_alloc_output_context2(&f.format, nullptr, nullptr, path.c_str());
    if (made < 0 || f.format == nullptr) {
        error = made < 0 ? library_error("no container for this file name", made) : "no container for this file name";
        return nullptr;
    }
    // The lossless form needs the RGB variant of the encoder, because a conversion to YUV would
    // already round the colours.
    const AVCodec* h264 = avcodec_find_encoder_by_name(settings.lossless ? "libx264rgb" : "libx264");
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (h264 == nullptr || aac == nullptr) {
        error = h264 == nullptr ? "this FFmpeg has no H.264 encoder (libx264)" : "this FFmpeg has no AAC encoder";
        return nullptr;
    }

    const PictureSetup picture_setup{picture_width * settings.scale, picture_height * settings.scale, settings.lossless};
    AVDictionary* video_options = nullptr;
    // The picture holds four colours on black and moves little: the fastest
    // presets keep it sharp and leave the time to the game.
    av_dict_set(&video_options, "preset", "veryfast", 0);
    if (settings.lossless) av_dict_set(&video_options, "qp", "0", 0);
    else av_dict_set(&video_options, "crf", "20", 0);
    f.video = open_encoder(
        f, h264, f.video_stream, &video_options,
        [](AVCodecContext* c, const void* arg) {
            const auto& s = *static_cast<const PictureSetup*>(arg);
            c->width = s.width;
            c->height = s.height;
            c->time_base = AVRational{1, video_frames_per_second};
            c->framerate = AVRational{video_frames_per_second, 1};
            // A key frame at least every 120 pictures, two seconds, bounds how far a player must
            // decode when seeking.
            c->gop_size = 2 * video_frames_per_second;
            c->pix_fmt = s.lossless ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
        },
        &picture_setup, error);
    // Opening the encoder leaves the options it did not recognise in the dictionary, so it is
    // freed on success and failure alike.
    av_dict_free(&video_options);
    if (f.video == nullptr) return nullptr;

    f.sound = open_encoder(
        f, aac, f.sound_stream, nullptr,
        [](AVCodecContext* c, const void*) {
            // Planar float is the format the native AAC encoder takes; with one channel, all
            // samples lie in the first plane.
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = video_sound_rate;
            c->bit_rate = 128000;
            av_channel_layout_default(&c->ch_layout, 1);
            c->time_base = AVRational{1, video_sound_rate};
        },
        nullptr, error);
    if (f.sound == nullptr) return nullptr;

    f.packet = av_packet_alloc();
    f.picture_frame = av_frame_alloc();
    f.sound_frame = av_frame_alloc();
    f.scaler = sws_getContext(picture_width, picture_height, AV_PIX_FMT_RGB24, f.video->width, f.video->height,
                              f.video->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (f.packet == nullptr || f.picture_frame == nullptr || f.sound_frame == nullptr || f.scaler == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    f.picture_frame->format = f.video->pix_fmt;
    f.picture_frame->width = f.video->width;
    f.picture_frame->height = f.video->height;
    f.sound_frame->format = f.sound->sample_fmt;
    f.sound_frame->sample_rate = f.sound->sample_rate;
    // The encoder sets frame_size when it opens, so this must come after open_encoder. The buffer
    // allocated below is sized from it.
    f.sound_frame->nb_samples = f.sound->frame_size;
    av_channel_layout_copy(&f.sound_frame->ch_layout, &f.sound->ch_layout);
    int got = av_frame_get_buffer(f.picture_frame, 0);
    if (got >= 0) got = av_frame_get_buffer(f.sound_frame, 0);
    if (got < 0) {
        error = library_error("out of memory", got);
        return nullptr;
    }
    f.rgb.resize(size_t{picture_width} * picture_height * 3);

    if (!(f.format->oformat->flags & AVFMT_NOFILE)) {
        const int opened = avio_open(&f.format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) {
            error = library_error("cannot create the file", opened);
            return nullptr;
        }
        f.file_open = true;
    }
    // Both streams must be set up by now, as the header describes them; packets can be written
    // only after it.
    const int header = avformat_write_header(f.format, nullptr);
    if (header < 0) {
        error = library_error("cannot write the file's header", header);
        return nullptr;
    }
    f.header_written = true;
    return handle;
}

bool add_video_frame(VideoFile& f, const PicturePixels& pixels, std::string& error) {
    const auto& palette = picture_palette();
    uint8_t* at = f.rgb.data();
    for (const auto& row : pixels)
        for (const uint8_t index : row) {
            const auto& c = palette[index];
            *at++ = c[0];
            *at++ = c[1];
            *at++ = c[2];
        }
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a fresh one in that case; otherwise scaling would overwrite a picture waiting to be
    // encoded.
    const int writable = av_frame_make_writable(f.picture_frame);
    if (writable < 0) {
        error = library_error("out of memory", writable);
        return false;
    }
    const uint8_t* source[1] = {f.rgb.data()};
    const int stride[1] = {picture_width * 3};
    sws_scale(f.scaler, source, stride, 0, picture_height, f.picture_frame->data, f.picture_frame->linesize);
    f.picture_frame->pts = f.next_picture++;
    return encode(f, f.video, f.video_stream, f.picture_frame, error);
}

namespace {

// Takes at most frame_size samples. A shorter block is allowed only as the last one, since the
// encoder accepts nothing after it.
bool send_sound(VideoFile& f, std::span<const float> frames, std::string& error) {
    const int writable = av_frame_make_writable(f.sound_frame);
    if (writable < 0) {
        error = library_error("out of memory", writable);
        return false;
    }
    auto* out = reinterpret_cast<float*>(f.sound_frame->data[0]);
    std::copy(frames.begin(), frames.end(), out);
    std::fill(out + frames.size(), out + f.sound->frame_size, 0.0f);
    f.sound_frame->nb_samples = static_cast<int>(frames.size());
    f.sound_frame->pts = f.next_sound;
    f.next_sound += static_cast<int64_t>(frames.size());
    return encode(f, f.sound, f.sound_stream, f.sound_frame, error);
}

}  // namespace

// Regroups the caller's blocks into the encoder's frame size. With blocks of 800 and a size of
// 1024, the first call sends nothing, the second sends 1024 and keeps 576, the third sends 1024
// and keeps 352.
bool add_sound(VideoFile& f, std::span<const float> frames, std::string& error) {
    f.sound_pending.insert(f.sound_pending.end(), frames.begin(), frames.end());
    const size_t whole = static_cast<size_t>(f.sound->frame_size);
    size_t sent = 0;
    while (f.sound_pending.size() - sent >= whole) {
        if (!send_sound(f, std::span(f.sound_pending).subspan(sent, whole), error)) return false;
        sent += whole;
    }
    f.sound_pending.erase(f.sound_pending.begin(), f.sound_pending.begin() + static_cast<ptrdiff_t>(sent));
    return true;
}

// Owns the handle, so the file is closed on every return. The order matters: leftover sound goes
// in before the sound encoder is flushed, and both encoders are flushed before the trailer.
bool finish_video_file(VideoFileHandle handle, std::string& error) {
    VideoFile& f = *handle;
    // The encoder takes a shorter last frame of sound: the track ends with the picture.
    if (!f.sound_pending.empty() && !send_sound(f, f.sound_pending, error)) return false;
    if (!encode(f, f.video, f.video_stream, nullptr, error)) return false;
    if (!encode(f, f.sound, f.sound_stream, nullptr, error)) return false;
    const int trailer = av_write_trailer(f.format);
    if (trailer < 0) {
        error = library_error("writing the video failed", trailer);
        return false;
    }
    if (f.file_open) {
        // Cleared before closing so that VideoFileCloser does not close again. The result is
        // checked because buffered bytes may reach the disk only now.
        f.file_open = false;
        const int closed = avio_closep(&f.format->pb);
        if (closed < 0) {
            error = library_error("writing the video failed", closed);
            return false;
        }
    }
    return true;
}
