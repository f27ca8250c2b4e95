// The global and view built-in variables through the variables-by-id path, over builder-made
// headers of version-1 and version-2 data: the score setters' events, the room speed's two
// homes, the setter rules, the values with no room, and the view records.
#include "host/global_variables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "data/date.h"
#include "event_fixture.h"
#include "host/host_fixture.h"
#include "host/main_loop.h"
#include "host/run_state.h"
#include "host/views.h"
#include "host/window.h"
#include "input/input.h"
#include "platform/os.h"
#include "support/capture_console.h"

namespace {

using hosttest::Build;

class GlobalVariablesTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    MainLoop_Reset();
    Run_InitCaptionTexts();
    Variable_SetBuiltinAccessorProvider(Host_BuiltinAccessor);
    Variable_InitBuiltIns();
  }
  void TearDown() override {
    Run_FreeStartupState();
    MainLoop_Reset();
    Loader_Init();
    Error_Shutdown();
    EventTest::TearDown();
  }
  // Reads a header only: the version rules and identity values of a builder-made file.
  void LoadHeader(const builder::HeaderDef& header) {
    builder::GameDataBuilder b;
    b.header = header;
    Loader_SetGameData(Build(b));
    ASSERT_TRUE(Code_Load());
  }
  static int32_t Id(const char* name) {
    const int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValueById(Global(), Id(name), index, &out, false, false);
    return out;
  }
  double Read(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    const RValue v = Get(name, index);
    EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
    return v.real;
  }
  std::string Text(const char* name) { return test::TextOf(Get(name)); }
  // The script error a write raised, "" when none.
  std::string Write(const char* name, const RValue& value, int32_t index = ARRAY_INDEX_NONE) {
    return test::ErrorOf([&] { Variable_SetValueById(Global(), Id(name), index, value); });
  }
  std::string Write(const char* name, double value, int32_t index = ARRAY_INDEX_NONE) {
    return Write(name, RValue_Real(value), index);
  }
  std::vector<int32_t> Subtypes() {
    std::vector<int32_t> out;
    for (const testgame::EventRecord& r : Log())
      out.push_back(r.subtype);
    Log().clear();
    return out;
  }
};

TEST_F(GlobalVariablesTest, LivesAndHealthPerformTheirOtherEventOnlyWhenCrossingZero) {
  Make(Object("obj_player", {{EVENT_OTHER, 6}, {EVENT_OTHER, 9}}));
  const struct {
    const char* name;
    double value;
    std::vector<int32_t> performed;
  } steps[] = {
      {"lives", 3, {}},    {"lives", 0, {6}},  {"lives", 0, {}},  {"lives", -1, {}},
      {"lives", -1, {}},   {"lives", 0.4, {}}, {"lives", 2, {}},  {"lives", 0.6, {}},
      {"health", 0.4, {}}, {"health", 0, {9}}, {"health", 0, {}}, {"health", -5, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " = " + std::to_string(s.value));
    EXPECT_EQ(Write(s.name, s.value), "");
    EXPECT_EQ(Subtypes(), s.performed);
  }
  EXPECT_EQ(Run_State().lives, 1);  // 0.6 rounds to 1
  EXPECT_EQ(Read("health"), -5.0);
}

