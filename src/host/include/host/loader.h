// The game data file loader: finding and reading the file, options.ini and the debug file, the
// two chunk passes with their handler tables, the game header and the preparation steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/game_image.h"
#include "runtime/link.h"

class IniFile;

// The game data file's bytes, in one block of their own. A block made for a read is not cleared
// first: the read writes every byte, and clearing megabytes only to overwrite them costs as much
// as the read's own copy.
class GameBytes {
 public:
  GameBytes() = default;
  // A block of `size` bytes whose contents are unset until written.
  static GameBytes ForOverwrite(size_t size) {
    GameBytes b;
    if (size > 0) b.data_ = std::make_unique_for_overwrite<uint8_t[]>(size);
    b.size_ = size;
    return b;
  }
  static GameBytes CopyOf(std::span<const uint8_t> bytes) {
    GameBytes b = ForOverwrite(bytes.size());
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), b.data());
    return b;
  }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

// The game header as the host reads it ("GEN8", "GEN7", "GENL"). Texts point into the image.
struct GameHeader {
  bool read = false;                  // pass 1 found a header
  bool loaded = false;                // pass 2 read it (Header_Load)
  uint8_t debuggingOff = 0;           // byte 0
  uint8_t version = 0;                // byte 1: header format version
  const char* overlayName = nullptr;  // shown by the debug overlay
  const char* configName = "Default";
  uint32_t lastInstanceId = 0;
  uint32_t lastTileId = 0;
  int32_t gameId = 0;
  uint8_t guid[16] = {};
  const char* gameName = nullptr;  // names the save folder
  int32_t majorVersion = 0;        // 2 or more: version-2 rules
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  uint32_t flags = 0;                 // bit 0 full screen, 12 Steam, 13 roaming, 15 object runtime
  const char* displayName = nullptr;  // window caption (version 10+)
  uint64_t functionClassMask = ~uint64_t{0};
  int32_t steamAppId = 0;
  bool steam = false;          // "-steam" or flags bit 12
  bool objectRuntime = false;  // flags bit 15
  int32_t generation = 800;    // 800 for GEN8, 700 for GEN7 and GENL (pass 2)
  bool version15 = false;      // newer CODE, FUNC and VARI layouts
  bool hasGameSpeed = false;   // version 14+ of version-2 data
  float gameSpeed = 0.0f;      // frames per second
  uint32_t bodyOffset = 0;     // file offset of the header body
  uint32_t bodyLength = 0;
};

// The two passes over the chunks.
enum class LoaderPass : int { kCodeLoad = 0, kProcessChunks = 1, kCount };

// A chunk loader: false when the chunk is malformed (it has reported why with ChunkError).
using ChunkHandler = bool (*)(const ChunkView& chunk);
// A step with a result (preparation steps, the compiled-code link).
using LoaderStep = bool (*)();

// Replaces the handler of a tag in a pass's table (the runtime core plugs in CODE, VARI, FUNC,
// SCPT, ...). Null restores the default. False when the tag is not in that pass's table.
bool Loader_SetChunkHandler(LoaderPass pass, const char* tag, ChunkHandler handler);
// Links the compiled code once the second pass read every chunk (the runtime core installs it).
// Null for none.
void Loader_SetLinkStep(LoaderStep step);
// The second pass's start, before the chunks: variable name tables and the global object (the
// runtime core installs them). Null for none.
void Loader_SetSetupStep(LoaderStep step);
// The game module whose routine fills the link record at the start of RunnerLoadGame (the
// runner's main names it). Null for none: then nothing is linked.
void Loader_SetGameModule(LinkProvider provider);
// The object runtime of a load (the header's flags bit 15): the interpreter's mode and, when the
// game enables it, the library's prototypes and global constructors (Array to JSON).
void Loader_StartObjectRuntime(bool enabled);
// Preparation steps of other subsystems, in the order of PrepareGame_Steps.
enum class PrepareStep : int {
  kConstants = 0,  // "Code_Constant_Prepare() "
  kScripts,        // "Script_Prepare() "
  kTimeLines,      // "TimeLine_Prepare() "
  kObjects,        // "Object_Prepare() "
  kAudioStart,     // audio start-up (before the sequences)
  kSequences,      // sequences
  kAudioSounds,    // preparing the default audio group's sounds (after the sequences)
  kCount
};
void Loader_SetPrepareStep(PrepareStep step, LoaderStep fn);
// "Init Graphics": what the device layer is asked for at start-up.
struct GraphicsStartRequest {
  int32_t width = 0, height = 0;  // the game window's size from the header (0: its default)
  bool fullScreen = false;        // start in full screen (the options)
  // The header's flags word, whose bits are also the display's: 0x2 vsync, 0x8 texture
  // interpolation, 0x10 keep the aspect ratio, 0x4000 show the window once.
  uint32_t flags = 0;
  DisplayModeRequest mode;        // the display mode the options ask for
};
using GraphicsStartStep = bool (*)(const GraphicsStartRequest& request);
using LoaderAction = void (*)();
// The device layer's start-up (in Graphics_Start, false ends start-up) and shut-down (in
// Graphics_Shutdown), installed once per process by the rendering subsystem. Null for none.
void Loader_SetGraphicsHooks(GraphicsStartStep start, LoaderAction shutdown);

