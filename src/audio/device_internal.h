// Device pieces shared inside the library: the SDL back ends and the error peek.
#pragma once

#include <cstdint>

#include "audio/kzopenal.h"

// The SDL output device (the default the factory makes).
ALCdevice_struct* KZOpenAL_NewSdlDevice();
// An SDL capture device opened by name at 16 kHz mono 16-bit; null when it can not be opened.
ALCdevice_struct* KZOpenAL_NewSdlCaptureDevice(const char* name);
// The names of the capture devices, each NUL-terminated, the list ended by an empty name.
const char* KZOpenAL_CaptureDeviceList();

// The pending error without clearing it.
int32_t KZOpenAL_PeekError();
