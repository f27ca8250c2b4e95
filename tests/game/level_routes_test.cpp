// The level rooms played through the step harness by a small pilot that presses the keys a player
// would: every character to rescue, chest, pot and exit of the ten level rooms is reached with
// the player's own move set, and each exit along the room's direct path well before the collapse
// starts. The pilot steers toward map columns with closed-loop key presses (run, jump, running
// jump, double jump, attack), so a route names where to go, not which step to press what. The
// monsters the spawners make are put to sleep: the routes test the rooms' shape, not a fight.
// On the climbs (the tower, the pit) each jump is also missed once, and where it lands is kept.
// Each run prints its table rows (the steps each target and the exit were reached in, where each
// missed jump came down).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/runner.h"
#include "player_steps.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace level_routes_test {

namespace {

using gametest::GameStateTest;
using gametest::GameTest;
using gametest::R;
using gametest::Get;
using namespace tarnwick;

constexpr uint8_t kJump = 90, kAttack = 88, kLeft = 37, kRight = 39;

// One move of a route. Columns are map cells: the pilot aims at the cell's centre.
struct Op {
  enum Kind { kWalk, kJump, kAttack, kExit, kMiss } kind;
  double col = 0;
  bool twice = false;  // a jump: the double jump at the top of the first
  int dir = 0;         // an attack: -1 left, 1 right
  double from = -1;    // a running jump: run toward `col`, take off on passing this column
};
// Walks to the column and stops there.
Op Walk(double col) {
  return {Op::kWalk, col};
}
// Jumps (the key held up to the top) and steers to land in the column.
Op Jump(double col, bool twice = false) {
  return {Op::kJump, col, twice};
}
// Runs toward `to`, jumps on passing `from` and lands in `to`.
Op Leap(double from, double to) {
  return {Op::kJump, to, false, 0, from};
}
// One swing to the side.
Op Attack(int dir) {
  return {Op::kAttack, 0, false, dir};
}
// Walks to the exit and presses the jump key until it takes the player.
Op Exit(double col) {
  return {Op::kExit, col};
}
// A missed jump: a running jump at full speed from `from` toward `to`, carried past the plank it
// was meant for. Where it lands is recorded; then the player is put back where the move began.
Op Miss(double from, double to) {
  return {Op::kMiss, to, false, 0, from};
}

// Where a missed jump took off (the end of its run-up, at the height the player stood at) and
// where it came down (standing).
struct Landing {
  double fromX, fromY, x, y;
};
// The row of the map cell the player's feet stand on (its origin is 24 px above them).
int FeetRow(double y) {
  return static_cast<int>(y + 24) / 32;
}

// A character to rescue, chest or pot of the room, and the step it was reached in (-1 never):
// rescued, opened, broken.
struct Target {
  int32_t object, id;
  std::string name;
  int32_t step = -1;
};

// What a run found.
struct Reached {
  std::vector<Target> targets;
  int32_t exitStep = -1;
  std::string failure;
  std::vector<Landing> landings;
};

// The pilot: the keys it holds, the route and where it is in it.
class Pilot {
 public:
  explicit Pilot(std::vector<Op> route) : route_(std::move(route)) {}

  bool Done() const { return next_ >= route_.size(); }
  const std::string& Failure() const { return failure_; }
  const std::vector<Landing>& Landings() const { return landings_; }

  // Decides the keys for the next step from the player's state after this one.
  void Step(CInstance* p) {
    std::set<uint8_t> want;
    if (p != nullptr && !Done() && failure_.empty()) Drive(p, want);
    for (uint8_t k : held_)
      if (want.count(k) == 0) test::RegistryCall("keyboard_key_release", {R(k)});
    for (uint8_t k : want)
      if (held_.count(k) == 0) test::RegistryCall("keyboard_key_press", {R(k)});
    held_ = want;
  }

 private:
  // Holds a direction so that the horizontal speed approaches what the distance asks for.
  static void Steer(CInstance* p, double tx, std::set<uint8_t>& want) {
    const double dx = tx - p->x, hsp = Get(p, VAR_hsp);
    const double wanted = std::clamp(dx * 0.25, -4.0, 4.0);
    if (hsp < wanted - 0.25) want.insert(kRight);
    if (hsp > wanted + 0.25) want.insert(kLeft);
  }

