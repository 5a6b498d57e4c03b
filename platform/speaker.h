// The PC speaker: channel 2 of the PIT gated by bits 0 and 1 of port 0x61.
#pragma once

#include <cstdint>

namespace pc {

// Port 0x61 written from outside the program (the machine's power switch).
void speaker_port_write(std::uint8_t value);

// Makes the last programming of the speaker take effect (see speaker.cpp).
void speaker_settle();

// The pitch now sounding, in hertz; 0 when silent.
double speaker_hz();

void speaker_reset();

}  // namespace pc
