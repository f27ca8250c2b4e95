// The runner process: entry and restart loop, start-up and shut-down, the running state, and
// the platform helpers for paths, the '@' file mover and crash reports.
#pragma once

#include <cstdio>

#include <cstdint>
#include <string>
#include <vector>

// Process entry: the restart loop over the game passes. Returns the process exit code.
int Host_Main(int argc, char** argv);

// Running state of the process (main thread).
struct RunnerState {
  bool running = false;        // 1 while the game runs
  bool restart = false;        // another pass must run
  bool quitReceived = false;   // a quit request was pumped
  bool paused = false;         // no game step while set
  int32_t exitCode = 0;        // returned by Host_Main
  bool exitRequested = false;  // start-up asked the process to end with exitCode
  bool gameStarted = false;    // the game loaded and started: the pass ends it
};
extern RunnerState g_Runner;

// One-time initialisation of a pass; false after a script exception.
bool Runner_Init();
// The start-up sequence, each step logged on the loading console.
void Runner_Startup();
// "Do The Work": loads the chunks, prepares the game and enters the running state.
bool PrepareGame();
void Run_Start();
void Runner_EndServices();
void Runner_Shutdown();
void Runner_Restart();
// The built-in registration lists, under their log texts.
void InitTKLFunctions();
// Installs the registration list that runs under a log text of InitTKLFunctions ("Math..",
// "File..", ...). False for an unknown text.
bool InitTKLFunctions_SetList(const char* logText, void (*list)());
// The shader and vertex-format rows, which the "Shaders.." list registers before the push
// rows. Null for none.
void InitTKLFunctions_SetShaderRows(void (*rows)());
// The store services' rows, which the "Shaders.." list runs after the shader and vertex-format
// rows and before the push rows; their first act is the store's start-up. Null for none.
void InitTKLFunctions_SetStoreRows(void (*rows)());
// The GIF writer's rows, which the "Misc.." list registers after debug_get_callstack (they
// decide themselves whether the game data takes them). Null for none.
void InitTKLFunctions_SetGifRows(void (*rows)());
// Runs them (the "Misc.." list).
void InitTKLFunctions_GifRows();

// Later subsystems' parts of a pass: the frame (without one the game ends after start-up), the
// game start and the game end.
void Run_SetFrameHook(void (*frame)());
void Run_SetStartGameHook(void (*start)());
void Run_SetEndGameHook(void (*end)());
// The audio front end's part of shut-down, run before the game data is freed (its sounds refer
// to the data's bytes).
void Run_SetAudioShutdownHook(void (*shutdown)());
// The last step of PrepareGame, after Run_Start: audio posts its system status event.
void Run_SetAudioStatusHook(void (*post)());
// The store services' shut-down, run by Runner_Shutdown right after the network's. Null for
// none.
void Runner_SetStoreShutdownHook(void (*shutdown)());
// Shut-down steps of subsystems above the host, run by Runner_Shutdown in the order added,
// before the collector frees every object. Adding a step twice keeps one.
void Runner_AddShutdownStep(void (*step)());
// Start-up steps of subsystems above the host (their process-wide tables), run by
// Runner_Startup in the order added, before the game data is loaded. Adding a step twice keeps
// one.
void Runner_AddStartupStep(void (*step)());
// Steps that make built-in textures, run at "Part Create Textures" once the window and the
// graphics are up, in the order added. Adding a step twice keeps one.
void Runner_AddCreateTexturesStep(void (*step)());
// The texture table's life cycle: `start` empties it in "Init Graphics"; `shutdown` frees every
// texture after the fonts and backgrounds at shut-down (and in Host_ResetProcessState). Null for
// none.
void Runner_SetTextureTableHooks(void (*start)(), void (*shutdown)());
void Runner_TextureTableStart();

// The camera and view built-ins' registration list, which Runner_Init runs after the view-port
// records are reset (not among InitTKLFunctions' lists). Null for none.
void Runner_SetCameraRegistration(void (*list)());

// The debugger link's start-up step ("Debug Init Remote Interface"); null for none.
void Runner_SetRemoteInterfaceHook(void (*init)());

// Process-start state of every host module (tests).
void Host_ResetProcessState();

// Platform helpers.
// Path of the running executable, and its folder ending with '/'.
std::string Posix_GetExecutablePath();
std::string Posix_GetExecutableDirectory();
// Opens a regular file for reading ("rb"); null for anything else (a FIFO, a device, a folder)
// without ever waiting for a writer.
FILE* Posix_OpenRegularFile(const std::string& path);
// The same as a descriptor (-1 for anything else), with the file's size in `size`. The
// descriptor stays non-blocking, which a regular file's reads ignore.
int Posix_OpenRegularFileDescriptor(const std::string& path, uint64_t* size);
// Folder of the game file with a trailing '/' (empty prefix when the path has no '/').
std::string Posix_GetGameDirectory(const std::string& gameFile);
// The save-area root for the header's game name ("" when it cannot be computed yet); also
// where crash reports go without "-minidumpdir".
std::string Posix_GetSaveAreaRoot();
// True for a game name that can name one folder: not empty, not "." or "..", no separators or
// control characters.
bool Posix_IsPlainFolderName(const char* name);
// Moves every plain file of `folder` whose name holds '@' into the nested folders the '@'s
// spell. Files never leave the folder; an existing target is not replaced.
void Posix_UnpackAtNamedFiles(const std::string& folder);
bool Posix_MoveAtNamedFile(const std::string& folder, const std::string& name);
// Installs the fatal-signal handler that writes a UUID-named text crash report into the dump
// folder (else the save-area root) and ends the process with exit code 1.
void Posix_InstallCrashHandler(const std::string& dumpFolder);
void Posix_RemoveCrashHandler();