  void Drive(CInstance* p, std::set<uint8_t>& want) {
    const Op& op = route_[next_];
    const double tx = op.col * 32 + 16;
    const bool ground = Get(p, VAR_ground) > 0.5;
    const double vsp = Get(p, VAR_vsp);
    if (Get(p, VAR_action) == 8) return;  // the walk into the level
    if (++opSteps_ > 600) {
      failure_ = "move " + std::to_string(next_) + " did not finish; the player at (" +
                 std::to_string(p->x) + ", " + std::to_string(p->y) + ")";
      return;
    }
    auto finish = [&] {
      ++next_;
      opSteps_ = 0;
      phase_ = 0;
    };
    // A missed jump is recorded once it has stood for a few steps (it may touch down at the top
    // of its rise, a few pixels over a plank), then put back, where it waits to stand again.
    if (op.kind == Op::kMiss && phase_ >= kLanded && phase_ < kSettling) {
      phase_ = ground ? phase_ + 1 : kLanded;
      if (phase_ < kLanded + 5) return;
      landings_.push_back({takeOff_[0], start_[1], p->x, p->y});
      compiled::SetBuiltin(p, SLOT_BV_x, R(start_[0]));
      compiled::SetBuiltin(p, SLOT_BV_y, R(start_[1]));
      compiled::Set(p, VAR_hsp, R(0));
      compiled::Set(p, VAR_vsp, R(0));
      phase_ = kSettling;
      return;
    }
    if (op.kind == Op::kMiss && phase_ >= kSettling) {
      if (++phase_ > kSettling + 10 && ground) finish();
      return;
    }
    if (op.kind == Op::kMiss && opSteps_ == 1) start_ = {p->x, p->y};
    if (op.kind == Op::kMiss && phase_ == 1) takeOff_ = {p->x, p->y};
    switch (op.kind) {
      case Op::kWalk:
        Steer(p, tx, want);
        if (ground && std::fabs(tx - p->x) <= 6 && std::fabs(Get(p, VAR_hsp)) < 0.3) finish();
        break;
      case Op::kJump:
      case Op::kMiss:
        // 0: the jump key up; 1: pressed; 2: in the air; 3: up for the double jump; 4: again.
        if (phase_ == 0) {
          // The run-up: full speed toward the landing until past the take-off column.
          const double from = op.from * 32 + 16;
          if (op.from >= 0 && (tx - from) * (p->x - from) < 0) {
            want.insert(tx > p->x ? kRight : kLeft);
            break;
          }
          if (op.from >= 0) want.insert(tx > p->x ? kRight : kLeft);
          phase_ = 1;
          break;
        }
        want.insert(kJump);
        Steer(p, tx, want);
        if (phase_ == 1 && !ground) phase_ = 2;
        if (phase_ == 2 && op.twice && vsp >= -0.3) {
          want.erase(kJump);
          phase_ = 3;
        } else if (phase_ == 3) {
          phase_ = 4;
        } else if ((phase_ == 2 && !op.twice) || phase_ == 4) {
          // Past the top the key goes up: a plain fall, no glide.
          if (vsp > 0) want.erase(kJump);
        }
        if (phase_ >= 2 && phase_ != 3 && ground && std::fabs(vsp) < 0.01) {
          want.erase(kJump);
          if (op.kind == Op::kJump) {
            finish();
          } else {
            want.clear();
            phase_ = kLanded;
          }
        }
        break;
      case Op::kAttack:
        // Turn to the side first (one step of the direction), then one press.
        if (phase_ == 0 && Get(p, VAR_xdir) != op.dir) {
          want.insert(op.dir < 0 ? kLeft : kRight);
          break;
        }
        if (phase_ == 0) {
          want.insert(kAttack);
          phase_ = 1;
        } else if (++phase_ > 30) {
          finish();
        }
        break;
      case Op::kExit:
        if (phase_ == 0) {
          Steer(p, tx, want);
          if (ground && std::fabs(tx - p->x) <= 8 && std::fabs(Get(p, VAR_hsp)) < 0.5) phase_ = 1;
        } else {
          // Press the jump key until the exit takes it (a fresh press every other step).
          if (++phase_ % 2 == 0) want.insert(kJump);
          if (Get(p, VAR_action) == 5) finish();
        }
        break;
    }
  }