TEST_F(GlobalVariablesTest, RoomSpeedIsTheRoomsInVersion1DataAndTheFrameTimersInVersion2) {
  for (const int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    LoadHeader({.major_version = version});
    MainLoop_FrameTimer().SetFPS(0);
    room_->speed = 30;
    EXPECT_EQ(Write("room_speed", 0.4), "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(room_->speed, 30);
    EXPECT_EQ(MainLoop_FrameTimer().fixedRate, 0.0);
    EXPECT_EQ(Write("room_speed", 0.6), "");
    if (version == 1) {
      EXPECT_EQ(room_->speed, 0) << "truncated";
      EXPECT_EQ(Read("room_speed"), 0.0);
    } else {
      EXPECT_EQ(room_->speed, 30);
      EXPECT_EQ(MainLoop_FrameTimer().fixedRate, 0.6);
      EXPECT_EQ(Read("room_speed"), 0.6);
    }
  }
}

TEST_F(GlobalVariablesTest, SettersKeepTheirOwnRules) {
  test::CaptureConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  EXPECT_EQ(Write("transition_kind", 3), "");
  DebugConsole = saved;
  EXPECT_EQ(console.Text(),
            "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
            "SV_TransitionKind() .\n");
  EXPECT_EQ(Read("transition_kind"), 0.0);

  IO_SetKeyboardString("typed");
  Write("keyboard_string", 5);
  EXPECT_EQ(Text("keyboard_string"), "");
  Write("keyboard_string", RValue_String(std::string(2000, 'k').c_str()));
  EXPECT_EQ(Text("keyboard_string"), std::string(1024, 'k'));

  Write("mouse_button", 2);
  Write("mouse_button", 0);
  EXPECT_EQ(Read("mouse_button"), 2.0) << "only 1, 2 and 3 are taken";

  Write("background_x", 10, 9);
  EXPECT_EQ(room_->backgrounds[0].x, 10.0f) << "an index outside 0..7 is slot 0";
  Write("background_alpha", 0.25, 3);
  EXPECT_EQ(Read("background_alpha", 3), 0.25);
  Write("background_htiled", 0.5, 2);
  EXPECT_FALSE(room_->backgrounds[2].htiled) << "0.5 rounds to 0";
  Write("background_index", 2.5, 2);
  EXPECT_EQ(room_->backgrounds[2].index, 2) << "ties to even";

  Write("show_score", 0);
  EXPECT_EQ(Read("show_score"), 0.0);
  EXPECT_TRUE(Run_State().showScoreSet);
  Write("room_persistent", 0.6);
  EXPECT_TRUE(room_->persistent);

  // background_color and background_colour are two records over one state.
  EXPECT_NE(Id("background_color"), Id("background_colour"));
  Write("background_colour", 0xFF8040);
  EXPECT_EQ(Read("background_color"), double(0xFF8040));
  Write("background_showcolor", 0);
  EXPECT_EQ(Read("background_showcolour"), 0.0);

  Write("font_texture_page_size", 2048);
  EXPECT_EQ(Read("font_texture_page_size"), 2048.0);
  Write("room_caption", RValue_String("Cellar"));
  EXPECT_EQ(Text("room_caption"), "Cellar");
  Write("room_caption", 4);
  EXPECT_EQ(Text("room_caption"), "") << "a number leaves the room without caption";
}

// Captions and the last error share or copy the written text and release the old one
// (LeakSanitizer checks); a number leaves the text as it was.
TEST_F(GlobalVariablesTest, CaptionsAndTheLastErrorTakeStringsAndIgnoreNumbers) {
  for (const char* name : {"caption_score", "caption_lives", "caption_health", "error_last"}) {
    SCOPED_TRACE(name);
    Write(name, RValue_String("first"));
    Write(name, RValue_String("second"));
    EXPECT_EQ(Text(name), "second");
    Write(name, 7);
    EXPECT_EQ(Text(name), "second");
  }
  EXPECT_EQ(std::string(Error_LastText()), "second");
  Write("error_occurred", 0.5);
  EXPECT_TRUE(Error_WasShown());
  Write("error_occurred", 0.49);
  EXPECT_EQ(Read("error_occurred"), 0.0);
}

TEST_F(GlobalVariablesTest, WithoutARoomGettersReadTheirNeutralValuesAndSettersDoNothing) {
  Room_SetCurrent(nullptr);
  const struct {
    const char* name;
    double value;
  } reads[] = {{"instance_count", -1},        {"instance_id", -4},      {"room_width", -1},
               {"room_height", -1},           {"room_persistent", -1},  {"background_color", -1},
               {"background_showcolour", -1}, {"background_x", -1},     {"background_visible", -1},
               {"background_width", 0},       {"background_height", 0}, {"room_speed", -1}};
  for (const auto& r : reads) {
    EXPECT_EQ(Read(r.name), r.value) << r.name;
    if (Variable_GetBuiltinRecord(Id(r.name))->canSet) {
      EXPECT_EQ(Write(r.name, 5), "") << r.name;
    }
  }
  EXPECT_EQ(Text("room_caption"), "");
  EXPECT_EQ(Write("room_caption", RValue_String("none")), "");
  Room_SetCurrent(room_.get());
  EXPECT_EQ(room_->width, 640);
}

TEST_F(GlobalVariablesTest, InstanceIdWalksTheActiveListInOrder) {
  const int32_t object = Object("obj_a", {});
  CInstance* first = Make(object);
  CInstance* second = Make(object);
  Instance_MarkDestroyed(second);  // listed until the purge
  EXPECT_EQ(Read("instance_count"), 2.0);
  EXPECT_EQ(Read("instance_id", 0), first->id);
  EXPECT_EQ(Read("instance_id", 1), second->id);
  for (int32_t outside : {2, -1, ARRAY_INDEX_NONE})
    EXPECT_EQ(Read("instance_id", outside), -4.0) << outside;
}

TEST_F(GlobalVariablesTest, IdentityAndConstantsComeFromTheHeader) {
  EXPECT_EQ(Text("game_display_name"), "Made with Tarnwick: Studio") << "before the header";
  EXPECT_EQ(Text("game_project_name"), "");
  for (const uint8_t off : {0, 1, 2, 3}) {
    LoadHeader(
        {.debugging_off = off, .game_id = 77, .name = "cellar_run", .display_name = "Cellar Run"});
    EXPECT_EQ(Read("debug_mode"), (off & 1) == 0 ? 1.0 : 0.0) << int{off};
  }
  EXPECT_EQ(Read("game_id"), 77.0);
  EXPECT_EQ(Text("game_display_name"), "Cellar Run");
  EXPECT_EQ(Text("game_project_name"), "cellar_run");

  const RValue invalid = Get("pointer_invalid"), null = Get("pointer_null");
  EXPECT_EQ(invalid.Kind(), VALUE_PTR);
  EXPECT_EQ(invalid.v64, -1);
  EXPECT_EQ(null.Kind(), VALUE_PTR);
  EXPECT_EQ(null.ptr, nullptr);
  EXPECT_EQ(Get("undefined").Kind(), VALUE_UNDEFINED);
  const double nan = Read("NaN");
  EXPECT_EQ(std::bit_cast<uint64_t>(nan), 0xFFF8000000000000u);
  EXPECT_TRUE(std::isinf(Read("infinity")));
  EXPECT_EQ(Read("event_object"), -1.0) << "no event at start";
  struct tm now = {};
  ASSERT_TRUE(Date_GetCurrentTm(&now));
  EXPECT_EQ(Read("current_year"), now.tm_year + 1900);
  EXPECT_EQ(Read("current_month"), now.tm_mon + 1);
}

TEST_F(GlobalVariablesTest, RoomWritesGoThroughTheRoomCommand) {
  Room_Add();
  Room_Add();
  EXPECT_EQ(Write("room", 1.4), "");
  EXPECT_EQ(Run_PendingRoom(), 1);
  EXPECT_EQ(Write("room", 7), "Unexisting room number: 7");
  EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_STOP);
}

