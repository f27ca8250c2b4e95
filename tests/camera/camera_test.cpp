// Cameras and their manager: following, update scripts, matrices and the 2D test, the bounds a
// camera gives the renderer, the table by id, and the view cameras of rooms at load, start and
// end.
#include <gtest/gtest.h>

#include "camera_fixture.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "room/instance.h"
#include "runtime/services.h"

namespace {

using cameratest::CameraTest;

struct FollowCase {
  const char* what;
  int32_t roomWidth;
  float viewX, viewWidth, border, speed;
  std::vector<double> targetX;    // the target's x before each update
  std::vector<float> expectedX;   // the view's x after each update
};

TEST_F(CameraTest, FollowingATarget) {
  const FollowCase cases[] = {
      {"border 0 and no speed limit: still inside, onto the right edge, then the left",
       640, 0, 100, 0, -1, {50, 150.7, 120, 30}, {0, 50, 50, 30}},
      {"twice the border equal to the width centres the target", 640, 0, 100, 50, -1,
       {300, 310.2}, {250, 260}},
      {"a view wider than the room ends left of it", 300, 0, 400, 0, -1, {10}, {-100}},
      {"speed 4 moves at most 4 units a step", 640, 0, 100, 0, 4, {300, 300, 300, 5},
       {4, 8, 12, 8}},
  };
  const int32_t object = Object("followed", {});
  for (const FollowCase& c : cases) {
    room_->width = c.roomWidth;
    CInstance* target = Make(object, c.targetX[0], 10);
    CCamera* cam = M().CreateCamera();
    cam->viewX = c.viewX;
    cam->viewWidth = c.viewWidth;
    cam->viewHeight = 480;
    cam->borderX = c.border;
    cam->speedX = c.speed;
    cam->speedY = -1;
    cam->target = target->id;
    for (size_t k = 0; k < c.targetX.size(); ++k) {
      target->SetPosition(c.targetX[k], 10);
      cam->Update();
      EXPECT_EQ(cam->viewX, c.expectedX[k]) << c.what << ", update " << k;
      EXPECT_EQ(cam->viewY, 0.0f) << c.what;
      // The matrices follow the view: its centre is the camera's eye.
      float inv[16];
      cam->GetInvViewMat(inv);
      EXPECT_FLOAT_EQ(inv[12], c.expectedX[k] + c.viewWidth / 2) << c.what;
    }
    M().DestroyCamera(cam->id);
    Instance_MarkDestroyed(target);
    room_->RemoveDestroyedInstances();
  }
}

TEST_F(CameraTest, TargetsByObjectSkipInstancesThatAreGoneOrDeactivated) {
  const int32_t object = Object("followed", {});
  CInstance* gone = Make(object, 500, 10);
  CInstance* live = Make(object, 300, 10);
  CCamera* cam = M().CreateCamera();
  cam->viewWidth = 100;
  cam->viewHeight = 480;
  cam->speedX = cam->speedY = -1;
  cam->target = object;
  gone->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
  cam->Update();
  EXPECT_EQ(cam->viewX, 200) << "the first live instance of the object";
  // A target id whose instance is deactivated is not followed.
  cam->target = gone->id;
  cam->Update();
  EXPECT_EQ(cam->viewX, 200);
  gone->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
  (void)live;
}

TEST_F(CameraTest, AnUpdateScriptReplacesFollowingButADirtyViewStillRebuilds) {
  const int32_t object = Object("followed", {});
  CInstance* target = Make(object, 600, 10);
  CCamera* cam = M().CreateCamera();
  M().PrepareForRoom();
  cam->viewWidth = 100;
  cam->viewHeight = 100;
  cam->speedX = cam->speedY = -1;
  cam->target = target->id;
  ASSERT_TRUE(cam->SetUpdateScript(RValue_Real(2)));  // tkl_Script_inner
  cam->viewX = 40;
  cam->viewDirty = true;
  cam->Update();
  EXPECT_EQ(testgame::LastInner().calls, 1) << "the script ran";
  EXPECT_EQ(cam->viewX, 40) << "and nothing followed";
  EXPECT_FALSE(cam->IsViewDirty());
  float inv[16];
  cam->GetInvViewMat(inv);
  EXPECT_FLOAT_EQ(inv[12], 90) << "rebuilt around the dirty rectangle";
  EXPECT_EQ(Event_Current().object, -1) << "event_object is back after the script";
  // A script number that names no script still counts as a script: nothing follows.
  ASSERT_TRUE(cam->SetUpdateScript(RValue_Real(77)));
  cam->Update();
  EXPECT_EQ(cam->viewX, 40);
  ASSERT_TRUE(cam->SetUpdateScript(RValue_Real(-1)));
  cam->Update();
  EXPECT_EQ(cam->viewX, 500) << "without a script the camera follows again";
}

TEST_F(CameraTest, UpVectorAndTheTwoDimensionalTest) {
  CCamera* cam = M().CreateCamera();
  cam->viewWidth = 640;
  cam->viewHeight = 360;
  cam->angle = 90;
  cam->BuildOrthoViewMatrix(320, 180);
  // The view's y axis in room space is the up vector: the inverse view's second row.
  float inv[16];
  cam->GetInvViewMat(inv);
  EXPECT_NEAR(inv[4], -1.0f, 1e-6);
  EXPECT_NEAR(inv[5], 0.0f, 1e-6);
  EXPECT_NEAR(inv[6], 0.0f, 1e-6);
  EXPECT_TRUE(cam->Is2D()) << "rotation about z keeps a camera 2D";

  cam->BuildPerspectiveViewMatrix(320, 180);
  EXPECT_FALSE(cam->Is2D()) << "perspective";
  EXPECT_TRUE(cam->HasPerspective());

  cam->BuildOrthoViewMatrix(320, 180);
  float skew[16];
  cam->GetProjMat(skew);
  skew[4] = 0.25f;  // [1][0]
  cam->SetProjMat(skew);
  EXPECT_FALSE(cam->Is2D()) << "skewed projection";
  skew[4] = 0.0f;
  cam->SetProjMat(skew);
  EXPECT_TRUE(cam->Is2D());
}

TEST_F(CameraTest, MatricesMapTheViewRectangleOntoClipSpace) {
  CCamera* cam = M().CreateCamera();
  cam->viewX = 100;
  cam->viewY = 50;
  cam->viewWidth = 640;
  cam->viewHeight = 360;
  cam->viewDirty = true;
  cam->RebuildViewMatrix();
  float vp[16], inv[16];
  cam->GetViewProjMat(vp);
  cam->GetInvViewProjMat(inv);
  float x, y;
  cameratest::Project(vp, 100, 50, &x, &y);
  EXPECT_NEAR(x, -1, 1e-5);
  EXPECT_NEAR(y, -1, 1e-5);
  cameratest::Project(vp, 740, 410, &x, &y);
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(y, 1, 1e-5);
  cameratest::Project(inv, 0, 0, &x, &y);
  EXPECT_NEAR(x, 420, 1e-3);
  EXPECT_NEAR(y, 230, 1e-3);
}

TEST_F(CameraTest, ApplySetsTheBoundsFromTheInverseViewProjection) {
  struct Case {
    float angle;
    int32_t left, top, right, bottom;
  } cases[] = {
      // Whole units, widened by just under one on each side.
      {0, 99, 49, 740, 410},
      // A quarter turn shows the rectangle on its side about the same centre.
      {90, 240, -90, 600, 550},
  };
  for (const Case& c : cases) {
    CCamera* cam = M().CreateCamera();
    cam->viewX = 100;
    cam->viewY = 50;
    cam->viewWidth = 640;
    cam->viewHeight = 360;
    cam->angle = c.angle;
    cam->viewDirty = true;
    cam->Apply();
    EXPECT_FALSE(cam->IsViewDirty());
    const GraphicsDisplay& d = Graphics_Display();
    EXPECT_NEAR(d.boundsLeft, c.left, 1) << c.angle;
    EXPECT_NEAR(d.boundsTop, c.top, 1) << c.angle;
    EXPECT_NEAR(d.boundsRight, c.right, 1) << c.angle;
    EXPECT_NEAR(d.boundsBottom, c.bottom, 1) << c.angle;
    M().DestroyCamera(cam->id);
  }
  // Perspective: the whole room.
  CCamera* cam = M().CreateCamera();
  cam->viewWidth = 64;
  cam->viewHeight = 36;
  cam->BuildPerspectiveViewMatrix(32, 18);
  cam->Apply();
  EXPECT_EQ(Graphics_Display().boundsLeft, 0);
  EXPECT_EQ(Graphics_Display().boundsRight, 640);
  EXPECT_EQ(Graphics_Display().boundsBottom, 480);
}

TEST_F(CameraTest, TheTableGrowsAndLookupsForgetDestroyedCameras) {
  EXPECT_EQ(M().TableLength(), 1);
  CCamera* first = M().CreateCamera();
  EXPECT_EQ(first->id, 0);
  for (int32_t k = 1; k < 4; ++k) EXPECT_EQ(M().CreateCamera()->id, k);
  EXPECT_EQ(M().TableLength(), 4);
  CCamera* fifth = M().CreateCamera();
  EXPECT_EQ(fifth->id, 4) << "the old length";
  EXPECT_EQ(M().TableLength(), 8) << "the table doubled";
  // A freed slot is reused before the table grows.
  M().DestroyCamera(2);
  EXPECT_EQ(M().GetCamera(2), nullptr);
  EXPECT_EQ(M().CreateCamera()->id, 2);

  M().SetActiveCamera(4);
  EXPECT_EQ(M().GetActiveCamera(), fifth);
  M().DestroyCamera(4);
  EXPECT_EQ(M().GetActiveCamera(), nullptr) << "destroying the active camera leaves none";
  M().SetActiveCamera(99);
  EXPECT_EQ(M().GetActiveCamera(), nullptr);
  EXPECT_EQ(M().GetCamera(-1), nullptr);

  // Inserting far beyond the end grows to the slot + 16; a camera already there goes first.
  auto* far = new CCamera();
  ASSERT_TRUE(M().InsertCamera(far, 40));
  EXPECT_EQ(M().TableLength(), 56);
  EXPECT_EQ(M().GetCamera(40), far);
  auto* replacing = new CCamera();
  ASSERT_TRUE(M().InsertCamera(replacing, 40));
  EXPECT_EQ(M().GetCamera(40), replacing);
  CCamera stray;
  EXPECT_FALSE(M().InsertCamera(&stray, -5)) << "a negative slot places nothing";
}

TEST_F(CameraTest, QuickSlotsNeverOutliveTheirCamera) {
  CCamera* view = M().CreateCamera();
  room_->views[0].cameraId = view->id;
  M().RefreshViewCameras();
  ASSERT_EQ(M().QuickSlot(1), view);
  // Without a current room nothing refreshes the slots, so destruction clears them itself.
  Room_SetCurrent(nullptr);
  M().DestroyCamera(view->id);
  EXPECT_EQ(M().QuickSlot(1), nullptr);
  EXPECT_EQ(M().GetCamera(0), nullptr);
  Room_SetCurrent(room_.get());
}

TEST_F(CameraTest, RoomViewsGetCamerasAtLoadCopiesAtStartAndLoseThemAtEnd) {
  Room_SetGameHasLayers(true);
  RoomCameraHooks& hooks = Room_CameraHooks();
  hooks.cloneCamera = [](int32_t id) {
    const CCamera* c = Camera_Manager().CloneCamera(id);
    return c != nullptr ? c->id : -1;
  };
  // The stored room's view, as the room loader reads it.
  CRoom stored;
  stored.views[0] = CView{.visible = true, .x = 10, .y = 20, .width = 320, .height = 240,
                          .hborder = 16, .vborder = 8, .hspeed = 3, .vspeed = -1, .follow = 7};
  const int32_t source = M().CreateForRoomView(stored.views[0]);
  EXPECT_EQ(stored.views[0].cameraId, source);
  const CCamera* s = M().GetCamera(source);
  EXPECT_EQ(s->viewX, 10);
  EXPECT_EQ(s->borderX, 16);
  EXPECT_EQ(s->speedX, 3);
  EXPECT_EQ(s->speedY, -1);
  EXPECT_EQ(s->target, 7);
  M().FirstSearchSlot() = source;
  M().GetCamera(source)->SetBeginScript(RValue_Real(3));

  // Room start: each view gets its own copy.
  CRoom running;
  running.CopyFrom(stored, false, false);
  const int32_t copy = running.views[0].cameraId;
  ASSERT_NE(copy, source);
  ASSERT_NE(copy, -1);
  EXPECT_EQ(running.views[1].cameraId, -1);
  const CCamera* c = M().GetCamera(copy);
  EXPECT_TRUE(c->roomCopy);
  EXPECT_EQ(RValue_ToReal(c->BeginScript()), 3);
  float a[16], b[16];
  M().GetCamera(source)->GetViewMat(a);
  c->GetViewMat(b);
  EXPECT_EQ(0, memcmp(a, b, sizeof a));
  Room_SetCurrent(&running);
  M().PrepareForRoom();
  EXPECT_NE(M().ScriptInstance(), nullptr);
  EXPECT_EQ(M().QuickSlot(1), c);

  // Room end: a kept copy survives, another goes; the stored room's camera always stays.
  for (bool persistent : {true, false}) {
    M().GetCamera(copy)->keepWithRoom = persistent;
    M().FreeRoomCameras();
    EXPECT_EQ(M().ScriptInstance(), nullptr);
    EXPECT_EQ(M().QuickSlot(1), nullptr);
    EXPECT_EQ(M().GetCamera(copy) != nullptr, persistent);
    EXPECT_NE(M().GetCamera(source), nullptr);
  }
  Room_SetCurrent(room_.get());
}

}  // namespace
