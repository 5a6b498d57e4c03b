// PIXCARVE bmpfile: a 256-colour BMP to a sprite image (.SPR) and a palette
// block (.PAL), after showing the picture until a key is pressed.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pixcarve {

// The progress display's state, shared in form with BYTEWEAVE.
extern std::FILE* in;      // the input, opened only to see that it exists
extern std::FILE* out;     // the output being written
extern float file_lenght;  // bytes of the body being written
extern float x;            // 1-based number of the byte just written
extern std::uint16_t procent;      // tenths of the body written, last computed
extern std::uint16_t tmp_procent;  // tenths last shown
extern std::uint8_t curs_x;        // where the next stars go
extern std::uint8_t curs_y;

// The text cursor to (curs_x, curs_y).
void SetCursor();
// The empty bar where the cursor stands; the stars start inside it.
void Skobki();
// A pair of stars for each new tenth of the body, then the cursor out of sight.
void PutProcent();

// The whole program. The machine is switched on with `power_on` just before
// the preview, so that usage and errors need no display. Returns the exit
// status: 0 after success or the usage text, 1 after an error message.
int PixcarveMain(int DosParam, char* Stroka[], void (*power_on)());

}  // namespace pixcarve