// A room made by room_add takes a new room's defaults: 640 x 480 on 0xC0C0C0.
TEST_F(GlobalVariablesTest, ARoomMadeAtRunTimeHasTheDefaultSizeAndColour) {
  const int32_t index = Room_Add();
  Room_SetCurrent(Room_Get(index));
  EXPECT_EQ(Read("room_width"), 640);
  EXPECT_EQ(Read("room_height"), 480);
  EXPECT_EQ(Room_Get(index)->colour, 12632256u);
  Room_SetCurrent(nullptr);
}

// The six system names registered last read this platform's fixed values and the window's
// client size.
TEST_F(GlobalVariablesTest, SystemNamesReadTheirFixedValues) {
  const struct {
    const char* name;
    double value;
  } names[] = {{"os_type", 0},
               {"os_device", -1},
               {"os_browser", -1},
               {"os_version", double(PlatformOS_GetVersion())},
               {"browser_width", double(Window_State().clientWidth)},
               {"browser_height", double(Window_State().clientHeight)}};
  for (const auto& n : names) {
    EXPECT_EQ(Read(n.name), n.value) << n.name;
    EXPECT_FALSE(Variable_GetBuiltinRecord(Id(n.name))->canSet) << n.name;
  }
  EXPECT_EQ(Variable_FindBuiltin("browser_height"), Variable_BuiltinCount() - 1);
}

