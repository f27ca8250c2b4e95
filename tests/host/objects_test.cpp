// The object table read from OBJT by the real loader: records in the three layouts, event maps
// with inheritance and the collision events of children, names, and hostile records.
#include <cmath>
#include <cstring>
#include <functional>

#include "host/events.h"
#include "host/objects.h"
#include "host/rooms.h"
#include "room/room.h"
#include "host_fixture.h"
#include "room/object.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace objects_test {

namespace {

using builder::GameDataBuilder;
using builder::ObjectDef;
using builder::ObjectEventDef;
using hosttest::HostTest;

class ObjectLoadTest : public HostTest {
 protected:
  void TearDown() override {
    Object_FreeAll();
    Object_MarkerWord() = 0;
    HostTest::TearDown();
  }
  static ObjectDef Obj(const char* name, int32_t parent, std::vector<ObjectEventDef> events = {}) {
    ObjectDef o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
  }
  static const CObjectGM& Def(int32_t index) {
    const CObjectGM* o = Object_Get(index);
    EXPECT_NE(o, nullptr) << index;
    static const CObjectGM none;
    return o != nullptr ? *o : none;
  }
};

constexpr int32_t kStep = EVENT_STEP;
constexpr int32_t kCollision = EVENT_COLLISION;

TEST_F(ObjectLoadTest, EventsAreInheritedAndCollisionsReachTheOtherObjectsChildren) {
  enum : int32_t { P, Q, C, G, R, P2, RR };
  GameDataBuilder b;
  b.objects = {
      Obj("P", -1, {{kStep, 0, -1}, {kCollision, Q, -1}}),
      Obj("Q", -1),
      Obj("C", P, {{kStep, 0, -1}}),
      Obj("G", C),
      Obj("R", Q),
      Obj("P2", -1, {{kCollision, Q, -1}, {kCollision, R, -1}}),
      Obj("RR", R),  // a grandchild of Q
  };
  ASSERT_TRUE(Load(b)) << Log();
  const CEvent* pStep = Def(P).FindOwnEvent(kStep, 0);
  const CEvent* cStep = Def(C).FindOwnEvent(kStep, 0);
  const CEvent* pWithQ = Def(P).FindOwnEvent(kCollision, Q);
  const CEvent* p2WithQ = Def(P2).FindOwnEvent(kCollision, Q);
  const CEvent* p2WithR = Def(P2).FindOwnEvent(kCollision, R);
  ASSERT_TRUE(pStep && cStep && pWithQ && p2WithQ && p2WithR);
  struct Case {
    const char* name;
    int32_t object, type, number;
    const CEvent* found;
    bool own;
  } cases[] = {
      {"child keeps its own step", C, kStep, 0, cStep, true},
      {"grandchild runs the child's step", G, kStep, 0, cStep, false},
      {"grandchild inherits the collision", G, kCollision, Q, pWithQ, false},
      // P's event is shared under the children's keys; it stays P's own.
      {"a child of Q collides with P", P, kCollision, R, pWithQ, true},
      {"and so does its child", P, kCollision, RR, pWithQ, true},
      {"the descendants of P see it too", G, kCollision, R, pWithQ, false},
      {"P2's own event with R wins", P2, kCollision, R, p2WithR, true},
      {"below R, P2's event with R", P2, kCollision, RR, p2WithR, true},
      {"no event", Q, kStep, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Def(c.object).FindEvent(c.type, c.number), c.found) << c.name;
    EXPECT_EQ(Def(c.object).FindOwnEvent(c.type, c.number) != nullptr, c.own) << c.name;
  }
}

// A manifest may name a parent that it declares after the child (the game's monsters come
// before their parent): the loaded child has that parent and inherits its events.
TEST_F(ObjectLoadTest, AParentDeclaredAfterItsChildGivesTheChildItsEvents) {
  GameDataBuilder b;
  const builder::ManifestResult r = builder::Manifest_Parse(
      "code name=tkl_step\n"
      "object name=obj_mon parent=obj_enemy\n"
      "object name=obj_mon_twin parent=2\n"
      "object name=obj_enemy\n"
      "event object=obj_enemy type=3 number=0 code=tkl_step\n",
      dir_.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(Load(b)) << Log();
  const CEvent* step = Def(2).FindOwnEvent(kStep, 0);
  ASSERT_NE(step, nullptr);
  for (int32_t child : {0, 1}) {
    EXPECT_EQ(Def(child).parent, 2) << child;
    EXPECT_EQ(Def(child).FindEvent(kStep, 0), step) << child;
  }
}

TEST_F(ObjectLoadTest, HeaderVersionPicksThePhysicsBlock) {
  struct Case {
    uint8_t version;
    bool physics;
    float friction;
    bool awake, kinematic;
    size_t points;
  } cases[] = {
      {5, false, 0.0f, false, false, 0},
      {8, true, 0.2f, true, false, 3},
      {9, true, 0.7f, false, true, 3},
      {17, true, 0.7f, false, true, 3},
  };
  for (const Case& c : cases) {
    GameDataBuilder b;
    b.header.version = c.version;
    ObjectDef o = Obj("obj", -1, {{kStep, 0, -1}, {EVENT_DRAW, 0, -1}});
    o.physics = true;
    o.sensor = true;
    o.shape = 2;
    o.density = 0.25f;
    o.group = -3;
    o.friction = 0.7f;
    o.awake = false;
    o.kinematic = true;
    o.points = {{1, 2}, {3, 4}, {5, 6}};
    o.sprite = 4;
    o.depth = -7;
    o.solid = true;
    o.mask = 2;
    b.objects = {o};
    ASSERT_TRUE(Load(b)) << int{c.version} << Log();
    const CObjectGM& d = Def(0);
    EXPECT_EQ(d.physics, c.physics) << int{c.version};
    EXPECT_FLOAT_EQ(d.friction, c.friction) << int{c.version};
    EXPECT_EQ(d.awake, c.awake) << int{c.version};
    EXPECT_EQ(d.kinematic, c.kinematic) << int{c.version};
    ASSERT_EQ(d.shapePoints.size(), c.points) << int{c.version};
    if (c.points != 0) {
      EXPECT_TRUE(d.sensor);
      EXPECT_EQ(d.shape, 2);
      EXPECT_FLOAT_EQ(d.density, 0.25f);
      EXPECT_EQ(d.group, -3);
      EXPECT_FLOAT_EQ(d.shapePoints[2].x, 5.0f);
      EXPECT_FLOAT_EQ(d.shapePoints[2].y, 6.0f);
    }
    // The event table follows the physics block in every layout.
    EXPECT_NE(d.FindOwnEvent(kStep, 0), nullptr) << int{c.version};
    EXPECT_NE(d.FindOwnEvent(EVENT_DRAW, 0), nullptr) << int{c.version};
    EXPECT_EQ(d.spriteIndex, 4);
    EXPECT_EQ(d.maskIndex, 2);
    EXPECT_EQ(d.depth, -7);
    EXPECT_EQ(d.flags & (OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE | OBJECT_DEF_PERSISTENT),
              OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE);
  }
}

TEST_F(ObjectLoadTest, SpriteBit31IsAMarkerOnlyWithBits28To30Clear) {
  GameDataBuilder b;
  ObjectDef marked = Obj("marked", -1);
  marked.sprite = static_cast<int32_t>(0x80000005u);
  ObjectDef plain = Obj("plain", -1);
  plain.sprite = static_cast<int32_t>(0x90000005u);
  b.objects = {plain};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Object_MarkerWord(), 0u);
  EXPECT_EQ(Def(0).spriteIndex, static_cast<int32_t>(0x90000005u));
  b.objects = {marked};
  ASSERT_TRUE(Load(b));
  EXPECT_NE(Object_MarkerWord() & 0x80000000u, 0u);
  EXPECT_EQ(Def(0).spriteIndex, 5);
}

TEST_F(ObjectLoadTest, NamesTheInternalObjectAndCreatedOnes) {
  GameDataBuilder b;
  ObjectDef gap;
  gap.empty = true;
  b.objects = {Obj("obj_Player", -1), gap, Obj("obj_wall", -1)};
  ASSERT_TRUE(Load(b));
  EXPECT_STREQ(Object_GetName(99), "<undefined>");
  EXPECT_STREQ(Object_GetName(1), "<undefined>");  // an empty slot
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_EQ(Object_InternalIndex(), 3);
  EXPECT_STREQ(Object_GetName(3), "__KZInternalObject__3");
  EXPECT_EQ(Object_Create(), 4);
  EXPECT_STREQ(Object_GetName(4), "__KZInternalObject__4");
  EXPECT_EQ(Object_FindByName("obj_Player"), 0);
  EXPECT_EQ(Object_FindByName("obj_player"), -1);
  EXPECT_EQ(Object_FindByName("obj_wall"), 2);
  const std::string log = Log();
  const size_t at = log.find("Collision Event time(microsecs)=");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log[at + 32]))) << log;
}

