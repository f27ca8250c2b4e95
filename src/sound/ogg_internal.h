// What the Ogg streaming channels and the sync groups share.
#pragma once

#include <tremor/ivorbisfile.h>

#include <cstddef>

#include "sound/ogg.h"
#include "sound/sound.h"

constexpr int32_t kOggBlockBytes = 16384;

// Opens the decoder on a sound: its external file when streamed, else its compressed bytes
// through `memory` (which must outlive the decoder). False with the error text filled.
bool OggOpenSound(const CSound* s, OggVorbis_File* vf, OggMemorySource* memory, char* error,
                  size_t errorSize);
