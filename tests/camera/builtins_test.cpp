// The camera and view built-ins through their registration list, in a running room with the real
// collector; and the manager's saved table written and read back, tampered sections included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "data/buffer_table.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"

namespace {

class CameraBuiltinsTest : public cameratest::CameraTest {
 protected:
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t count = 0;
    const BuiltinListEntry* rows = Camera_BuiltinList(&count);
    for (int32_t i = 0; i < count; ++i) {
      if (strcmp(rows[i].name, name) != 0) continue;
      RValue result;
      rows[i].routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
      return result;
    }
    ADD_FAILURE() << "no built-in " << name;
    return RValue();
  }
  double Real(const char* name, std::vector<RValue> args) {
    return RValue_ToReal(Call(name, std::move(args)));
  }
  // The error text a call raises ("" for none).
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    try {
      Call(name, std::move(args));
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
  static std::vector<double> Reals(const RValue& array) {
    std::vector<double> out;
    if (array.Kind() != VALUE_ARRAY) return {-999};
    for (int32_t k = 0; k < array.arr->length; ++k)
      out.push_back(RValue_ToReal(*Array_GetElement(array.arr, k)));
    return out;
  }
  static RValue Array(std::vector<double> values) {
    RValue a;
    RValue_SetNewArray(a, static_cast<int32_t>(values.size()));
    for (size_t k = 0; k < values.size(); ++k)
      RValue_SetReal(*Array_GetElement(a.arr, static_cast<int32_t>(k)), values[k]);
    return a;
  }
  static RValue R(double v) { return RValue_Real(v); }
};

TEST_F(CameraBuiltinsTest, ArgumentErrorsChangeNothing) {
  const double id = Real("camera_create_view", {R(0), R(0), R(64), R(36)});
  std::vector<double> fifteen(15, 2.0);
  const struct {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"camera_create", {R(1)}, "camera_create() - doesn't take any arguments"},
      {"camera_create_view", {R(0), R(0), R(1)},
       "camera_create_view() - must have at least 4 arguments"},
      {"camera_set_view_pos", {R(id), R(5)}, "camera_set_view_pos() - wrong number of arguments"},
      {"camera_get_view_x", {}, "camera_get_view_x() - wrong number of arguments"},
      {"camera_set_view_mat", {R(id), Array(fifteen)},
       "camera_set_view_mat() - must be 16 entries in array"},
      {"camera_set_view_mat", {R(id), R(3)},
       "camera_set_view_mat() - array invalid (has it been created properly?)"},
      {"camera_set_proj_mat", {R(id), Array(fifteen)},
       "camera_set_proj_mat() - must be 16 entries in array"},
      {"camera_set_update_script", {R(id), RValue_String("scr")},
       "camera_set_update_script :: invalid script reference"},
      {"camera_set_end_script", {R(id), RValue_String("scr")},
       "camera_set_end_script :: invalid script reference"},
  };
  const RValue before = Call("camera_get_view_mat", {R(id)});
  const RValue projection = Call("camera_get_proj_mat", {R(id)});
  for (const auto& c : cases) {
    EXPECT_NE(ErrorOf(c.name, c.args).find(c.error), std::string::npos) << c.name;
  }
  EXPECT_EQ(Reals(Call("camera_get_view_mat", {R(id)})), Reals(before));
  EXPECT_EQ(Reals(Call("camera_get_proj_mat", {R(id)})), Reals(projection));
  EXPECT_EQ(Real("camera_get_update_script", {R(id)}), -1);
  EXPECT_EQ(M().TableLength(), 1) << "no camera was made by the refused calls";
}

