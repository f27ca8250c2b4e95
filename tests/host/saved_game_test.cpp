// Saved games: the header's layout, the room slots, a save and load through the save area within
// one step, the load queue's refusals, and damaged saves.
#include "host/saved_game.h"

#include <cstring>
#include <random>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/files.h"
#include "host/game_commands.h"
#include "support/registry_call.h"
#include "data/paths.h"
#include "flow_fixture.h"
#include "layer_check.h"
#include "input/input.h"
#include "input/virtual_keys.h"
#include "support/capture_console.h"
#include "support/temp_dir.h"

namespace hosttest {
namespace {

int32_t S32At(const IBuffer* b, int32_t at) {
  int32_t v;
  memcpy(&v, b->data + at, 4);
  return v;
}

class SavedGameTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    Buffer_Init();
    Paths_Reset();
    Paths_SetGameDirectory(dir_.file("game") + "/");
    Paths_SetSaveAreaRoot(dir_.file("save") + "/");
    Files_Init();
    SavedGame_Install();
    IO_Init({});
    previous_ = DebugConsole;
    DebugConsole = &console_;
    // Captions "S", none and "H" put the global variables at offset 69.
    Run_InitCaptionTexts();
    g_Runner.running = true;
    Run_SetCaption(Run_State().captionScore, "S");
    Run_SetCaption(Run_State().captionHealth, "H");
    object_ = Object_Add("obj_a", -1);
    Object_Get(object_)->AddEvent(EVENT_STEP, EVENT_STEP_NORMAL, testgame::CODE_tkl_Event_log);
    ObjectLists_Rebuild();
  }
  void TearDown() override {
    Run_FreeStartupState();
    IO_Shutdown();
    DebugConsole = previous_;
    SavedGame_Reset();
    Buffer_Shutdown();
    Files_Shutdown();
    Paths_Reset();
    FlowTest::TearDown();
  }
  // Three rooms, room 0 persistent; the game runs in room 2 with room 0 stored.
  void ThreeRooms(bool instances) {
    Rooms(3, {0, 2, 1});
    Room_Get(0)->persistent = true;
    if (instances) {
      Place(0, 1, object_, 5, false);
      Place(2, 2, object_, 6, false);
    }
    Run_StartGame();
    Run_SwitchRoom(2);
  }
  int32_t SaveToNewBuffer() {
    const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
    EXPECT_TRUE(Game_SaveToBuffer(index));
    return index;
  }

  test::TempDir dir_;
  test::CaptureConsole console_;
  tagIConsole* previous_ = nullptr;
  int32_t object_ = -1;
};

TEST_F(SavedGameTest, HeaderValuesStandAtTheirOffsets) {
  ThreeRooms(false);
  RunState& s = Run_State();
  s.lives = 3;
  s.health = 42.5;
  s.showHealth = true;
  s.cursorSprite = 9;
  MainLoop_State().stepCounter = 11;
  Run_SetPendingRoom(1);
  const IBuffer* b = Buffer_Get(SaveToNewBuffer());
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  EXPECT_EQ(S32At(b, 0), SAVED_GAME_MARKER);
  EXPECT_EQ(S32At(b, 8), 2);  // the current room
  EXPECT_EQ(S32At(b, 12), 1);
  EXPECT_EQ(memcmp(b->data + 32, "S", 2), 0);
  EXPECT_EQ(S32At(b, 34), 3);
  EXPECT_EQ(b->data[42], 0);  // no caption: the empty string
  double health;
  memcpy(&health, b->data + 43, 8);
  EXPECT_EQ(health, 42.5);
  EXPECT_EQ(S32At(b, 51), 1);
  EXPECT_EQ(memcmp(b->data + 55, "H", 2), 0);
  EXPECT_EQ(S32At(b, 57), 9);
  EXPECT_EQ(S32At(b, 61), 11);
  EXPECT_EQ(S32At(b, 65), 1);
  // The global-variable section follows at once.
  IBuffer* globals = Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1));
  ASSERT_TRUE(Variable_WriteSavedGlobals(*globals));
  ASSERT_GE(b->position, 69 + globals->position);
  EXPECT_EQ(memcmp(b->data + 69, globals->data, static_cast<size_t>(globals->position)), 0);
}

TEST_F(SavedGameTest, RoomSlotsWriteTheirFlagsAndOnlyStoredRooms) {
  ThreeRooms(false);
  // An empty room's state, as the room writes it.
  IBuffer* scratch = Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1));
  ASSERT_TRUE(CRoom().SaveState(*scratch));
  const int32_t state = scratch->position;
  IBuffer* globals = Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1));
  ASSERT_TRUE(Variable_WriteSavedGlobals(*globals));

  const IBuffer* b = Buffer_Get(SaveToNewBuffer());
  const int32_t rooms = 69 + globals->position + 4;  // after the empty camera table
  EXPECT_EQ(S32At(b, rooms), 3);
  EXPECT_EQ(S32At(b, rooms + 4), Instance_LastId());
  const int32_t flags = rooms + 12;
  EXPECT_EQ(S32At(b, flags), 1);
  EXPECT_EQ(S32At(b, flags + 4 + state), 0);
  EXPECT_EQ(S32At(b, flags + 8 + state), 1);
  const int32_t keys = flags + 12 + 2 * state;
  EXPECT_EQ(S32At(b, keys), SAVED_GAME_MARKER);
  EXPECT_EQ(S32At(b, keys + 4), IO_VirtualKeyCount());
}

