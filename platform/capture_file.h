// The video file a capture writes, through FFmpeg's libraries (libavformat,
// libavcodec, libswscale), which are loaded when the first capture starts:
// a program that never captures never loads them.
//
// The container and its codecs follow the file's name: .mkv is lossless
// (FFV1 and FLAC), .webm is VP9 and Opus, .mp4 is H.264 and AAC. The
// pictures are laid on one canvas (capture_canvas.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture_canvas.h"

namespace pc {

class CaptureFile {
 public:
  // Opens `path` for writing, its codecs ready; null with the one-line
  // reason when FFmpeg cannot be loaded, the name has no container we
  // write, an encoder is missing, or (file_error then its errno) the file
  // cannot be made or its start written.
  static std::unique_ptr<CaptureFile> open(const std::string& path, std::string& error, int& file_error);
  // Whether open would take the name, FFmpeg and the encoders, before any
  // file is made; else the same one-line reason.
  static bool takes(const std::string& path, std::string& error);
  // Removes the regular file being written, if any; async-signal-safe.
  static void remove_unfinished();
  virtual ~CaptureFile() = default;

  // The sound's rate: 44.1 kHz where the codec takes it (Opus: 48 kHz).
  virtual int sample_rate() const = 0;
  // The next samples of the sound, from the file's start on.
  virtual void add_samples(std::span<const std::int16_t> samples) = 0;
  // The picture shown from frame `index` on (counted from the file's start,
  // each later than the last) until the next one's.
  virtual void add_picture(std::int64_t index, CapturePicture picture) = 0;
  // Ends the file with frame `end` (the picture before it lasts until
  // then) and closes it: true when all of it was written. A file not
  // written in full is removed.
  virtual bool finish(std::int64_t end) = 0;
  // The errno of the write that failed, 0 while none has; after one the
  // rest is dropped.
  virtual int error() const = 0;
};

}  // namespace pc