// Everything back to the process-start state (tests, restart): image, header, tables, hooks
// are kept (they are installed once per process).
void Loader_Init();
// Marks the current load as failed (malformed data); LoadGameData then reports failure.
void Loader_MarkFailed();
bool Loader_Failed();

// The loaded file and its header.
const GameImage& Loader_Image();
const GameHeader& Loader_Header();
// The loaded file's bytes, for the loaders that rewrite fields in place (texture-page entries
// take their texture ids); the same bytes as Loader_Image(). Null without data.
uint8_t* Loader_MutableImageData();
// Hands a file image to the loader (the file reader, tests); replaces any earlier one.
void Loader_SetGameData(GameBytes bytes);
// The same for bytes built in memory, which the loader copies.
void Loader_SetGameData(std::span<const uint8_t> bytes);
// Reads a whole regular file of at most 4 GiB - 1 bytes; false (and `out` empty) when it cannot.
bool Loader_ReadGameFile(const std::string& path, GameBytes* out);
// The string table of STRG: count and the text of an entry (null outside or unreadable).
uint32_t Loader_StringCount();
const char* Loader_GetString(uint32_t index);
// GLOB and GMEN: code ids of the global initialisation and of the game end.
const std::vector<int32_t>& Loader_GlobalInitCodes();
const std::vector<int32_t>& Loader_GameEndCodes();
// The "TPAG" chunk kept for "TXTR" (length 0 when none).
ChunkView Loader_TexturePageChunk();
// Whether a CODE chunk was seen in pass 1.
bool Loader_HasCodeChunk();
// The options and debug file paths of the last RunnerLoadGame.
const std::string& Loader_OptionsFilePath();
const std::string& Loader_DebugFilePath();
// The options.ini of the last RunnerLoadGame (no sections when there was none).
IniFile* Loader_Options();

// Finds and reads the game file, options.ini and the debug file. False when the process must
// end; *exitCode then holds the code (1 for a missing game).
bool RunnerLoadGame(int* exitCode);
// Pass 1 over the loaded data: header, strings, code and variables. False for malformed data.
bool Code_Load();
// The GEN8 reader of pass 2.
bool Header_Load(const ChunkView& chunk);
// "Init Graphics": display mode from the options and the device seam; true.
bool Graphics_Start();
// Releases the device (the rendering subsystem's shut-down hook).
void Graphics_Shutdown();
// Logs "LoadGameData()\n" and runs pass 2.
bool LoadGameData();
// Pass 2. False when there is no data, a tag is not in the chunk table or a chunk is malformed.
bool LoadGame_ProcessChunks();
// The preparation steps; false after the failed step has shown its message.
bool PrepareGame_Steps();
// The debug-information file: tables read when the framing is right; true.
bool DebugInfo_Load(const uint8_t* data, size_t length);
// Source record of code block i in the debug file, or null.
const uint8_t* DebugInfo_GetCodeEntry(int32_t codeIndex);
// The whole debug-information file as it was read (null and 0 when there was none).
const uint8_t* DebugInfo_Data(size_t* length);
// The name of placed-instance creation code n, counted across the rooms in order: INST entry
// n is the file offset of a NUL-terminated name (0 for none). Null when missing or outside.
const char* DebugInfo_InstanceCodeName(uint32_t n);
// Shut-down: forgets the data and the loader's tables.
void LoadGame_FreeAll();
// The [DEFAULT] keys of options.ini.
void Options_ReadDefaultSection(IniFile* ini);

// Orientation values of the [DEFAULT] keys (the platform hook does nothing with them).
struct OrientationOptions {
  int32_t landscape = 1, landscapeFlipped = 1, portrait = 1, portraitFlipped = 1;
};
const OrientationOptions& Loader_Orientations();
