// Video files written and read back through FFmpeg's own decoders: the frame
// count and rate, the picture pixel for pixel in the lossless form and within the
// codec's error in the usual one, the sound track's length and where a sound
// starts in it.
#include "shell/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "scratch_dir.h"
#include "shell/saves/screenshot.h"

namespace {

struct Decoded {
    int width = 0, height = 0;
    int frames = 0;
    AVRational frame_rate{0, 1};
    std::vector<uint8_t> last_rgb;  // the last frame, RGB24
    double sound_seconds = 0;       // the decoded track's length
    double first_sound = -1;        // when the track first rises above silence, in seconds
};

// Every frame of both streams decoded; the pictures converted to RGB24.
Decoded decode(const std::filesystem::path& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
    AVCodecContext* codecs[2] = {};
    int video = -1, sound = -1;
    for (unsigned k = 0; k < format->nb_streams; ++k) {
        const AVCodecParameters* p = format->streams[k]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, p);
        avcodec_open2(c, codec, nullptr);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(k), codecs[0] = c;
        else if (p->codec_type == AVMEDIA_TYPE_AUDIO) sound = static_cast<int>(k), codecs[1] = c;
        else avcodec_free_context(&c);
    }
    EXPECT_GE(video, 0);
    EXPECT_GE(sound, 0);
    if (video < 0 || sound < 0) return d;
    d.frame_rate = format->streams[video]->avg_frame_rate;
    const AVRational sound_base = format->streams[sound]->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](int index) {
        AVCodecContext* c = index == video ? codecs[0] : codecs[1];
        while (avcodec_receive_frame(c, frame) == 0) {
            if (index == video) {
                ++d.frames;
                d.width = frame->width;
                d.height = frame->height;
                d.last_rgb.assign(size_t{3} * frame->width * frame->height, 0);
                SwsContext* s = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                               frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                               nullptr, nullptr);
                uint8_t* out[1] = {d.last_rgb.data()};
                const int stride[1] = {3 * frame->width};
                sws_scale(s, frame->data, frame->linesize, 0, frame->height, out, stride);
                sws_freeContext(s);
            } else {
                const double start = frame->best_effort_timestamp * av_q2d(sound_base);
                const auto* v = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    if (d.first_sound < 0 && std::fabs(v[i]) > 0.05f) d.first_sound = start + double(i) / frame->sample_rate;
                d.sound_seconds = start + double(frame->nb_samples) / frame->sample_rate;
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const int index = packet->stream_index;
        if (index == video || index == sound) {
            avcodec_send_packet(index == video ? codecs[0] : codecs[1], packet);
            take(index);
        }
        av_packet_unref(packet);
    }
    for (const int index : {video, sound}) {
        avcodec_send_packet(index == video ? codecs[0] : codecs[1], nullptr);
        take(index);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codecs[0]);
    avcodec_free_context(&codecs[1]);
    avformat_close_input(&format);
    return d;
}

// Frame k: a band of white rows from row 2k, a green pixel in a corner; the
// sound silent but for a tone from frame `tone_from` on.
constexpr int frame_count = 45;
constexpr int tone_from = 20;

PicturePixels picture_of_frame(int k) {
    PicturePixels p{};
    for (int y = 2 * k; y < 2 * k + 8 && y < picture_height; ++y) p[y].fill(15);
    p[picture_height - 1][0] = 2;
    p[0][picture_width - 1] = 4;
    return p;
}

void write_test_video(const std::filesystem::path& path, const VideoSettings& settings) {
    std::string error;
    VideoFileHandle file = open_video_file(path, settings, error);
    ASSERT_TRUE(file) << error;
    std::vector<float> sound(video_sound_frames_per_picture);
    for (int k = 0; k < frame_count; ++k) {
        ASSERT_TRUE(add_video_frame(*file, picture_of_frame(k), error)) << error;
        for (size_t i = 0; i < sound.size(); ++i) sound[i] = k >= tone_from ? 0.5f * std::sin(0.1f * i) : 0.0f;
        ASSERT_TRUE(add_sound(*file, sound, error)) << error;
    }
    ASSERT_TRUE(finish_video_file(std::move(file), error)) << error;
}

// The largest difference of any channel of any pixel from the picture at `scale`,
// and the mean difference.
struct PictureError {
    int largest = 0;
    double mean = 0;
};
PictureError picture_error(const Decoded& d, const PicturePixels& p, int scale) {
    PictureError e;
    const auto& palette = picture_palette();
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int want = palette[p[y / scale][x / scale]][c];
                const int error = std::abs(d.last_rgb[(size_t(y) * d.width + x) * 3 + c] - want);
                e.largest = std::max(e.largest, error);
                e.mean += error;
            }
    e.mean /= 3.0 * d.width * d.height;
    return e;
}

TEST(VideoFile, LosslessFileGivesBackEveryPixelAndTheSoundInPlace) {
    ScratchDir scratch;
    const auto path = scratch.path / "replay.mp4";
    write_test_video(path, {2, true});
    const Decoded d = decode(path);
    EXPECT_EQ(d.frames, frame_count);
    EXPECT_EQ(d.width, 2 * picture_width);
    EXPECT_EQ(d.height, 2 * picture_height);
    EXPECT_EQ(d.frame_rate.num, 60 * d.frame_rate.den);
    EXPECT_EQ(picture_error(d, picture_of_frame(frame_count - 1), 2).largest, 0);
    // The track is as long as the pictures (AAC's last frame may pad it a little),
    // and the tone starts at its frame's time, within a millisecond.
    EXPECT_NEAR(d.sound_seconds, frame_count / 60.0, 1024.0 / video_sound_rate);
    EXPECT_NEAR(d.first_sound, tone_from / 60.0, 0.001);
}

TEST(VideoFile, UsualFileKeepsThePictureWithinTheCodecsError) {
    ScratchDir scratch;
    const auto path = scratch.path / "replay.mp4";
    write_test_video(path, {3, false});
    const Decoded d = decode(path);
    EXPECT_EQ(d.frames, frame_count);
    EXPECT_EQ(d.width, 3 * picture_width);
    // 4:2:0 halves the colour's resolution, so the edges of a lone coloured pixel
    // bleed into their neighbours; the picture as a whole stays close.
    const PictureError e = picture_error(d, picture_of_frame(frame_count - 1), 3);
    EXPECT_LT(e.mean, 1.0);
    EXPECT_NEAR(d.first_sound, tone_from / 60.0, 0.001);
}

TEST(VideoFile, UnknownContainerOrUnwritablePlaceIsAReason) {
    ScratchDir scratch;
    std::string error;
    EXPECT_FALSE(open_video_file((scratch.path / "replay.notaformat").string(), {}, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(open_video_file((scratch.path / "no-such-dir" / "replay.mp4").string(), {}, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