TEST_F(ObjectLoadTest, HostileRecordsFailTheLoadAndKeepTheTable) {
  // Word offsets inside the one record of a version-17 object with no shape points.
  constexpr size_t kPointCountAt = 64, kEventTableAt = 80;
  struct Case {
    const char* name;
    std::function<void(GameDataBuilder&)> shape;
    std::function<void(std::vector<uint8_t>&, size_t record)> patch;
    const char* message;
  } cases[] = {
      {"parent loop",
       [](GameDataBuilder& b) { b.objects = {Obj("a", 1), Obj("b", 2), Obj("c", 1)}; }, nullptr,
       "its parent chain loops"},
      {"self parent", [](GameDataBuilder& b) { b.objects = {Obj("a", 0)}; }, nullptr,
       "its parent chain loops"},
      {"event list past the end", nullptr,
       [](std::vector<uint8_t>& bytes, size_t record) {
         hosttest::Put32(bytes, record + kEventTableAt + 4, static_cast<uint32_t>(bytes.size()));
       },
       "event list 0"},
      {"event record past the end", nullptr,
       [](std::vector<uint8_t>& bytes, size_t record) {
         const uint32_t list = hosttest::Get32(bytes, record + kEventTableAt + 4);
         hosttest::Put32(bytes, list + 4, 0xFFFFFFF0u);
       },
       "event 0 of type 0"},
      {"event type count past the end", nullptr,
       [](std::vector<uint8_t>& bytes, size_t record) {
         hosttest::Put32(bytes, record + kEventTableAt, 0x40000000u);
       },
       "event table"},
      {"shape point count", nullptr,
       [](std::vector<uint8_t>& bytes, size_t record) {
         hosttest::Put32(bytes, record + kPointCountAt, 0x7FFFFFFFu);
       },
       "shape points do not fit"},
      {"record past the end", nullptr,
       [](std::vector<uint8_t>& bytes, size_t record) {
         const size_t body = hosttest::BodyOf(bytes, "OBJT");
         (void)record;
         hosttest::Put32(bytes, body + 4, static_cast<uint32_t>(bytes.size() - 8));
       },
       "record at"},
  };
  for (const Case& c : cases) {
    GameDataBuilder b;
    b.objects = {Obj("victim", -1, {{0, 0, -1}})};  // event type 0 heads the table
    if (c.shape) c.shape(b);
    std::vector<uint8_t> bytes = hosttest::Build(b);
    if (c.patch) {
      const size_t body = hosttest::BodyOf(bytes, "OBJT");
      ASSERT_NE(body, 0u);
      c.patch(bytes, hosttest::Get32(bytes, body + 4));
    }
    ClearLog();
    // A table from an earlier load stays as it was.
    const int32_t before = Object_Add("kept", -1);
    EXPECT_FALSE(LoadBytes(bytes)) << c.name;
    const std::string log = Log();
    EXPECT_NE(log.find("Bad chunk OBJT"), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log;
    EXPECT_STREQ(Object_GetName(before), "kept") << c.name;
    Object_FreeAll();
  }
}

}  // namespace

