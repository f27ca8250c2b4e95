// Native library calls against the test library the build makes: every call shape, argument
// conversion, loading once per path, the refusals, and the services of "RegisterCallbacks".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "data/paths.h"
#include "host/native_calls.h"
#include "host_fixture.h"
#include "native/shape_fold.h"
#include "platform/dynamic_library.h"
#include "runtime/value_support.h"

namespace {

using test::Real;

namespace fs = std::filesystem;

class NativeCallsTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    bundle_ = dir_.file("bundle");
    fs::create_directories(bundle_);
    fs::copy_file(NATIVE_TEST_LIBRARY, bundle_ + "/native.so");
    Paths_SetGameDirectory(bundle_);
    Paths_SetSaveAreaRoot(dir_.file("save"));
  }
  void TearDown() override {
    DLL_Reset();
    g_Switches.extensionCallsOff = false;
    HostTest::TearDown();
  }

  static int32_t Define(const std::string& lib, const std::string& fn, int32_t argc,
                        std::vector<bool> strings = {}, bool returnsString = false) {
    bool flags[kDllArgumentSlots] = {};
    for (size_t i = 0; i < strings.size(); ++i)
      flags[i] = strings[i];
    return DLL_Define(lib, fn, true, argc, flags, returnsString);
  }
  static double Calls() {
    static int32_t counter = -1;
    counter = Define("native.so", "native_test_calls", 0);
    RValue r;
    DLL_Call(counter, 0, nullptr, r);
    return r.real;
  }

  std::string bundle_;
};

RValue Text(const std::string& s) {
  RValue v;
  RValue_SetString(v, s.c_str());
  return v;
}

TEST_F(NativeCallsTest, EveryShapeReceivesItsArgumentsInPlaceAndReturnsItsType) {
  int shapes = 0;
  for (int ret = 1; ret <= 2; ++ret) {
    for (int n = 0; n <= 16; ++n) {
      const int masks = n <= 4 ? 1 << n : 1;
      for (int mask = 0; mask < masks; ++mask) {
        int code = ret, scale = 10;
        std::vector<bool> strings;
        std::vector<RValue> args;
        double expected = 0;
        for (int i = 0; i < n; ++i) {
          const bool s = ((mask >> i) & 1) != 0;
          strings.push_back(s);
          if (n <= 4) {
            code += (s ? 2 : 1) * scale;
            scale *= 10;
          }
          args.push_back(s ? Text(std::to_string((i + 1) * 10)) : Real(i + 1));
        }
        std::string name = "shape_" + std::to_string(code);
        if (n > 4) {
          code = n * 100 + ret;
          name = "reals_" + std::to_string(n) + "_" + std::to_string(ret);
        }
        expected = code;
        for (int i = 0; i < n; ++i)
          expected = expected * 7 + (strings[i] ? (i + 1) * 10 : i + 1);
        const int32_t id = Define("native.so", name, n, strings, ret == 2);
        ASSERT_GE(id, 0) << name;
        RValue r;
        DLL_Call(id, n, args.data(), r);
        if (ret == 1) {
          ASSERT_EQ(r.Kind(), VALUE_REAL) << name;
          EXPECT_EQ(r.real, expected) << name;
        } else {
          ASSERT_EQ(r.Kind(), VALUE_STRING) << name;
          EXPECT_STREQ(r.str->text, shapes::Text(expected).c_str()) << name;
        }
        ++shapes;
      }
    }
  }
  EXPECT_EQ(shapes, 86);
}

TEST_F(NativeCallsTest, ValuesOfTheOtherTypeArriveAsZeroOrNullAndANullTextHasNoText) {
  // shape_221: two strings, given reals: both null (-1 each in the fold).
  const int32_t strings = Define("native.so", "shape_221", 2, {true, true});
  // shape_111: two reals, given texts: both 0.0.
  const int32_t reals = Define("native.so", "shape_111", 2, {false, false});
  RValue numbers[] = {Real(5), Real(6)};
  RValue texts[] = {Text("5"), Text("6")};
  RValue r;
  DLL_Call(strings, 2, numbers, r);
  EXPECT_EQ(r.real, shapes::Fold(221, static_cast<const char*>(nullptr),
                                 static_cast<const char*>(nullptr)));
  DLL_Call(reals, 2, texts, r);
  EXPECT_EQ(r.real, shapes::Fold(111, 0.0, 0.0));
  const int32_t null = Define("native.so", "native_test_null_text", 0, {}, true);
  DLL_Call(null, 0, nullptr, r);
  ASSERT_EQ(r.Kind(), VALUE_STRING);
  ASSERT_NE(r.str, nullptr);
  EXPECT_EQ(r.str->text, nullptr);
}

