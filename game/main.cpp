// Plays the three levels in order, replaying a level after a death; Esc ends
// the game from any level.
#include <cstdlib>

#include "gameloop.h"
#include "keyboard.h"
#include "level.h"
#include "platform/machine.h"
#include "platform/rtl.h"
#include "platform/vga.h"
#include "screen.h"
#include "sound.h"
#include "timer.h"

namespace {

void shut_down() {
  rtl::nosound();
  DosKeyboard();
  DosTimer();
  SetDisplayMode(0);
}

void on_break() {
  shut_down();
  std::exit(0);
}

}  // namespace

int main() {
  pc::power_on();
  pc::set_break_handler(on_break);
  ASS = static_cast<HoleEntry*>(rtl::farmalloc(kHoles * sizeof(HoleEntry)));
  TempMap = static_cast<std::uint8_t*>(rtl::farmalloc(kCells));
  Temp = static_cast<RGBPAL*>(rtl::farmalloc(kPalBytes));
  GamePal = static_cast<RGBPAL*>(rtl::farmalloc(kPalBytes));
  VornikKeyboard();
  GamesTimer(1);
  SetTimerFunc(TIMER_LOOP);
  SetDisplayMode(1);
  SetVirScreen(reinterpret_cast<std::int8_t*>(pc::video_memory()));
  ClearScreen(0);

  struct Stage {
    std::uint8_t* level;
    std::uint8_t fade;
  };
  const Stage stages[] = {{map, 0}, {map1, 1}, {map3, 1}};
  for (const Stage& stage : stages) {
    do {
      Pal_Fade = stage.fade;
      DrawLevel(stage.level);
      if (!GameLoop()) {
        PaletteOff(GamePal);
        shut_down();
        return 0;
      }
      CopyBufToPal(GamePal, palette.data());
      PaletteOff(GamePal);
    } while (ManDeath);
  }
  shut_down();
  return 0;
}
