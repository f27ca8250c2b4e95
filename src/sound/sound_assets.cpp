// The sound table: SOND entries, the audio groups' names, binding AUDO entries to sounds and
// preparing sounds into library buffers.
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "host/game_image.h"
#include "sound/ogg.h"
#include "sound/sound.h"
#include "sound_internal.h"

namespace {

constexpr uint32_t kSoundEntryBytes = 36;

std::vector<std::unique_ptr<CSound>> g_sounds;            // index = sound id; null slots allowed
std::vector<std::optional<std::string>> g_soundNames;     // the same indices
std::vector<std::optional<std::string>> g_groupNames;     // one per audio group (ids 0 .. n-1)

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Kind code to (streamed, compressed, decode on load).
void ApplyKind(CSound* s, int32_t kind) {
  s->streamed = kind >= 1 && kind <= 100;
  s->compressed = (kind >= 1 && kind <= 100) || kind == 102;
  s->decodeOnLoad = kind == 103;
}

}  // namespace

std::vector<std::unique_ptr<CSound>>& Sound_Table() {
  return g_sounds;
}

bool Audio_Load(const ChunkView& chunk) {
  LoadingConsole->Print("Audio_Load()\n");
  const GameImage& image = *chunk.image;
  uint32_t n = 0;
  if (!chunk.Word(0, &n) || !chunk.HasWords(1, n))
    return ChunkError(chunk, "%u sound entries do not fit the body", n);
  std::vector<std::unique_ptr<CSound>> sounds(n);
  std::vector<std::optional<std::string>> names(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = 0;
    chunk.Word(1 + uint64_t(i), &at);
    if (at == 0) continue;
    if (!Image_Contains(image, at, kSoundEntryBytes))
      return ChunkError(chunk, "sound %u at offset %u lies outside the file", i, at);
    const uint8_t* e = image.data + at;
    const char* name = nullptr;
    const char* fileName = nullptr;
    if (!Image_Text(image, Get32(e), &name) || !Image_Text(image, Get32(e + 12), &fileName))
      return ChunkError(chunk, "sound %u: a name offset is not a text inside the file", i);
    auto s = std::make_unique<CSound>();
    ApplyKind(s.get(), int32_t(Get32(e + 4)));
    if (fileName) {
      s->fileName = fileName;
      s->hasFileName = true;
    }
    float volume;
    std::memcpy(&volume, e + 20, 4);
    s->gain = volume;
    s->audioGroup = int32_t(Get32(e + 28));
    s->dataIndex = int32_t(Get32(e + 32));
    sounds[i] = std::move(s);
    if (name) names[i] = std::string(name);
  }
  Sound_FreeTables();
  g_sounds = std::move(sounds);
  g_soundNames = std::move(names);
  return true;
}

bool AudioGroup_Load(const ChunkView& chunk) {
  LoadingConsole->Print("AudioGroup_Load()\n");
  const GameImage& image = *chunk.image;
  uint32_t n = 0;
  if (!chunk.Word(0, &n) || !chunk.HasWords(1, n))
    return ChunkError(chunk, "%u audio groups do not fit the body", n);
  std::vector<std::optional<std::string>> groups(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = 0, nameOffset = 0;
    chunk.Word(1 + uint64_t(i), &at);
    if (at == 0) continue;
    const char* name = nullptr;
    if (!Image_U32(image, at, &nameOffset) || !Image_Text(image, nameOffset, &name))
      return ChunkError(chunk, "audio group %u at offset %u lies outside the file", i, at);
    if (name) groups[i] = std::string(name);
  }
  g_groupNames = std::move(groups);
  AudioGroups_Init(int32_t(n));
  return true;
}

std::string Audio_CheckAudioData(const uint8_t* body, uint32_t size, const uint8_t* base,
                                 uint64_t baseSize) {
  if (size < 4) return "the body holds no entry count";
  uint32_t n = Get32(body);
  if (uint64_t(n) > (uint64_t(size) - 4) / 4) return std::to_string(n) + " entries do not fit the body";
  uint64_t start = uint64_t(body - base);
  uint64_t end = start + size;
  if (end > baseSize) return "the body lies outside its file";
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t at = Get32(body + 4 + 4 * uint64_t(k));
    if (at == 0) continue;
    if (at < start || uint64_t(at) + 4 > end)
      return "entry " + std::to_string(k) + " at offset " + std::to_string(at) +
             " lies outside the body";
    uint32_t bytes = Get32(base + at);
    if (uint64_t(at) + 4 + bytes > end)
      return "entry " + std::to_string(k) + " of " + std::to_string(bytes) +
             " bytes runs past the body";
  }
  return {};
}

void Audio_WAVs(const uint8_t* body, uint32_t size, const uint8_t* base, int32_t group) {
  LoadingConsole->Print("Audio_WAVs()\n");
  uint32_t n = size >= 4 ? Get32(body) : 0;
  for (auto& s : g_sounds) {
    if (!s) continue;
    if (g_groupNames.empty()) s->audioGroup = 0;
    if (s->audioGroup != group) continue;
    // A negative index names no entry, as one past the table does.
    if (s->dataIndex < 0 || uint32_t(s->dataIndex) >= n) continue;
    uint32_t at = Get32(body + 4 + 4 * uint64_t(s->dataIndex));
    s->data = at == 0 ? nullptr : base + at;
  }
}

bool Audio_WAVsChunk(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  std::string problem =
      Audio_CheckAudioData(chunk.At(0), chunk.length, image.data, uint64_t(image.size));
  if (!problem.empty()) return ChunkError(chunk, "%s", problem.c_str());
  Audio_WAVs(chunk.At(0), chunk.length, image.data, 0);
  return true;
}