TEST_F(NativeCallsTest, ALibraryLoadsOncePerPathAndAgainAfterItIsFreed) {
  const int64_t before = PlatformLibrary_OpenCount();
  const int32_t add = Define("native.so", "ext_add", 2);
  ASSERT_GE(Define("native.so", "shape_1", 0), 0);
  EXPECT_EQ(PlatformLibrary_OpenCount(), before + 1);
  RValue args[] = {Real(2), Real(3), Real(4)};
  RValue r;
  DLL_Call(add, 2, args, r);
  EXPECT_EQ(r.real, 5);
  const double calls = Calls();
  DLL_Call(add, 3, args, r);  // a different count: nothing called
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.real, 0);
  g_Switches.extensionCallsOff = true;  // "-ext"
  DLL_Call(add, 2, args, r);
  EXPECT_EQ(r.real, 0);
  g_Switches.extensionCallsOff = false;
  EXPECT_EQ(Calls(), calls);

  DLL_Free("native.so");
  DLL_Call(add, 2, args, r);  // freed: does nothing
  EXPECT_EQ(r.real, 0);
  const int32_t again = Define("native.so", "ext_add", 2);
  EXPECT_EQ(PlatformLibrary_OpenCount(), before + 2);
  DLL_Call(again, 2, args, r);
  EXPECT_EQ(r.real, 5);
}

TEST_F(NativeCallsTest, RefusedDefinitionsGiveMinusOneAndOnlyTheBundleIsEverOpened) {
  EXPECT_EQ(Define("native.so", "reals_16_1", 17), -1);
  EXPECT_EQ(Define("native.so", "shape_11112", 5, {false, false, true, false, false}), -1);
  hosttest::ExpectInOrder(
      Log(), {"ERROR :: DLL_Define :: function reals_16_1 has too many parameters (limit 16) - "
              "has 17\n",
              "ERROR :: DLL_Define :: function shape_11112 has more than 4 parameters and they "
              "are not all numbers\n"});
  EXPECT_EQ(Define("native.so", "no_such_export", 0), -1);

  // The same library in the save area, beside the bundle and elsewhere: never opened.
  std::string saved;
  LoadSave_ResolveSavePath(saved, "saved.so");
  fs::create_directories(fs::path(saved).parent_path());
  fs::copy_file(NATIVE_TEST_LIBRARY, saved);
  fs::copy_file(NATIVE_TEST_LIBRARY, dir_.file("beside.so"));
  fs::create_directories(dir_.file("elsewhere"));
  fs::copy_file(NATIVE_TEST_LIBRARY, dir_.file("elsewhere/lib.so"));
  const int64_t before = PlatformLibrary_OpenCount();
  for (const std::string& name :
       {std::string("saved.so"), std::string("../beside.so"), dir_.file("elsewhere/lib.so")}) {
    EXPECT_EQ(Define(name, "shape_1", 0), -1) << name;
  }
  EXPECT_EQ(PlatformLibrary_OpenCount(), before);
  // An absolute path inside the bundle is fine.
  EXPECT_GE(Define(bundle_ + "/native.so", "shape_1", 0), 0);
}

TEST_F(NativeCallsTest, AlternativeNamesAreTriedInTheBundle) {
  fs::copy_file(NATIVE_TEST_LIBRARY, bundle_ + "/libplugin_x64.so");
  EXPECT_GE(Define("plugin.dll", "shape_1", 0), 0);
  EXPECT_EQ(Define("plugin", "shape_1", 0), -1) << "no '.': no alternative names";
}

TEST_F(NativeCallsTest, AMapPostedFromTheLibrarysThreadArrivesInTheNextDelivery) {
  ASSERT_GE(Define("native.so", "native_test_RegisterCallbacks", 4), 0);
  const int32_t post = Define("native.so", "native_test_post", 1);
  RValue args[] = {Real(41)};
  RValue r;
  DLL_Call(post, 1, args, r);
  ASSERT_EQ(r.real, 1) << "RegisterCallbacks ran at its definition";
  EXPECT_EQ(AsyncEvent_RecordCount(), 1);
  static std::vector<std::string> seen;
  seen.clear();
  AsyncEvent_Hooks().performEvent = [](int32_t kind) {
    CDS_Map* map = DsMap_Get(DS_AsyncLoadHandle());
    if (map == nullptr) return;
    seen.push_back(std::to_string(kind));
    for (const char* key : {"from", "value", "added", "note"}) {
      RValue k;
      RValue_SetString(k, key);
      MapEntry* e = map->Find(k);
      if (e == nullptr) continue;
      seen.push_back(std::string(key) + "=" +
                     (e->value.Kind() == VALUE_STRING ? std::string(e->value.str->text)
                                                      : std::to_string(int(e->value.real))));
    }
  };
  Run_ProcessAsyncEvents();
  AsyncEvent_Hooks().performEvent = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{"70", "from=thread", "value=41", "added=42",
                                            "note=later"}));
}

}  // namespace
