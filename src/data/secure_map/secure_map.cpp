// Secure map files: the machine header from /etc/machine-id, the saved form (header and the
// base64 of the map's JSON text) in files and buffers, and the four ds_map_secure_* built-ins.
#include "data/secure_map.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "data/digest.h"
#include "data/files.h"
#include "data/json_convert.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

// Combined with the identity character the header inserts; the constant depends on whether
// that character's position is even or odd. Data saved with other constants is refused.
constexpr uint8_t kInsertKeyEven = 0x5A;
constexpr uint8_t kInsertKeyOdd = 0xA7;

std::optional<std::string> g_identityOverride;  // tests: the identity in place of the file's

// SHA-1 of a text and its terminating zero byte.
void Digest(const std::string& text, SHA1Context* ctx) {
  SHA1_Reset(ctx);
  SHA1_Input(ctx, text.c_str(), int64_t(text.size()) + 1);
  SHA1_Result(ctx);
}

}  // namespace

void SecureMap_SetMachineIdentity(const char* identity) {
  if (identity == nullptr) {
    g_identityOverride.reset();
  } else {
    g_identityOverride = identity;
  }
}

std::string SecureMap_MachineIdentity() {
  if (g_identityOverride) return *g_identityOverride;
  std::string id;
  if (FILE* f = fopen("/etc/machine-id", "rb")) {
    char line[256];
    if (fgets(line, sizeof line, f) != nullptr) id = line;
    fclose(f);
  }
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' '))
    id.pop_back();
  return id.empty() ? std::string("NOT SUPPORTED") : id;
}

std::string SecureSave_MachineHeader() {
  const std::string id = SecureMap_MachineIdentity();
  const size_t length = id.size();
  const size_t k = size_t(static_cast<unsigned char>(id[2 % length])) % length;
  const uint8_t key = (k % 2 == 0) ? kInsertKeyEven : kInsertKeyOdd;
  char insert[8];
  snprintf(insert, sizeof insert, "%03d", int(static_cast<unsigned char>(id[k]) ^ key));
  const std::string salted = id.substr(0, k) + insert + id.substr(k);
  SHA1Context a;
  SHA1Context b;
  Digest(salted, &a);
  Digest(insert, &b);
  char header[SECURE_HEADER_LENGTH + 1];
  for (int i = 0; i < 5; ++i) {
    snprintf(header + i * 16, 17, "%08x%08x", a.hash[i], b.hash[i]);
  }
  return std::string(header, SECURE_HEADER_LENGTH);
}

bool SecureSave_CheckHeader(const char* stored) {
  const std::string header = SecureSave_MachineHeader();
  for (int at = 0; at < SECURE_HEADER_LENGTH; at += 8) {
    if (std::memcmp(stored + at, header.data() + at, 8) != 0) return false;
  }
  return true;
}

std::string SecureMap_Encode(int32_t map) {
  std::string json;
  if (!Json_DsMapToText(map, json)) json = "{ }";
  // The text's zero byte is encoded with it.
  std::vector<char> b64(size_t(Base64_EncodedSize(int64_t(json.size()) + 1)));
  Base64_Encode(b64.data(), json.c_str(), int64_t(json.size()) + 1);
  return SecureSave_MachineHeader() + b64.data();
}

int32_t SecureMap_Decode(const char* bytes, size_t length) {
  if (bytes == nullptr || length < size_t(SECURE_HEADER_LENGTH)) return -1;
  char header[SECURE_HEADER_LENGTH + 1] = {};
  std::memcpy(header, bytes, SECURE_HEADER_LENGTH);
  if (!SecureSave_CheckHeader(header)) return -1;
  // The base64 text ends at the end of the data or at its first zero byte.
  const std::string text(bytes + SECURE_HEADER_LENGTH,
                         strnlen(bytes + SECURE_HEADER_LENGTH, length - SECURE_HEADER_LENGTH));
  std::vector<uint8_t> decoded((text.size() + 1) * 3 / 4 + 4, 0);
  Base64_Decode(text.c_str(), int64_t(decoded.size()), decoded.data(), true);
  return Json_TextToDsMap(reinterpret_cast<const char*>(decoded.data()), -1);
}

namespace {

void F_SecureSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  const int32_t map = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  const std::string data = SecureMap_Encode(map);
  LoadSave_WriteSaveFile(name, data.data(), data.size());
}

void F_SecureLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  std::string path;
  LoadSave_ResolveSavePath(path, Arg_GetString(args, 0));
  std::string bytes;
  if (path.empty() || !LoadSave_ReadWholeFile(path, bytes)) return;
  RValue_SetReal(result, SecureMap_Decode(bytes.data(), bytes.size()));
}

void F_SecureSaveBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t map = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  RValue text;
  RValue_MakeString(text, SecureMap_Encode(map).c_str());
  RValue_SetReal(result, -1.0);
  result.real = Buffer_Write(buffer, BUFFER_TEXT, text);
}

void F_SecureLoadBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (buffer == nullptr) return;
  const int32_t size = buffer->size;
  char header[SECURE_HEADER_LENGTH + 1] = {};
  if (buffer->Read(header, 1, SECURE_HEADER_LENGTH) != SECURE_HEADER_LENGTH) return;
  if (!SecureSave_CheckHeader(header)) return;
  // The rest of the buffer from its position (a wrap buffer continues at its start), with room
  // for a terminating zero.
  const int32_t want = size - SECURE_HEADER_LENGTH;
  if (want <= 0) return;
  std::string data(header, SECURE_HEADER_LENGTH);
  std::vector<char> rest(size_t(want) + 1, 0);
  const int32_t got = buffer->Read(rest.data(), 1, want);
  data.append(rest.data(), size_t(got > 0 ? got : 0));
  RValue_SetReal(result, SecureMap_Decode(data.data(), data.size()));
}

const BuiltinListEntry kSecureBuiltins[] = {
    {"ds_map_secure_save", F_SecureSave, 2},
    {"ds_map_secure_load", F_SecureLoad, 1},
    {"ds_map_secure_load_buffer", F_SecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_SecureSaveBuffer, 2},
};

}  // namespace

const BuiltinListEntry* Function_SecureMapList(int32_t* count) {
  *count = int32_t(sizeof kSecureBuiltins / sizeof kSecureBuiltins[0]);
  return kSecureBuiltins;
}

void SecureMap_Register() {
  for (const BuiltinListEntry& e : kSecureBuiltins)
    Function_Replace(e.name, e.routine);
}

BuiltinRoutine SecureMap_FindRoutine(const char* name) {
  return Function_FindInTable(kSecureBuiltins, name);
}
