// Console output of the file layer (internal to the data library).
#pragma once

// printf-style line on the debug console (failed operations); nothing when
// the console is not installed. Outside text goes in as arguments only.
void Files_LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same on the output console (warnings).
void Files_LogOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
