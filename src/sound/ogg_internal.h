// What the Ogg streaming channels and the sync groups share.
#pragma once

#include <tremor/ivorbisfile.h>

#include <cstdarg>
#include <cstddef>
#include <string>

#include "sound/ogg.h"
#include "sound/sound.h"

constexpr int32_t kOggBlockBytes = 16384;

class CMutex;

// Appends a formatted thread-side error to a group's error text (at most 2048 characters)
// under the group's lock; the main thread logs and clears it at its next update.
void OggAppendError(CMutex& lock, std::string& errorText, const char* format, va_list args);

// Opens the decoder on a sound: its external file when streamed, else its compressed bytes
// through `memory` (which must outlive the decoder). False with the error text filled.
bool OggOpenSound(const CSound* s, OggVorbis_File* vf, OggMemorySource* memory, char* error,
                  size_t errorSize);