TEST_F(SavedGameTest, SaveAndLoadInOneStepApplyAtTheNextStep) {
  ThreeRooms(true);
  Run_State().score = 70;
  Run_SetCaption(Run_State().captionScore, "Points");
  bool done = false;
  onEvent_ = [&](CInstance*) {
    if (done) return;
    done = true;
    EXPECT_TRUE(Game_SaveToFile("slot.sav"));
    Run_State().score = 1;
    Run_SetCaption(Run_State().captionScore, nullptr);
    EXPECT_TRUE(Game_LoadFromFile("slot.sav"));
    Run_SetPendingRoom(1);  // the frame goes on to another room before the load applies
  };
  const int32_t savedStep = MainLoop_State().stepCounter;
  MainLoop_Frame();
  EXPECT_EQ(Run_State().room, 1);
  EXPECT_EQ(Run_State().score, 1);
  EXPECT_TRUE(Game_LoadQueued());

  MainLoop_Frame();
  EXPECT_FALSE(Game_LoadQueued());
  EXPECT_EQ(Run_State().score, 70);
  EXPECT_STREQ(Run_CaptionText(Run_State().captionScore), "Points");
  EXPECT_EQ(Run_State().room, 2);
  ASSERT_NE(Room_Current(), nullptr);
  EXPECT_EQ(Room_Current(), RoomFlow_Stored(2));
  EXPECT_EQ(MainLoop_State().stepCounter, savedStep + 1);  // the loaded step, then this one
  ASSERT_NE(Instance_Find(2), nullptr);
  EXPECT_EQ(Instance_Find(2)->x, 6);
  EXPECT_EQ(Object_Get(object_)->instanceCount, 1);  // only the current room's instance
  ASSERT_NE(RoomFlow_Stored(0), nullptr);
  EXPECT_EQ(RoomFlow_Stored(0)->activeCount, 1);
  EXPECT_EQ(RoomFlow_Stored(1), nullptr);
  EXPECT_EQ(Buffer_CountLive(), 0);  // the file's buffer went with the load
}

// A layered room comes back whole: its layer and element, tiles with their ids, an instance with
// its variable, a deactivated instance outside its object's lists, and both id counters.
TEST_F(SavedGameTest, LayeredRoomsComeBackWithTheirInstancesTilesAndCounters) {
  Room_SetGameHasLayers(true);
  ThreeRooms(true);
  CRoom* room = Room_Current();
  CLayer* layer = Layer_Create(room, 7, "Decor");
  auto* sprite = new CLayerSpriteElement();
  sprite->x = 33;
  Layer_AddElement(room, layer, sprite, true);
  TileListEntry tile;
  tile.id = 10000009;
  room->tiles.push_back(tile);
  Room_SetLastTileId(10000011);
  CInstance* kept = Instance_Find(2);
  ASSERT_NE(kept, nullptr);
  *kept->GetOrCreateVariable(100000) = RValue_Real(12);
  CInstance* asleep = Instance_Create(1, 1, object_);
  const int32_t asleepId = asleep->id;
  Layer_AddInstance(room, asleep);
  asleep->SetDeactivated(true);
  room->ApplyActivation();
  const int32_t lastId = Instance_LastId();

  const int32_t index = SaveToNewBuffer();
  Room_SetLastTileId(1);
  Room_SetLastInstanceId(1);
  *kept->GetOrCreateVariable(100000) = RValue_Real(0);
  ASSERT_TRUE(Game_QueueLoad(index));
  ASSERT_TRUE(Game_ApplyQueuedLoad());

  CRoom* back = Room_Current();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Instance_LastId(), lastId);
  EXPECT_EQ(Room_GetLastTileId(), 10000011);
  ASSERT_EQ(back->tiles.size(), 1u);
  EXPECT_EQ(back->tiles[0].id, 10000009);
  CLayer* decor = back->FindLayer("decor");
  ASSERT_NE(decor, nullptr);
  ASSERT_NE(decor->first, nullptr);
  EXPECT_EQ(decor->first->type, LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(static_cast<CLayerSpriteElement*>(decor->first)->x, 33);
  ASSERT_NE(Instance_Find(2), nullptr);
  EXPECT_EQ(RValue_ToReal(*Instance_Find(2)->GetOrCreateVariable(100000)), 12);
  EXPECT_NE(Instance_Find(2)->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
  ASSERT_EQ(back->deactivatedCount, 1);
  EXPECT_EQ(back->deactivatedFirst->id, asleepId);
  EXPECT_NE(back->deactivatedFirst->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST, 0u);
  EXPECT_EQ(Object_Get(object_)->instanceCount, 1) << "the deactivated one stays out";
  EXPECT_TRUE(LayersHold(back));
  Buffer_Delete(index);
  Room_SetGameHasLayers(false);
}

TEST_F(SavedGameTest, QueueRefusals) {
  ThreeRooms(false);
  const int32_t first = SaveToNewBuffer();
  const int32_t second = SaveToNewBuffer();
  struct Case {
    const char* name;
    bool (*act)(int32_t first, int32_t second);
    const char* warning;
  } cases[] = {
      {"a second queued load", [](int32_t, int32_t s) { return Game_QueueLoad(s); },
       "WARNING: Load game being ignored due to load game already queued\n"},
      {"a second file load", [](int32_t, int32_t) { return Game_LoadFromFile("none.sav"); },
       "WARNING: Game load failed,  not found\n"},
      {"a null name", [](int32_t, int32_t) { return Game_LoadFromFile(nullptr); },
       "WARNING: Game load failed, null filename passed\n"},
  };
  ASSERT_TRUE(Game_QueueLoad(first));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.text.clear();
    EXPECT_FALSE(c.act(first, second));
    EXPECT_EQ(console_.Text(), c.warning);
  }
  // A file load refused by the queue leaves no buffer behind.
  ASSERT_TRUE(Game_SaveToFile("real.sav"));
  const int32_t live = Buffer_CountLive();
  console_.text.clear();
  EXPECT_FALSE(Game_LoadFromFile("real.sav"));
  EXPECT_EQ(console_.Text(), "WARNING: Load game being ignored due to load game already queued\n");
  EXPECT_EQ(Buffer_CountLive(), live);
  EXPECT_TRUE(Game_ApplyQueuedLoad());
  EXPECT_FALSE(Game_ApplyQueuedLoad());  // nothing queued
  console_.text.clear();
  EXPECT_FALSE(Game_QueueLoad(99));
  EXPECT_EQ(console_.Text(), "WARNING: No buffer available for 99\n");
}

