// PIXCARVE bmpfile: a 256-colour BMP to a sprite image (.SPR) and a palette
// block (.PAL), after showing the picture until a key is pressed.
#pragma once

#include <cstdint>

#include "progress.h"

namespace pixcarve {

extern float file_lenght;  // bytes of the body being written
extern float x;            // 1-based number of the byte just written
// The progress display's state, shared in form with BYTEWEAVE: the tenths of
// the body last computed and last shown, and where the next stars go.
using progress::curs_x;
using progress::curs_y;
using progress::procent;
using progress::tmp_procent;

// The text cursor to (curs_x, curs_y).
void SetCursor();
// The empty bar where the cursor stands; the stars start inside it.
void Skobki();
// A pair of stars for each new tenth of the body, then the cursor out of sight.
void PutProcent();

// The whole program. The machine is switched on with `power_on` just before
// the preview, so that usage and errors need no display, and off after it.
// Returns the exit status: 0 after success or the usage text, 1 after an
// error message. A stop asked for during the run ends the process: by the
// signal that asked, or with status 1 and a line on standard error when the
// window was closed; nothing of the outputs is left half-written.
int PixcarveMain(int DosParam, char* Stroka[], void (*power_on)());

}  // namespace pixcarve
