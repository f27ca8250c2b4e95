// Small text and memory helpers used throughout the runtime.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocation tag of the runtime's string and builder blocks.
inline constexpr const char* TAG_CODE_MAIN = "Files/Code/Code_Main";

// A copy of text in a new memory-manager block; null for null.
char* Text_Duplicate(const char* text);
// A new block holding a followed by b; a copy of the other when one is null;
// null when both are.
char* Text_Concat(const char* a, const char* b);
// printf-style into buffer[size] (truncated, always terminated when size > 0);
// returns the length written or -1 on error.
int Text_Format(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Bounded form: refuses a text that does not fit (buffer left empty, -1).
int Text_FormatN(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes value in radix 2..36 into buffer (at least 34 bytes); a '-' sign only
// in radix 10, other radices show the 32-bit pattern. Returns buffer. An
// invalid radix gives the empty text.
char* Text_IntToString(int32_t value, char* buffer, int radix);
// Position of the first NUL within maximum bytes, else maximum.
size_t Text_BoundedLength(const char* text, size_t maximum);
// The empty text.
const char* String_Empty();

// Memory-manager forwarders with the runtime's allocation tag (zeroed).
void* MemAlloc_CodeMain(uint64_t size);
void* MemRealloc_CodeMain(void* p, uint64_t size);
void MemFree(void* p);
void MemFree_ArrayItems(void* items);
