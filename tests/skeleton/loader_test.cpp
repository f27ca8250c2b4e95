// The skeleton JSON reader over writer-made skeletons: every section, its defaults, and one
// malformed variant per failure.
#include <gtest/gtest.h>

#include <functional>

#include "support/full_skeleton.h"
#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;
using builder::JsonNumbers;
using builder::JsonText;
using builder::SkeletonAttachmentDef;
using builder::SkeletonKeyDef;
using skeltest::FullDef;

TEST(SkeletonLoader, EverySectionOfAFullSkeleton) {
  auto loaded = skeltest::Load(FullDef());
  const SkeletonData* data = loaded->data;
  ASSERT_NE(data, nullptr) << loaded->error;
  EXPECT_STREQ(data->hash, "h");
  EXPECT_STREQ(data->version, "3.8");
  EXPECT_EQ(data->width, 64);
  EXPECT_EQ(data->bonesCount, 5);
  EXPECT_EQ(data->slotsCount, 4);
  EXPECT_EQ(data->skinsCount, 2);
  EXPECT_EQ(data->eventsCount, 2);
  EXPECT_EQ(data->animationsCount, 2);
  EXPECT_EQ(data->ikConstraintsCount, 1);
  EXPECT_EQ(data->transformConstraintsCount, 1);
  EXPECT_EQ(data->pathConstraintsCount, 1);
  EXPECT_STREQ(data->defaultSkin->name, "default");

  const BoneData* hip = data->bones[1];
  EXPECT_EQ(hip->parent, data->bones[0]);
  EXPECT_EQ(hip->index, 1);
  EXPECT_EQ(hip->length, 10);
  EXPECT_EQ(hip->scaleX, 1.5f);
  EXPECT_EQ(hip->scaleY, 1);
  EXPECT_EQ(hip->shearY, 5);
  EXPECT_EQ(hip->transformMode, TRANSFORM_MODE_NO_SCALE);
  EXPECT_EQ(data->bones[2]->transformMode, TRANSFORM_MODE_NORMAL);

  const SlotData* body = data->slots[0];
  EXPECT_EQ(body->boneData, hip);
  EXPECT_NEAR(body->color.a, 128 / 255.0, 1e-6);
  ASSERT_NE(body->darkColor, nullptr);
  EXPECT_EQ(body->darkColor->g, 1);
  EXPECT_EQ(body->darkColor->a, 0);  // six digits: no alpha
  EXPECT_STREQ(body->attachmentName, "head");
  EXPECT_EQ(body->blendMode, BLEND_MODE_ADDITIVE);
  EXPECT_EQ(data->slots[3]->blendMode, BLEND_MODE_SCREEN);
  EXPECT_EQ(data->slots[3]->attachmentName, nullptr);

  const IkConstraintData* ik = data->ikConstraints[0];
  EXPECT_EQ(ik->bendDirection, -1);
  EXPECT_TRUE(ik->compress);
  EXPECT_FALSE(ik->uniform);
  EXPECT_EQ(ik->mix, 0.5f);
  EXPECT_EQ(ik->bonesCount, 2);
  const TransformConstraintData* tc = data->transformConstraints[0];
  EXPECT_TRUE(tc->local);
  EXPECT_EQ(tc->offsetX, 4);
  EXPECT_EQ(tc->rotateMix, 1);
  EXPECT_EQ(tc->scaleMix, 0.25f);
  const PathConstraintData* pc = data->pathConstraints[0];
  EXPECT_EQ(pc->target, data->slots[2]);
  EXPECT_EQ(pc->positionMode, POSITION_MODE_FIXED);
  EXPECT_EQ(pc->spacingMode, SPACING_MODE_PERCENT);
  EXPECT_EQ(pc->rotateMode, ROTATE_MODE_CHAIN_SCALE);
  EXPECT_EQ(pc->position, 3);

  // Skins: the key files the attachment; its name picks the region; regions default 32 x 32.
  Skin* skin = data->defaultSkin;
  auto* head = reinterpret_cast<RegionAttachment*>(Skin_GetAttachment(skin, 0, "head"));
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->super.name, "head2");
  EXPECT_STREQ(head->path, "head2");
  EXPECT_STREQ(static_cast<AtlasRegion*>(head->rendererObject)->name, "head2");
  EXPECT_EQ(head->width, 32);
  EXPECT_EQ(head->height, 32);
  EXPECT_EQ(Skin_GetAttachment(skin, 0, "head2"), nullptr);
  auto* box = reinterpret_cast<RegionAttachment*>(Skin_GetAttachment(skin, 0, "box"));
  EXPECT_EQ(box->scaleX, 2);
  EXPECT_EQ(box->color.r, 0);
  auto* point = reinterpret_cast<PointAttachment*>(Skin_GetAttachment(skin, 0, "point"));
  EXPECT_EQ(point->rotation, 90);
  auto* mesh = reinterpret_cast<MeshAttachment*>(Skin_GetAttachment(skin, 1, "skinMesh"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->trianglesCount, 3);
  EXPECT_EQ(mesh->hullLength, 3);
  EXPECT_EQ(mesh->edgesCount, 4);
  EXPECT_EQ(mesh->width, 10);
  EXPECT_EQ(mesh->height, 32);
  EXPECT_EQ(mesh->super.bones, nullptr);
  EXPECT_EQ(mesh->super.worldVerticesLength, 6);
  auto* weighted = reinterpret_cast<MeshAttachment*>(Skin_GetAttachment(skin, 1, "weighted"));
  ASSERT_NE(weighted, nullptr);
  EXPECT_EQ(weighted->super.bonesCount, 5);  // {1, 0} {2, 1, 2}
  EXPECT_EQ(weighted->super.verticesCount, 9);
  auto* path = reinterpret_cast<PathAttachment*>(Skin_GetAttachment(skin, 2, "path"));
  EXPECT_TRUE(path->constantSpeed);
  EXPECT_FALSE(path->closed);
  EXPECT_EQ(path->lengthsLength, 2);
  auto* clip = reinterpret_cast<ClippingAttachment*>(Skin_GetAttachment(skin, 3, "clip"));
  EXPECT_EQ(clip->endSlot, body);
  EXPECT_NE(Skin_GetAttachment(skin, -1, "lost"), nullptr);  // a slot the data lacks

  // Linked meshes find their parents in the default skin and in a named one.
  Skin* alt = SkeletonData_FindSkin(data, "alt");
  auto* linked = reinterpret_cast<MeshAttachment*>(Skin_GetAttachment(alt, 1, "linked"));
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->parentMesh, mesh);
  EXPECT_FALSE(linked->inheritDeform);
  EXPECT_EQ(linked->super.vertices, mesh->super.vertices);
  auto* linkedAlt = reinterpret_cast<MeshAttachment*>(Skin_GetAttachment(alt, 1, "linkedAlt"));
  EXPECT_EQ(linkedAlt->parentMesh,
            reinterpret_cast<MeshAttachment*>(Skin_GetAttachment(alt, 1, "altMesh")));
  EXPECT_TRUE(linkedAlt->inheritDeform);

  const EventData* hit = data->events[0];
  EXPECT_EQ(hit->intValue, 7);
  EXPECT_STREQ(hit->audioPath, "a.ogg");
  EXPECT_EQ(hit->volume, 0.5f);
  EXPECT_EQ(data->events[1]->stringValue, nullptr);
  EXPECT_EQ(data->events[1]->volume, 0);

  // Animations: durations, timelines and their defaults.
  const Animation* walk = SkeletonData_FindAnimation(data, "walk");
  const Animation* run = SkeletonData_FindAnimation(data, "run");
  ASSERT_NE(walk, nullptr);
  EXPECT_FLOAT_EQ(walk->duration, 0.5f);
  EXPECT_FLOAT_EQ(run->duration, 1.25f);
  // 4 bone, 3 slot, 1 IK, 1 transform, 3 path (one member ignored), 1 deform, draw order, events.
  EXPECT_EQ(walk->timelinesCount, 15);
  const CurveTimeline* scale = nullptr;
  const EventTimeline* events = nullptr;
  const DeformTimeline* deform = nullptr;
  const CurveTimeline* rotate = nullptr;
  for (int i = 0; i < walk->timelinesCount; ++i) {
    const Timeline* t = walk->timelines[i];
    if (t->type == TIMELINE_SCALE) scale = reinterpret_cast<const CurveTimeline*>(t);
    if (t->type == TIMELINE_EVENT) events = reinterpret_cast<const EventTimeline*>(t);
    if (t->type == TIMELINE_DEFORM) deform = reinterpret_cast<const DeformTimeline*>(t);
    if (t->type == TIMELINE_ROTATE) rotate = reinterpret_cast<const CurveTimeline*>(t);
  }
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->frames[1], 0);  // no "x": 0
  EXPECT_EQ(scale->frames[2], 2);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->events[0]->intValue, 7);  // the setup int
  EXPECT_STREQ(events->events[0]->stringValue, "s");
  EXPECT_EQ(events->events[1]->intValue, 3);
  EXPECT_STREQ(events->events[1]->stringValue, "own");
  EXPECT_EQ(events->events[0]->volume, 1);
  ASSERT_NE(deform, nullptr);
  EXPECT_EQ(deform->frameVerticesCount, 6);
  // Offset 2: setup vertices plus the values from the third float on.
  EXPECT_EQ(deform->frameVertices[0][1], 0);
  EXPECT_EQ(deform->frameVertices[0][2], 11);
  EXPECT_EQ(deform->frameVertices[0][3], 1);
  EXPECT_EQ(deform->frameVertices[1][2], 10);  // no vertices: the setup ones
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->curves[0], CURVE_STEPPED);
  EXPECT_EQ(rotate->curves[kCurveBlockSize], CURVE_BEZIER);
}

