// The SDL video layer's back-end choice, its reference-counted start and stop, and the GL
// libraries its windows load.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/window.h"

namespace {

// SDL unloads the GL libraries with the last GL window; a driver that keeps state in its
// globals would lose it (the leak check reports it) and load again for the next window.
TEST(SdlVideoTest, WhatAMainWindowLoadsStaysLoadedAfterVideoStops) {
  std::string error;
  ASSERT_TRUE(Sdl_VideoInit("offscreen", &error)) << error;
  SdlWindowDef def;
  def.width = 64;
  def.height = 48;
  ASSERT_TRUE(Sdl_CreateMainWindow(def, &error)) << error;
  const std::vector<std::string> withWindow = PlatformLibrary_LoadedPaths();
  Sdl_DestroyMainWindow();
  Sdl_VideoQuit();
  const std::vector<std::string> after = PlatformLibrary_LoadedPaths();
  for (const std::string& path : withWindow)
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), path)) << path;
}

TEST(SdlVideoTest, BackEndsByNameAndWhyEachFailed) {
  std::string error;
  EXPECT_FALSE(Sdl_VideoInit("vulkan-only", &error));
  EXPECT_NE(error.find("vulkan-only: unknown video back end"), std::string::npos) << error;
  EXPECT_FALSE(Sdl_VideoActive());

  ASSERT_TRUE(Sdl_VideoInit("offscreen", &error)) << error;
  EXPECT_STREQ(Sdl_VideoDriverName(), "offscreen");
  EXPECT_FALSE(Sdl_VideoOnDisplay());           // nothing to show a box on
  EXPECT_TRUE(Sdl_VideoInit(nullptr, &error));  // already active
  int32_t w = 0, h = 0;
  EXPECT_TRUE(Sdl_GetDesktopSize(&w, &h));
  EXPECT_GT(w, 0);
  Sdl_SetDesktopSizeForTests(1920, 1080);
  EXPECT_TRUE(Sdl_GetDesktopSize(&w, &h));
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  Sdl_SetDesktopSizeForTests(0, 0);

  // Only the video subsystem is ours: another user's subsystem outlives our stop.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  Sdl_VideoQuit();
  Sdl_VideoQuit();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  EXPECT_FALSE(Sdl_VideoActive());
  EXPECT_FALSE(Sdl_GetDesktopSize(&w, &h));
}

TEST(SdlVideoTest, VirtualKeysOfSpecialKeys) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint32_t vk;
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_1, '&', '1', false},  // the digit row keeps its place on any layout
      {SDL_SCANCODE_KP_7, SDLK_KP_7, VK_NUMPAD0 + 7, false},
      {SDL_SCANCODE_F12, SDLK_F12, VK_F1 + 11, false},
      {SDL_SCANCODE_UP, SDLK_UP, VK_UP, true},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE, true},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, VK_DIVIDE, true},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, VK_OEM_1, false},
      {SDL_SCANCODE_MUTE, SDLK_MUTE, 0, false},  // no code for it
  };
  for (const Case& c : cases) {
    bool extended = !c.extended;
    EXPECT_EQ(Sdl_VirtualKey(c.scancode, c.sym, &extended), c.vk)
        << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(extended, c.extended) << SDL_GetScancodeName(c.scancode);
  }
}

}  // namespace
