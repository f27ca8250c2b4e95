// The game options record, the OPTN chunk reader, the [Windows] keys and the message box.
#include "host/options.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "data/files.h"
#include "data/ini.h"
#include "data/timing.h"
#include "draw/draw_state.h"
#include "host/command_line.h"
#include "host/loader.h"
#include "host/window.h"
#include "platform/dialog.h"
#include "platform/window.h"

GameOptions g_GameOptions;

namespace {

uint32_t g_drawColour = 0;         // current draw colour set by "@@DrawColour"
uint32_t g_defaultDrawColour = 0;  // default draw colour set by "@@DrawColour"
int32_t g_vertexBufferMethod = 0;  // 0, 1 several vertex buffers, 2 none (nothing reads it)
bool g_alternateSync = false;      // alternate vsync method (nothing reads it)

// atol: leading blanks, optional sign, digits; saturating instead of overflowing.
int32_t ParseSigned(const char* text) {
  return CommandLine_ParseInt(text);
}

}  // namespace

void Option_InitDefaults() {
  GameOptions d;
  GameOptions& o = g_GameOptions;
  // Fields that are not reset keep their value.
  d.audioEngineEnabled = o.audioEngineEnabled;
  d.bit24 = o.bit24;
  d.bit25 = o.bit25;
  d.filePositionV4 = o.filePositionV4;
  d.bit23 = o.bit23;
  d.unrestrictedFilePaths = o.unrestrictedFilePaths;
  d.versionMajor = o.versionMajor;
  d.versionMinor = o.versionMinor;
  // "-noerrors" outlasts the defaults of every load.
  d.showErrorDialogs = g_Switches.showErrorDialogs;
  o = std::move(d);
}

void Option_ResetProcessState() {
  g_GameOptions = GameOptions{};
  g_drawColour = 0;
  g_defaultDrawColour = 0;
  g_vertexBufferMethod = 0;
  g_alternateSync = false;
}