TEST_F(CameraBuiltinsTest, CreatingAViewCameraAndMovingIt) {
  const double id = Real("camera_create_view", {R(0), R(0), R(640), R(360)});
  EXPECT_EQ(Real("camera_get_view_angle", {R(id)}), 0);
  EXPECT_EQ(Real("camera_get_view_target", {R(id)}), -1);
  EXPECT_EQ(Real("camera_get_view_speed_x", {R(id)}), -1);
  EXPECT_EQ(Real("camera_get_view_speed_y", {R(id)}), -1);
  EXPECT_EQ(Real("camera_get_view_border_x", {R(id)}), 0);
  EXPECT_EQ(Real("camera_get_view_border_y", {R(id)}), 0);
  // A look-at matrix moves the eye to the origin: its translation is minus the view centre.
  std::vector<double> view = Reals(Call("camera_get_view_mat", {R(id)}));
  ASSERT_EQ(view.size(), 16u);
  EXPECT_EQ(view[12], -320);
  EXPECT_EQ(view[13], -180);

  // The move takes effect in the getter, which rebuilds the dirty view.
  Call("camera_set_view_pos", {R(id), R(100), R(40)});
  EXPECT_TRUE(M().GetCamera(static_cast<int32_t>(id))->IsViewDirty());
  view = Reals(Call("camera_get_view_mat", {R(id)}));
  EXPECT_EQ(view[12], -420);
  EXPECT_EQ(view[13], -220);
  EXPECT_FALSE(M().GetCamera(static_cast<int32_t>(id))->IsViewDirty());
  // Speeds do not mark the view dirty.
  Call("camera_set_view_speed", {R(id), R(3), R(4)});
  EXPECT_FALSE(M().GetCamera(static_cast<int32_t>(id))->IsViewDirty());
  EXPECT_EQ(Real("camera_get_view_speed_y", {R(id)}), 4);

  // Cameras that do not exist read -1 and change nothing.
  EXPECT_EQ(Real("camera_get_view_x", {R(57)}), -1);
  EXPECT_EQ(Real("camera_get_view_mat", {R(57)}), -1);
  Call("camera_set_view_pos", {R(57), R(1), R(1)});

  // The default camera: only a camera that exists becomes it.
  Call("camera_set_default", {R(id)});
  EXPECT_EQ(Real("camera_get_default", {}), id);
  Call("camera_set_default", {R(57)});
  EXPECT_EQ(Real("camera_get_default", {}), id);

  // The active camera: apply makes nothing active; destroying the active one leaves none.
  M().SetActiveCamera(static_cast<int32_t>(id));
  EXPECT_EQ(Real("camera_get_active", {}), id);
  Call("camera_destroy", {R(id)});
  EXPECT_EQ(Real("camera_get_active", {}), -1);
  EXPECT_EQ(Real("camera_get_default", {}), -1);
}

TEST_F(CameraBuiltinsTest, MatricesGoInAndComeBack) {
  const double id = Real("camera_create", {});
  EXPECT_EQ(id, 0);
  std::vector<double> m(16);
  for (int k = 0; k < 16; ++k) m[k] = k + 1;
  Call("camera_set_proj_mat", {R(id), Array(m)});
  std::vector<double> expected = m;
  for (int row = 0; row < 4; ++row) expected[row * 4 + 1] = -expected[row * 4 + 1];
  EXPECT_EQ(Reals(Call("camera_get_proj_mat", {R(id)})), expected) << "column 1 negated";
  // A dirty view is rebuilt before a given matrix replaces it; the rebuild puts the default
  // perspective projection in place of the custom one.
  Call("camera_set_view_size", {R(id), R(64), R(48)});
  std::vector<double> view(16, 0.0);
  view[0] = view[5] = view[10] = view[15] = 1;
  view[12] = 7;
  Call("camera_set_view_mat", {R(id), Array(view)});
  EXPECT_EQ(Reals(Call("camera_get_view_mat", {R(id)})), view);
  const std::vector<double> projection = Reals(Call("camera_get_proj_mat", {R(id)}));
  EXPECT_EQ(projection[11], 1) << "the default perspective";
  EXPECT_NEAR(projection[5], 2.0 * 64 / 48, 1e-5) << "y negated, height -48/64 at near 1";
  EXPECT_FALSE(M().GetCamera(0)->Is2D());
}

TEST_F(CameraBuiltinsTest, ViewBuiltinsAreTheViewVariables) {
  const double id = Real("camera_create", {});
  Call("view_set_camera", {R(2), R(id)});
  EXPECT_EQ(room_->views[2].cameraId, id);
  EXPECT_EQ(Real("view_get_camera", {R(2)}), id);
  Call("view_set_xport", {R(1), R(10.5)});
  EXPECT_EQ(Real("view_get_xport", {R(1)}), 10) << "rounded half to even";
  Call("view_set_visible", {R(9), R(1)});
  EXPECT_TRUE(room_->views[0].visible) << "an index outside 0..7 is view 0";
  Room_SetCurrent(nullptr);
  EXPECT_EQ(Real("view_get_surface_id", {R(0)}), -1);
  Room_SetCurrent(room_.get());
}

TEST_F(CameraBuiltinsTest, AMethodHeldOnlyAsAScriptLivesWhileItsCameraDoes) {
  // Full collections run only with a window.
  g_RunnerSettings.headless = false;
  GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
    out[0] = GC_GetRootContainer();
    return int32_t{1};
  });
  const double id = Real("camera_create", {});
  CWeakRef* watch = nullptr;
  {
    RValue method;
    RValue_MakeMethod(method, nullptr, nullptr);
    watch = WeakRef_New(method.obj);
    GC_AddRoot(watch);
    Call("camera_set_update_script", {R(id), method});
    RValue back = Call("camera_get_update_script", {R(id)});
    EXPECT_EQ(back.obj, method.obj);
  }
  const Camera_GCProxy* proxy = M().GetCamera(0)->Proxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->type, OBJECT_CONTAINER);
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_NE(watch->target, nullptr) << "held only by the camera";
  Call("camera_destroy", {R(id)});
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_EQ(watch->target, nullptr);
  GC_SetCallbackRootsSource(nullptr);
  g_RunnerSettings.headless = true;
}

