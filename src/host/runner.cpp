// The runner process: entry and restart loop, start-up, preparation and shut-down.
#include "host/runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/console.h"
#include "core/hash.h"
#include "core/lock.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/buffer_table.h"
#include "data/builtins.h"
#include "data/ds.h"
#include "data/file_builtins.h"
#include "data/file_handles.h"
#include "data/file_support.h"
#include "data/files.h"
#include "data/paths.h"
#include "data/secure_map.h"
#include "data/timing.h"
#include "draw/draw_state.h"
#include "gamepad/gamepad.h"
#include "host/achievement_cache.h"
#include "host/async_delivery.h"
#include "host/code_link.h"
#include "host/command_line.h"
#include "host/constant_link.h"
#include "host/debug_overlay.h"
#include "host/display.h"
#include "host/events.h"
#include "host/extension.h"
#include "host/fonts.h"
#include "host/frame_events.h"
#include "host/frame_services.h"
#include "host/game_commands.h"
#include "host/gamepad_link.h"
#include "host/global_variables.h"
#include "host/highscore.h"
#include "host/input_link.h"
#include "host/instance_commands.h"
#include "host/language.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/misc_builtins.h"
#include "host/native_calls.h"
#include "host/options.h"
#include "host/os_builtins.h"
#include "host/paths.h"
#include "host/platform_stubs.h"
#include "host/profiler.h"
#include "host/resource_builtins.h"
#include "host/room_flow.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/saved_game.h"
#include "host/tags.h"
#include "host/views.h"
#include "host/window.h"
#include "input/builtins.h"
#include "input/dialogs.h"
#include "input/gestures.h"
#include "input/input.h"
#include "input/variables.h"
#include "input/virtual_keys.h"
#include "net/http.h"
#include "net/network.h"
#include "room/collision_queries.h"
#include "room/layer_builtins.h"
#include "room/motion_commands.h"
#include "room/motion_planning.h"
#include "room/variables.h"
#include "runtime/builtins.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "runtime/debug_callstack.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/services.h"
#include "sprite/sprite.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"

RunnerState g_Runner;

