// Fixture of the event tests: the test game module loaded, the object, room and instance tables
// empty, a current 640 x 480 room, and helpers to make objects bound to the module's events.
#pragma once

#include <memory>

#include "code_fixture.h"
#include "sprite/sprite.h"
#include "host/events.h"
#include "host/frame_events.h"
#include "host/rooms.h"
#include "room/object.h"
#include "room/room.h"
#include "timeline/timeline.h"

namespace hosttest {

[[noreturn]] inline void ThrowExit(int code) {
  throw test::ExitCalled{code};
}

class EventTest : public test::CodeFixture {
 protected:
  void SetUp() override {
    CodeFixture::SetUp();
    Events_InstallServices();
    FrameEvents_RegisterBuiltins();
    Error_SetExitHook(ThrowExit);
    room_ = std::make_unique<CRoom>();
    room_->width = 640;
    room_->height = 480;
    Room_SetCurrent(room_.get());
    Instance_PassCounter() = 0;
    testgame::Events().step = [this] { return step_; };
  }
  void TearDown() override {
    room_.reset();
    Room_FreeAll();
    Events_FreeAll();
    Events_Reset();
    CodeFixture::TearDown();
  }

  // An object whose listed events all run tkl_Event_log.
  struct EventKey {
    int32_t type, subtype;
  };
  int32_t Object(const char* name, std::initializer_list<EventKey> events, int32_t parent = -1,
                 int32_t code = testgame::CODE_tkl_Event_log) {
    const int32_t index = Object_Add(name, parent);
    for (const EventKey& e : events)
      Object_Get(index)->AddEvent(e.type, e.subtype, code);
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
    return index;
  }
  CInstance* Make(int32_t object, double x = 10, double y = 10) {
    return Instance_Create(x, y, object);
  }
  std::vector<testgame::EventRecord>& Log() { return testgame::EventLog(); }

  std::unique_ptr<CRoom> room_;
  int64_t step_ = 0;  // the test's step counter, written into the log
};

}  // namespace hosttest
