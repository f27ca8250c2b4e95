// The table of the ten best scores, kept in "hiscore.dat" in the save area.
#pragma once

#include <cstdint>

inline constexpr int32_t kHighscorePlaces = 10;

// Every place back to "<nobody>" with 0; the dirty flag is not touched.
void Highscore_Clear();
// Loads "hiscore.dat" from the save area over the table (a missing or foreign file leaves it)
// and installs the table behind the interaction built-ins. Clears the dirty flag.
void Highscore_Init();
// Writes the file when the table changed since it was loaded or saved. A failed write logs
// "ERROR!!! :: Failed to write file: %s" and keeps the table dirty.
void Highscore_Save();
// Inserts below every score not below it; nothing when it does not beat the tenth.
void Highscore_Add(const char* name, int32_t score);
// Place 1 to 10: its name ("" for a place without a name) and score; outside: "" and 0.
const char* Highscore_GetName(int32_t place);
int32_t Highscore_GetValue(int32_t place);
bool Highscore_IsDirty();
// Back to the process-start state (a cleared, clean table).
void Highscore_Reset();