namespace {

// The command line of the next pass: argv at entry, then the restart arguments.
std::vector<std::string> g_commandLine;

// Hooks of later subsystems.
void (*g_frameHook)() = nullptr;          // one frame of the main loop
std::vector<void (*)()> g_shutdownSteps;  // subsystems' shut-down steps, in order added
std::vector<void (*)()> g_startupSteps;   // subsystems' start-up steps, in order added
std::vector<void (*)()> g_textureSteps;   // built-in textures made at "Part Create Textures"
void (*g_startGameHook)() = nullptr;      // first room, Game Start and Room Start
void (*g_endGameHook)() = nullptr;        // Room End and Game End events, rooms freed
void (*g_audioShutdownHook)() = nullptr;  // voices stopped, sounds freed
void (*g_textureStart)() = nullptr;   // empties the texture table at graphics start-up
void (*g_textureShutdown)() = nullptr;  // frees every texture at shut-down
void (*g_audioStatusHook)() = nullptr;    // posts the audio system's status event
void (*g_remoteInterfaceHook)() = nullptr;  // the debugger link's start-up step
void (*g_cameraRegistration)() = nullptr;   // the camera and view built-ins' list
void (*g_gifRows)() = nullptr;  // the GIF writer's rows of the "Misc.." list
void (*g_storeShutdown)() = nullptr;  // the store services' shut-down

// Registers the rows of the data library's clock list whose names are given.
void RegisterClockRows(std::initializer_list<const char*> names) {
  int32_t count = 0;
  const BuiltinListEntry* list = Function_ClockList(&count);
  for (const char* name : names) {
    for (int32_t i = 0; i < count; ++i) {
      if (strcmp(list[i].name, name) == 0) {
        Function_Register(list[i].name, list[i].routine, list[i].argumentCount);
      }
    }
  }
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = FileBuiltin_ParameterCount();
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetString(result, "");
  if (argc < 1) return;
  RValue_SetString(result, FileBuiltin_ParameterString(Arg_GetInt32(args, 0)).c_str());
}

// The registration lists of InitTKLFunctions, in order, under their log texts. Lists of later
// subsystems are installed by them (InitTKLFunctions_SetList).
struct RegistrationList {
  const char* logText;
  void (*list)();  // null until the owning subsystem installs its list
};
void (*g_shaderRows)() = nullptr;
void (*g_storeRows)() = nullptr;  // the store's start-up and rows

RegistrationList g_lists[] = {
    // The high-score built-ins are the interaction list's; this step loads their table.
    {"HighScore..", Highscore_Init},
    {"Game..",
     [] {
       RegisterClockRows({"sleep"});
       InstanceCommands_Register();
       Collision_RegisterQueries();
       GameCommands_Register();
       InstanceActivation_Register();
       Motion_RegisterCommands();
       PathBuiltins_RegisterGame();
       Motion_RegisterPlanning();
     }},
    {"Math..", Function_Math_Register},
    {"Graphic..",
     [] {
       RegisterClockRows({"display_set_sleep_margin", "display_get_sleep_margin"});
       WindowBuiltins_Register();
       PathBuiltins_RegisterGraphic();
     }},
    {"Action..", nullptr},
    {"File..", Function_File_Register},
    {"Resource..",
     [] {
       Function_Resource_Register(
           {Loader_Header().generation, Loader_Header().majorVersion >= 2});
     }},
    {"Interaction..",
     [] {
       const char* name = Loader_Header().displayName;
       Function_Interaction_Register(
           {Loader_Header().majorVersion >= 2, false, name != nullptr ? name : ""});
     }},
    {"3D..", nullptr},
    {"Particle..", nullptr},
    {"Misc..", Function_Misc_Register},
    {"DS..",
     [] {
       Function_DS_Register();
       SecureMap_Register();
     }},
    {"Sound..", nullptr},
    {"Physics..", nullptr},
    {"Gamepad..",
     [] {
       GamepadLink_Install();
       Function_Gamepad_Register();
     }},
    {"Buffers..", Function_Buffer_Register},
    {"Networking..",
     [] {
       Network_SetDebug(g_Switches.networkDebug);
       Network_Register();
     }},
    // The shader and vertex-format rows go in front of the store's rows, then the push rows.
    {"Shaders..",
     [] {
       if (g_shaderRows) g_shaderRows();
       if (g_storeRows) g_storeRows();
       InitPushFunctions();
     }},
    {"Vanto..",
     [] {
       // The object runtime's internal built-ins close the family's own registration, at
       // every start; the Windows 8 rows follow it.
       VantoFunctions_Init([] {
         JS_InitInternalFunctions();
         JS_InstallBaseHooks();
         // The interpreter takes the try built-ins and runs the blocks that carry bytecode.
         VM_Install();
       });
       Win8Functions_Register();
       // The layer registration list closes the family.
       Layer_RegisterBuiltins();
     }},
};

// An exception that ends start-up, initialisation or shut-down: the runtime's unhandled-exception
// report (the game's handler, or the banner, long message and stack), which ends the process.
[[noreturn]] void ReportException(const KZTKLException& e) {
  Error_ReportUnhandledException(e.value);
}

// Forwards allocator failures to the runtime error path.
void Runner_ErrorCallback(const char* message, int) {
  Error_RuntimeText(message);
}

// The end of the game that ends a pass: the flow's end, then the room registry. A game that
// failed to load or prepare never started, so it has nothing to end (its extensions' final
// functions would run without their initialisation).
void EndGamePass() {
  if (g_Runner.gameStarted && g_endGameHook) g_endGameHook();
  g_Runner.gameStarted = false;
  Room_FreeAll();
}

}  // namespace

void Runner_SetRemoteInterfaceHook(void (*init)()) { g_remoteInterfaceHook = init; }

void Runner_SetCameraRegistration(void (*list)()) { g_cameraRegistration = list; }

void Runner_AddStartupStep(void (*step)()) {
  for (auto s : g_startupSteps) {
    if (s == step) return;
  }
  g_startupSteps.push_back(step);
}

void Runner_AddCreateTexturesStep(void (*step)()) {
  for (auto s : g_textureSteps) {
    if (s == step) return;
  }
  g_textureSteps.push_back(step);
}

void Runner_AddShutdownStep(void (*step)()) {
  for (auto s : g_shutdownSteps) {
    if (s == step) return;
  }
  g_shutdownSteps.push_back(step);
}
void Run_SetFrameHook(void (*frame)()) {
  g_frameHook = frame;
}
void Run_SetStartGameHook(void (*start)()) {
  g_startGameHook = start;
}
void Run_SetAudioShutdownHook(void (*shutdown)()) {
  g_audioShutdownHook = shutdown;
}

void Run_SetAudioStatusHook(void (*post)()) {
  g_audioStatusHook = post;
}

void Run_SetEndGameHook(void (*end)()) {
  g_endGameHook = end;
}

void Runner_SetTextureTableHooks(void (*start)(), void (*shutdown)()) {
  g_textureStart = start;
  g_textureShutdown = shutdown;
}

void Runner_TextureTableStart() {
  if (g_textureStart) g_textureStart();
}

