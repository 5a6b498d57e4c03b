// A small scene faded in, held for about a second and faded out, over and
// over, until the machine is switched off.
#include <cstdint>

#include "demo_scene.h"
#include "palette.h"
#include "platform/machine.h"
#include "screen.h"

namespace {

constexpr int kHoldFrames = 70;  // 70.086 frames a second in mode 13h

// WaitDisplayVrt returns at once inside a retrace, so first let the current
// one end: each pass is then one whole frame.
void HoldFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    while (GetDisplayVrt() != 0) {
    }
    WaitDisplayVrt();
  }
}

}  // namespace

int main() {
  pc::power_on();
  SetDisplayMode(1);
  SetVirScreen(Screen());
  ClearScreen(0);
  demo::DrawScene();

  PaletteBlock shown{};
  for (;;) {
    PaletteNull(shown.data());
    SetDisplayPal(shown.data());
    PaletteMorph(shown.data(), demo::kScenePalette.data());
    HoldFrames(kHoldFrames);
    PaletteOff(shown.data());
  }
}
