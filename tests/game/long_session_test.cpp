// A long session in the step harness: the game played from its account prompt through new games,
// level exits, collapse deaths, restarts by the restart key, pauses and the options screen, for
// more than 20,000 steps, then left at the title. What the game and the runner keep (instances,
// the collector's objects, ds containers, surfaces, sprites, cameras, sound voices, graphics
// objects, the heap) must stay flat while the title idles and must come back to the same level
// each time a game has ended.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what it serves (its header is not shipped with every
// compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "camera/camera.h"
#include "data/ds.h"
#include "host/runner.h"
#include "game_harness.h"
#include "input/input.h"
#include "render/surface.h"
#include "runtime/gc.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace long_session_test {

namespace {

using gametest::GameTest;
using namespace tarnwick;

constexpr uint8_t kJump = 90, kAttack = 88, kDash = 67, kStart = 27, kRestart = 82;
constexpr uint8_t kUp = 38, kDown = 40, kRight = 39;
constexpr int32_t kLogin = 12, kSplash = 13, kTitle = 11, kIntro = 14, kScore = 5;
constexpr int64_t kEntryWalk = 8;

constexpr int32_t kPlaySteps = 20000;  // steps of play before the title is left alone
constexpr int32_t kIdleSteps = 5000;
constexpr int32_t kSettle = 120;       // steps at the title before it is measured
// The heap's slack: the allocator's caches and the collector's timing, far below what a
// container, surface or instance kept per step or per game adds up to here.
constexpr int64_t kIdleHeapSlack = 256 << 10;
constexpr int64_t kGameHeapSlack = 1 << 20;
constexpr int32_t kFirstMeetingGraphics = 16;

// What the session keeps at one moment.
struct Usage {
  int32_t instances = 0, objects = 0, containers = 0, surfaces = 0, sprites = 0, cameras = 0,
          voices = 0, graphics = 0;
  int64_t heap = 0;
  bool operator==(const Usage& o) const {
    return instances == o.instances && objects == o.objects && containers == o.containers &&
           surfaces == o.surfaces && sprites == o.sprites && cameras == o.cameras &&
           voices == o.voices && graphics == o.graphics;
  }
};

std::ostream& operator<<(std::ostream& out, const Usage& u) {
  return out << "{instances " << u.instances << ", objects " << u.objects << ", containers "
             << u.containers << ", surfaces " << u.surfaces << ", sprites " << u.sprites
             << ", cameras " << u.cameras << ", voices " << u.voices << ", graphics objects "
             << u.graphics << ", heap " << u.heap << "}";
}

int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

Usage Measure() {
  Usage u;
  if (const CRoom* room = Room_Current()) u.instances = room->activeCount + room->deactivatedCount;
  u.objects = GC_GetObjectTable().liveCount;
  u.containers = DS_CountMaps() + DS_CountLists() + DS_CountGrids() + DS_CountQueues() +
                 DS_CountStacks() + DS_CountPriorities();
  u.surfaces = Surface_Count();
  u.sprites = Sprite_CountAllocated();
  CCameraManager& cameras = Camera_Manager();
  for (int32_t id = 0; id < cameras.TableLength(); ++id)
    if (cameras.GetCamera(id) != nullptr) ++u.cameras;
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i)
    u.voices += Audio_VoiceIsPlaying(Audio_VoiceAt(i));
  if (const gpu::FakeDevice* fake = GameTest::FakeGraphicsDevice())
    u.graphics = static_cast<int32_t>(fake->LiveObjects());
  u.heap = HeapInUse();
  return u;
}

int32_t CurrentRoom() {
  RValue out;
  Variable_GetBuiltIn(nullptr, Variable_FindBuiltin("room"), ARRAY_INDEX_NONE, &out);
  return RValue_ToInt32(out);
}

double Get(CInstance* i, int32_t id) {
  return RValue_ToReal(*compiled::AsObject(i)->FindOrCreateVariable(id));
}

// How a level ends.
enum class End { kExit, kCollapse, kRestart };

struct LevelPlan {
  int32_t play;   // steps of running, jumping, attacking and dashing first
  bool pause;     // then a pause, resumed from the menu
  bool options;   // with the options screen opened from the pause menu
  End end;
};

struct GamePlan {
  bool titleOptions;  // the options screen visited from the title first
  std::vector<LevelPlan> levels;
};

// The plans, played in turn until the play steps have run.
const std::vector<GamePlan> kPlans = {
    {true, {{240, true, false, End::kExit}, {240, true, true, End::kExit},
            {120, false, false, End::kCollapse}}},
    {false, {{240, false, false, End::kExit}, {120, true, false, End::kRestart}}},
    {false, {{240, true, true, End::kExit}, {180, false, false, End::kExit},
             {180, false, false, End::kExit}, {60, false, false, End::kCollapse}}},
    {true, {{120, true, true, End::kRestart}}},
};

