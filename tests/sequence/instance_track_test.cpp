// Instance tracks: the start walk's instances per key path, overrides, detaching, and the
// evaluation driving position, angle, scales, blend and alpha from the world matrix and the
// element.
#include <cmath>
#include <map>
#include <memory>

#include "room/instance.h"
#include "sequence/sequence_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace instance_track_test {

namespace {

using seqtest::SequenceFixture;

struct World {
  std::map<int32_t, CInstance*> live;
  std::vector<int32_t> destroyed;
  int32_t nextId = 100001;
  std::vector<int32_t> objects;  // object of each creation
};
World* g_world = nullptr;

class InstanceTrackTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    g_world = &world_;
    SequenceSeams& s = Sequence_Seams();
    s.findInstance = [](int32_t id) -> CInstance* {
      auto it = g_world->live.find(id);
      return it != g_world->live.end() ? it->second : nullptr;
    };
    s.createInstance = [](CSequenceInstance* owner, int32_t object, int32_t) {
      if (object < 0) return -1;
      Instance_NewSequenceOwner() = owner->index;
      auto* i = new CInstance(g_world->nextId, object, 0, 0);
      Instance_NewSequenceOwner() = -1;
      GCRoots_Push(i);
      g_world->live[i->id] = i;
      g_world->objects.push_back(object);
      return g_world->nextId++;
    };
    s.instanceFlags = [](int32_t id) -> uint32_t* {
      auto it = g_world->live.find(id);
      return it != g_world->live.end() ? &it->second->instanceFlags : nullptr;
    };
    s.destroyInstance = [](int32_t id) {
      g_world->destroyed.push_back(id);
      g_world->live.erase(id);
    };
  }
  void TearDown() override {
    for (size_t k = 0; k < world_.objects.size(); ++k)
      GCRoots_PopOne();
    g_world = nullptr;
    SequenceFixture::TearDown();
  }


 public:
  // A sequence whose instance track has one key (frames 0..60) with `object` on each channel,
  // and optional parameter tracks below it.
  CSequence* MakeSequence(std::vector<int32_t> channels, int32_t object = 3) {
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = 60;
    track_ = Track_Create(14);
    seq->AddTrack(track_);
    KeyChannelMap map;
    for (int32_t c : channels) {
      CTrackKeyBase* key = TrackKey_New(KeyKind::kInstance);
      key->channel = c;
      key->objectIndex = object;
      map.emplace_back(c, key);
    }
    track_->store->AddKeyframe(0, 60, false, false, map);
    return seq;
  }
  void AddParam(int32_t id, std::vector<float> values) {
    CSequenceBaseTrack* p = Track_Create(3);
    p->subType = id;
    KeyChannelMap map;
    for (size_t c = 0; c < values.size(); ++c) {
      CTrackKeyBase* key = TrackKey_New(KeyKind::kReal);
      key->channel = static_cast<int32_t>(c);
      key->value = values[c];
      map.emplace_back(static_cast<int32_t>(c), key);
    }
    p->store->AddKeyframe(0, 60, false, false, map);
    track_->AddSubTrack(p);
  }
  // A colour track: one entry per component channel, each the whole word.
  void AddColour(int32_t id, uint32_t word) {
    CSequenceBaseTrack* p = Track_Create(4);
    p->subType = id;
    KeyChannelMap map;
    for (int32_t c = 0; c < 4; ++c) {
      CTrackKeyBase* key = TrackKey_New(KeyKind::kColour);
      key->channel = c;
      key->colour = word;
      map.emplace_back(c, key);
    }
    p->store->AddKeyframe(0, 60, false, false, map);
    track_->AddSubTrack(p);
  }
  CSequenceInstance* Start(CSequence* seq) {
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = seq->index;
    SequenceStack_Push(seq);
    SequenceInstance_CreateInstances(inst, seq->firstTrack, -1, -1, 0);
    SequenceStack_Pop();
    return inst;
  }
  void Evaluate(CSequenceInstance* inst, SequenceElementView& e, float head) {
    CSequence* seq = SequenceManager::GetSequence(inst->sequence);
    float world[16];
    Sequence_RootMatrix(*seq, e, world);
    SequenceStack_Push(seq);
    SequenceManager::EvaluateTracks(&e, seq, inst, world, head, head - 1, 1, false);
    SequenceStack_Pop();
    ASSERT_EQ(SequenceStack_Count(), 0);
  }
  CInstance* Only() { return world_.live.begin()->second; }

  World world_;
  CSequenceBaseTrack* track_ = nullptr;
};

TEST_F(InstanceTrackTest, StartWalkMakesOneInstancePerChannelPath) {
  CSequenceInstance* inst = Start(MakeSequence({0, 1}));
  ASSERT_EQ(world_.live.size(), 2u);
  EXPECT_EQ(world_.objects, (std::vector<int32_t>{3, 3}));
  for (const auto& [id, i] : world_.live)
    EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE_MEMBER, INSTANCE_FLAG_IN_SEQUENCE_MEMBER);
  ASSERT_EQ(inst->instances.size(), 2u);
  EXPECT_NE(inst->instances[0].path, inst->instances[1].path);
  SequenceElementView e;
  Evaluate(inst, e, 1);
  for (const auto& [id, i] : world_.live) {
    EXPECT_EQ(i->sequenceInstance, inst->index);
    EXPECT_TRUE((i->instanceFlags & INSTANCE_FLAG_VISIBLE) != 0);
  }
  // A second walk adds nothing for paths that have their instance.
  SequenceStack_Push(SequenceManager::GetSequence(inst->sequence));
  SequenceInstance_CreateInstances(inst, track_, -1, -1, 0);
  SequenceStack_Pop();
  EXPECT_EQ(world_.live.size(), 2u);

  SequenceInstance_DetachInstances(inst);
  for (const auto& [id, i] : world_.live) {
    EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE_MEMBER, 0u);
    EXPECT_EQ(i->sequenceInstance, -1);
  }
  EXPECT_EQ(inst->instances[0].instanceId, 100001);  // entries kept
}