bool Option_Load(const ChunkView& chunk) {
  GameOptions& o = g_GameOptions;
  int32_t first;
  if (!chunk.Int(0, &first))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  const uint8_t headerVersion = Loader_Header().version;
  const bool inAWindow = g_Switches.forceWindowed;
  uint32_t countWord = 0;
  uint64_t pairsAt = 0;  // word index of the first constant pair
  if (first < 0) {
    int32_t layout;
    if (!chunk.Int(1, &layout))
      return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
    if (layout != 2) return false;
    if (!chunk.HasWords(0, 16))
      return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
    uint32_t lo = 0, hi = 0;
    chunk.Word(2, &lo);
    chunk.Word(3, &hi);
    const uint64_t flags = (uint64_t{hi} << 32) | lo;
    auto bit = [&](int n) { return ((flags >> n) & 1) != 0; };
    auto field = [&](uint64_t word) {
      int32_t v = 0;
      chunk.Int(word, &v);
      return v;
    };
    o.startFullScreen = bit(0) && !inAWindow;
    o.bit1 = bit(1);
    o.audioEngineEnabled = bit(2);
    o.bit3 = bit(3);
    o.showCursor = bit(4);
    o.bit5 = bit(5);
    o.bit6 = bit(6);
    o.changeDisplayMode = bit(7);
    o.bit8 = bit(8);
    o.allowAltEnter = bit(9);
    for (int i = 0; i < 5; ++i)
      o.bits10to14[i] = bit(10 + i);
    o.pauseWhileInactive = bit(15);
    o.bit16 = bit(16);
    o.bit17 = bit(17);
    o.bit18 = bit(18);
    o.bit20 = bit(20);
    o.errorsAlwaysAbort = bit(21);
    o.bit22 = bit(22);
    if (headerVersion >= 5) o.bit23 = bit(23);
    o.bit24 = bit(24);
    o.bit25 = bit(25);
    o.unrestrictedFilePaths = bit(28);
    o.valueV1 = field(4);
    o.windowColour = field(5);
    o.colourDepthCode = field(6);
    o.resolutionCode = field(7);
    o.frequencyCode = field(8);
    o.valueV2 = field(9);
    o.valueV3 = field(10);
    o.filePositionV4 = static_cast<uint32_t>(field(13));
    o.valueV5 = field(14) != 0 ? 1 : 0;
    countWord = static_cast<uint32_t>(field(15));
    pairsAt = 16;
  } else {
    if (!chunk.HasWords(0, 36))
      return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
    auto field = [&](uint64_t byteOffset) {
      int32_t v = 0;
      chunk.Int(byteOffset / 4, &v);
      return v;
    };
    auto flag = [&](uint64_t byteOffset) { return field(byteOffset) != 0; };
    o.startFullScreen = flag(0) && !inAWindow;
    o.bit1 = flag(4);
    o.audioEngineEnabled = flag(8);
    o.bit3 = flag(12);
    o.showCursor = flag(16);
    o.valueV1 = field(20);
    o.bit5 = flag(24);
    o.bit6 = flag(28);
    o.windowColour = field(32);
    o.changeDisplayMode = flag(36);
    o.colourDepthCode = field(40);
    o.resolutionCode = field(44);
    o.frequencyCode = field(48);
    o.bit8 = flag(52);
    o.valueV2 = field(56);
    o.allowAltEnter = flag(60);
    for (int i = 0; i < 5; ++i)
      o.bits10to14[i] = flag(64 + 4 * static_cast<uint64_t>(i));
    o.valueV3 = field(84);
    o.pauseWhileInactive = flag(88);
    o.bit16 = flag(92);
    o.filePositionV4 = static_cast<uint32_t>(field(104));
    o.bit17 = flag(108);
    o.valueV5 = field(112) != 0 ? 1 : 0;
    o.bit18 = flag(116);
    o.bit20 = flag(124);
    o.errorsAlwaysAbort = flag(128);
    o.bit22 = flag(132);
    if (headerVersion >= 5) o.bit23 = flag(136);
    o.bit24 = false;
    o.bit25 = false;
    countWord = static_cast<uint32_t>(field(140));
    pairsAt = 36;
  }
  if (o.filePositionV4 != 0 && o.filePositionV4 >= chunk.image->size) {
    return ChunkError(chunk, "file position %u is outside the file", o.filePositionV4);
  }
  if (!chunk.HasWords(pairsAt, uint64_t{countWord} * 2)) {
    return ChunkError(chunk, "%u option constants do not fit the body", countWord);
  }
  // Read every pair first so a bad offset changes nothing of the constants.
  std::vector<OptionConstantEntry> pairs(countWord);
  bool anySpecial = false;
  for (uint32_t i = 0; i < countWord; ++i) {
    const uint32_t nameAt = chunk.WordIn(pairsAt + 2 * uint64_t{i});
    const uint32_t valueAt = chunk.WordIn(pairsAt + 2 * uint64_t{i} + 1);
    const char* name;
    const char* value;
    size_t nameLength, valueLength;
    if (!Image_TextN(*chunk.image, nameAt, &name, &nameLength) ||
        !Image_TextN(*chunk.image, valueAt, &value, &valueLength)) {
      return ChunkError(chunk, "option constant %u names a text outside the file", i);
    }
    if (!ChunkCharge(chunk, 8 + uint64_t{nameLength} + valueLength)) return false;
    pairs[i] = {name, value};
    // Only names that start with '@' or 'V' can be one of the special names.
    anySpecial |= name != nullptr && (name[0] == '@' || name[0] == 'V');
  }
  if (!anySpecial) {
    o.constants = std::move(pairs);
    return true;
  }
  // The special names set runner values directly and are not kept as constants.
  o.constants.clear();
  o.constants.reserve(countWord);
  for (const OptionConstantEntry& p : pairs) {
    const char* value = p.value;
    // Only names that start with '@' or 'V' can be one of the special names.
    const bool special = p.name && (p.name[0] == '@' || p.name[0] == 'V');
    if (special && strcmp(p.name, "@@SleepMargin") == 0) {
      Timing_SetSleepMargin(ParseSigned(value));
      continue;
    }
    if (special && strcmp(p.name, "@@DrawColour") == 0) {
      unsigned long c = value ? strtoul(value, nullptr, 0) : 0;
      g_drawColour = static_cast<uint32_t>(c);
      g_defaultDrawColour = static_cast<uint32_t>(c);
      Draw_SetColourFromOptions(static_cast<uint32_t>(c));
      continue;
    }
    if (special && strcmp(p.name, "VersionMajor") == 0) o.versionMajor = ParseSigned(value);
    if (special && strcmp(p.name, "VersionMinor") == 0) o.versionMinor = ParseSigned(value);
    o.constants.push_back({p.name, p.value});
  }
  return true;
}