void Audio_PrepareSound(CSound* s, int32_t group) {
  if (Audio_SwitchedOff() || !s || !s->data) return;
  if (g_groupNames.empty()) s->audioGroup = 0;
  else if (s->audioGroup != group) return;
  uint32_t size = Get32(s->data);
  const uint8_t* bytes = s->data + 4;
  if (size > uint32_t(INT32_MAX)) return;
  if (s->streamed) return;  // the external file is found at first play
  if (s->decodeOnLoad) {
    // A sound whose data does not decode keeps no buffer and plays silently.
    s->compressedData = bytes;
    s->compressedSize = int32_t(size);
    if (int32_t id = DecompressOgg(s)) s->libraryBuffer = id;
    return;
  }
  if (s->compressed) {
    s->compressedData = bytes;
    s->compressedSize = int32_t(size);
    return;
  }
  // A failed image gives 0 (the library's own error): the sound keeps no buffer. Group load
  // threads run this too, so the shared last error is neither read nor cleared here.
  int32_t id = alBufferFromWav(bytes, int32_t(size));
  if (id != 0) s->libraryBuffer = id;
}

void Audio_PrepareDefaultGroupSounds() {
  if (Audio_SwitchedOff() || !Audio_IsAvailable()) return;
  AudioGroups_BuildLists();
  for (auto& s : g_sounds)
    if (s) Audio_PrepareSound(s.get(), 0);
}

CSound* Audio_LookupSound(int32_t id) {
  if (id >= kBufferSoundIdBase && id < kFirstVoiceId) return Audio_LookupScriptSound(id);
  if (id >= 0 && size_t(id) < g_sounds.size()) return g_sounds[size_t(id)].get();
  return nullptr;
}

int32_t Audio_FindSoundByName(const char* name) {
  if (!name) return -1;
  int32_t found = -1;
  for (size_t i = 0; i < g_soundNames.size(); ++i)
    if (g_soundNames[i] && *g_soundNames[i] == name) found = int32_t(i);
  return found;
}

namespace {

// A voice id stands for the sound it plays (-1 when no voice has it).
int32_t SoundOfVoice(int32_t id) {
  if (id < kFirstVoiceId || !Audio_IsAvailable()) return id;
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i)
    if (Audio_VoiceAt(i)->voiceId == id) return Audio_VoiceAt(i)->soundId;
  return -1;
}

}  // namespace

const char* Audio_GetName(int32_t id) {
  id = SoundOfVoice(id);
  const char* name = Audio_GetSoundName(id);
  return id >= 0 && size_t(id) < g_sounds.size() && name ? name : "<undefined>";
}

int32_t Audio_GetSoundCount() {
  return int32_t(g_soundNames.size());
}

const char* Audio_GetSoundName(int32_t index) {
  if (index < 0 || size_t(index) >= g_soundNames.size() || !g_soundNames[size_t(index)])
    return nullptr;
  return g_soundNames[size_t(index)]->c_str();
}

bool Audio_Exists(int32_t id) {
  if (Audio_SwitchedOff()) return false;
  if (id >= kFirstVoiceId) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  if (id >= kPlayQueueIdBase && id < kFirstVoiceId) return true;
  return id >= 0 && size_t(id) < g_sounds.size() && g_sounds[size_t(id)] != nullptr;
}

float Audio_SoundLength(int32_t id) {
  if (Audio_SwitchedOff() || !Audio_IsAvailable()) return -1.0f;
  id = SoundOfVoice(id);
  CSound* s = Audio_LookupSound(id);
  if (!s) return -1.0f;
  if (s->length > 0) return s->length;
  if (Audio_IsOggSound(s)) {
    COggAudio::QueryInfo(s);
    return s->length;
  }
  if (s->libraryBuffer <= 0) return -1.0f;
  int32_t size = 0, channels = 0, bits = 0, frequency = 0;
  alGetError();
  alGetBufferi(s->libraryBuffer, AL_SIZE, &size);
  alGetBufferi(s->libraryBuffer, AL_CHANNELS, &channels);
  alGetBufferi(s->libraryBuffer, AL_BITS, &bits);
  alGetBufferi(s->libraryBuffer, AL_FREQUENCY, &frequency);
  if (alGetError() != 0 || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
  int32_t frames = size / channels / (bits / 8);
  s->length = float(frames) / float(frequency);
  return s->length;
}

int32_t Audio_GroupCount() {
  return int32_t(g_groupNames.size());
}

const char* AudioGroup_GetName(int32_t group) {
  if (group < 0 || size_t(group) >= g_groupNames.size() || !g_groupNames[size_t(group)])
    return "<undefined>";
  return g_groupNames[size_t(group)]->c_str();
}

int32_t Audio_GetType(int32_t id) {
  if (Audio_SwitchedOff()) return -1;
  const CSound* s = Audio_LookupSound(id);
  return s ? (s->streamed ? 1 : 0) : -1;
}

// Forgets every sound (their buffers go with the context at shut-down).
void Sound_FreeTables() {
  AudioGroups_Shutdown();  // load threads end before the sounds they prepare go
  Voices_Clear();
  for (auto& s : g_sounds)
    if (s && s->libraryBuffer > 0 && alIsBuffer(s->libraryBuffer)) alDeleteBuffers(1, &s->libraryBuffer);
  g_sounds.clear();
  g_soundNames.clear();
  g_groupNames.clear();
}
