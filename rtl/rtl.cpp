#include "rtl.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/pc.h"
#include "platform/pit.h"

namespace rtl {
namespace {

std::uint8_t g_attribute = 0x07;
std::uint32_t g_seed = 1;

// Free conventional memory once the game is loaded: the heap runs from the
// end of the program (segment 0x2E50) to the top of DOS memory (0x9FC0).
constexpr std::uint32_t kHeapBytes = (0x9FC0 - 0x2E50) * 16;
std::uint32_t g_heap_used = 0;
std::map<void*, std::uint32_t> g_blocks;  // what each block took from the heap
// getch's second byte of an extended key, given at its next call.
int g_pending_scan = -1;

// The library's state belongs to one run of the program: a machine switched
// on afresh (as tests do, many times in one process) starts it afresh.
void this_run() {
  static std::uint64_t run = ~std::uint64_t{0};
  if (pc::power_ons() == run) return;
  run = pc::power_ons();
  rtl_reset();
}

// DOS hands out whole paragraphs, one more for the block's header.
std::uint32_t paragraphs_for(std::uint32_t bytes) { return ((bytes + 15) / 16 + 1) * 16; }

// A read of the count takes three port accesses.
constexpr pc::Nanos kReadSpan = 4 * pc::kContactCost;

std::uint16_t read_channel0() {
  pc::outp(0x43, 0x00);  // latch channel 0's count
  const std::uint8_t low = pc::inp(0x40);
  const std::uint8_t high = pc::inp(0x40);
  return static_cast<std::uint16_t>(high << 8 | low);
}

}  // namespace

void delay(unsigned ms) {
  // The count falls by 2 each PIT clock, 2 x 1193.182 a millisecond. The
  // pause adds up what it sees fall, taking every restart of the count for
  // one from 65536: with a faster timer each restart counts as more time than
  // passed, so the pause ends early, as the game's timing expects.
  constexpr double kUnitsPerMs = 2 * pc::kPitHz / 1000.0;
  const auto target = static_cast<std::uint64_t>(ms * kUnitsPerMs);
  std::uint64_t seen = 0;
  std::uint16_t last = read_channel0();
  while (seen < target) {
    const std::uint16_t count = read_channel0();
    seen += static_cast<std::uint16_t>(last - count);
    last = count;
    if (seen >= target) break;
    // Until the count reaches the target or starts over there is nothing new
    // to see: a polling loop would only read a falling count until then. It
    // reads once just before the restart and once just after, as a loop
    // polling all along would.
    const double units_left = static_cast<double>(target - seen);
    const pc::Nanos t = pc::now();
    const pc::Nanos at_target = t + static_cast<pc::Nanos>(units_left / kUnitsPerMs * 1e6) + 1;
    const pc::Nanos restart = pc::pit_next_reload0(t);
    // A wait ends at its moment exactly, in a window as headless.
    const pc::Nanos look = restart - t > 2 * kReadSpan ? restart - kReadSpan : restart + 1;
    pc::wait_until(std::min(at_target, look));
  }
}

void sound(unsigned hz) {
  if (hz <= 18) return;
  const unsigned divisor = 1193181 / hz;
  const std::uint8_t gates = pc::inp(0x61);
  if ((gates & 3) == 0) {
    pc::outp(0x61, gates | 3);
    pc::outp(0x43, 0xB6);
  }
  pc::outp(0x42, static_cast<std::uint8_t>(divisor));
  pc::outp(0x42, static_cast<std::uint8_t>(divisor >> 8));
}

void nosound() { pc::outp(0x61, pc::inp(0x61) & 0xFC); }

void textattr(std::uint8_t attribute) {
  this_run();
  g_attribute = attribute;
}

namespace {

// The formatted text of a printf-style call, as the library's 1 KiB buffer holds it.
std::string formatted(const char* format, va_list args, int& length) {
  char text[1024];
  length = std::vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = 0;
  const std::string text = formatted(format, args, length);
  va_end(args);
  this_run();
  pc::write_text(text.c_str(), g_attribute);
  return length;
}


int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = 0;
  const std::string text = formatted(format, args, length);
  va_end(args);
  std::string translated;
  for (const char* p = text.c_str(); *p; ++p) {
    if (*p == '\n') translated += '\r';
    translated += *p;
  }
  pc::write_text(translated.c_str(), 0x07);
  return length;
}

int getch() {
  this_run();
  if (g_pending_scan >= 0) {
    const int scan = g_pending_scan;
    g_pending_scan = -1;
    return scan;
  }
  pc::Regs regs;
  regs.ax = 0x0000;
  pc::int86(0x16, regs);
  if (regs.al() == 0) g_pending_scan = regs.ah();
  return regs.al();
}

std::uint32_t farcoreleft() {
  this_run();
  return kHeapBytes - g_heap_used;
}

void* farmalloc(std::uint32_t bytes) {
  this_run();
  const std::uint32_t needed = paragraphs_for(bytes);
  if (bytes == 0 || needed > farcoreleft()) return nullptr;
  // Zeroed, so that runs repeat; DOS would leave what lay there before.
  void* block = std::calloc(bytes, 1);
  if (!block) return nullptr;
  g_heap_used += needed;
  g_blocks[block] = needed;
  return block;
}

void farfree(void* block) {
  this_run();
  const auto found = g_blocks.find(block);
  if (found == g_blocks.end()) return;
  g_heap_used -= found->second;
  g_blocks.erase(found);
  std::free(block);
}

void gettime(int& hour, int& minute, int& second, int& hundredths) {
  pc::Regs regs;
  regs.ax = 0x2C00;
  pc::int86(0x21, regs);
  hour = regs.ch();
  minute = regs.cl();
  second = regs.dh();
  hundredths = regs.dl();
}

std::int64_t time() { return pc::dos_time(); }

// The DOS compiler's rand(): seed = seed x 22695477 + 1, the result bits 16-30.
constexpr std::uint32_t kRandMultiplier = 22695477;
constexpr std::uint32_t kRandIncrement = 1;

void srand(unsigned seed) {
  this_run();
  g_seed = seed;
}

int rand() {
  this_run();
  g_seed = g_seed * kRandMultiplier + kRandIncrement;
  return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

void rtl_reset() {
  g_attribute = 0x07;
  g_seed = 1;
  for (auto& [block, size] : g_blocks) std::free(block);
  g_blocks.clear();
  g_heap_used = 0;
  g_pending_scan = -1;
}

}  // namespace rtl
