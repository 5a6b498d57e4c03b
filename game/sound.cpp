#include "sound.h"

#include "holes.h"
#include "level.h"
#include "rtl/rtl.h"
#include "platform/program_image.h"

std::uint8_t DigSound = 0;
std::uint8_t LoopPlayDigSound = 0;
// Played from the last entry to the first: 20, 30, 60 Hz.
const std::array<std::uint16_t, 3> DigMuz = {60, 30, 20};
std::uint8_t GoldSound = 0;
std::uint8_t SoundSwitch = 0;

namespace {
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{DigSound, LoopPlayDigSound, GoldSound, SoundSwitch};
}  // namespace

void TIMER_LOOP() {
  if (!Dobro) return;
  AssCheck();
  if (DigSound) PlayDigSound();
  if (GoldSound) {
    if (SoundSwitch) {
      rtl::sound(kGoldTone);
      SoundSwitch = 0;
    } else {
      rtl::nosound();
      GoldSound = 0;
    }
  }
}

// Each request stores its counter or switch first and its flag last, so a
// tick between the two stores sees no request or a whole one.
void DigSoundOn() {
  LoopPlayDigSound = 3;
  DigSound = 1;
}

void GoldSoundOn() {
  SoundSwitch = 1;
  GoldSound = 1;
}

void PlayDigSound() {
  rtl::nosound();
  if (LoopPlayDigSound == 0) {
    DigSound = 0;
    return;
  }
  const std::uint8_t n = LoopPlayDigSound;
  LoopPlayDigSound = static_cast<std::uint8_t>(n - 1);
  rtl::sound(DigMuz[n - 1]);
}