TEST_F(SavedGameTest, WrongMarkerTouchesNoRoom) {
  ThreeRooms(true);
  const int32_t index = SaveToNewBuffer();
  IBuffer* b = Buffer_Get(index);
  b->data[0] = 0x53;  // 851
  Run_State().score = 12;
  CRoom* room = Room_Current();
  ASSERT_TRUE(Game_QueueLoad(index));
  EXPECT_FALSE(Game_ApplyQueuedLoad());
  EXPECT_EQ(Room_Current(), room);
  EXPECT_NE(Instance_Find(2), nullptr);
  EXPECT_EQ(Run_State().score, 12);
}

TEST_F(SavedGameTest, SaveIntoAFullFixedBufferFails) {
  ThreeRooms(false);
  EXPECT_FALSE(Game_SaveToBuffer(Buffer_Create(40, BUFFER_FIXED, 1)));
  EXPECT_FALSE(Game_SaveToBuffer(-3));
}

TEST_F(SavedGameTest, DamagedSavesLoadOrFailWithAWarning) {
  ThreeRooms(true);
  const IBuffer* valid = Buffer_Get(SaveToNewBuffer());
  const std::vector<uint8_t> bytes(valid->data, valid->data + valid->position);
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = bytes;
    if (round % 2 == 0) {
      damaged.resize(random() % damaged.size());
    } else {
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
        damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    }
    const int32_t index = Buffer_Create(static_cast<int32_t>(damaged.size()), BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(index);
    if (!damaged.empty()) memcpy(b->data, damaged.data(), damaged.size());
    console_.text.clear();
    ASSERT_TRUE(Game_QueueLoad(index));
    const bool loaded = Game_ApplyQueuedLoad();
    if (!loaded) {
      EXPECT_NE(console_.Text().find("WARNING: "), std::string::npos) << round;
    }
    Buffer_Delete(index);
    // Back to a running game for the next round.
    RoomFlow_Reset();
    Room_SetCurrent(nullptr);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Run_State().room = 0;
    Run_StartGame();
    Run_SwitchRoom(2);
  }
}

// The built-ins answer with their operation's result.
TEST_F(SavedGameTest, SaveAndLoadBuiltinsAnswerWithTheOperationsResult) {
  ThreeRooms(false);
  GameCommands_Register();
  auto call = [](const char* name, int32_t buffer) {
    return test::RegistryCall(name, {RValue_Real(buffer)}).real;
  };
  const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  EXPECT_EQ(call("game_save_buffer", index), 1);
  EXPECT_EQ(call("game_load_buffer", index), 1);
  EXPECT_EQ(call("game_load_buffer", index), 0) << "a load is already queued";
  EXPECT_EQ(call("game_save_buffer", 999), 0);
  SavedGame_Reset();
}

}  // namespace
}  // namespace hosttest
