// Small shared text routines: environment lookup, directory part of a path,
// next power of two, the legacy '#' newline rule and the byte-order query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The variable's value, or nothing when it is not set.
std::optional<std::string> Environment_GetVariable(const char* name);
// The path up to its last '\' or '/', with that separator when keepSeparator;
// empty when there is no separator or the result would be empty.
std::string Path_ExtractDirectory(const std::string& path, bool keepSeparator);
// Smallest power of two >= n; 0 for 0 and for n above 2^31.
uint32_t NextPowerOfTwo(uint32_t n);
// Turns '#' into a line feed and "\#" into '#', unless newStyleText (game
// header version 2 or later) leaves the text alone. Returns the code points.
int String_ConvertHashNewlines(std::string& text, bool newStyleText);
// Vertex data is never byte-swapped on this platform.
bool Platform_NeedsByteSwap();
