// The PC as a program sees it: the I/O ports, the software interrupts and
// their registers, the interrupt vectors, the display adapter's memory, and
// the waits (a poll, a pause until a moment). The program side (the run-time
// library, the display library, the tools) reaches the machine only here.
#pragma once

#include "bios.h"
#include "clock.h"
#include "pic.h"
#include "ports.h"
#include "program_image.h"
#include "timeline.h"
#include "vga.h"
