#include "timer.h"

#include "platform/pc.h"

std::uint8_t libTimer = 0;
std::uint16_t libCounter = 0;
std::uint16_t libTimerFreq = 0;
std::uint8_t libTimerFunc = 0;
TimerFunc libfnTimer = nullptr;
pc::Isr libFunTmOldInter = nullptr;

namespace {
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{libTimer, libCounter, libTimerFreq, libTimerFunc, libfnTimer, libFunTmOldInter};
}  // namespace

void SetTimer(std::uint16_t divisor) {
  pc::outp(0x43, 0x36);  // channel 0, low then high byte, mode 3, binary
  pc::outp(0x40, static_cast<std::uint8_t>(divisor));
  pc::outp(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

void libTimerInterrupt() {
  ++libCounter;
  if (libCounter % libTimerFreq == 0) {
    // The system's own handler keeps the time of day; it sends its own EOI.
    libFunTmOldInter();
  }
  if (libTimerFunc == 0 && libfnTimer) {
    libTimerFunc = 1;
    libfnTimer();
    libTimerFunc = 0;
  }
  pc::outp(0x20, 0x20);
}

void GamesTimer(std::uint16_t rate) {
  // The factor is stored before the handler can first run, so it never divides by 0.
  libTimerFreq = static_cast<std::uint16_t>(rate < 36 ? 2 : rate / 18);
  if (libTimer == 0) {
    libFunTmOldInter = pc::getvect(8);
    pc::setvect(8, libTimerInterrupt);
  }
  SetTimer(static_cast<std::uint16_t>(65535 / libTimerFreq));
  libCounter = 0;
  libTimer = 1;
  libTimerFunc = 0;
  libfnTimer = nullptr;
}

void SetTimerFunc(TimerFunc fn) {
  libfnTimer = fn;  // one store: the handler sees the old function or the new one
  libTimerFunc = 0;
}

void DosTimer() {
  if (libTimer == 0) return;
  SetTimer(65535);
  pc::setvect(8, libFunTmOldInter);
  libTimer = 0;
}

std::uint16_t GetTimerCounter() { return libCounter; }
