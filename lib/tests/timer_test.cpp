#include <gtest/gtest.h>

#include "keyboard.h"
#include "platform/clock.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "rtl/rtl.h"
#include "timer.h"

namespace {

int g_system_calls = 0;
void system_timer() {
  ++g_system_calls;
  pc::outp(0x20, 0x20);
}

int g_function_calls = 0;
std::uint8_t g_guard_seen = 0;
void registered() {
  ++g_function_calls;
  g_guard_seen = libTimerFunc;
}

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::power_on_for_test();
    libTimer = 0;
    libfnTimer = nullptr;
    g_system_calls = g_function_calls = 0;
    pc::setvect(8, system_timer);
  }
  void TearDown() override { DosTimer(); }
};

void run_for_seconds(int seconds) { pc::wait_until(pc::now() + seconds * pc::kSecond); }

TEST_F(Timer, RatesGiveTheTabledFactorsDivisorsAndTicks) {
  const struct {
    std::uint16_t rate, factor, divisor;
    double per_second;
  } cases[] = {{1, 2, 32767, 36.414},   {35, 2, 32767, 36.414}, {53, 2, 32767, 36.414}, {54, 3, 21845, 54.620},
               {72, 4, 16383, 72.830},  {100, 5, 13107, 91.034}, {1000, 55, 1191, 1001.8}};
  for (const auto& c : cases) {
    SetUp();
    GamesTimer(c.rate);
    EXPECT_EQ(libTimerFreq, c.factor) << "rate " << c.rate;
    EXPECT_EQ(pc::pit_divisor0(), c.divisor) << "rate " << c.rate;
    run_for_seconds(10);
    EXPECT_NEAR(libCounter / 10.0, c.per_second, 0.11) << "rate " << c.rate;
    // The system's handler runs on every factor-th tick: at its own 18.2 Hz.
    EXPECT_EQ(g_system_calls, libCounter / c.factor) << "rate " << c.rate;
    TearDown();
  }
}

TEST_F(Timer, TheRegisteredFunctionRunsOnEveryTickOnceRegistered) {
  GamesTimer(1);
  run_for_seconds(1);
  EXPECT_EQ(g_function_calls, 0) << "nothing registered yet";
  EXPECT_EQ(libCounter, 36);
  SetTimerFunc(registered);
  const std::uint16_t before = libCounter;
  run_for_seconds(1);
  EXPECT_EQ(g_function_calls, libCounter - before);
  EXPECT_EQ(g_guard_seen, 1) << "the guard is up while it runs";
  EXPECT_EQ(libTimerFunc, 0);
  const int calls = g_function_calls;
  GamesTimer(1);  // a new rate forgets the function
  run_for_seconds(1);
  EXPECT_EQ(g_function_calls, calls);
}

TEST_F(Timer, InstallAndRemoveAreGuarded) {
  DosTimer();  // not installed: vector and rate untouched
  EXPECT_EQ(pc::getvect(8), system_timer);
  EXPECT_EQ(pc::pit_divisor0(), 65536u);
  GamesTimer(1);
  GamesTimer(72);  // installed twice: the saved vector stays the system's
  EXPECT_EQ(libFunTmOldInter, system_timer);
  EXPECT_EQ(libTimerFreq, 4);
  DosTimer();
  EXPECT_EQ(pc::getvect(8), system_timer);
  EXPECT_EQ(pc::pit_divisor0(), 65535u) << "the library restores 65535, not the BIOS's 65536";
  EXPECT_EQ(libTimer, 0);
  const int calls = g_system_calls;
  run_for_seconds(10);
  EXPECT_NEAR((g_system_calls - calls) / 10.0, 18.2068, 0.11);
}

TEST_F(Timer, PausesRunAtHalfLengthUnderTheGameTimer) {
  pc::Nanos start = pc::now();
  rtl::delay(400);
  EXPECT_NEAR(static_cast<double>(pc::now() - start) / 1e6, 400.0, 0.1);
  GamesTimer(1);
  start = pc::now();
  rtl::delay(400);
  EXPECT_NEAR(static_cast<double>(pc::now() - start) / 1e6, 200.0, 6.5);
}

TEST_F(Timer, EveryTickEndsWithItsEndOfInterrupt) {
  // A handler that forgot its EOI would hold off the keyboard for ever.
  GamesTimer(1);
  libKeyboard = 0;
  VornikKeyboard();
  run_for_seconds(1);
  pc::keyboard_raw(0x39);
  run_for_seconds(1);
  EXPECT_EQ(GetKey(32), 1);
  DosKeyboard();
}

}  // namespace