bool Option_LoadChunk(const ChunkView& chunk) {
  Option_Load(chunk);
  Window_SetColour(static_cast<uint32_t>(g_GameOptions.windowColour));
  LoadSave_SetUnrestrictedFilePaths(g_GameOptions.unrestrictedFilePaths);
  return !Loader_Failed();
}

void Support_ReadWindowsOptions(IniFile* ini) {
  if (ini == nullptr) return;
  if (!g_Switches.vertexBufferMethodGiven && ini->FindKey("Windows", "VertexBufferMethod")) {
    int32_t v = ini->ReadInt("Windows", "VertexBufferMethod", 0);
    if (v >= 0 && v <= 2) g_vertexBufferMethod = v;
  }
  if (!g_Switches.alternateSyncMethod && ini->FindKey("Windows", "AlternateSyncMethod")) {
    g_alternateSync = ini->ReadInt("Windows", "AlternateSyncMethod", 0) != 0;
  }
  if (!g_Switches.sleepMarginGiven && ini->FindKey("Windows", "SleepMargin")) {
    int32_t v = ini->ReadInt("Windows", "SleepMargin", 0);
    Timing_SetSleepMargin(v < 0 ? 0 : v);
  }
}

uint32_t Option_GetDrawColour() {
  return g_drawColour;
}
uint32_t Option_GetDefaultDrawColour() {
  return g_defaultDrawColour;
}
int32_t Option_GetVertexBufferMethod() {
  return g_Switches.vertexBufferMethodGiven ? g_Switches.vertexBufferMethod : g_vertexBufferMethod;
}
bool Option_GetAlternateSyncMethod() {
  return g_Switches.alternateSyncMethod || g_alternateSync;
}

int ShowMessage(const char* text) {
  if (Window_ShowMessageBox(text != nullptr ? text : "")) return 1;
  // The headless responder: the text goes to the console and the box's OK answer comes back
  // at once.
  OutputConsole->Print("%s\n", text ? text : "");
  return 1;
}

std::string Support_AskOpenAnyFile() {
  DialogRequest request;
  request.kind = DialogKind::OpenFile;
  request.title = "Open";
  const DialogAnswer answer = DialogHost_RunModal(request);
  return answer.ok ? answer.text : std::string();
}

void Dialogs_ChooseBackend() {
  const bool display = getenv("DISPLAY") != nullptr || getenv("WAYLAND_DISPLAY") != nullptr;
  // The responder never calls SDL: SDL's own box falls back to starting zenity.
  if (g_Switches.headless || !display || !Sdl_VideoOnDisplay()) {
    DialogHost_SetBackend(DialogBackend::Responder);
    return;
  }
  if (!DialogHost_ZenityAvailable()) {
    OutputConsole->Print("zenity not found: dialogs answer at once with their defaults\n");
    DialogHost_SetBackend(DialogBackend::Responder);
    return;
  }
  DialogHost_SetBackend(DialogBackend::Sdl);
}
