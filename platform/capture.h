// The capture: what the player sees and hears, written as one video file
// while the machine runs (ZINDREL_CAPTURE, or Ctrl+V in the window), in a
// window and headless alike; capture_file.h is the file itself.
//
// One video frame a VGA frame, stamped with its own moment (the time base
// is the frame, 1796/125875 s); a frame that shows what the one before it
// showed is not written at all: the picture stands until the next one's
// moment. The sound is the speaker's square wave as the WAV file has it.
// The writing is done on threads of their own; the machine waits for them
// only when they are a number of pictures behind.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

namespace pc {

// Starts capturing into `path`; else the one-line reason, and whether the
// name was refused (no container, codec or FFmpeg for it) or the file could
// not be written. At power-on (running false) the file starts at machine moment 0;
// on a running machine it starts with the frame shown now, and the speaker
// as it sounds.
enum class CaptureStart { Started, Refused, NotWritten };
CaptureStart capture_start(const std::string& path, bool running, std::string& error);
// Whether capture_start would take the name (its container, codecs and
// FFmpeg), looked at before any file is made; else the reason it refuses.
bool capture_takes(const std::string& path, std::string& error);
bool capture_running();
// Ends the file at the machine's moment now: true when it was written in
// full; else it is removed and the loss said in one line.
bool capture_stop();
// True once after a write of the capture failed: the loss said, the file
// removed and the capture ended.
bool capture_lost();
// The file being written removed, from a signal's handler as the program
// ends at once: nothing cut off is left to pass for a whole video.
// Async-signal-safe.
void capture_remove_unfinished();

// The host, with the capture looking at each frame it shows, and at those a
// wait passes over without a contact.
std::unique_ptr<Backend> capture_host(std::unique_ptr<Backend> host);

}  // namespace pc
