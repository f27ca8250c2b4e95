// The game data loader: finding and reading the file, options.ini and the debug file, the two
// chunk passes with their handler tables, the game header and the preparation steps.
#include "host/loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/settings.h"
#include "data/files.h"
#include "data/ini.h"
#include "data/json_script.h"
#include "data/paths.h"
#include "format/game_data.h"
#include "host/command_line.h"
#include "host/extension.h"
#include "host/fonts.h"
#include "host/language.h"
#include "host/main_loop.h"
#include "host/objects.h"
#include "host/options.h"
#include "host/rooms.h"
#include "host/runner.h"
#include "host/tags.h"
#include "path/path.h"
#include "room/motion_planning.h"
#include "room/object.h"
#include "room/variables.h"
#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "sprite/sprite.h"
#include "timeline/timeline.h"
#include "vm/interpreter.h"

namespace {

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

struct DebugInfoState {
  GameBytes block;               // the whole debug file
  bool tablesRead = false;       // the framing was right and the chunks were read
  uint32_t mapCount = 0;         // DBGI: n map entries
  uint32_t mapAt = 0;            // DBGI: block offset of the map entries
  uint32_t offsetCount = 0;      // DBGI: m offsets
  uint32_t offsetsAt = 0;        // DBGI: block offset of the offsets
  uint32_t scriptTableAt = 0;    // SCPT: block offset of the script debug table (0 = none)
  uint32_t instanceCount = 0;    // INST: entry count
  uint32_t instanceTableAt = 0;  // INST: block offset of the entries (0 = none)
};

struct LoaderState {
  GameBytes bytes;                  // the game data file, read once, whole
  GameImage image;                  // view of `bytes`
  GameHeader header;                // the header of pass 1, completed by pass 2
  bool failed = false;              // a chunk was malformed or unknown in this load
  uint32_t stringCount = 0;         // STRG: number of strings
  uint32_t stringOffsetsAt = 0;     // STRG: file offset of the offset array
  bool hasCode = false;             // pass 1 met a CODE chunk
  ChunkView texturePages;           // TPAG, kept for TXTR
  std::vector<int32_t> globalInit;  // GLOB code ids
  std::vector<int32_t> gameEnd;     // GMEN code ids
  std::string optionsPath;          // options.ini beside the game file
  std::string debugPath;            // the debug-information file
  IniFile options;                  // the runner's options file (empty when none)
  OrientationOptions orientations;  // [DEFAULT] orientation keys
  DebugInfoState debug;             // the debug-information file
};

LoaderState g_loader;

// Hooks installed once per process by other subsystems.
LoaderStep g_linkStep = nullptr;                                   // compiled-code link
LoaderStep g_setupStep = nullptr;                                  // name tables, global object
LinkProvider g_gameModule = nullptr;                               // fills the link record
// Preparation steps; the objects' is the host's own (the object table is read in pass 2).
LoaderStep g_prepareSteps[static_cast<int>(PrepareStep::kCount)] = {
    nullptr, nullptr, nullptr, Object_Prepare};
GraphicsStartStep g_graphicsStart = nullptr;                       // the device layer's start-up
LoaderAction g_graphicsShutdown = nullptr;                         // and its shut-down

// ---------------------------------------------------------------------------------------------
// Chunk tables
// ---------------------------------------------------------------------------------------------

struct ChunkEntry {
  char tag[5];            // four characters
  ChunkHandler fallback;  // the host's own handler or a seam that skips
  ChunkHandler handler;   // the handler in use (null: fallback)
};

bool SkipChunk(const ChunkView&) {
  return true;
}

// SPRT: the sprite reader checks every record against the chunk and the file.
bool SpriteChunk(const ChunkView& chunk) {
  CSprite::LoadSource source;
  source.data = chunk.image->data;
  source.size = chunk.image->size;
  source.chunkBegin = chunk.offset;
  source.chunkEnd = uint64_t{chunk.offset} + chunk.length;
  source.version2 = g_loader.header.majorVersion >= 2;
  static const ChunkView* s_chunk;
  s_chunk = &chunk;
  source.charge = [](uint64_t units) { return ChunkCharge(*s_chunk, units); };
  std::string error;
  if (!Sprite_Load(source, &error)) return ChunkError(chunk, "%s", error.c_str());
  return true;
}

bool IdListChunk(const ChunkView& chunk, std::vector<int32_t>* out) {
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u code ids do not fit the body", count);
  out->assign(count, 0);
  for (uint32_t i = 0; i < count; ++i)
    chunk.Int(1 + uint64_t{i}, &(*out)[i]);
  return true;
}

bool GlobChunk(const ChunkView& chunk) {
  return IdListChunk(chunk, &g_loader.globalInit);
}
bool GmenChunk(const ChunkView& chunk) {
  return IdListChunk(chunk, &g_loader.gameEnd);
}
bool TpagChunk(const ChunkView& chunk) {
  g_loader.texturePages = chunk;
  return true;
}
bool NineChunk(const ChunkView&) {
  DebugConsole->Print("Nine-slice resource type not handled yet\n");
  return true;
}
bool AgrpChunk(const ChunkView&) {
  // Audio groups are the audio subsystem's; without the audio engine option they are skipped.
  return true;
}
bool HeaderPass2(const ChunkView& chunk) {
  return Header_Load(chunk);
}
bool HeaderPass2Old(const ChunkView& chunk) {
  g_loader.header.generation = 700;
  return Header_Load(chunk);
}
bool LanguageChunk(const ChunkView& chunk) {
  Language_Load(chunk);
  return !Loader_Failed();
}

bool ReadHeaderPass1(const ChunkView& chunk);
bool ReadHeaderPass1Old(const ChunkView& chunk);
bool StringChunk(const ChunkView& chunk);

ChunkEntry g_pass1[] = {
    {"STRG", StringChunk, nullptr},     {"GEN7", ReadHeaderPass1Old, nullptr},
    {"GEN8", ReadHeaderPass1, nullptr}, {"GENL", ReadHeaderPass1Old, nullptr},
    {"CODE", SkipChunk, nullptr},       {"VARI", SkipChunk, nullptr},
};

ChunkEntry g_pass2[] = {
    {"GEN8", HeaderPass2, nullptr},    {"GEN7", HeaderPass2Old, nullptr},
    {"GENL", HeaderPass2Old, nullptr}, {"OPTN", Option_LoadChunk, nullptr},
    {"LANG", LanguageChunk, nullptr},  {"EXTN", Extension_Load, nullptr},
    {"SOND", SkipChunk, nullptr},      {"AGRP", AgrpChunk, nullptr},
    {"SPRT", SpriteChunk, nullptr},      {"BGND", Background_Load, nullptr},
    {"PATH", SkipChunk, nullptr},      {"SCPT", SkipChunk, nullptr},
    {"GLOB", GlobChunk, nullptr},      {"GMEN", GmenChunk, nullptr},
    {"SHDR", SkipChunk, nullptr},      {"FONT", Font_Load, nullptr},
    {"TMLN", SkipChunk, nullptr},      {"OBJT", Object_Load, nullptr},
    {"ACRV", SkipChunk, nullptr},      {"SEQN", SkipChunk, nullptr},
    {"TAGS", Tags_LoadChunk, nullptr}, {"ROOM", Room_Load, nullptr},
    {"EMBI", SkipChunk, nullptr},      {"TPAG", TpagChunk, nullptr},
    {"TGIN", SkipChunk, nullptr},      {"CODE", SkipChunk, nullptr},
    {"FUNC", SkipChunk, nullptr},      {"TXTR", SkipChunk, nullptr},
    {"AUDO", SkipChunk, nullptr},      {"NINE", NineChunk, nullptr},
    {"STRG", SkipChunk, nullptr},      {"VARI", SkipChunk, nullptr},
    {"DAFL", SkipChunk, nullptr},      {"HELP", SkipChunk, nullptr},
    {"RASP", SkipChunk, nullptr},      {"PSPS", SkipChunk, nullptr},
    {"STAT", SkipChunk, nullptr},
};

template <size_t N>
ChunkEntry* FindEntry(ChunkEntry (&table)[N], const char* tag) {
  for (auto& e : table) {
    if (memcmp(e.tag, tag, 4) == 0) return &e;
  }
  return nullptr;
}

ChunkHandler HandlerOf(const ChunkEntry& e) {
  return e.handler ? e.handler : e.fallback;
}

// A tag as printable text for messages: control and high bytes become '?'.
void TagText(const uint8_t* p, char out[5]) {
  for (int i = 0; i < 4; ++i)
    out[i] = (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
  out[4] = '\0';
}

bool FormLengthMatches(const GameImage& image) {
  uint32_t formLength;
  if (!Image_U32(image, 4, &formLength)) return false;
  return uint64_t{formLength} == image.size - 8;
}

// Walks the chunks from offset 8. `visit` gets each non-empty chunk. A chunk header or body
// that does not fit the file ends the walk with a failure.
template <typename Visit>
bool WalkChunks(const GameImage& image, bool logChunks, Visit&& visit) {
  bool ok = true;
  uint64_t pos = 8;
  while (pos < image.size) {
    if (image.size - pos < 8) {
      DebugConsole->Print("Bad chunk header at offset %llu: %llu bytes left in the file\n",
                          static_cast<unsigned long long>(pos),
                          static_cast<unsigned long long>(image.size - pos));
      Loader_MarkFailed();
      return false;
    }
    ChunkView chunk;
    chunk.image = &image;
    TagText(image.data + pos, chunk.tag);
    uint32_t length = 0;
    Image_U32(image, pos + 4, &length);
    if (logChunks)
      LoadingConsole->Print("Process Chunk: %s   %d\n", chunk.tag, static_cast<int32_t>(length));
    if (length > image.size - pos - 8) {
      DebugConsole->Print("Bad chunk %s: length %u runs past the end of the file (offset %llu)\n",
                          chunk.tag, length, static_cast<unsigned long long>(pos));
      Loader_MarkFailed();
      return false;
    }
    chunk.offset = static_cast<uint32_t>(pos + 8);
    chunk.length = length;
    pos += 8 + uint64_t{length};
    if (length == 0) continue;
    if (!visit(chunk, image.data + chunk.offset - 8)) ok = false;
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------------------------

// The largest window side a header may ask for: the largest window coordinate. Sizes beyond it
// would overflow the viewport's float-to-integer conversions; windows that large are refused
// by the window layer anyway.
constexpr int32_t kMaxWindowSide = 32767;

// A header window side: negative sizes are none (the default), larger ones the largest.
int32_t WindowSide(uint32_t word) {
  const auto side = static_cast<int32_t>(word);
  if (side < 0) return 0;
  return side > kMaxWindowSide ? kMaxWindowSide : side;
}

// Reads the fields both passes share. Fields after the end of an older header are absent.
bool ReadHeaderFields(const ChunkView& chunk, GameHeader* h) {
  if (chunk.length < 2) return ChunkError(chunk, "header of %u bytes is too short", chunk.length);
  const uint8_t* b = chunk.At(0);
  h->debuggingOff = b[0];
  h->version = b[1];
  const uint32_t end = GameData_RoomOrderOffset(h->version);
  if (chunk.length < end + 4) {
    return ChunkError(chunk, "header of version %u needs %u bytes, has %u", h->version, end + 4,
                      chunk.length);
  }
  auto word = [&](uint32_t at) {
    uint32_t v = 0;
    chunk.U32At(at, &v);
    return v;
  };
  auto text = [&](uint32_t at, const char** out) {
    if (at + 4 > end) return true;  // not in a header of this version
    if (!Image_Text(*chunk.image, word(at), out)) {
      return ChunkError(chunk, "text field at %u points outside the file", at);
    }
    return true;
  };
  h->bodyOffset = chunk.offset;
  h->bodyLength = chunk.length;
  if (!text(4, &h->overlayName)) return false;
  const char* config = nullptr;
  if (!text(8, &config)) return false;
  h->configName = config ? config : "Default";
  if (24 + 16 <= end) {
    h->lastInstanceId = word(12);
    h->lastTileId = word(16);
    h->gameId = static_cast<int32_t>(word(20));
    memcpy(h->guid, chunk.At(24), 16);
  } else if (20 + 4 <= end) {
    h->lastInstanceId = word(12);
    h->lastTileId = word(16);
    h->gameId = static_cast<int32_t>(word(20));
  }
  if (!text(40, &h->gameName)) return false;
  if (48 <= end) h->majorVersion = static_cast<int32_t>(word(44));
  if (h->version >= 8) {
    h->windowWidth = WindowSide(word(60));
    h->windowHeight = WindowSide(word(64));
    h->flags = word(68);
    if (g_Switches.forceWindowed) h->flags &= ~1u;
    h->objectRuntime = (h->flags & 0x8000u) != 0;
  }
  h->steam = g_Switches.steamWanted || (h->flags & 0x1000u) != 0;
  if (h->version >= 10 && !text(100, &h->displayName)) return false;
  h->functionClassMask = ~uint64_t{0};
  if (h->version >= 12) h->functionClassMask = uint64_t{word(112)} | (uint64_t{word(116)} << 32);
  if (h->version >= 13) h->steamAppId = static_cast<int32_t>(word(120));
  h->version15 = h->version >= 15;
  return true;
}

bool ReadHeaderPass1Generation(const ChunkView& chunk, int32_t generation) {
  GameHeader h;
  if (!ReadHeaderFields(chunk, &h)) return false;
  h.read = true;
  // The built-in registration of this pass already depends on the header generation.
  h.generation = generation;
  g_loader.header = h;
  // The save area is named by the game; only a plain folder name may name it.
  if (h.gameName && Posix_IsPlainFolderName(h.gameName)) {
    Paths_SetGameName(h.gameName);
    Posix_GetSaveAreaRoot();
  } else {
    Paths_SetGameName(std::string());
    DebugConsole->Print("Game name \"%s\" is not a plain folder name: no save area\n",
                        h.gameName ? h.gameName : "");
  }
  LoadingConsole->Print("InitTKLFunctions\n");
  RunnerSettings_SetVersionFlag(h.majorVersion >= 2);
  InitTKLFunctions();
  return true;
}
bool ReadHeaderPass1(const ChunkView& chunk) {
  return ReadHeaderPass1Generation(chunk, 800);
}
bool ReadHeaderPass1Old(const ChunkView& chunk) {
  return ReadHeaderPass1Generation(chunk, 700);
}

bool StringChunk(const ChunkView& chunk) {
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u strings do not fit the body", count);
  g_loader.stringCount = count;
  g_loader.stringOffsetsAt = chunk.offset + 4;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Files beside the game
// ---------------------------------------------------------------------------------------------

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder part of a path up to its last '/' (else '\'), or "" without either.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void ReadOptionsIni(const std::string& gameFile) {
  std::string folder = FolderOf(gameFile);
  g_loader.optionsPath = folder.empty() ? std::string("options.ini") : folder + "/options.ini";
  LoadingConsole->Print("Checking if INIFile exists at %s\n", g_loader.optionsPath.c_str());
  if (!IsRegularFile(g_loader.optionsPath)) return;
  LoadingConsole->Print("INIFile %s Exists, loading....\n", g_loader.optionsPath.c_str());
  std::string text;
  if (!LoadSave_ReadWholeFile(g_loader.optionsPath, text)) return;
  g_loader.options.LoadFromText(text.c_str());
  LoadSave_AfterOptionsLoaded();
  Support_ReadWindowsOptions(&g_loader.options);
  Options_ReadDefaultSection(&g_loader.options);
}

void ReadDebugFile(const std::string& gameFile) {
  // The extension is cut only inside the file name, never at a '.' of a folder name.
  size_t slash = gameFile.find_last_of('/');
  size_t dot = gameFile.find_last_of('.');
  std::string stem = gameFile;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = gameFile.substr(0, dot);
  }
  g_loader.debugPath = stem + ".kzdebug";
  GameBytes block;
  if (IsRegularFile(g_loader.debugPath) && Loader_ReadGameFile(g_loader.debugPath, &block)) {
    g_loader.debug.block = std::move(block);
    DebugInfo_Load(g_loader.debug.block.data(), g_loader.debug.block.size());
  }
}

int32_t OrientationValue(IniFile* ini, const char* key, int32_t fallback) {
  IniKey* k = ini->FindKey("DEFAULT", key);
  if (k == nullptr) return fallback;
  if (k->value == "True") return 1;
  if (k->value == "False") return 0;
  return CommandLine_ParseInt(k->value.c_str());
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// Public interface
// -----------------------------------------------------------------------------------------------

bool Loader_SetChunkHandler(LoaderPass pass, const char* tag, ChunkHandler handler) {
  if (tag == nullptr || strlen(tag) != 4) return false;
  ChunkEntry* e = pass == LoaderPass::kCodeLoad ? FindEntry(g_pass1, tag) : FindEntry(g_pass2, tag);
  if (e == nullptr) return false;
  e->handler = handler;
  return true;
}

void Loader_SetLinkStep(LoaderStep step) {
  g_linkStep = step;
}

void Loader_SetSetupStep(LoaderStep step) {
  g_setupStep = step;
}

void Loader_SetGameModule(LinkProvider provider) {
  g_gameModule = provider;
}

void Loader_SetPrepareStep(PrepareStep step, LoaderStep fn) {
  if (step >= PrepareStep::kConstants && step < PrepareStep::kCount) {
    g_prepareSteps[static_cast<int>(step)] = fn;
  }
}

void Loader_Init() {
  g_loader.bytes = GameBytes{};
  g_loader.image = GameImage{};
  g_loader.header = GameHeader{};
  g_loader.failed = false;
  g_loader.stringCount = 0;
  g_loader.stringOffsetsAt = 0;
  g_loader.hasCode = false;
  g_loader.texturePages = ChunkView{};
  g_loader.globalInit.clear();
  g_loader.gameEnd.clear();
  g_loader.optionsPath.clear();
  g_loader.debugPath.clear();
  g_loader.options.Clear();
  g_loader.orientations = OrientationOptions{};
  g_loader.debug = DebugInfoState{};
}

void Loader_MarkFailed() {
  g_loader.failed = true;
}

bool Loader_Failed() {
  return g_loader.failed;
}

const GameImage& Loader_Image() {
  return g_loader.image;
}

uint8_t* Loader_MutableImageData() {
  return g_loader.bytes.empty() ? nullptr : g_loader.bytes.data();
}

const GameHeader& Loader_Header() {
  return g_loader.header;
}

void Loader_SetGameData(GameBytes bytes) {
  g_loader.bytes = std::move(bytes);
  g_loader.image.data = g_loader.bytes.data();
  g_loader.image.size = g_loader.bytes.size();
  g_loader.failed = false;
}

void Loader_SetGameData(std::span<const uint8_t> bytes) {
  Loader_SetGameData(GameBytes::CopyOf(bytes));
}

// File offsets in the data are 32-bit, so a larger file is refused.
bool Loader_ReadGameFile(const std::string& path, GameBytes* out) {
  *out = GameBytes{};
  uint64_t size;
  const int fd = Posix_OpenRegularFileDescriptor(path, &size);
  if (fd < 0) return false;
  if (size > UINT32_MAX) {
    close(fd);
    return false;
  }
  // Straight into the block: a buffered stream would only add calls around the one read.
  GameBytes bytes = GameBytes::ForOverwrite(static_cast<size_t>(size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // an error, or the file is shorter than it was a moment ago
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != bytes.size()) return false;
  *out = std::move(bytes);
  return true;
}

uint32_t Loader_StringCount() {
  return g_loader.stringCount;
}

const char* Loader_GetString(uint32_t index) {
  if (index >= g_loader.stringCount) return nullptr;
  uint32_t at;
  if (!Image_U32(g_loader.image, g_loader.stringOffsetsAt + uint64_t{index} * 4, &at))
    return nullptr;
  // An entry is {u32 length, characters, 0}; its offset names the length word.
  const char* text = nullptr;
  if (at > UINT32_MAX - 4 || !Image_Text(g_loader.image, at + 4, &text)) return nullptr;
  return text;
}

const std::vector<int32_t>& Loader_GlobalInitCodes() {
  return g_loader.globalInit;
}

const std::vector<int32_t>& Loader_GameEndCodes() {
  return g_loader.gameEnd;
}

ChunkView Loader_TexturePageChunk() {
  return g_loader.texturePages;
}

bool Loader_HasCodeChunk() {
  return g_loader.hasCode;
}

IniFile* Loader_Options() {
  return &g_loader.options;
}

const std::string& Loader_OptionsFilePath() {
  return g_loader.optionsPath;
}

const std::string& Loader_DebugFilePath() {
  return g_loader.debugPath;
}

const OrientationOptions& Loader_Orientations() {
  return g_loader.orientations;
}

bool RunnerLoadGame(int* exitCode) {
  const std::string& path = g_Switches.gameFile;
  LoadingConsole->Print("RunnerLoadGame: %s\n", path.c_str());
  if (g_gameModule != nullptr && !Link_InstallFrom(g_gameModule)) {
    ShowMessage("The game module's link record is not valid.");
    *exitCode = 1;
    return false;
  }
  // A module that carries its own game data is loaded from memory, under the program's name.
  const CompiledCodeInfo* link = Link_Get();
  const bool embedded = link != nullptr && link->gameData != nullptr;
  if (embedded && link->gameDataLength > UINT32_MAX) {
    ShowMessage("The game module's game data is too large.");
    *exitCode = 1;
    return false;
  }
  std::string chosen;
  if (embedded) {
    chosen = Posix_GetExecutablePath();
  } else if (g_Switches.gameFileSet && !path.empty()) {
    chosen = path;
  } else if (g_Switches.headless) {
    *exitCode = 1;
    return false;
  } else {
    chosen = Support_AskOpenAnyFile();
    if (chosen.empty()) {
      *exitCode = 1;
      return false;
    }
  }
  if (!embedded) LoadingConsole->Print("RunnerLoadGame() - %s\n", chosen.c_str());
  g_Switches.gameFile = chosen;
  g_Switches.gameFileSet = true;
  Variable_InitWorkingDirectory(chosen);
  LoadingConsole->Print("KZG Game launching. Game file: %s\n", chosen.c_str());
  ReadOptionsIni(chosen);
  ReadDebugFile(chosen);

  LoadingConsole->Print("Reading File %s\n", chosen.c_str());
  GameBytes bytes;
  bool read = false;
  if (embedded) {
    bytes = GameBytes::CopyOf({link->gameData, static_cast<size_t>(link->gameDataLength)});
    read = true;
  } else {
    read = Loader_ReadGameFile(chosen, &bytes);
  }
  if (read) {
    LoadingConsole->Print("Loaded File %s(%d)\n", chosen.c_str(),
                          static_cast<int32_t>(bytes.size()));
  } else {
    OutputConsole->Print("FAILED to load File %s\n", chosen.c_str());
    char message[1024];
    snprintf(message, sizeof message, "Unable to find game!!: %s", chosen.c_str());
    ShowMessage(message);
    *exitCode = 1;
    return false;
  }
  Loader_SetGameData(std::move(bytes));
  if (g_loader.image.size >= 4 && (memcmp(g_loader.image.data, "FORM", 4) == 0 ||
                                   memcmp(g_loader.image.data, "MROF", 4) == 0)) {
    LoadingConsole->Print("IFF wad found\n");
  }
  return true;
}

bool Code_Load() {
  const GameImage& image = g_loader.image;
  g_loader.hasCode = false;
  Code_SetChunkPresent(false);
  if (image.data == nullptr || !FormLengthMatches(image)) {
    if (image.data != nullptr) {
      DebugConsole->Print("FORM length does not match the file (%llu bytes): nothing loaded\n",
                          static_cast<unsigned long long>(image.size));
    }
    return true;
  }
  ChunkCharge_Reset(image);
  bool ok = WalkChunks(image, false, [&](const ChunkView& chunk, const uint8_t*) {
    ChunkEntry* e = FindEntry(g_pass1, chunk.tag);
    if (e == nullptr) return true;  // other tags are pass 2's
    if (memcmp(chunk.tag, "STRG", 4) == 0) LoadingConsole->Print("ID_STRG\n");
    if (memcmp(chunk.tag, "GEN", 3) == 0) LoadingConsole->Print("Get Header Information\n");
    if (memcmp(chunk.tag, "CODE", 4) == 0) {
      LoadingConsole->Print("Code_Load()\n");
      g_loader.hasCode = true;
      Code_SetChunkPresent(true);
    }
    if (memcmp(chunk.tag, "VARI", 4) == 0) LoadingConsole->Print("VARI_Load()\n");
    return HandlerOf(*e)(chunk);
  });
  ChunkCharge_End();
  return ok;
}

// The asset registries the runtime's "resource" object names. Sounds and shaders belong to
// subsystems above the host, which register their kinds when they are installed.
static void RegisterResourceKinds() {
  JS_SetResourceKind(JSResourceKindId::kObjects, {Object_Count, Object_Exists, Object_GetName});
  JS_SetResourceKind(JSResourceKindId::kPaths, {Path_GetCount, Path_Exists, Path_GetName});
  JS_SetResourceKind(JSResourceKindId::kTimeLines,
                     {TimeLine_Count, TimeLine_Exists, TimeLine_GetName});
  JS_SetResourceKind(JSResourceKindId::kBackgrounds,
                     {Background_Count, Background_Exists, Background_GetName});
  JS_SetResourceKind(JSResourceKindId::kFonts, {Font_Count, Font_Exists, Font_GetName});
  JS_SetResourceKind(JSResourceKindId::kSprites,
                     {Sprite_GetCount, Sprite_Exists, Sprite_GetName});
  JS_SetResourceKind(JSResourceKindId::kScripts,
                     {Script_GetCount, Script_Exists, Script_GetNameByIndex});
  JS_SetResourceKind(JSResourceKindId::kRooms, {Room_Count, Room_Exists, Room_GetName});
}

bool Header_Load(const ChunkView& chunk) {
  GameHeader h;
  if (!ReadHeaderFields(chunk, &h)) return false;
  GameHeader& kept = g_loader.header;
  // Pass 1 fields stay; pass 2 adds the ids, the window and the room order.
  h.read = kept.read;
  h.generation = kept.generation;
  Room_SetLastInstanceId(static_cast<int32_t>(h.lastInstanceId));
  Room_SetLastTileId(static_cast<int32_t>(h.lastTileId));
  if (!Room_SetOrderFromHeader(chunk)) return false;
  if (h.version >= 14 && h.majorVersion >= 2) {
    uint32_t n = 0;
    chunk.U32At(128, &n);
    uint64_t at = 172 + uint64_t{n} * 4;
    uint32_t bits;
    if (!chunk.U32At(at, &bits)) return ChunkError(chunk, "header too short for its game speed");
    memcpy(&h.gameSpeed, &bits, 4);
    h.hasGameSpeed = true;
  }
  h.loaded = true;
  kept = h;
  // The object runtime's prototypes, once per load, only when the game enables it.
  Loader_StartObjectRuntime(h.objectRuntime);
  return true;
}

void Loader_StartObjectRuntime(bool enabled) {
  Object_Hooks().objectRuntime = false;
  VM_SetObjectRuntime(enabled);
  if (enabled) {
    JS_InstallObjectLibrary();
    Json_InstallObjectRuntime();
    JS_InitPrototypes();
  }
}

bool Graphics_Start() {
  // The device belongs to the rendering subsystem; the steps keep their order and log lines.
  LoadingConsole->Print("GR_D3D_Init()\n");
  if (g_graphicsStart != nullptr) {
    const GameHeader& h = g_loader.header;
    GraphicsStartRequest request;
    request.width = h.windowWidth;
    request.height = h.windowHeight;
    request.fullScreen = g_GameOptions.startFullScreen;
    request.flags = h.flags;
    request.mode = Graphics_DisplayModeFromOptions(g_GameOptions);
    if (!g_graphicsStart(request)) return false;
  } else {
    // The device's start-up empties the texture table itself, before it enters its default
    // texture; without one the table is emptied here.
    Runner_TextureTableStart();
  }
  LoadingConsole->Print("Background_InitTextures()\n");
  Background_InitTextures();
  LoadingConsole->Print("Sprite_InitTextures()\n");
  Sprite_PrepareTextures();
  return true;
}

void Graphics_Shutdown() {
  if (g_graphicsShutdown != nullptr) g_graphicsShutdown();
}

void Loader_SetGraphicsHooks(GraphicsStartStep start, LoaderAction shutdown) {
  g_graphicsStart = start;
  g_graphicsShutdown = shutdown;
}

bool LoadGameData() {
  LoadingConsole->Print("LoadGameData()\n");
  return LoadGame_ProcessChunks();
}

bool LoadGame_ProcessChunks() {
  LoadingConsole->Print("initialise everything!\n");
  Sprite_FreeAll();
  Background_Init();
  Font_InitFreeType();
  Room_Init();
  // Version-2 data: the cameras of an earlier load go, then the renderer's default camera comes
  // first, before the rooms' view cameras.
  if (g_loader.header.majorVersion >= 2) {
    const RoomCameraHooks& cameras = Room_CameraHooks();
    if (cameras.beginLoad != nullptr) cameras.beginLoad();
    if (cameras.createDefaultCamera != nullptr) cameras.createDefaultCamera();
  }
  TimeLine_Init();
  Path_FreeAll();
  Motion_ResetPlanning();
  Option_InitDefaults();
  Tags_Init();
  Extension_Reset();
  Language_Reset();
  g_loader.globalInit.clear();
  g_loader.gameEnd.clear();
  g_loader.texturePages = ChunkView{};
  // Everything the load builds is generation 4 (swept only by full collections); objects made
  // afterwards are young again, on every way out.
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g)
    GC_GetGeneration(g).index = g;
  GC_SetNewObjectGeneration(4);
  struct YoungAgain {
    ~YoungAgain() { GC_SetNewObjectGeneration(0); }
  } youngAgain;
  if (g_setupStep != nullptr && !g_setupStep()) return false;

  const GameImage& image = g_loader.image;
  if (image.data == nullptr) return false;
  ChunkCharge_Reset(image);
  bool result = !g_loader.failed;
  if (!FormLengthMatches(image)) {
    DebugConsole->Print("FORM length does not match the file (%llu bytes): no chunk processed\n",
                        static_cast<unsigned long long>(image.size));
    return result;
  }
  WalkChunks(image, true, [&](const ChunkView& chunk, const uint8_t* tagBytes) {
    ChunkEntry* e = FindEntry(g_pass2, chunk.tag);
    if (e == nullptr) {
      int32_t value;
      memcpy(&value, tagBytes, 4);
      DebugConsole->Print("unknown Chunk %s:%d\n", chunk.tag, value);
      result = false;
      return false;
    }
    if (memcmp(chunk.tag, "AGRP", 4) == 0 && !g_GameOptions.audioEngineEnabled) return true;
    return HandlerOf(*e)(chunk);
  });
  ChunkCharge_End();
  if (g_loader.failed) result = false;
  // Every asset chunk is in: the runtime's "resource" object names them.
  if (result && g_loader.header.objectRuntime) {
    RegisterResourceKinds();
    JS_NewResourceObject();
  }
  if (result && g_linkStep != nullptr && !g_linkStep()) result = false;
  return result;
}

bool PrepareGame_Steps() {
  // The step state (frame timer, room transition) is reset first: the global initialisation that
  // Script_Prepare runs already reads and sets the game speed the first room keeps.
  MainLoop_ResetStepState();
  struct Step {
    const char* log;
    const char* failure;
    LoaderStep fn;
  };
  auto hook = [](PrepareStep s) { return g_prepareSteps[static_cast<int>(s)]; };
  const Step steps[] = {
      {"Extension_Prepare() \n", "Failed to prepare extension packages.", Extension_Prepare},
      {"Code_Constant_Prepare() \n", "Failed to define the constants.",
       hook(PrepareStep::kConstants)},
      {"Script_Prepare() \n", "Failed to compile the scripts.", hook(PrepareStep::kScripts)},
      {"TimeLine_Prepare() \n", "Failed to compile the actions in the time lines.",
       hook(PrepareStep::kTimeLines)},
      {"Object_Prepare() \n", "Failed to compile the actions in the objects.",
       hook(PrepareStep::kObjects)},
      {"Room_Prepare() \n", nullptr, Room_Prepare},
      {nullptr, nullptr, hook(PrepareStep::kAudioStart)},
      {nullptr, "Failed to prepare Sequences", hook(PrepareStep::kSequences)},
      {nullptr, nullptr, hook(PrepareStep::kAudioSounds)},
      {"InitGraphics() \n", nullptr, nullptr},
  };
  for (const Step& s : steps) {
    if (s.log) LoadingConsole->Print("%s", s.log);
    if (s.fn != nullptr && !s.fn()) {
      ShowMessage(s.failure);
      return false;
    }
  }
  LoadingConsole->Print("Finished PrepareGame() \n");
  return true;
}

bool DebugInfo_Load(const uint8_t* data, size_t length) {
  DebugInfoState& d = g_loader.debug;
  d.tablesRead = false;
  GameImage image{data, length};
  if (data == nullptr || !FormLengthMatches(image)) return true;
  bool ok = true;
  // A bad debug file only costs the source information: it never fails the game's load.
  const bool failedBefore = g_loader.failed;
  WalkChunks(image, true, [&](const ChunkView& chunk, const uint8_t*) {
    if (memcmp(chunk.tag, "DBGI", 4) == 0) {
      uint32_t n = 0, m = 0;
      if (!chunk.Word(0, &n) || !chunk.HasWords(1, n) || !chunk.Word(1 + uint64_t{n}, &m) ||
          !chunk.HasWords(2 + uint64_t{n}, m)) {
        ok = false;
        return true;
      }
      d.mapCount = n;
      d.mapAt = chunk.offset + 4;
      d.offsetCount = m;
      d.offsetsAt = chunk.offset + 8 + n * 4;
    } else if (memcmp(chunk.tag, "SCPT", 4) == 0) {
      if (chunk.length >= 4) d.scriptTableAt = chunk.offset + 4;
    } else if (memcmp(chunk.tag, "INST", 4) == 0) {
      uint32_t count = 0;
      // The entries must lie in the chunk: a count past its end names no table.
      if (chunk.Word(0, &count) && chunk.HasWords(1, count)) {
        d.instanceCount = count;
        d.instanceTableAt = chunk.offset + 4;
      }
    }
    return true;
  });
  g_loader.failed = failedBefore;
  if (!ok) {
    DebugConsole->Print("Debug file tables do not fit the file: ignored\n");
    d.mapCount = d.offsetCount = 0;
  }
  d.tablesRead = ok;
  return true;
}

const uint8_t* DebugInfo_GetCodeEntry(int32_t codeIndex) {
  const DebugInfoState& d = g_loader.debug;
  GameImage image{d.block.data(), d.block.size()};
  if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= d.mapCount) return nullptr;
  uint32_t j, at;
  if (!Image_U32(image, d.mapAt + uint64_t{static_cast<uint32_t>(codeIndex)} * 4, &j))
    return nullptr;
  if (j >= d.offsetCount) return nullptr;
  if (!Image_U32(image, d.offsetsAt + uint64_t{j} * 4, &at) || at == 0 || at >= image.size) {
    return nullptr;
  }
  return image.data + at;
}

const uint8_t* DebugInfo_Data(size_t* length) {
  const DebugInfoState& d = g_loader.debug;
  *length = d.block.size();
  return d.block.size() != 0 ? d.block.data() : nullptr;
}

const char* DebugInfo_InstanceCodeName(uint32_t n) {
  const DebugInfoState& d = g_loader.debug;
  GameImage image{d.block.data(), d.block.size()};
  uint32_t at = 0;
  if (!d.tablesRead || d.instanceTableAt == 0 || n >= d.instanceCount ||
      !Image_U32(image, d.instanceTableAt + uint64_t{n} * 4, &at) || at == 0 || at >= image.size)
    return nullptr;
  // The name must end inside the file.
  const auto* text = reinterpret_cast<const char*>(image.data + at);
  return memchr(text, '\0', image.size - at) != nullptr ? text : nullptr;
}

void LoadGame_FreeAll() {
  TimeLine_FreeAll();
  Path_FreeAll();
  Motion_ResetPlanning();
  Loader_Init();
  Link_Reset();
}

void Options_ReadDefaultSection(IniFile* ini) {
  if (ini == nullptr) return;
  OrientationOptions& o = g_loader.orientations;
  o.landscape = OrientationValue(ini, "OrientLandscape", o.landscape);
  o.landscapeFlipped = OrientationValue(ini, "OrientLandscapeFlipped", o.landscapeFlipped);
  o.portrait = OrientationValue(ini, "OrientPortrait", o.portrait);
  o.portraitFlipped = OrientationValue(ini, "OrientPortraitFlipped", o.portraitFlipped);
  if (ini->FindKey("DEFAULT", "Debug") && ini->ReadInt("DEFAULT", "Debug", 0) != 0) {
    g_Switches.debugOverlayFlags = 2;
    g_Switches.physicsAssertHook = true;
  }
  if (ini->FindKey("DEFAULT", "Trace") && ini->ReadInt("DEFAULT", "Trace", 0) != 0) {
    g_Switches.scriptTrace = true;
    VM_SetTrace(true);
  }
}