namespace {

using builder::RoomInstanceDef;

TEST_F(ObjectLoadTest, RoomsPlaceTheirInstancesAtRoomStart) {
  GameDataBuilder b;
  b.objects = {Obj("obj_a", -1), Obj("obj_b", -1)};
  builder::RoomDef room{.name = "rm"};
  room.instances = {
      RoomInstanceDef{.x = 10, .y = 20, .object = 1, .id = 100005, .creation_code = 3},
      RoomInstanceDef{.x = 0, .y = 0, .object = -1, .id = 100006},  // makes nothing
      RoomInstanceDef{.x = -5, .y = 7, .object = 0, .id = 100007, .pre_create_code = 2},
  };
  b.rooms = {room, builder::RoomDef{.name = "rm_empty"}};
  ASSERT_TRUE(Load(b)) << Log();
  ASSERT_NE(Room_Get(1), nullptr);
  EXPECT_TRUE(Room_Get(1)->instanceRecords.empty());
  const CRoom* stored = Room_Get(0);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->instanceRecords.size(), 3u);
  const RoomInstanceRecord& first = stored->instanceRecords[0];
  EXPECT_EQ(first.id, 100005);
  EXPECT_EQ(first.object, 1);
  EXPECT_EQ(first.x, 10);
  EXPECT_EQ(first.y, 20);
  EXPECT_EQ(first.creationCode, 3);
  EXPECT_EQ(first.preCreateCode, -1);
  EXPECT_EQ(stored->instanceRecords[2].preCreateCode, 2);

