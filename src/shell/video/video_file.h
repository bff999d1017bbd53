// A video file of the board's picture and its sound, through FFmpeg's libraries:
// the picture at a whole scale, nearest neighbour, as H.264 at 60 frames a second,
// and a mono sound track as AAC, in whatever container the file's name asks for
// (.mp4, .mkv, ...).
//
// What it offers
//   VideoSettings     the scale, and lossless: H.264 in its RGB lossless form (the
//                     pictures come back from the file pixel for pixel; larger
//                     files, which fewer players play) instead of 4:2:0 YUV
//   open_video_file   the file created and both encoders opened
//   add_video_frame   the next frame: the picture as it stands (colour indices,
//                     shown through the screenshots' palette)
//   add_sound         the next frames of the sound track, at video_sound_rate
//   finish_video_file the encoders flushed, the file's index written and closed
//   close_video_file  the same without finishing, after a failure
// Failures are results, with a short reason from the library; nothing is printed.
//
// Who calls it, on which thread
//   The replay's renderer, on the emulation thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "board/picture.h"

inline constexpr int video_frames_per_second = 60;
inline constexpr int video_sound_rate = 48000;
inline constexpr int video_sound_frames_per_picture = video_sound_rate / video_frames_per_second;

struct VideoSettings {
    int scale = 3;
    bool lossless = false;
};

struct VideoFile;
struct VideoFileCloser {
    void operator()(VideoFile* file) const;
};
using VideoFileHandle = std::unique_ptr<VideoFile, VideoFileCloser>;

// Nothing, and `error` set, when the file cannot be made.
VideoFileHandle open_video_file(const std::string& path, const VideoSettings& settings, std::string& error);
bool add_video_frame(VideoFile& file, const PicturePixels& pixels, std::string& error);
bool add_sound(VideoFile& file, std::span<const float> frames, std::string& error);
bool finish_video_file(VideoFileHandle file, std::string& error);
