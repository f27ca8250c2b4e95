// Resolvers and whole-file reads from worker threads while the main thread
// adds allowed paths (the asynchronous buffer and audio-group workers do this).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "data/files.h"
#include "data/paths.h"
#include "support/temp_dir.h"

namespace {

TEST(FilesThreads, ResolveWhileAllowedPathsGrow) {
  test::TempDir tmp;
  std::string root = std::filesystem::canonical(tmp.path()).string();
  Paths_Reset();
  Files_Init();
  Paths_SetGameDirectory(root + "/game");
  Paths_SetSaveAreaRoot(root + "/save");
  std::filesystem::create_directories(root + "/save");
  test::WriteFile(root + "/save/f.txt", "abc");
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      while (!stop.load()) {
        std::string out, bytes;
        LoadSave_ResolveSavePath(out, (root + "/save/f.txt").c_str());
        if (out != root + "/save/f.txt") ++mismatches;
        if (!LoadSave_ReadSaveFile((root + "/save/f.txt").c_str(), bytes) || bytes != "abc")
          ++mismatches;
        LoadSave_PathInList(ALLOWED_WRITE_PATHS, "/elsewhere/x/y");
      }
    });
  }
  for (int i = 0; i < 200; ++i)
    LoadSave_AddAllowedPath(ALLOWED_WRITE_PATHS, ("/elsewhere/" + std::to_string(i)).c_str(), true);
  stop.store(true);
  for (auto& w : workers)
    w.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_TRUE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, "/elsewhere/7/z"));
  Files_Shutdown();
  Paths_Reset();
}

}  // namespace