// ---------------------------------------------------------------------------------------------
// The saved table
// ---------------------------------------------------------------------------------------------

class CameraSaveTest : public CameraBuiltinsTest {
 protected:
  void SetUp() override {
    CameraBuiltinsTest::SetUp();
    Buffer_Init();
  }
  void TearDown() override {
    Buffer_Shutdown();
    CameraBuiltinsTest::TearDown();
  }
  // The manager's table as bytes.
  std::vector<uint8_t> Saved() {
    const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(index);
    EXPECT_TRUE(M().SaveState(*b));
    std::vector<uint8_t> bytes(b->data, b->data + b->position);
    Buffer_Delete(index);
    return bytes;
  }
  // Reads bytes back through a buffer of exactly their size.
  bool Load(const std::vector<uint8_t>& bytes) {
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(index);
    std::memcpy(b->data, bytes.data(), bytes.size());
    b->usedSize = static_cast<int32_t>(bytes.size());
    const bool ok = M().LoadState(*b);
    Buffer_Delete(index);
    return ok;
  }
  static void Put(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
  }
};

TEST_F(CameraSaveTest, EveryCameraComesBackAtItsIdWithItsMatrices) {
  const double a = Real("camera_create_view", {R(10), R(20), R(320), R(180), R(30), R(100005),
                                               R(2), R(3), R(4), R(5)});
  const double gone = Real("camera_create", {});
  const double b = Real("camera_create_view", {R(0), R(0), R(64), R(48)});
  Call("camera_destroy", {R(gone)});
  Call("camera_set_begin_script", {R(a), R(3)});
  RValue method;
  RValue_MakeMethod(method, nullptr, nullptr);
  Call("camera_set_end_script", {R(b), method});
  Call("camera_set_view_pos", {R(b), R(8), R(9)});  // saved dirty, matrices as they were

  struct Kept {
    float view[16], projection[16], inverse[16];
  } kept[2];
  for (int k = 0; k < 2; ++k) {
    const CCamera* c = M().GetCamera(k == 0 ? int32_t(a) : int32_t(b));
    c->GetViewMat(kept[k].view);
    c->GetProjMat(kept[k].projection);
    c->GetInvViewProjMat(kept[k].inverse);
  }
  const std::vector<uint8_t> bytes = Saved();
  Call("camera_create", {});  // changed after the save: the load replaces it
  ASSERT_TRUE(Load(bytes));

  EXPECT_EQ(M().GetCamera(int32_t(gone)), nullptr);
  for (int k = 0; k < 2; ++k) {
    const CCamera* c = M().GetCamera(k == 0 ? int32_t(a) : int32_t(b));
    ASSERT_NE(c, nullptr);
    float m[16];
    c->GetViewMat(m);
    EXPECT_EQ(0, memcmp(m, kept[k].view, sizeof m));
    c->GetProjMat(m);
    EXPECT_EQ(0, memcmp(m, kept[k].projection, sizeof m));
    c->GetInvViewProjMat(m);
    EXPECT_EQ(0, memcmp(m, kept[k].inverse, sizeof m));
  }
  EXPECT_EQ(Real("camera_get_view_angle", {R(a)}), 30);
  EXPECT_EQ(Real("camera_get_view_target", {R(a)}), 100005);
  EXPECT_EQ(Real("camera_get_view_border_y", {R(a)}), 5);
  EXPECT_EQ(Real("camera_get_begin_script", {R(a)}), 3);
  EXPECT_EQ(Real("camera_get_end_script", {R(b)}), -1) << "a method comes back as no script";
  EXPECT_TRUE(M().GetCamera(int32_t(b))->IsViewDirty());
  EXPECT_EQ(Real("camera_get_view_x", {R(b)}), 8);
}

TEST_F(CameraSaveTest, ATamperedSectionFailsTheLoad) {
  Real("camera_create_view", {R(0), R(0), R(64), R(48)});
  Real("camera_create_view", {R(0), R(0), R(64), R(48)});
  const std::vector<uint8_t> good = Saved();
  ASSERT_TRUE(Load(good));
  const size_t record = 4 + 4;  // after the count and the first presence word
  const struct {
    const char* what;
    size_t at;
    int32_t value;
    size_t keep;  // bytes kept (0: all)
  } cases[] = {
      {"a count the bytes cannot hold", 0, 0x7FFFFFFF, 0},
      {"a negative count", 0, -3, 0},
      {"an id beyond the saved table", record, 1000000, 0},
      {"a negative id", record, -7, 0},
      {"a record cut short", 0, 2, good.size() - 10},
      {"the section cut short", 0, 2, 6},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    Put(bytes, c.at, c.value);
    if (c.keep != 0) bytes.resize(c.keep);
    EXPECT_FALSE(Load(bytes)) << c.what;
    EXPECT_LE(M().TableLength(), 16) << c.what << ": the table never grows to a claimed id";
  }
}

}  // namespace
