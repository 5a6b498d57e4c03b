// A tiny program for the machine's own tests: waits for a key, then sounds
// two tones on the speaker and falls silent.
#include "platform/machine.h"
#include "rtl/rtl.h"

int main() {
  pc::power_on();
  rtl::getch();
  rtl::sound(440);
  rtl::delay(500);
  rtl::sound(1000);
  rtl::delay(300);
  rtl::nosound();
  rtl::delay(100);
}
