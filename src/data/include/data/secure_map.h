// Secure map files: a ds_map saved to a file or a buffer as a machine-bound header followed by
// the base64 of the map's JSON text, and loaded back only on the same machine. The form is
// obfuscation bound to the machine, not encryption.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/builtins.h"

// Characters of the machine header.
inline constexpr int32_t SECURE_HEADER_LENGTH = 80;

// Overrides the machine identity (tests); null goes back to /etc/machine-id.
void SecureMap_SetMachineIdentity(const char* identity);
// The identity the header is computed from: the first line of /etc/machine-id, or "NOT
// SUPPORTED" when it cannot be read.
std::string SecureMap_MachineIdentity();
// The 80 lowercase hexadecimal characters of this machine's header.
std::string SecureSave_MachineHeader();
// True when the 80 characters at `stored` equal this machine's header.
bool SecureSave_CheckHeader(const char* stored);

// The bytes a save writes for a map (header, then base64 of the JSON text and its zero byte);
// a number that names no map saves "{ }".
std::string SecureMap_Encode(int32_t map);
// A new map from saved bytes, or -1 (wrong header, text that does not parse).
int32_t SecureMap_Decode(const char* bytes, size_t length);

// ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer, ds_map_secure_save_buffer.
const BuiltinListEntry* Function_SecureMapList(int32_t* count);
// Replaces the placeholder routines the ds registration list holds under those four names.
void SecureMap_Register();
BuiltinRoutine SecureMap_FindRoutine(const char* name);