void InitTKLFunctions_SetGifRows(void (*rows)()) {
  g_gifRows = rows;
}

void InitTKLFunctions_GifRows() {
  if (g_gifRows != nullptr) g_gifRows();
}

bool InitTKLFunctions_SetList(const char* logText, void (*list)()) {
  for (auto& l : g_lists) {
    if (logText != nullptr && strcmp(l.logText, logText) == 0) {
      l.list = list;
      return true;
    }
  }
  return false;
}

void InitTKLFunctions_SetShaderRows(void (*rows)()) {
  g_shaderRows = rows;
}

void InitTKLFunctions_SetStoreRows(void (*rows)()) {
  g_storeRows = rows;
}

void Runner_SetStoreShutdownHook(void (*shutdown)()) {
  g_storeShutdown = shutdown;
}

void InitTKLFunctions() {
  for (const auto& l : g_lists) {
    LoadingConsole->Print("%s", l.logText);
    if (l.list) l.list();
  }
  LoadingConsole->Print("Fini\n");
}

bool Runner_Init() {
  try {
    MemoryManager_SetFailureHandler(Runner_ErrorCallback);
    Function_File_SetExternal("parameter_count", F_ParameterCount);
    Function_File_SetExternal("parameter_string", F_ParameterString);
    Http_Install();
    Code_SetRunEnabled(g_Switches.codeExecution);
    VM_SetTrace(g_Switches.scriptTrace);
    Variable_SetBuiltinAccessorProvider(Host_BuiltinAccessor);
    Variable_Sources().programDirectory = Posix_GetExecutableDirectory;
    Variable_Sources().deltaTime = [] { return MainLoop_State().stepDelta; };
    Support_InitTempDirectory();
    CodeLink_RuntimeInit();
    CodeLink_Install();
    Events_InstallServices();
    MainLoop_Install();
    RoomFlow_Install();
    NativeCalls_Install();
    Extension_InstallCalls();
    Profiler_Install();
    DebugOverlay_Install();
    SavedGame_Install();
    AsyncDelivery_Install();
    ConstantLink_Install();
    OsBuiltins_Install();
    PathLink_Install();
    Constant_RegisterBuiltins();
    Timing_Init();
    Draw_Init();
    Timing_SetMessagePump(Posix_PumpMessages);
    VM_SetPumpHook(Posix_PumpMessages);
    Runtime_Services().windowPostQuit = Posix_PostQuit;
    // The error window goes through the dialog layer; "-noerrors" switches it off. Input
    // queued while it was up is not seen by the game.
    Error_SetWindowEnabled(g_Switches.showErrorDialogs);
    Runtime_Services().errorWindow = [](const char* text) {
      Misc_BreakOnErrorIfTraced();
      Dialogs_ShowErrorWindow(text);
      IO_Clear();
    };
    Crc32_InitTable();
    Highscore_Clear();
    Run_InitCaptionTexts();
    View_ResetPortRecords();
    if (g_cameraRegistration != nullptr) g_cameraRegistration();
    return true;
  } catch (const KZTKLException& e) {
    ReportException(e);
    return false;
  }
}

bool PrepareGame() {
  Random_Seed(static_cast<uint32_t>(time(nullptr)));
  Crc32_InitTable();
  if (!LoadGameData()) {
    DebugConsole->Print("Failed to load the game\n");
    return false;
  }
  LoadingConsole->Print("PrepareGame()\n");
  if (!PrepareGame_Steps()) return false;
  LoadingConsole->Print("Run_Start\n");
  Run_Start();
  if (g_audioStatusHook) g_audioStatusHook();  // the audio system's "available" event
  return true;
}

void Run_Start() {
  g_Runner.gameStarted = true;
  if (!g_Runner.running) {
    g_Runner.running = true;
    if (Loader_Header().debuggingOff == 0) {
      const std::string& dump = g_Switches.profileDumpFile;
      CProfiler::Init(dump.empty() ? nullptr : dump.c_str(), g_Switches.profileDumpInterval);
    }
    IO_Clear();  // the game starts without input from start-up
    if (g_startGameHook) g_startGameHook();
  }
  g_Runner.running = true;
  g_Runner.paused = false;
  OutputConsole->Print("**********************************.\n");
  OutputConsole->Print("Entering main loop.\n");
  OutputConsole->Print("**********************************.\n");
  Run_LogEnteringMainLoop();
  MemoryManager_DumpStats(-1, "Current Memory Stats");
  // The debugger asked the game to wait for it: the first room has started, and its steps wait
  // for the debugger to resume the game.
  if (Frame_Services().debugStartWait != nullptr && Frame_Services().debugStartWait()) {
    g_Runner.paused = true;
    OutputConsole->Print("...Waiting for debugger to connect...\n");
  }
}

