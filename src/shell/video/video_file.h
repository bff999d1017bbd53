// A video file of the board's picture and its sound through FFmpeg's libraries:
// the picture at a whole scale, nearest neighbour, as H.264 at 60 frames a second
// (or its lossless RGB form), a mono track as AAC, in the container the file's
// name asks for (.mp4, .mkv, ...). Failures are results with a short reason from
// the library; nothing is printed. The replay's renderer calls it on the emulation
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "board/picture.h"

inline constexpr int video_frames_per_second = 60;
inline constexpr int video_sound_rate = 48000;
inline constexpr int video_sound_frames_per_picture = video_sound_rate / video_frames_per_second;

// lossless: every frame decodes to the picture pixel for pixel, in a larger file
// that fewer players play.
struct VideoSettings {
    int scale = 3;
    bool lossless = false;
};

struct VideoFile;
struct VideoFileCloser {
    void operator()(VideoFile* file) const;
};
using VideoFileHandle = std::unique_ptr<VideoFile, VideoFileCloser>;

// The file created and both encoders opened; nothing, and `error` set, when the
// file cannot be made. Closing the handle without finishing leaves what was written.
VideoFileHandle open_video_file(const std::string& path, const VideoSettings& settings, std::string& error);
// The next frame: the picture as it stands, through the screenshots' palette.
bool add_video_frame(VideoFile& file, const PicturePixels& pixels, std::string& error);
// The next frames of the track, at video_sound_rate.
bool add_sound(VideoFile& file, std::span<const float> frames, std::string& error);
// The encoders flushed, the file's index written and the file closed.
bool finish_video_file(VideoFileHandle file, std::string& error);