  CRoom running;
  running.CopyFrom(*stored, false, false);
  Room_SetCurrent(&running);
  running.CreateInstances();
  std::vector<int32_t> ids;
  for (CInstance* i = running.activeFirst; i != nullptr; i = i->roomNext)
    ids.push_back(i->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{100005, 100007}));
  ASSERT_EQ(running.creationList.size(), 2u);
  EXPECT_EQ(running.creationList[0].creationCode, 3);
  EXPECT_EQ(Object_Get(1)->instanceCount, 1);
  // Instances made while the room runs count on from the header's last id.
  const CInstance* made = Instance_Create(1, 2, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->id, b.header.last_instance_id + 1);
  Room_SetCurrent(nullptr);
}

TEST_F(ObjectLoadTest, HostileInstanceListsFailTheLoad) {
  struct Case {
    const char* name;
    uint32_t slot;  // word of the instance list to overwrite
    bool pastEnd;   // with the file's size, else with a huge count
    const char* message;
  } cases[] = {
      {"count past the end", 0, false, "instance list at"},
      {"record past the end", 1, true, "instance 0 at"},
  };
  for (const Case& c : cases) {
    GameDataBuilder b;
    builder::RoomDef room{.name = "rm"};
    room.instances = {RoomInstanceDef{.object = 0, .id = 100001}};
    b.rooms = {room};
    std::vector<uint8_t> bytes = hosttest::Build(b);
    const size_t body = hosttest::BodyOf(bytes, "ROOM");
    const uint32_t record = hosttest::Get32(bytes, body + 4);
    const uint32_t list = hosttest::Get32(bytes, record + 48);
    hosttest::Put32(bytes, list + 4 * c.slot,
                    c.pastEnd ? static_cast<uint32_t>(bytes.size() - 20) : 0x20000000u);
    ClearLog();
    EXPECT_FALSE(LoadBytes(bytes)) << c.name;
    const std::string log = Log();
    EXPECT_NE(log.find("Bad chunk ROOM"), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log;
  }
}

}  // namespace

}  // namespace objects_test