// --- Views -----------------------------------------------------------------------------------

TEST_F(GlobalVariablesTest, ViewGettersReadMinusOneWithoutARoomAndBoundsSettersStillInvalidate) {
  Room_SetCurrent(nullptr);
  const std::vector<std::string> bounds = {"view_xview", "view_yview", "view_wview",
                                           "view_hview", "view_xport", "view_yport",
                                           "view_wport", "view_hport", "view_angle"};
  int32_t views = 0;
  for (int32_t id = 0; id < Variable_BuiltinCount(); ++id) {
    const std::string name = Variable_GetBuiltinName(id);
    if (name.rfind("view_", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++views;
    EXPECT_EQ(Read(name.c_str(), 3), -1.0);
    if (!Variable_GetBuiltinRecord(id)->canSet) continue;
    Graphics_ViewBoundsStale() = false;
    EXPECT_EQ(Write(name.c_str(), 5, 3), "");
    const bool invalidates = std::find(bounds.begin(), bounds.end(), name) != bounds.end();
    EXPECT_EQ(Graphics_ViewBoundsStale(), invalidates);
  }
  EXPECT_EQ(views, 19);
  Room_SetCurrent(room_.get());
}

TEST_F(GlobalVariablesTest, ViewSettersStoreByTheirFieldsRules) {
  Write("view_xview", 100, 8);
  EXPECT_EQ(room_->views[0].x, 100.0f) << "an index outside 0..7 is view 0";
  Write("view_yview", 2.5, 4);
  EXPECT_EQ(Read("view_yview", 4), 2.5) << "view rectangles keep fractions";
  const struct {
    double written;
    int32_t stored;
  } ports[] = {{10.5, 10}, {11.5, 12}, {-0.5, 0}, {1e12, INT32_MAX}};
  for (const auto& p : ports) {
    Write("view_xport", p.written, 1);
    EXPECT_EQ(room_->views[1].portX, p.stored) << p.written;
  }
  Write("view_visible", 0.6, 2);
  EXPECT_TRUE(room_->views[2].visible);
  Write("view_visible", 0.5, 2);
  EXPECT_FALSE(room_->views[2].visible);
  Write("view_camera", 4, 5);
  EXPECT_EQ(room_->views[5].cameraId, 4);
  Write("view_object", 100001, 5);
  EXPECT_EQ(Read("view_object", 5), 100001.0);
  Write("view_enabled", 1);
  EXPECT_TRUE(room_->viewsEnabled);
  EXPECT_EQ(Read("view_hborder", 7), 32.0);
  EXPECT_EQ(Read("view_surface_id", 7), -1.0);
}

TEST_F(GlobalVariablesTest, ViewCurrentReadsZeroInAStepEvent) {
  CInstance* self = Make(Object("obj_a", {{EVENT_STEP, EVENT_STEP_NORMAL}}));
  double seen = -2;
  testgame::Events().action = [&](CInstance*, CInstance*) { seen = Read("view_current"); };
  Event_Perform(self, self, EVENT_STEP, EVENT_STEP_NORMAL);
  testgame::Events().action = nullptr;
  EXPECT_EQ(seen, 0.0);
}

}  // namespace
