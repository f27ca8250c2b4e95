// A writer-made skeleton with every section and most keys, for the loader and fuzz tests.
#include "full_skeleton.h"

#include "skeleton_fixture.h"

namespace skeltest {

namespace {

using builder::JsonNumbers;
using builder::JsonText;
using builder::SkeletonAttachmentDef;
using builder::SkeletonKeyDef;

SkeletonKeyDef Key(float time, builder::JsonFields fields = {}) {
  return {.time = time, .fields = std::move(fields)};
}

}  // namespace

builder::SkeletonDef FullDef() {
  builder::SkeletonDef def;
  def.skeleton = builder::SkeletonInfoDef{.hash = "h", .spine = "3.8", .width = 64, .height = 96};
  builder::SkeletonBoneDef hip = Bone("hip", "root");
  hip.length = 10;
  hip.x = 1;
  hip.y = 2;
  hip.rotation = 3;
  hip.scale_x = 1.5f;
  hip.shear_y = 5;
  hip.transform = "noScale";
  def.bones = {Bone("root"), hip, Bone("arm", "hip"), Bone("hand", "arm"), Bone("target", "root")};
  def.slots = {{{.name = "body", .bone = "hip", .color = "ff000080", .dark = "00ff00",
                 .attachment = "head", .blend = "additive"},
                {.name = "arm", .bone = "arm", .attachment = "skinMesh"},
                {.name = "path", .bone = "root", .attachment = "path"},
                {.name = "clip", .bone = "root", .blend = "screen"}}};
  def.ik = {{{.name = "ik", .order = 0, .bones = {"arm", "hand"}, .target = "target",
              .bend_positive = false, .compress = true, .stretch = true, .mix = 0.5f}}};
  def.transform = {{{.name = "tc", .order = 1, .bones = {"hand"}, .target = "target",
                     .local = true, .x = 4, .scale_mix = 0.25f}}};
  def.path = {{{.name = "pc", .order = 2, .bones = {"hand"}, .target = "path",
                .position_mode = "fixed", .spacing_mode = "percent", .rotate_mode = "chainScale",
                .position = 3}}};

  SkeletonAttachmentDef head{.key = "head", .name = "head2"};
  SkeletonAttachmentDef box{.key = "box", .x = 1, .y = 2, .scale_x = 2, .rotation = 45,
                            .width = 100, .height = 50, .color = "00ff00ff"};
  SkeletonAttachmentDef point{.key = "point", .type = "point", .x = 3, .rotation = 90};
  SkeletonAttachmentDef bounds{.key = "bounds", .type = "boundingbox"};
  bounds.vertex_count = 3;
  bounds.vertices = std::vector<double>{0, 0, 1, 0, 0, 1};
  SkeletonAttachmentDef mesh{.key = "skinMesh", .path = "box", .type = "mesh", .width = 10};
  mesh.uvs = std::vector<double>{0, 0, 1, 0, 0, 1};
  mesh.triangles = std::vector<int32_t>{0, 1, 2};
  mesh.vertices = std::vector<double>{0, 0, 10, 0, 0, 10};
  mesh.hull = 3;
  mesh.edges = std::vector<int32_t>{0, 2, 2, 4};
  SkeletonAttachmentDef weighted{.key = "weighted", .path = "box", .type = "mesh"};
  weighted.uvs = std::vector<double>{0, 0, 1, 0};
  weighted.triangles = std::vector<int32_t>{0, 1, 1};
  weighted.vertices = std::vector<double>{1, 0, 5, 6, 1, 2, 1, 7, 8, 0.5, 2, 9, 10, 0.5};
  SkeletonAttachmentDef path{.key = "path", .type = "path"};
  path.vertex_count = 6;
  path.vertices = std::vector<double>{-10, -10, 0, 0, 10, 10, 20, 20, 30, 30, 40, 40};
  path.lengths = std::vector<double>{42.4, 84.8};
  path.closed = false;
  SkeletonAttachmentDef clip{.key = "clip", .type = "clipping", .end = "body"};
  clip.vertex_count = 3;
  clip.vertices = std::vector<double>{0, 0, 10, 0, 0, 10};
  SkeletonAttachmentDef linked{.key = "linked", .path = "head", .type = "linkedmesh",
                               .parent = "skinMesh", .deform = false};
  SkeletonAttachmentDef altMesh = mesh;
  altMesh.key = "altMesh";
  SkeletonAttachmentDef linkedAlt{.key = "linkedAlt", .path = "head", .type = "mesh",
                                  .parent = "altMesh", .skin = "alt"};
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "body", .attachments = {head, box, point, bounds}},
                           {.slot = "arm", .attachments = {mesh, weighted}},
                           {.slot = "path", .attachments = {path}},
                           {.slot = "clip", .attachments = {clip}},
                           {.slot = "nowhere", .attachments = {{.key = "lost", .path = "head"}}}}},
                {.name = "alt",
                 .slots = {{.slot = "arm", .attachments = {altMesh, linked, linkedAlt}}}}}};
  def.events = {{{.name = "hit", .int_value = 7, .float_value = 1.5f, .string_value = "s",
                  .audio = "a.ogg", .volume = 0.5f, .balance = 0.1f},
                 {.name = "plain"}}};

  builder::SkeletonAnimationDef walk{.name = "walk"};
  SkeletonKeyDef stepped = Key(0, builder::JsonFields().Set("angle", 10.0));
  stepped.curve = JsonText("stepped");
  SkeletonKeyDef curved = Key(0.25f, builder::JsonFields().Set("angle", 15.0));
  curved.curve = JsonNumbers({0.25, 0, 0.75, 1});
  walk.bones = {{.name = "hip",
                 .timelines = {{"rotate", {stepped, curved, Key(0.5f, builder::JsonFields().Set("angle", 20.0))}},
                               {"translate", {Key(0, builder::JsonFields().Set("x", 1.0).Set("y", 2.0))}},
                               {"scale", {Key(0, builder::JsonFields().Set("y", 2.0))}},
                               {"shear", {Key(0.1f)}}}}};
  walk.slots = {{.name = "body",
                 .timelines = {{"attachment", {Key(0, builder::JsonFields().Set("name", builder::JsonNull())),
                                               Key(0.2f, builder::JsonFields().Set("name", "box"))}},
                               {"color", {Key(0, builder::JsonFields().Set("color", "ff00ff80"))}},
                               {"twoColor", {Key(0, builder::JsonFields().Set("light", "ffffffff").Set("dark", "000000"))}}}}};
  walk.ik = {{"ik", {Key(0, builder::JsonFields().Set("mix", 0.5).Set("bendPositive", false))}}};
  walk.transform = {{"tc", {Key(0)}}};
  walk.paths = {{.name = "pc",
                 .timelines = {{"position", {Key(0, builder::JsonFields().Set("position", 2.0))}},
                               {"spacing", {Key(0)}},
                               {"mix", {Key(0)}},
                               {"unknown", {Key(0)}}}}};
  SkeletonKeyDef offset = Key(0, builder::JsonFields().Set("offset", 2.0).Set("vertices", JsonNumbers({1, 1})));
  walk.deform = {{.skin = "default",
                  .slots = {{.name = "arm", .timelines = {{"skinMesh", {offset, Key(0.3f)}}}}}}};
  walk.draw_order = std::vector<builder::SkeletonDrawOrderKeyDef>{{.time = 0}};
  walk.events = std::vector<SkeletonKeyDef>{
      Key(0.1f, builder::JsonFields().Set("name", "hit")),
      Key(0.2f, builder::JsonFields().Set("name", "hit").Set("int", 3.0).Set("string", "own"))};
  builder::SkeletonAnimationDef run{.name = "run"};
  run.bones = {{.name = "arm", .timelines = {{"rotate", {Key(0), Key(1.25f)}}}}};
  def.animations = {{walk, run}};
  return def;
}


}  // namespace skeltest
