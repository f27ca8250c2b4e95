// Fixture of the camera tests: the event fixture's current 640 x 480 room, a fresh camera
// manager, and helpers for matrices.
#pragma once

#include <cmath>

#include "camera/camera.h"
#include "event_fixture.h"
#include "room/room.h"

namespace cameratest {

class CameraTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Camera_Shutdown();
  }
  void TearDown() override {
    Camera_Shutdown();
    Room_CameraHooks() = RoomCameraHooks{};
    Room_SetGameHasLayers(false);
    EventTest::TearDown();
  }
  static CCameraManager& M() { return Camera_Manager(); }
};

// The point (x, y, 0, 1) through a matrix (row vectors), with the w divide.
inline void Project(const float m[16], float x, float y, float* ox, float* oy) {
  const float w = x * m[3] + y * m[7] + m[15];
  *ox = (x * m[0] + y * m[4] + m[12]) / w;
  *oy = (x * m[1] + y * m[5] + m[13]) / w;
}

}  // namespace cameratest