// The player's hands: each frame says which keys are held in the next step; a key pressed in a
// step it was not held in is pressed there.
class Keys {
 public:
  void Hold(std::set<uint8_t> keys) {
    for (uint8_t k : held_)
      if (!keys.count(k)) IO_OnKeyUp(k);
    for (uint8_t k : keys)
      if (!held_.count(k)) IO_OnKeyDown(k, false);
    held_ = std::move(keys);
  }
  // Pressed in the next step, released in the one after.
  void Tap(uint8_t key) { Hold(held_.count(key) ? std::set<uint8_t>{} : std::set<uint8_t>{key}); }

 private:
  std::set<uint8_t> held_;
};

// A list of timed key states, played one per frame; empty when done.
using Script = std::vector<std::set<uint8_t>>;

void Append(Script& s, std::set<uint8_t> keys, int32_t steps = 1) {
  s.insert(s.end(), static_cast<size_t>(steps), keys);
}

// Taps with a released step after each and `gap` quiet steps.
void TapIn(Script& s, uint8_t key, int32_t gap = 4) {
  Append(s, {key});
  Append(s, {}, gap);
}

// The options screen, open: two items down, the music volume down and up, then left (the
// settings file is written), the marker brought back to the first entry.
void OptionsVisit(Script& s) {
  TapIn(s, kDown);
  TapIn(s, kDown);
  Append(s, {37}, 10);
  Append(s, {kRight}, 10);
  Append(s, {}, 4);
  TapIn(s, kAttack, 10);
  TapIn(s, kUp);
}

class LongSessionTest : public GameTest {
 protected:
  void Frame(int32_t frame);

  Keys keys_;
  Script script_;
  size_t plan_ = 0, game_ = 0, level_ = 0;
  int32_t room_ = -1, roomSteps_ = 0;
  bool leveling_ = false;  // a level plan is under way in this room
  bool exiting_ = false, collapsing_ = false;
  bool idle_ = false;
  int32_t idleStart_ = -1;
  std::vector<Usage> titles_;  // at each title after a game, settled
  std::vector<Usage> idle_samples_;
  int32_t games_ = 0, exits_ = 0, deaths_ = 0, restarts_ = 0, pauses_ = 0, options_ = 0;
  int32_t lastFrame_ = 0;
};

void LongSessionTest::Frame(int32_t frame) {
  lastFrame_ = frame;
  const int32_t room = CurrentRoom();
  if (room != room_) {
    if (room == kLogin && room_ > 0) ++restarts_;
    if (collapsing_) ++deaths_;
    room_ = room;
    roomSteps_ = 0;
    leveling_ = exiting_ = collapsing_ = false;
    script_.clear();
    keys_.Hold({});
  }
  ++roomSteps_;
  // A script under way plays on.
  if (!script_.empty()) {
    keys_.Hold(script_.front());
    script_.erase(script_.begin());
    return;
  }
  switch (room) {
    case kLogin:
    case kSplash:
      // Offline at the prompt; the splash skipped.
      if (roomSteps_ > 12 && roomSteps_ % 4 == 0) TapIn(script_, kAttack);
      return;
    case kIntro:
      if (roomSteps_ == 2) TapIn(script_, kStart);
      return;
    case kScore:
      return;
    case kTitle: {
      // Settled, the title is measured once (the collector asked to collect in the step before).
      if (roomSteps_ == kSettle - 1) test::RegistryCall("gc_collect", {});
      if (roomSteps_ == kSettle) {
        if (!idle_ && frame >= kPlaySteps) {
          idle_ = true;
          idleStart_ = frame;
        }
        (idle_ ? idle_samples_ : titles_).push_back(Measure());
      }
      if (idle_) {
        const int32_t at = frame - idleStart_;
        if (at > 0 && at % 1000 == 999) test::RegistryCall("gc_collect", {});
        if (at > 0 && at % 1000 == 0) idle_samples_.push_back(Measure());
        if (at >= kIdleSteps) g_Runner.running = false;
        return;
      }
      if (roomSteps_ != kSettle + 1) return;
      game_ = plan_++ % kPlans.size();
      const GamePlan& plan = kPlans[game_];
      level_ = 0;
      ++games_;
      if (plan.titleOptions) {
        ++options_;
        TapIn(script_, kDown);
        TapIn(script_, kJump, 10);
        OptionsVisit(script_);
      }
      TapIn(script_, kJump);  // New Game
      return;
    }
    default:
      break;
  }
  // A level room.
  CInstance* player = First(OBJ_obj_player);
  CInstance* controller = First(OBJ_obj_controller);
  if (player == nullptr || controller == nullptr) return;
  const GamePlan& plan = kPlans[game_];
  if (level_ >= plan.levels.size()) return;
  const LevelPlan& l = plan.levels[level_];
  if (!leveling_) {
    if (Get(player, VAR_action) == kEntryWalk) return;
    leveling_ = true;
    for (int32_t s = 0; s < l.play; ++s) {
      std::set<uint8_t> held{kRight};
      if (s % 4 == 3) held.insert(kJump);
      if (s % 10 == 5) held.insert(kAttack);
      if (s % 37 == 20) held.insert(kDash);
      Append(script_, held);
    }
    Append(script_, {}, 2);
    if (l.pause) {
      ++pauses_;
      TapIn(script_, kStart, 20);
      if (l.options) {
        ++options_;
        TapIn(script_, kDown);
        TapIn(script_, kJump, 10);
        OptionsVisit(script_);
      }
      TapIn(script_, kJump, 10);  // Resume
    }
    return;
  }
  switch (l.end) {
    case End::kExit:
      // Onto the exit, the jump key pressed there; then the tally and the next level.
      if (!exiting_) {
        if (RValue_ToBool(*compiled::AsObject(controller)->FindOrCreateVariable(
                VAR_level_play_next))) {
          exiting_ = true;
          ++exits_;
          ++level_;
          keys_.Hold({});
          return;
        }
        if (CInstance* exit = First(OBJ_obj_end_point)) {
          player->SetPosition(exit->x, exit->y - 8);
          keys_.Tap(kJump);
        }
      }
      return;
    case End::kCollapse:
      // Left standing; the collapse starts at once.
      if (!collapsing_) {
        collapsing_ = true;
        keys_.Hold({});
        RValue speed;
        Variable_GetBuiltIn(controller, Variable_FindBuiltin("room_speed"), ARRAY_INDEX_NONE,
                            &speed);
        compiled::Set(controller, VAR_level_time, RValue_Real(RValue_ToReal(speed) * 20));
      }
      return;
    case End::kRestart:
      keys_.Hold({kRestart});
      return;
  }
}