void Runner_Startup() {
  try {
    LoadingConsole->Print("Create Error Form\n");
    MemoryManager_Init();
    int exitCode = 0;
    if (!RunnerLoadGame(&exitCode)) {
      g_Runner.exitCode = exitCode;
      g_Runner.exitRequested = true;
      return;
    }
    LoadingConsole->Print("Get Resolution\n");
    Code_Load();
    LoadingConsole->Print("Create Window\n");
    Window_Create(Loader_Header().windowWidth, Loader_Header().windowHeight);
    // The application surface starts at the header's window size.
    if (Display_State().appSurfaceWidth <= 0) {
      Display_State().appSurfaceWidth = Loader_Header().windowWidth;
      Display_State().appSurfaceHeight = Loader_Header().windowHeight;
    }
    Dialogs_ChooseBackend();
    LoadingConsole->Print("Init Graphics\n");
    if (!Graphics_Start()) return;
    LoadingConsole->Print("IO Init\n");
    InputLink_Install();
    IO_Init({g_Switches.inputRecording, g_Switches.inputPlayback, g_Switches.recordFile});
    IO_LoadVirtualButtons(Loader_Options());
    LoadingConsole->Print("Process Messages\n");
    Posix_PumpMessages();
    LoadingConsole->Print("Splash!\n");
    Runner_ShowSplash();
    LoadingConsole->Print("Start Frame\n");
    LoadingConsole->Print("Part Create Textures\n");
    for (auto step : g_textureSteps)
      step();
    LoadingConsole->Print("Debug Init Remote Interface\n");
    if (g_remoteInterfaceHook != nullptr) g_remoteInterfaceHook();
    LoadingConsole->Print("VM Init\n");
    VM_ResetBreakpoints();
    for (auto step : g_startupSteps)
      step();
    // A step may end the process here (a runner missing a part it cannot run without).
    if (g_Runner.exitRequested) return;
    LoadingConsole->Print("Create Load Form\n");
    LoadingConsole->Print("Do The Work\n");
    // A game that cannot be loaded or prepared ends the process with 1, not as a success.
    if (!PrepareGame()) {
      g_Runner.exitCode = 1;
    } else if (Sprite_SkeletonErrorCount() > 0) {
      // Skeleton sprites that did not load were each reported by the loader's banner.
      Error_Runtime("Spine Errors Detected: %d errors found - last error:\n%s\n see console "
                    "output for further errors",
                    Sprite_SkeletonErrorCount(), Sprite_SkeletonErrorText().c_str());
    }
  } catch (const KZTKLException& e) {
    // A fatal load error ("Error on load ...") or a failing initialisation script: the game
    // never runs; the report ends the process with its exit code.
    ReportException(e);
  }
}

void Runner_EndServices() {
  CProfiler::DumpAtExit();
  // Closes the input recording.
  IO_Shutdown();
  // The gesture recognisers and the queued gesture events with their maps.
  Gesture_Shutdown();
  // A dialog program still open beside the game is killed and reaped.
  Dialogs_Shutdown();
  // Launched browser programs that have ended are reaped (a failed one says so).
  OS_ReapLaunchedPrograms();
}

void Runner_Shutdown() {
  try {
    Network_Shutdown();
    if (g_storeShutdown) g_storeShutdown();
    AchievementCache_Shutdown();
    Highscore_Save();
    CProfiler::Free();
    for (auto step : g_shutdownSteps)
      step();
    Constant_FreeAll();
    Function_FreeAll();
    SavedGame_Reset();
    RoomFlow_Reset();
    Room_Shutdown();
    Sprite_FreeNames();
    Events_FreeAll();
    Font_FreeAll();
    Background_FreeAll();
    if (g_textureShutdown) g_textureShutdown();
    Tags_Shutdown();
    Extension_Reset();
    DLL_Reset();
    Language_Reset();
    // Audio stops before the request list is emptied: what its voices, queues and group loads
    // post while they stop goes with the list.
    if (g_audioShutdownHook) g_audioShutdownHook();
    // Files still open through file_bin_ are written back; the request list is emptied.
    FileHandles_Shutdown();
    AsyncDelivery_Shutdown();
    Push_Shutdown();
    ConstantLink_RememberHeader();
    LoadGame_FreeAll();
    // The device goes before the window it draws into.
    Graphics_Shutdown();
    Window_Destroy();
    Buffer_Shutdown();
    GC_Shutdown();
    // The containers detach their proxies before the objects go (inside the runtime's
    // shut-down, with the scripts, code blocks and name tables).
    DS_FreeAll();
    CodeLink_RuntimeShutdown();
    GC_CollectAll();
    GC_Reset();
    // The file sandbox switch of one game never carries over to the next.
    g_GameOptions.unrestrictedFilePaths = false;
    LoadSave_SetUnrestrictedFilePaths(false);
  } catch (const KZTKLException& e) {
    ReportException(e);
  }
}