TEST_F(InstanceTrackTest, OverridesReplaceOrAdoptByObject) {
  // Before the start: filter -3 with an instance id adopts it for every key.
  CSequence* seq = MakeSequence({0});
  CSequenceInstance* inst = SequenceManager::CreateInstance();
  inst->sequence = seq->index;
  SequenceStack_Push(seq);
  SequenceInstance_CreateInstances(inst, seq->firstTrack, -3, 100005, -1);
  SequenceInstance_CreateInstances(inst, seq->firstTrack, -1, -1, 0);  // the start walk
  SequenceStack_Pop();
  ASSERT_EQ(inst->instances.size(), 1u);
  EXPECT_EQ(inst->instances[0].instanceId, 100005);
  EXPECT_EQ(inst->instances[0].created, 0);
  EXPECT_TRUE(world_.live.empty());
  // After the start: filter 3 with object 7 destroys the created one; none until a walk runs.
  CSequence* other = MakeSequence({0});
  CSequenceInstance* started = Start(other);
  ASSERT_EQ(world_.live.size(), 1u);
  SequenceStack_Push(other);
  SequenceInstance_CreateInstances(started, other->firstTrack, 3, 7, -1);
  SequenceStack_Pop();
  EXPECT_EQ(world_.destroyed, std::vector<int32_t>{100001});
  EXPECT_TRUE(world_.live.empty());
  EXPECT_EQ(started->instances[0].overrideObject, 7);
  SequenceStack_Push(other);
  SequenceInstance_CreateInstances(started, other->firstTrack, -1, -1, 0);
  SequenceStack_Pop();
  EXPECT_EQ(world_.objects.back(), 7);
  // Releasing leaves the adopted instance alone.
  inst->ReleaseInstanceTracks();
  started->ReleaseInstanceTracks();
  EXPECT_EQ(world_.destroyed, (std::vector<int32_t>{100001, 100002}));
}

TEST_F(InstanceTrackTest, EvaluationDrivesTransformAndColour) {
  struct Case {
    const char* name;
    void (*shape)(InstanceTrackTest&);
    SequenceElementView element;
    double x, y;
    float xscale, yscale, angle, alpha;
    uint32_t blend;
    bool simple;
  };
  const Case cases[] = {
      {"unmoved at layer (0, 0)", [](InstanceTrackTest&) {}, {}, 50, 60, 1, 1, 0, 1, 0xFFFFFF, true},
      {"moved on a layer at (10, 0)", [](InstanceTrackTest&) {}, {.layerX = 10}, 10, 0, 1, 1, 0, 1,
       0xFFFFFF, true},
      {"position track", [](InstanceTrackTest& t) { t.AddParam(14, {5, 6}); }, {}, 5, 6, 1, 1, 0,
       1, 0xFFFFFF, true},
      {"mirrored y", [](InstanceTrackTest& t) { t.AddParam(8, {0}); },
       {.scaleY = -1, .changedFlags = 0x88000}, 50, 60, 1, -1, 0, 1, 0xFFFFFF, false},
      {"mirrored x", [](InstanceTrackTest& t) { t.AddParam(8, {0}); },
       {.scaleX = -1, .changedFlags = 0x88000}, 50, 60, -1, 1, 0, 1, 0xFFFFFF, false},
      {"node multiply", [](InstanceTrackTest& t) { t.AddColour(10, 0xFFFF00FFu); },
       {}, 50, 60, 1, 1, 0, 1, 0xFF00FF, false},
      {"element blend", [](InstanceTrackTest&) {}, {.blend = 0x0000FF}, 50, 60, 1, 1, 0, 1, 0x0000FF,
       false},
      {"element alpha", [](InstanceTrackTest&) {}, {.alpha = 0.5f}, 50, 60, 1, 1, 0, 0.5f, 0xFFFFFF,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence_Shutdown();
    CSequence* seq = MakeSequence({0});
    c.shape(*this);
    CSequenceInstance* inst = Start(seq);
    CInstance* i = world_.live.rbegin()->second;
    i->SetPosition(50, 60);
    SequenceElementView e = c.element;
    Evaluate(inst, e, 1);
    EXPECT_EQ(i->x, c.x);
    EXPECT_EQ(i->y, c.y);
    EXPECT_EQ(i->xScale, c.xscale);
    EXPECT_EQ(i->yScale, c.yscale);
    EXPECT_NEAR(std::fmod(i->angle + 360.0f, 360.0f), c.angle, 1e-4);
    EXPECT_EQ(i->blend, c.blend);
    EXPECT_EQ(i->alpha, c.alpha);
    EXPECT_EQ((i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW) != 0, c.simple);
  }
}

}  // namespace

}  // namespace instance_track_test