TEST(SkeletonLoader, DrawOrderOffsetsAndBendDirection) {
  builder::SkeletonDef def{.bones = {Bone("root")}};
  def.slots = {{{.name = "a", .bone = "root"}, {.name = "b", .bone = "root"},
                {.name = "c", .bone = "root"}}};
  builder::SkeletonAnimationDef order{.name = "order"};
  order.draw_order = std::vector<builder::SkeletonDrawOrderKeyDef>{
      {.time = 0, .offsets = std::vector<std::pair<std::string, int32_t>>{{"a", 2}}},
      {.time = 1}};
  def.animations = {{order}};
  auto loaded = skeltest::Load(def);
  ASSERT_NE(loaded->data, nullptr);
  const auto* t = reinterpret_cast<const DrawOrderTimeline*>(loaded->data->animations[0]->timelines[0]);
  ASSERT_EQ(t->framesCount, 2);
  EXPECT_EQ(std::vector<int32_t>(t->drawOrders[0], t->drawOrders[0] + 3), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(t->drawOrders[1], nullptr);
  skeltest::SkeletonPtr skeleton(loaded->data);
  Timeline_Apply(&t->super, skeleton, 0, 0.5f, nullptr, 1, MIX_BLEND_REPLACE, MIX_DIRECTION_IN);
  EXPECT_EQ(skeleton->drawOrder[2], skeleton->slots[0]);
}

// ---- failures ----

struct Failure {
  const char* what;
  std::function<void(builder::SkeletonDef&)> edit;
  std::string message;  // the whole expected text
};

SkeletonAttachmentDef& Attachment(builder::SkeletonDef& def, const std::string& key) {
  for (auto& skin : *def.skins)
    for (auto& slot : skin.slots)
      for (auto& a : slot.attachments)
        if (a.key == key) return a;
  throw std::runtime_error("no attachment " + key);
}

TEST(SkeletonLoader, EveryFailureHasItsMessage) {
  const std::string invalid = "Invalid skeleton data: ";
  const Failure failures[] = {
      {"parent after child", [](auto& d) { std::swap(d.bones[1], d.bones[2]); },
       "Parent bone not found: hip"},
      {"slot bone", [](auto& d) { d.slots->at(0).bone = "ghost"; }, "Slot bone not found: ghost"},
      {"ik bone", [](auto& d) { d.ik->at(0).bones[0] = "ghost"; }, "IK bone not found: ghost"},
      {"ik target", [](auto& d) { d.ik->at(0).target = "ghost"; }, "Target bone not found: ghost"},
      {"transform bone", [](auto& d) { d.transform->at(0).bones[0] = "ghost"; },
       "Transform bone not found: ghost"},
      {"path bone", [](auto& d) { d.path->at(0).bones[0] = "ghost"; }, "Path bone not found: ghost"},
      {"path target", [](auto& d) { d.path->at(0).target = "ghost"; }, "Target slot not found: ghost"},
      {"attachment type", [](auto& d) { Attachment(d, "box").type = "sprite"; },
       "Unknown attachment type: sprite"},
      {"region", [](auto& d) { Attachment(d, "box").path = "ghost"; }, "Region not found: ghost"},
      {"linked skin", [](auto& d) { Attachment(d, "linkedAlt").skin = "ghost"; }, "Skin not found: ghost"},
      {"linked parent", [](auto& d) { Attachment(d, "linked").parent = "ghost"; },
       "Parent mesh not found: ghost"},
      {"animation slot", [](auto& d) { d.animations->at(0).slots[0].name = "ghost"; },
       "Slot not found: ghost"},
      {"slot timeline", [](auto& d) { d.animations->at(0).slots[0].timelines[0].name = "wiggle"; },
       "Invalid timeline type for a slot: wiggle"},
      {"animation bone", [](auto& d) { d.animations->at(0).bones[0].name = "ghost"; },
       "Bone not found: ghost"},
      {"bone timeline", [](auto& d) { d.animations->at(0).bones[0].timelines[0].name = "wiggle"; },
       "Invalid timeline type for a bone: wiggle"},
      {"ik timeline", [](auto& d) { d.animations->at(0).ik[0].name = "ghost"; },
       "IK constraint not found: ghost"},
      {"transform timeline", [](auto& d) { d.animations->at(0).transform[0].name = "ghost"; },
       "Transform constraint not found: ghost"},
      {"path timeline", [](auto& d) { d.animations->at(0).paths[0].name = "ghost"; },
       "Path constraint not found: ghost"},
      {"deform skin", [](auto& d) { d.animations->at(0).deform[0].skin = "ghost"; },
       "Skin not found: ghost"},
      {"deform slot", [](auto& d) { d.animations->at(0).deform[0].slots[0].name = "ghost"; },
       "Slot not found: ghost"},
      {"deform attachment",
       [](auto& d) { d.animations->at(0).deform[0].slots[0].timelines[0].name = "ghost"; },
       "Attachment not found: ghost"},
      {"event", [](auto& d) { (*d.animations->at(0).events)[0].fields.fields[0].second = JsonText("ghost"); },
       "Event not found: ghost"},
      {"missing bones", [](auto& d) { d.bones.clear(); d.slots.reset(); d.ik.reset(); d.transform.reset(); d.path.reset(); d.skins.reset(); d.animations.reset(); },
       ""},
      {"triangle index", [](auto& d) { Attachment(d, "skinMesh").triangles = std::vector<int32_t>{0, 1, 3}; },
       invalid + "triangle index past the vertices in a mesh"},
      {"triangle count", [](auto& d) { Attachment(d, "skinMesh").triangles = std::vector<int32_t>{0, 1}; },
       invalid + "triangle count not divisible by 3 in a mesh"},
      {"odd uvs", [](auto& d) { Attachment(d, "skinMesh").uvs = std::vector<double>{0, 0, 1}; },
       invalid + "odd uvs count in a mesh"},
      {"weights past the array",
       [](auto& d) { Attachment(d, "weighted").vertices = std::vector<double>{1, 0, 5, 6, 1, 3, 1, 7}; },
       invalid + "weighted group past the array in a mesh"},
      {"weights name a missing bone",
       [](auto& d) { Attachment(d, "weighted").vertices = std::vector<double>{1, 9, 5, 6, 1, 1, 0, 7, 8, 1}; },
       invalid + "weighted vertex names a missing bone in a mesh"},
      {"unweighted vertices not matching the uvs",
       [](auto& d) { Attachment(d, "skinMesh").vertices = std::vector<double>{0, 0, 10, 0}; },
       invalid + "weighted group past the array in a mesh"},
      {"path lengths", [](auto& d) { Attachment(d, "path").lengths = std::vector<double>{1}; },
       invalid + "path lengths fewer than its vertexCount / 3"},
      {"negative vertex count", [](auto& d) { Attachment(d, "bounds").vertex_count = -1; },
       invalid + "vertexCount out of range in a bounding box"},
      {"linked parent not a mesh", [](auto& d) {
         d.skins->at(0).slots[1].attachments.push_back({.key = "armRegion", .path = "box"});
         Attachment(d, "linked").parent = "armRegion";
       },
       invalid + "linked mesh parent is not a mesh: armRegion"},
      {"deform offset", [](auto& d) {
         d.animations->at(0).deform[0].slots[0].timelines[0].keys[0].fields.fields[0].second = builder::JsonNumber(-1);
       },
       invalid + "deform offset below 0"},
      {"draw order outside", [](auto& d) {
         d.animations->at(0).draw_order = std::vector<builder::SkeletonDrawOrderKeyDef>{
             {.offsets = std::vector<std::pair<std::string, int32_t>>{{"body", 9}}}};
       },
       invalid + "draw order offset moves a slot outside the slots or onto another"},
      {"draw order repeated", [](auto& d) {
         d.animations->at(0).draw_order = std::vector<builder::SkeletonDrawOrderKeyDef>{
             {.offsets = std::vector<std::pair<std::string, int32_t>>{{"body", 1}, {"body", 1}}}};
       },
       invalid + "draw order offsets repeat a slot or are out of order"},
      {"draw order out of order", [](auto& d) {
         d.animations->at(0).draw_order = std::vector<builder::SkeletonDrawOrderKeyDef>{
             {.offsets = std::vector<std::pair<std::string, int32_t>>{{"arm", 0}, {"body", 0}}}};
       },
       invalid + "draw order offsets repeat a slot or are out of order"},
      {"draw order onto another", [](auto& d) {
         d.animations->at(0).draw_order = std::vector<builder::SkeletonDrawOrderKeyDef>{
             {.offsets = std::vector<std::pair<std::string, int32_t>>{{"body", 1}, {"arm", 0}}}};
       },
       invalid + "draw order offset moves a slot outside the slots or onto another"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    builder::SkeletonDef def = FullDef();
    f.edit(def);
    auto loaded = skeltest::LoadText(builder::WriteSkeletonJson(def));
    if (f.message.empty()) {
      EXPECT_NE(loaded->data, nullptr) << loaded->error;
      continue;
    }
    EXPECT_EQ(loaded->data, nullptr);
    EXPECT_EQ(loaded->error, f.message);
  }
}

TEST(SkeletonLoader, RawEditsOfTheText) {
  const std::string text = builder::WriteSkeletonJson(FullDef());
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string copy = text;
    const size_t at = copy.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return copy.replace(at, from.size(), to);
  };
  struct Case {
    std::string from, to, message;
  };
  const Case cases[] = {
      {"{\"name\":\"hip\"", "{\"nom\":\"hip\"", "Invalid skeleton data: missing \"name\" in a bone"},
      {"\"bone\":\"arm\"", "\"bon\":\"arm\"", "Invalid skeleton data: missing \"bone\" in a slot"},
      {"\"target\":\"target\"", "\"targ\":\"target\"",
       "Invalid skeleton data: missing \"target\" in an IK constraint"},
      {"\"lengths\":", "\"lens\":", "Invalid skeleton data: missing \"lengths\" in a path"},
      {"\"uvs\":", "\"uv\":", "Invalid skeleton data: missing \"uvs\" in a mesh"},
      {"\"bones\":[{", "\"bonez\":[{", "Invalid skeleton data: missing \"bones\" in the skeleton"},
      {"\"spine\":\"3.8\",", "", ""},  // a missing version reads as empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    auto loaded = skeltest::LoadText(edit(c.from, c.to));
    if (c.message.empty()) {
      ASSERT_NE(loaded->data, nullptr) << loaded->error;
      EXPECT_STREQ(loaded->data->version, "");
      continue;
    }
    EXPECT_EQ(loaded->data, nullptr);
    EXPECT_EQ(loaded->error, c.message);
  }
  // A short curve array stays linear.
  auto shortCurve = skeltest::LoadText(edit("[0.25,0,0.75,1]", "[0.25,0]"));
  ASSERT_NE(shortCurve->data, nullptr);

  // Not JSON: the message holds the text from the failing character, cut at 255.
  const std::string bad = "{\"bones\":[" + std::string(400, 'x');
  auto loaded = skeltest::LoadText(bad);
  EXPECT_EQ(loaded->data, nullptr);
  EXPECT_EQ(loaded->error.size(), 255u);
  EXPECT_EQ(loaded->error, ("Invalid skeleton JSON: " + std::string(400, 'x')).substr(0, 255));
}

}  // namespace
