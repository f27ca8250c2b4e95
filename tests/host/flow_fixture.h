// Fixture of the room-flow and saved-game tests: the test game module, the flow installed as the
// frame loop's start, end and switch over a manual clock, rooms made at run time with an order,
// and a trace in which events, instance code and room creation code name themselves.
#pragma once

#include <string>
#include <vector>

#include "event_fixture.h"
#include "host/frame_services.h"
#include "host/game_image.h"
#include "host/main_loop.h"
#include "host/room_flow.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/runner.h"

namespace hosttest {

class ManualFrameClock : public FrameClock {
 public:
  int64_t Now() override { return now; }
  void Wait(int64_t micros) override { now += micros; }
  int64_t now = 0;
};

class FlowTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    room_.reset();
    MainLoop_Reset();
    MainLoop_Install();
    RoomFlow_Install();
    MainLoop_SetClock(&clock_);
    g_Runner.running = true;
    s_trace = &trace_;
    Frame_Services().trace = [](const char* name) { s_trace->push_back(name); };
    Frame_Services().graphicsEndFrame = [](bool present, int32_t) {
      s_trace->push_back(present ? "present" : "no present");
    };
    testgame::Events().action = [this](CInstance* self, CInstance*) {
      const RunningEvent& e = Event_Current();
      if (Event_Depth() == 0 && e.type == EVENT_TYPE_ROOM_CREATION) {
        // Room code runs on the global object, not an instance, with event_type,
        // event_object and event_number as it sees them.
        trace_.push_back("room code");
        roomCodeMarkers_ = {e.type, e.object, e.number};
        return;
      } else if (Event_Depth() == 0) {
        trace_.push_back(std::to_string(self->id) + " code");
      } else {
        trace_.push_back(std::to_string(self->id) + " ev " + std::to_string(e.type) + "/" +
                         std::to_string(e.number));
      }
      if (onEvent_) onEvent_(self);
    };
  }
  void TearDown() override {
    RoomFlow_Reset();
    MainLoop_Reset();
    g_Runner = RunnerState{};
    s_trace = nullptr;
    EventTest::TearDown();
  }

 public:
  // `count` run-time rooms played in `order`.
  void Rooms(int32_t count, std::vector<int32_t> order) {
    for (int32_t i = 0; i < count; ++i)
      Room_Add();
    // A version-1 header body holds the order from byte 36.
    std::vector<uint8_t> body(40 + 4 * order.size());
    body[1] = 1;
    auto put = [&body](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k)
        body[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put(36, static_cast<uint32_t>(order.size()));
    for (size_t k = 0; k < order.size(); ++k)
      put(40 + 4 * k, static_cast<uint32_t>(order[k]));
    GameImage image{body.data(), body.size()};
    ChunkView header{&image, "GEN8", 0, static_cast<uint32_t>(body.size())};
    ASSERT_TRUE(Room_SetOrderFromHeader(header));
  }
  // An instance record of a room asset whose pre-creation and creation code log themselves.
  void Place(int32_t room, int32_t id, int32_t object, double x = 0, bool codes = true) {
    const int32_t code = codes ? testgame::CODE_tkl_Event_log : -1;
    Room_Get(room)->instanceRecords.push_back({id, object, x, 0.0, code, code});
  }
  // Trace entries that are not frame-loop calls.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const std::string& t : trace_)
      if (t == "room code" || t.find(" ev ") != std::string::npos ||
          t.find(" code") != std::string::npos)
        out.push_back(t);
    return out;
  }

  static inline std::vector<std::string>* s_trace = nullptr;
  ManualFrameClock clock_;
  std::vector<std::string> trace_;
  std::vector<int32_t> roomCodeMarkers_;  // type, object, number: the last room code's
  std::function<void(CInstance*)> onEvent_;
};

}  // namespace hosttest
