// The keyboard and mouse passes over a small world of instances behind the hooks.
#include "input/events.h"

#include <algorithm>
#include <map>
#include <string>

#include "input_fixture.h"

namespace {

using inputtest::InputTest;

// A stand-in instance: an object's events, a square mask and the mouse-over word.
struct Thing {
  std::string name;
  std::vector<std::pair<int32_t, int32_t>> events;  // (type, subtype) the object has
  int32_t x = 0, y = 0, size = 10;
  uint64_t created = 0;
  bool destroyed = false;
  uint16_t mouseOver = 2;
};

std::vector<Thing*> g_world;
std::vector<std::string> g_log;
uint64_t g_stamp = 0;
// Runs inside an event: spawns an instance that has every mouse event.
bool g_spawnInEvent = false;
std::vector<std::unique_ptr<Thing>> g_spawned;

Thing* Of(CInstance* i) {
  return reinterpret_cast<Thing*>(i);
}

class EventTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_world.clear();
    g_log.clear();
    g_spawned.clear();
    g_spawnInEvent = false;
    MouseEvents_Reset();
    InputHooks& h = Input_Hooks();
    h.newPassStamp = [] { return ++g_stamp; };
    h.collectInstances = [](int32_t type, int32_t subtype, std::vector<CInstance*>* out) {
      for (Thing* t : g_world) {
        if (std::find(t->events.begin(), t->events.end(), std::pair{type, subtype}) !=
            t->events.end())
          out->push_back(reinterpret_cast<CInstance*>(t));
      }
    };
    h.eligible = [](CInstance* i, uint64_t stamp) {
      return !Of(i)->destroyed && Of(i)->created < stamp;
    };
    h.performEvent = [](CInstance* self, CInstance*, int32_t type, int32_t subtype) {
      g_log.push_back(Of(self)->name + ":" + std::to_string(type) + "/" + std::to_string(subtype));
      if (g_spawnInEvent) {
        g_spawnInEvent = false;
        auto t = std::make_unique<Thing>();
        t->name = "new";
        for (int s = 0; s <= 61; ++s)
          t->events.push_back({EV_MOUSE, s});
        t->created = ++g_stamp;
        g_world.push_back(t.get());
        g_spawned.push_back(std::move(t));
      }
    };
    h.collisionPoint = [](CInstance* i, int32_t x, int32_t y) {
      const Thing* t = Of(i);
      return x >= t->x && x < t->x + t->size && y >= t->y && y < t->y + t->size;
    };
    h.mouseOverState = [](CInstance* i) { return &Of(i)->mouseOver; };
  }
  static void MoveMouse(int32_t x, int32_t y) { IO_OnMouseMove(x, y); }
  static std::vector<std::string> MouseStep() {
    g_log.clear();
    IO_Update();
    MouseEvents_Process();
    return g_log;
  }
};

TEST_F(EventTest, KeyboardPassOrder) {
  Thing a{"a", {{5, 'A'}, {9, 'A'}, {10, 'A'}, {5, 1}, {9, 1}, {10, 1}, {5, 0}, {9, 160}}};
  g_world = {&a};
  IO_Update();
  KeyboardEvents_Process();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:5/0"}));  // vk_nokey every step, no key down
  g_log.clear();
  IO_OnKeyDown('A', false);
  IO_OnKeyUp('A');
  PlatformInput_FakeSetKey(160, true);
  IO_Update();
  KeyboardEvents_Process();
  // Key 160 reads pressed, but key events above 128 are never listed for objects by the
  // loader; here the object lists it, and the pass performs it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:5/65", "a:9/65", "a:10/65", "a:9/160", "a:5/1",
                                             "a:9/1", "a:10/1"}));
}

TEST_F(EventTest, ButtonsUnderTheMouseAndGlobal) {
  Thing under{"under", {{6, 0}, {6, 4}, {6, 3}, {6, 50}}, 0, 0};
  Thing away{"away", {{6, 0}, {6, 3}, {6, 50}, {6, 12}}, 100, 100};
  g_world = {&under, &away};
  MoveMouse(5, 5);
  EXPECT_EQ(MouseStep(), (std::vector<std::string>{"under:6/3"}));  // no button: under only
  IO_OnMouseDown(1, 5, 5);
  EXPECT_EQ(MouseStep(), (std::vector<std::string>{"under:6/0", "under:6/50", "away:6/50",
                                                   "under:6/4", "away:6/12"}));
  EXPECT_EQ(MouseStep(), (std::vector<std::string>{"under:6/0", "under:6/50", "away:6/50"}));
  // With the layer flag, press comes before held.
  IO_OnMouseUp(1, 5, 5);
  MouseStep();
  Input_Hooks().layerFlag = true;
  IO_OnMouseDown(1, 5, 5);
  EXPECT_EQ(MouseStep(), (std::vector<std::string>{"under:6/4", "away:6/12", "under:6/0",
                                                   "under:6/50", "away:6/50"}));
}

TEST_F(EventTest, InstancesMadeInAPassAndEnterLeave) {
  Thing a{"a", {{6, 0}, {6, 50}, {6, 10}, {6, 11}}, 0, 0};
  g_world = {&a};
  MoveMouse(5, 5);
  IO_OnMouseDown(1, 5, 5);
  g_spawnInEvent = true;
  std::vector<std::string> log = MouseStep();
  // Made during the left-button event under the mouse: not reached by that event.
  EXPECT_EQ(log.front(), "a:6/0");
  EXPECT_EQ(std::find(log.begin(), log.end(), "new:6/0"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "a:6/10"), log.end());  // entered at first pass
  IO_OnMouseUp(1, 5, 5);
  MouseStep();
  // The instance moves away from the still mouse: leave at the next step, once.
  a.x = 50;
  g_spawned.clear();
  g_world = {&a};
  log = MouseStep();
  EXPECT_EQ(log, (std::vector<std::string>{"a:6/11"}));
  EXPECT_TRUE(MouseStep().empty());
}

TEST_F(EventTest, WheelAndHiddenWindow) {
  Thing a{"a", {{6, 60}, {6, 61}, {6, 3}}, 0, 0};
  g_world = {&a};
  MoveMouse(50, 50);
  IO_OnWheelUp();
  EXPECT_EQ(MouseStep(), (std::vector<std::string>{"a:6/60"}));
  IO_OnWheelDown();
  Input_Hooks().windowVisible = [] { return false; };
  EXPECT_TRUE(MouseStep().empty());
}

}  // namespace
