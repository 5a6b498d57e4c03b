// The page's own questions of its audio device: whether the speaker has
// anything to be heard, so that a silent speaker wakes nobody.
#pragma once

namespace pc {

// The speaker sounds, or has changes not yet rendered: the blocks due are
// worth handing over. False for a silent speaker with nothing queued,
// whose blocks would be silence.
bool web_audio_busy();

}  // namespace pc
