// Room and game flow: the order of a room's first start, room changes asked during a start,
// persistent rooms and carried instances, the room codes a frame acts on, and the run state of a
// pass.
#include "host/room_flow.h"

#include "flow_fixture.h"

namespace hosttest {
namespace {

using Trace = std::vector<std::string>;

// An object with every event the flow performs.
int32_t FlowObject(const char* name) {
  const int32_t index = Object_Add(name, -1);
  for (auto [type, sub] : {std::pair{EVENT_PRECREATE, 0},
                           {EVENT_CREATE, 0},
                           {EVENT_OTHER, EVENT_OTHER_GAME_START},
                           {EVENT_OTHER, EVENT_OTHER_GAME_END},
                           {EVENT_OTHER, EVENT_OTHER_ROOM_START},
                           {EVENT_OTHER, EVENT_OTHER_ROOM_END},
                           {EVENT_STEP, EVENT_STEP_BEGIN},
                           {EVENT_STEP, EVENT_STEP_NORMAL}})
    Object_Get(index)->AddEvent(type, sub, testgame::CODE_tkl_Event_log);
  Object_InheritAllEvents();
  ObjectLists_Rebuild();
  return index;
}

TEST_F(FlowTest, FirstRoomStartsInOrder) {
  Rooms(1, {0});
  const int32_t a = FlowObject("obj_a");
  Place(0, 1, a);
  Place(0, 2, a);
  Room_Get(0)->creationCode = testgame::CODE_tkl_Event_log;
  Run_StartGame();
  EXPECT_EQ(Events(),
            (Trace{"1 ev 14/0", "1 code", "1 ev 0/0", "1 code", "2 ev 14/0", "2 code", "2 ev 0/0",
                   "2 code", "1 ev 7/2", "2 ev 7/2", "room code", "1 ev 7/4", "2 ev 7/4"}));
  ASSERT_NE(Room_Current(), nullptr);
  EXPECT_EQ(Room_Current(), RoomFlow_Stored(0));
  EXPECT_EQ(Run_State().room, 0);
  // The room code runs as no event: type -2, no object and no number.
  EXPECT_EQ(roomCodeMarkers_, (std::vector<int32_t>{-2, -1, -1}));
  EXPECT_EQ(Event_Current().type, 0);  // the room code's markers are restored
  for (int32_t id : {1, 2})
    EXPECT_NE(Instance_Find(id)->instanceFlags & INSTANCE_FLAG_CREATED, 0u);
}

TEST_F(FlowTest, StartsChangesAndPersistence) {
  struct Case {
    const char* name;
    void (*arrange)(FlowTest* t, int32_t plain, int32_t persistent);
    void (*act)(FlowTest* t);
    Trace events;  // after the game started, or from the start when `fromStart`
    bool fromStart;
    void (*check)(int32_t plain, int32_t persistent);
  } cases[] = {
      {"room change in a Create event of the first room",
       [](FlowTest* t, int32_t plain, int32_t) {
         t->Place(0, 1, plain);
         t->Place(0, 2, plain);
         t->Place(1, 3, plain);
         Room_Get(0)->creationCode = testgame::CODE_tkl_Event_log;
         t->onEvent_ = [](CInstance* self) {
           if (self->id == 1 && Event_Depth() > 0 && Event_Current().type == EVENT_CREATE)
             Run_SetPendingRoom(1);
         };
       },
       [](FlowTest*) {},
       {"1 ev 14/0", "1 code", "1 ev 0/0", "1 code", "2 code", "2 code", "room code", "1 ev 7/5",
        "2 ev 7/5", "3 ev 14/0", "3 code", "3 ev 0/0", "3 code", "3 ev 7/4"},
       true,
       [](int32_t plain, int32_t) {
         EXPECT_EQ(Run_State().room, 1);
         EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_NONE);
         EXPECT_EQ(Object_Get(plain)->instanceCount, 1);
       }},
      {"a persistent room left and entered again",
       [](FlowTest* t, int32_t plain, int32_t) {
         Room_Get(0)->persistent = true;
         Room_Get(0)->creationCode = testgame::CODE_tkl_Event_log;
         t->Place(0, 1, plain);
         t->Place(1, 2, plain, 0, false);
       },
       [](FlowTest* t) {
         Instance_Find(1)->x = 77;
         Run_SwitchRoom(1);
         t->trace_.clear();
         Run_SwitchRoom(0);
       },
       {"2 ev 7/5", "1 ev 7/4"},
       false,
       [](int32_t plain, int32_t) {
         ASSERT_NE(Instance_Find(1), nullptr);
         EXPECT_EQ(Instance_Find(1)->x, 77);
         EXPECT_EQ(Instance_Find(2), nullptr);
         EXPECT_EQ(Object_Get(plain)->instanceCount, 1);
         EXPECT_EQ(RoomFlow_Stored(1), nullptr);  // the other room was freed
       }},
      {"a persistent instance carried into the next room",
       [](FlowTest* t, int32_t plain, int32_t persistent) {
         t->Place(0, 1, persistent);
         t->Place(0, 2, plain, 0, false);
       },
       [](FlowTest* t) {
         t->trace_.clear();
         Run_SwitchRoom(1);
       },
       {"1 ev 7/5", "2 ev 7/5", "1 ev 7/4"},
       false,
       [](int32_t, int32_t persistent) {
         CInstance* carried = Instance_Find(1);
         ASSERT_NE(carried, nullptr);
         EXPECT_NE(carried->instanceFlags & INSTANCE_FLAG_CARRIED, 0u);
         EXPECT_EQ(Instance_Find(2), nullptr);
         EXPECT_EQ(Object_Get(persistent)->instanceCount, 1);
         EXPECT_EQ(RoomFlow_CarriedCount(), 0);
       }},
      {"a carried instance replaces its twin by id",
       [](FlowTest* t, int32_t, int32_t persistent) {
         t->Place(0, 1, persistent, 10, false);
         t->Place(1, 1, persistent, 0);
       },
       [](FlowTest* t) {
         Instance_Find(1)->x = 50;
         t->trace_.clear();
         Run_SwitchRoom(1);
       },
       {"1 ev 7/5", "1 ev 7/4"},
       false,
       [](int32_t, int32_t persistent) {
         CInstance* twin = Instance_Find(1);
         ASSERT_NE(twin, nullptr);
         EXPECT_EQ(twin->x, 50);
         EXPECT_EQ(twin->instanceFlags & INSTANCE_FLAG_CARRIED, 0u);  // cleared by the start
         EXPECT_EQ(Room_Current()->activeCount, 1);
         EXPECT_EQ(Object_Get(persistent)->instanceCount, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoomFlow_Reset();
    Room_FreeAll();
    Object_FreeAll();
    onEvent_ = nullptr;
    Rooms(2, {0, 1});
    const int32_t plain = FlowObject("obj_plain");
    const int32_t persistent = FlowObject("obj_persistent");
    Object_Get(persistent)->flags |= OBJECT_DEF_PERSISTENT;
    c.arrange(this, plain, persistent);
    trace_.clear();
    Run_StartGame();
    if (!c.fromStart) trace_.clear();
    c.act(this);
    EXPECT_EQ(Events(), c.events);
    c.check(plain, persistent);
  }
}

TEST_F(FlowTest, RoomCodesSetByEventsActAtTheFrameEnd) {
  struct Case {
    const char* name;
    int32_t code;
    int32_t stepType;  // the Step subtype that sets the code
    Trace frame;       // the frame's events and presentation, from the step on
    bool running;
  } cases[] = {
      {"game_end",
       ROOM_PENDING_END_GAME,
       EVENT_STEP_NORMAL,
       {"1 ev 3/1", "1 ev 3/0", "present"},
       false},
      {"room_goto",
       1,
       EVENT_STEP_BEGIN,
       {"1 ev 3/1", "no present", "1 ev 7/5", "2 ev 14/0", "2 ev 0/0", "2 ev 7/4"},
       true},
      {"game_restart",
       ROOM_PENDING_RESTART,
       EVENT_STEP_BEGIN,
       {"1 ev 3/1", "present", "1 ev 7/5", "1 ev 7/3", "1 ev 14/0", "1 ev 0/0", "1 ev 7/2",
        "1 ev 7/4"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoomFlow_Reset();
    Room_FreeAll();
    Object_FreeAll();
    g_Runner.running = true;
    Rooms(2, {0, 1});
    const int32_t a = FlowObject("obj_a");
    Place(0, 1, a, 0, false);
    Place(1, 2, a, 0, false);
    onEvent_ = nullptr;
    Run_StartGame();
    bool set = false;
    onEvent_ = [&](CInstance*) {
      const RunningEvent& e = Event_Current();
      if (!set && e.type == EVENT_STEP && e.number == c.stepType) {
        set = true;
        Run_SetPendingRoom(c.code);
      }
    };
    trace_.clear();
    MainLoop_Frame();
    Trace frame;
    for (const std::string& t : trace_) {
      if (t == "present" || t == "no present" || t.find(" ev ") != std::string::npos)
        frame.push_back(t);
    }
    EXPECT_EQ(frame, c.frame);
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "drawFrame"), 0);
    EXPECT_EQ(g_Runner.running, c.running);
    if (c.code == ROOM_PENDING_END_GAME) {
      trace_.clear();
      MainLoop_EndGame();
      EXPECT_EQ(Events(), (Trace{"1 ev 7/5", "1 ev 7/3"}));
      EXPECT_EQ(Room_Current(), nullptr);
      EXPECT_EQ(RoomFlow_StoredCount(), 0);
    }
    if (c.code == 1) {
      trace_.clear();
      onEvent_ = nullptr;
      MainLoop_Frame();
      EXPECT_EQ(Events().front(), "2 ev 3/1");  // the next frame runs in the new room
    }
  }
}

// Clean Up as rooms are cleared, through the frame loop: a Step event of instance 1 asks for the
// room change or the game's end; the frame acts on it, and the game's end follows when asked.
TEST_F(FlowTest, CleanUpRunsWhenARoomIsCleared) {
  struct Case {
    const char* name;
    bool version2;
    bool persistentRoom;  // room 0 is kept between visits
    int32_t code;         // the pending room code the Step event sets
    Trace frame;          // events from the frame's room change on
    Trace end;            // events of the game's end (after a room change, from room 1); empty:
                          // not checked
  } cases[] = {
      {"room_goto: the left room's plain instance, not the persistent one",
       true, false, 1,
       {"1 ev 7/5", "2 ev 7/5", "1 ev 12/0", "3 ev 14/0", "3 ev 0/0", "3 ev 7/4", "2 ev 7/4"},
       {"3 ev 7/5", "2 ev 7/5", "2 ev 12/0", "3 ev 7/3", "2 ev 7/3", "3 ev 12/0"}},
      {"game_end: the persistent instance before Game End, the room's after it",
       true, false, ROOM_PENDING_END_GAME,
       {},
       {"1 ev 7/5", "2 ev 7/5", "2 ev 12/0", "1 ev 7/3", "2 ev 7/3", "1 ev 12/0"}},
      {"a persistent room keeps its instances until the game ends",
       true, true, 1,
       {"1 ev 7/5", "2 ev 7/5", "3 ev 14/0", "3 ev 0/0", "3 ev 7/4", "2 ev 7/4"},
       {"3 ev 7/5", "2 ev 7/5", "2 ev 12/0", "3 ev 7/3", "2 ev 7/3", "3 ev 12/0", "1 ev 12/0"}},
      {"version-1 data: no Clean Up when a room is cleared",
       false, false, 1,
       {"1 ev 7/5", "2 ev 7/5", "3 ev 14/0", "3 ev 0/0", "3 ev 7/4", "2 ev 7/4"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoomFlow_Reset();
    Room_FreeAll();
    Object_FreeAll();
    g_Runner.running = true;
    Room_SetGameHasLayers(c.version2);
    Rooms(2, {0, 1});
    Room_Get(0)->persistent = c.persistentRoom;
    const int32_t plain = FlowObject("obj_plain");
    const int32_t kept = FlowObject("obj_kept");
    for (int32_t object : {plain, kept})
      Object_Get(object)->AddEvent(EVENT_CLEANUP, 0, testgame::CODE_tkl_Event_log);
    Object_Get(kept)->flags |= OBJECT_DEF_PERSISTENT;
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
    Place(0, 1, plain, 0, false);
    Place(0, 2, kept, 0, false);
    Place(1, 3, plain, 0, false);
    onEvent_ = nullptr;
    Run_StartGame();
    bool set = false;
    onEvent_ = [&](CInstance* self) {
      const RunningEvent& e = Event_Current();
      if (!set && self->id == 1 && e.type == EVENT_STEP && e.number == EVENT_STEP_NORMAL) {
        set = true;
        Run_SetPendingRoom(c.code);
      }
    };
    trace_.clear();
    MainLoop_Frame();
    Trace frame = Events();
    // Only what follows the Step stage that set the code.
    const auto step = std::find(frame.begin(), frame.end(), "1 ev 3/0");
    ASSERT_NE(step, frame.end());
    frame.erase(frame.begin(), step + 1);
    std::erase_if(frame, [](const std::string& t) { return t.find(" ev 3/") != std::string::npos; });
    EXPECT_EQ(frame, c.frame);
    if (c.code != ROOM_PENDING_END_GAME) Run_SetPendingRoom(ROOM_PENDING_END_GAME);
    trace_.clear();
    MainLoop_EndGame();
    if (!c.end.empty()) {
      EXPECT_EQ(Events(), c.end);
    }
  }
  Room_SetGameHasLayers(false);
}

TEST_F(FlowTest, RunStateStartsEveryPassFromItsTable) {
  RunState& s = Run_State();
  s.room = 4;
  s.score = 9;
  s.showScore = false;
  s.showScoreSet = true;
  s.lives = 3;
  s.showLives = true;
  s.health = 5;
  s.showHealth = true;
  Run_SetCaption(s.captionScore, "S");
  Run_SetCaption(s.captionLives, "L");
  Run_SetCaption(s.captionHealth, "X");
  s.cursorSprite = 2;
  s.gameId = 8;
  s.viewCurrent = 3;
  s.applicationSurface = 1;
  s.applicationSurfaceWidth = s.applicationSurfaceHeight = 10;
  s.applicationSurfaceDrawEnable = false;
  MainLoop_State().stepCounter = 40;
  MainLoop_State().drawEnabled = false;
  g_Runner.paused = g_Runner.quitReceived = true;

  Run_InitCaptionTexts();
  EXPECT_EQ(s.room, 0);
  EXPECT_EQ(s.score, 0);
  EXPECT_TRUE(s.showScore);
  EXPECT_FALSE(s.showScoreSet);
  EXPECT_EQ(s.lives, -1);
  EXPECT_FALSE(s.showLives);
  EXPECT_EQ(s.health, 100.0);
  EXPECT_FALSE(s.showHealth);
  EXPECT_STREQ(Run_CaptionText(s.captionHealth), "Health: ");
  ASSERT_EQ(s.captionHealth.kind, VALUE_STRING);
  EXPECT_EQ(s.captionHealth.str->refcount, 1);
  EXPECT_EQ(s.captionScore.kind, VALUE_UNDEFINED);
  EXPECT_EQ(s.captionLives.kind, VALUE_UNDEFINED);
  EXPECT_STREQ(Run_CaptionText(s.captionScore), "");
  EXPECT_EQ(s.viewCurrent, 0);
  EXPECT_EQ(s.cursorSprite, -1);
  EXPECT_EQ(s.gameId, 0);
  EXPECT_EQ(s.applicationSurface, 0xFEEEDEAD);
  EXPECT_EQ(s.applicationSurfaceWidth, -1);
  EXPECT_EQ(s.applicationSurfaceHeight, -1);
  EXPECT_TRUE(s.applicationSurfaceDrawEnable);
  EXPECT_EQ(MainLoop_State().stepCounter, 0);
  EXPECT_TRUE(MainLoop_State().drawEnabled);
  EXPECT_FALSE(g_Runner.running || g_Runner.paused || g_Runner.quitReceived);
  Run_SetCaption(s.captionHealth, nullptr);
}

}  // namespace
}  // namespace hosttest