void Runner_Restart() {
  if (g_Switches.exitGame.empty()) return;
  g_commandLine = {"-game", g_Switches.exitGame};
  g_Runner.restart = true;
  g_Switches.exitGame.clear();
  // The next game names its own save area.
  Paths_SetGameName(std::string());
}

void Host_ResetProcessState() {
  MemoryManager_SetFailureHandler(nullptr);
  GameCommands_Reset();
  Highscore_Reset();
  Misc_Reset();
  CProfiler::Free();
  Profiler_SetClock(nullptr);
  Constant_FreeAll();
  ConstantLink_Reset();
  MainLoop_Reset();
  Function_FreeAll();
  Code_SetRunEnabled(true);
  CommandLine_ResetProcessState();
  Option_ResetProcessState();
  Loader_Init();
  // A load that ended before its pass's clean-up (tests call the loader directly) kept its folder.
  Variable_ResetWorkingDirectory();
  CodeLink_Uninstall();
  // As at the game's shut-down: the containers let go of their values before every object goes.
  DS_Shutdown();
  CodeLink_RuntimeShutdown();
  SavedGame_Reset();
  RoomFlow_Reset();
  Room_FreeAll();
  Events_FreeAll();
  Events_Reset();
  Font_FreeAll();
  Background_FreeAll();
  if (g_textureShutdown) g_textureShutdown();
  Tags_Shutdown();
  Extension_Reset();
  DLL_Reset();
  Language_Reset();
  Paths_Reset();
  RunnerSettings_Reset();
  Console_ApplySettings();
  Window_ResetProcessState();
  IO_ResetProcessState();
  OsBuiltins_Reset();
  Draw_ResetProcessState();
  // Sprites and the skeleton loader's error text back to their process-start state.
  Sprite_FreeNames();
  Timing_SetMessagePump(nullptr);
  VM_Shutdown();
  g_Runner = RunnerState{};
  g_commandLine.clear();
}

int Host_Main(int argc, char** argv) {
  MemoryManager_InstallNewHandler();
  g_Runner.exitCode = 0;
  Posix_SetMainThread();
  Thread_SetSlot(1);  // the main thread: the quick locks' home thread
  g_commandLine.assign(argv, argv + argc);
  const std::string programFolder = Posix_GetExecutableDirectory();
  Posix_UnpackAtNamedFiles(programFolder);
  do {
    g_Runner.restart = false;
    // The default game file: data.win beside the executable.
    g_Switches.gameFile.clear();
    g_Switches.gameFileSet = false;
    const std::string defaultGame = programFolder + "data.win";
    if (FILE* f = Posix_OpenRegularFile(defaultGame)) {
      fclose(f);
      g_Switches.gameFile = defaultGame;
      g_Switches.gameFileSet = true;
    }
    Runner_ParseArguments(g_commandLine);
    if (g_Switches.gameFileSet && !g_Switches.gameFile.empty()) {
      std::error_code ec;
      std::filesystem::path full = std::filesystem::absolute(g_Switches.gameFile, ec);
      if (!ec) g_Switches.gameFile = full.lexically_normal().string();
      Paths_SetGameDirectory(Posix_GetGameDirectory(g_Switches.gameFile));
    }
    if (g_Switches.crashDumps) Posix_InstallCrashHandler(g_Switches.dumpFolder);
    if (!Runner_Init()) {
      Posix_RemoveCrashHandler();
      return 0;
    }
    Runner_Startup();
    Window_Focus();
    if (g_Runner.exitRequested) {
      Runner_Shutdown();
      Posix_RemoveCrashHandler();
      return g_Runner.exitCode;
    }
    while (!g_Switches.headless && g_Runner.running) {
      if (g_frameHook) {
        g_frameHook();
      } else {
        g_Runner.running = false;  // no frame loop yet: the game ends after start-up
      }
      Posix_PumpMessages();
    }
    if (!g_Runner.running) EndGamePass();
    Runner_EndServices();
    Runner_Shutdown();
    Runner_Restart();
    Run_FreeStartupState();
  } while (g_Runner.restart);
  Posix_RemoveCrashHandler();
  return g_Runner.exitCode;
}