  // A missed jump's phases once it has touched down, and once it is put back.
  static constexpr int32_t kLanded = 50, kSettling = 100;

  std::vector<Op> route_;
  size_t next_ = 0;
  int32_t opSteps_ = 0;
  int32_t phase_ = 0;
  std::set<uint8_t> held_;
  std::string failure_;
  std::array<double, 2> start_{}, takeOff_{};  // where the move began; the jump's run-up's end
  std::vector<Landing> landings_;
};

struct Route {
  const char* room;
  std::vector<Op> direct;  // start to exit the short way
  std::vector<Op> tour;    // every rescue, chest and pot, then the exit
  // A climb: the direct path with a missed jump before each of its jumps from plank to plank.
  std::vector<Op> misses = {};
};
void PrintTo(const Route& r, std::ostream* os) {
  *os << r.room;
}

class LevelRoutesTest : public GameStateTest, public testing::WithParamInterface<Route> {
 protected:
  // Flies the route in the room; returns what was reached, and when. `noCollapse`: the level
  // never collapses (a route of missed jumps takes longer than the time before it).
  Reached Fly(const std::vector<Op>& route, int32_t steps, bool noCollapse = false) {
    StartRoom(GetParam().room);
    Reached out;
    Pilot pilot(route);
    OnFrame([&](int32_t frame) {
      if (frame == 0 && noCollapse) compiled::Set(First(OBJ_obj_controller), VAR_collapse, R(0));
      if (frame == 0) {
        test::RegistryCall("instance_deactivate_object", {R(OBJ_obj_enemy)});
        const struct {
          int32_t object;
          const char* kind;
        } kinds[] = {{OBJ_obj_save_them, "rescue"}, {OBJ_obj_chest, "chest"}, {OBJ_obj_pot, "pot"}};
        for (const auto& k : kinds)
          for (CInstance* i = First(k.object); i != nullptr; i = i->objectNext)
            out.targets.push_back({k.object, i->id,
                                   std::string(k.kind) + " col " +
                                       std::to_string(static_cast<int>(i->x) / 32) + " row " +
                                       std::to_string(static_cast<int>(i->y) / 32)});
      }
      for (Target& t : out.targets) {
        if (t.step >= 0) continue;
        CInstance* i = Instance_Find(t.id);
        const bool reached =
            t.object == OBJ_obj_save_them ? i != nullptr && Get(i, VAR_saved) > 0.5
            : t.object == OBJ_obj_chest   ? i != nullptr && Get(i, VAR_open) > 0.5
                                          : test::RegistryNumber("instance_exists", {R(t.id)}) < 0.5;
        if (reached) t.step = frame;
      }
      CInstance* c = First(OBJ_obj_controller);
      if (out.exitStep < 0 && c != nullptr && Get(c, VAR_level_play_next) > 0.5)
        out.exitStep = frame;
      if (out.exitStep >= 0) g_Runner.running = false;
      CInstance* p = First(OBJ_obj_player);
      if (p != nullptr && Get(p, VAR_action) == 7 && out.failure.empty())
        out.failure = "the player died at (" + std::to_string(p->x) + ", " +
                      std::to_string(p->y) + ") in step " + std::to_string(frame);
      pilot.Step(p);
    });
    BeforeFirstStep([] { compiled::SetGlobal(VAR_screen_size, R(0.5)); });
    EXPECT_EQ(Run(steps), 0) << Log();
    if (out.failure.empty()) out.failure = pilot.Failure();
    out.landings = pilot.Landings();
    return out;
  }
};

// The direct path: the exit is taken well before the collapse starts (after 20 s at 60 steps a
// second): within half that time.
TEST_P(LevelRoutesTest, TheExitIsReachedWellBeforeTheCollapse) {
  const Reached r = Fly(GetParam().direct, 900);
  EXPECT_EQ(r.failure, "");
  ASSERT_GE(r.exitStep, 0) << "the exit was not taken";
  constexpr int32_t kCollapseStart = 60 * 20;
  EXPECT_LE(r.exitStep, kCollapseStart / 2);
  std::printf("level time | %s | exit in %d steps | collapse from step %d\n", GetParam().room,
              r.exitStep, kCollapseStart + 1);
}

// The tour: every character to rescue, chest and pot, then the exit.
TEST_P(LevelRoutesTest, EveryTargetIsReached) {
  const Reached r = Fly(GetParam().tour, 2400);
  EXPECT_EQ(r.failure, "");
  EXPECT_FALSE(r.targets.empty());
  for (const Target& t : r.targets) {
    EXPECT_GE(t.step, 0) << t.name << " was not reached";
    std::printf("reached | %s | %s | step %d\n", GetParam().room, t.name.c_str(), t.step);
  }
  EXPECT_GE(r.exitStep, 0) << "the exit was not taken";
  std::printf("reached | %s | exit | step %d\n", GetParam().room, r.exitStep);
}

// A climb's missed jumps: running jumps at full speed off the near end of the short plank aimed
// at, or off the far end of the short plank stood on, the way the next step goes, so that the
// player flies past it. A miss costs at most the jump and one plank more: it comes down no more
// than two planks (128 px) below the plank it was meant for, never on the floor under the climb.
class ClimbTest : public LevelRoutesTest {};

TEST_P(ClimbTest, AMissedJumpLandsAtMostTwoPlanksBelow) {
  const Reached r = Fly(GetParam().misses, 2400, true);
  EXPECT_EQ(r.failure, "");
  EXPECT_GE(r.exitStep, 0) << "the exit was not taken";
  size_t count = 0;
  for (const Op& op : GetParam().misses)
    count += op.kind == Op::kMiss;
  EXPECT_EQ(r.landings.size(), count);
  for (const Landing& l : r.landings) {
    // The plank aimed at lies one plank (64 px) above the take-off.
    const double below = (l.y - (l.fromY - 64)) / 64;
    std::printf("missed jump | %s | from col %d row %d | lands col %d row %d, %.1f plank(s) below "
                "the plank aimed at\n",
                GetParam().room, static_cast<int>(l.fromX) / 32, FeetRow(l.fromY),
                static_cast<int>(l.x) / 32, FeetRow(l.y), below);
    EXPECT_LE(below, 2) << "from (" << l.fromX << ", " << l.fromY << ") the player came down at ("
                        << l.x << ", " << l.y << ")";
  }
}

const Route kRoutes[] = {
    {"rm_meadow",
     {Leap(26, 31), Exit(40)},
     {Walk(9), Attack(-1), Walk(16), Jump(16), Jump(21), Attack(1), Walk(25), Leap(26, 31),
      Walk(44), Attack(1), Exit(40)}},
    {"rm_steps",
     {Walk(20), Jump(24), Jump(29), Jump(35), Walk(38), Jump(41), Leap(43, 49), Exit(51)},
     {Attack(1), Walk(13), Attack(1), Walk(20), Jump(24), Jump(29), Jump(35), Walk(38), Jump(41),
      Jump(39),
      Walk(38), Walk(42), Leap(43, 49), Walk(52), Attack(1), Exit(51)}},
    {"rm_bridges",
     {Walk(16), Jump(20), Walk(31), Jump(34), Walk(38), Leap(42, 46), Jump(50), Exit(59)},
     {Walk(13), Attack(1), Walk(16), Jump(20), Walk(26), Jump(26), Walk(25), Walk(27), Attack(1),
      Walk(31), Jump(34), Walk(38), Leap(42, 46), Jump(50), Walk(60), Attack(1), Exit(59)}},
    {"rm_tower",
     {Jump(12), Jump(15), Jump(15), Jump(13), Jump(13), Jump(15), Jump(16), Walk(22), Jump(25),
      Exit(35)},
     {Walk(7), Attack(-1), Walk(12), Jump(12), Jump(15), Jump(15), Jump(13), Jump(13), Walk(9),
      Jump(5), Walk(3), Walk(4), Attack(1), Walk(12), Jump(15), Jump(16), Walk(22), Jump(25),
      Walk(30), Attack(1), Exit(35)},
     {Jump(12), Walk(12), Miss(14, 24), Jump(15), Walk(16), Miss(14, 6), Jump(15), Walk(17),
      Miss(15, 6), Jump(13), Walk(12), Miss(15, 24), Jump(13), Walk(12), Miss(14, 24), Jump(15),
      Walk(15), Miss(17, 26), Jump(16), Walk(22), Jump(25), Exit(35)}},
    {"rm_hills",
     {Walk(21), Jump(24), Walk(28), Walk(40), Leap(40, 44), Exit(55)},
     {Walk(6), Attack(-1), Walk(21), Jump(24), Walk(28), Walk(35), Jump(35), Attack(1), Walk(40),
      Leap(40, 44), Walk(51), Attack(1), Exit(55)}},
    {"rm_cave",
     {Leap(20, 24), Walk(26), Jump(34), Walk(36), Leap(38, 42), Exit(60)},
     {Walk(9), Attack(-1), Leap(20, 24), Walk(27), Jump(30), Walk(29), Attack(1), Walk(36),
      Leap(38, 42), Walk(47), Walk(54), Attack(1), Exit(60)}},
    {"rm_terrace",
     {Leap(22, 26), Leap(27, 33), Exit(45)},
     {Walk(4), Attack(-1), Walk(19), Jump(19), Jump(19), Jump(19), Jump(15), Walk(6), Walk(9),
      Attack(1), Walk(22), Leap(22, 26), Leap(27, 33), Walk(41), Attack(1), Exit(45)}},
    {"rm_canyon",
     {Walk(22), Jump(25), Jump(32), Jump(39), Walk(43), Leap(51, 55), Exit(58)},
     {Walk(7), Attack(-1), Walk(22), Jump(25), Jump(32), Jump(32, true), Walk(31), Walk(33),
      Attack(1), Jump(39), Walk(43), Leap(51, 55), Walk(59), Attack(1), Exit(58)}},
    {"rm_pit",
     {Walk(15), Jump(16), Jump(21), Jump(21), Jump(23), Jump(24), Walk(33), Jump(38), Exit(45)},
     {Walk(6), Attack(-1), Walk(15), Jump(16), Jump(21), Jump(21), Jump(23), Jump(24), Walk(15),
      Jump(11), Walk(9), Attack(-1), Walk(4), Walk(33), Jump(38), Walk(39), Attack(1), Exit(45)},
     {Walk(15), Jump(16), Walk(17), Miss(19, 30), Jump(21), Walk(20), Miss(23, 32), Jump(21),
      Walk(19), Miss(21, 32), Jump(23), Walk(22), Miss(25, 34), Jump(24), Walk(33), Jump(38),
      Exit(45)}},
    {"rm_march",
     {Leap(12, 16), Leap(17, 23), Walk(23), Leap(32, 36), Leap(37, 43), Leap(54, 60), Exit(66)},
     {Walk(6), Attack(-1), Leap(12, 16), Leap(17, 23), Walk(26), Jump(26), Walk(30),
      Leap(32, 36), Leap(37, 43), Walk(45), Jump(45), Attack(1), Walk(53), Leap(54, 60), Walk(63),
      Attack(1), Walk(67), Attack(1), Exit(66)}},
};

std::string RoomName(const testing::TestParamInfo<Route>& info) {
  return std::string(info.param.room).substr(3);
}
std::vector<Route> Climbs() {
  std::vector<Route> out;
  std::copy_if(std::begin(kRoutes), std::end(kRoutes), std::back_inserter(out),
               [](const Route& r) { return !r.misses.empty(); });
  return out;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRoutesTest, testing::ValuesIn(kRoutes), RoomName);
INSTANTIATE_TEST_SUITE_P(Levels, ClimbTest, testing::ValuesIn(Climbs()), RoomName);

}  // namespace

}  // namespace level_routes_test
