// Shared fixture of the file-layer suites: a temporary game folder (the working
// directory) and save area, with the consoles captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/console.h"
#include "data/file_builtins.h"
#include "data/file_handles.h"
#include "data/files.h"
#include "data/ini.h"
#include "data/paths.h"
#include "support/capture_console.h"
#include "support/temp_dir.h"

namespace test {

class FilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(tmp_.path()).string();
    game_ = root_ + "/game";
    save_ = root_ + "/save";
    std::filesystem::create_directories(game_);
    std::filesystem::create_directories(save_);
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(game_);
    Paths_Reset();
    Paths_SetGameDirectory(game_);
    Paths_SetSaveAreaRoot(save_);
    Files_Init();
    FileHandles_Init();
    FileBuiltins_Init();
    Ini_Init();
    oldDebug_ = DebugConsole;
    oldOutput_ = OutputConsole;
    DebugConsole = &console_;
    OutputConsole = &console_;
  }

  void TearDown() override {
    DebugConsole = oldDebug_;
    OutputConsole = oldOutput_;
    Ini_Shutdown();
    FileBuiltins_Shutdown();
    FileHandles_Shutdown();
    Files_Shutdown();
    Paths_Reset();
    std::filesystem::current_path(oldCwd_);
  }

  // Writes a file below a folder, creating its parents.
  static void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, bytes);
  }
  static bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }

  TempDir tmp_;
  std::string root_;  // canonical temporary folder
  std::string game_;  // game folder and working directory
  std::string save_;  // save-area root
  CaptureConsole console_;

 private:
  std::filesystem::path oldCwd_;
  tagIConsole* oldDebug_ = nullptr;
  tagIConsole* oldOutput_ = nullptr;
};

}  // namespace test
