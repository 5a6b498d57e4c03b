#include <gtest/gtest.h>

#include <vector>

#include "keyboard.h"
#include "platform/clock.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::power_on_for_test();
    libKeyboard = 0;
    libCharsCounter1 = libCharsCounter2 = 0;
    libBufferChars.fill(0);
    VornikKeyboard();
  }
  void TearDown() override { DosKeyboard(); }
};

// The controller delivers the bytes, one interrupt each.
void send(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t byte : bytes) pc::keyboard_raw(byte);
  pc::wait_until(pc::now() + static_cast<pc::Nanos>(bytes.size() + 1) * pc::kMillisecond);
}

TEST(KeyTable, TranslatesScanCodesAsTabled) {
  const struct {
    std::uint8_t scan, code;
  } cases[] = {{0x00, 0},   {0x01, 27},  {0x02, '1'}, {0x0A, '9'}, {0x0B, '0'}, {0x0C, '-'},  {0x0D, '='},
               {0x0E, 127}, {0x0F, 9},   {0x10, 'q'}, {0x1B, ']'}, {0x1C, 13},  {0x1D, 157},  {0x1E, 'a'},
               {0x28, '\''}, {0x29, 96}, {0x2A, 254}, {0x2B, '\\'}, {0x35, '/'}, {0x36, 182}, {0x37, 224},
               {0x38, 184}, {0x39, 32},  {0x3A, 0},   {0x3B, 187}, {0x44, 196}, {0x45, 0},    {0x46, 0},
               {0x47, 199}, {0x48, 173}, {0x49, 201}, {0x4A, 45},  {0x4B, 172}, {0x4C, 53},   {0x4D, 174},
               {0x4E, 43},  {0x4F, 239}, {0x50, 175}, {0x51, 209}, {0x52, 210}, {0x53, 211},  {0x54, 0},
               {0x56, 0},   {0x57, 215}, {0x58, 216}, {0x59, 0},   {0x7F, 0}};
  for (const auto& c : cases) EXPECT_EQ(libKeyMsg[c.scan], c.code) << "scan code " << int{c.scan};
}

TEST_F(Keyboard, AKeyIsHeldFromItsMakeToItsBreak) {
  EXPECT_EQ(GetKey(172), 0);
  send({0x4B});  // keypad 4
  EXPECT_EQ(GetKey(172), 1);
  EXPECT_EQ(GetKey(172), 1) << "a level, not an event";
  send({0xCB});
  EXPECT_EQ(GetKey(172), 0);
  // The separate cursor key comes behind 0xE0 and gives the same key code.
  send({0xE0, 0x4B});
  EXPECT_EQ(GetKey(172), 1);
  send({0xE0, 0xCB});
  EXPECT_EQ(GetKey(172), 0);
  EXPECT_EQ(libBufferKeyboard[172 / 8] >> 8, 0) << "the high byte stays 0";
}

TEST_F(Keyboard, ThePrefixByteReleasesKeyCodeZero) {
  send({0x3A});  // Caps Lock has key code 0
  EXPECT_EQ(GetKey(0), 1);
  send({0xE0});
  EXPECT_EQ(GetKey(0), 0);
}

TEST_F(Keyboard, KeysSharingACodeShareItsState) {
  send({0x06, 0x4C});  // main-row 5 and keypad 5
  EXPECT_EQ(GetKey(53), 1);
  send({0xCC});        // keypad 5 released, main-row 5 still down
  EXPECT_EQ(GetKey(53), 0);
  send({0x2A, 0x1E});  // Shift and A: only lower-case codes exist
  EXPECT_EQ(GetKey(97), 1);
  EXPECT_EQ(GetKey(65), 0);
}

TEST_F(Keyboard, TheRingKeepsTheLastSixteenMakeCodes) {
  EXPECT_EQ(GetChar(0), 0) << "empty";
  ResetKeyChars();
  const std::uint8_t scans[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                  0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
  for (std::uint8_t scan : scans) send({scan, static_cast<std::uint8_t>(scan | 0x80)});
  for (std::uint8_t scan : scans) EXPECT_EQ(GetChar(0), libKeyMsg[scan]);
  EXPECT_EQ(GetChar(0), 0);

  // With the read counter not 0, n makes since the last read leave the newest
  // n mod 16 readable: 16 read as none, 18 as the newest 2.
  const struct {
    int makes;
    int readable;
  } cases[] = {{3, 3}, {16, 0}, {18, 2}, {32, 0}};
  for (const auto& c : cases) {
    ResetKeyChars();
    send({0x02});
    ASSERT_EQ(GetChar(0), '1');
    for (int i = 0; i < c.makes; ++i) send({static_cast<std::uint8_t>(0x10 + i % 10)});
    int read = 0;
    std::uint8_t last = 0;
    while (const std::uint8_t code = GetChar(0)) {
      last = code;
      ++read;
    }
    EXPECT_EQ(read, c.readable) << c.makes << " makes";
    if (c.readable > 0) {
      EXPECT_EQ(last, libKeyMsg[0x10 + (c.makes - 1) % 10]);
    }
  }
}

TEST_F(Keyboard, RepeatsAndModifiersGoIntoTheRingToo) {
  ResetKeyChars();
  send({0x1E, 0x1E, 0x2A, 0x3A});  // a, its auto-repeat, Shift, Caps Lock (code 0)
  EXPECT_EQ(GetChar(0), 'a');
  EXPECT_EQ(GetChar(0), 'a');
  EXPECT_EQ(GetChar(0), 254);
  EXPECT_EQ(libCharsCounter1, 4);
  EXPECT_EQ(GetChar(0), 0) << "a stored 0 reads like an empty ring";
  EXPECT_EQ(libCharsCounter2, 4);
}

TEST_F(Keyboard, GetCharWithWaitTakesTheNextKey) {
  ResetKeyChars();
  pc::keyboard_raw(0x39);
  EXPECT_EQ(GetChar(1), 32);
}

pc::Isr g_system_keyboard = nullptr;

TEST(KeyboardInstall, IsGuardedAndRestoresTheSystemHandler) {
  pc::power_on_for_test();
  libKeyboard = 0;
  g_system_keyboard = pc::getvect(9);
  DosKeyboard();  // not installed: nothing changes
  EXPECT_EQ(pc::getvect(9), g_system_keyboard);
  VornikKeyboard();
  EXPECT_EQ(pc::getvect(9), libKeyboardInterrupt);
  VornikKeyboard();  // installed twice: the saved vector stays the system's
  EXPECT_EQ(libFunKbOldInter, g_system_keyboard);
  DosKeyboard();
  EXPECT_EQ(pc::getvect(9), g_system_keyboard);
  EXPECT_EQ(libKeyboard, 0);
}

TEST(KeyboardInstall, ClearsTheKeyStatesButNotTheRing) {
  pc::power_on_for_test();
  libKeyboard = 0;
  libBufferKeyboard.fill(0xFF);
  libCharsCounter1 = 5;
  VornikKeyboard();
  for (const std::uint16_t entry : libBufferKeyboard) EXPECT_EQ(entry, 0);
  EXPECT_EQ(libCharsCounter1, 5);
  DosKeyboard();
}

}  // namespace
