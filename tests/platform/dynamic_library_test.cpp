// Libraries kept loaded for the process: only what the wrapped call brings in.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

bool Loaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(DynamicLibraryTest, WhatTheCallLoadsOutlivesItsCloseAndWhatWasLoadedBeforeDoesNot) {
  ASSERT_FALSE(Loaded(NATIVE_TEST_LIBRARY));
  // Loaded before the call: closing it unloads it.
  std::string error;
  PlatformLibrary before = PlatformLibrary_Open(NATIVE_TEST_LIBRARY, &error);
  ASSERT_NE(before, nullptr) << error;
  PlatformLibrary_KeepWhatLoads([] {});
  PlatformLibrary_Close(before);
  EXPECT_FALSE(Loaded(NATIVE_TEST_LIBRARY));
  // Loaded by the call: it stays.
  PlatformLibrary inside = nullptr;
  PlatformLibrary_KeepWhatLoads(
      [&] { inside = PlatformLibrary_Open(NATIVE_TEST_LIBRARY, &error); });
  ASSERT_NE(inside, nullptr) << error;
  PlatformLibrary_Close(inside);
  EXPECT_TRUE(Loaded(NATIVE_TEST_LIBRARY));
}

}  // namespace