TEST_F(LongSessionTest, TheGameKeepsNoMoreAfterManyGamesAndStaysFlatAtTheTitle) {
  Untraced();
  FakeGraphics();
  OnFrame([this](int32_t frame) { Frame(frame); });
  ASSERT_EQ(Run(kPlaySteps + kIdleSteps + 8000), 0) << Log();
  ASSERT_TRUE(idle_) << "never back at the title after " << kPlaySteps << " steps";
  // Every part of the session was played.
  EXPECT_GE(games_, 8);
  EXPECT_GE(exits_, 6);
  EXPECT_GE(deaths_, 2);
  EXPECT_GE(restarts_, 2);
  EXPECT_GE(pauses_, 4);
  EXPECT_GE(options_, 4);
  ASSERT_GE(titles_.size(), 3 * kPlans.size());
  ASSERT_GE(idle_samples_.size(), 5u);
  std::string table;
  for (size_t i = 0; i < titles_.size(); ++i)
    table += "title " + std::to_string(i) + ": " + ::testing::PrintToString(titles_[i]) + "\n";
  for (size_t i = 0; i < idle_samples_.size(); ++i)
    table += "idle " + std::to_string(i) + ": " + ::testing::PrintToString(idle_samples_[i]) + "\n";
  // Left at the title, the game makes nothing for good: every count as at the stretch's start,
  // the heap within the allocator's own slack of it.
  // (The heap from the first sample a thousand steps in: the allocator still settles after the
  // game before it.)
  const Usage& rest = idle_samples_.front();
  for (size_t i = 0; i < idle_samples_.size(); ++i) {
    EXPECT_EQ(idle_samples_[i], rest) << table;
    if (i > 0) {
      EXPECT_LE(std::abs(idle_samples_[i].heap - idle_samples_[1].heap), kIdleHeapSlack) << table;
    }
  }
  // Game after game nothing piles up: the titles' last third keeps no more of anything than the
  // middle third at its most (the first third still meets levels, pages and sounds for the first
  // time).
  const size_t third = titles_.size() / 3;
  auto most = [&](size_t from, size_t to) {
    Usage m;
    for (size_t i = from; i < to; ++i) {
      const Usage& u = titles_[i];
      m.instances = std::max(m.instances, u.instances);
      m.objects = std::max(m.objects, u.objects);
      m.containers = std::max(m.containers, u.containers);
      m.surfaces = std::max(m.surfaces, u.surfaces);
      m.sprites = std::max(m.sprites, u.sprites);
      m.cameras = std::max(m.cameras, u.cameras);
      m.voices = std::max(m.voices, u.voices);
      m.graphics = std::max(m.graphics, u.graphics);
      m.heap = std::max(m.heap, u.heap);
    }
    return m;
  };
  const Usage middle = most(third, 2 * third), last = most(2 * third, titles_.size());
  // Graphics objects may still rise where a level is first played late in the session (its
  // pages, a shader pair first drawn): a few, once, never one a game or a frame.
  Usage lastButGraphics = last;
  lastButGraphics.graphics = middle.graphics;
  EXPECT_EQ(lastButGraphics, middle) << table;
  EXPECT_LE(last.graphics, middle.graphics + kFirstMeetingGraphics) << table;
  EXPECT_LE(last.heap, middle.heap + kGameHeapSlack) << table;
  // The idle title keeps what the titles between games kept.
  EXPECT_EQ(rest, last) << table;
}

}  // namespace

}  // namespace long_session_test
