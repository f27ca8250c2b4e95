// The skeletal animation runtime against plain loops doing the same arithmetic, and its JSON
// reader and skeleton loader against RapidJSON parsing the same 1 MB writer-made text.
//   posing: world transforms and region world vertices of 100 skeletons (30 bones, 20 regions);
//   animation: update and apply of 100 animation states (two tracks, the first mixing) with
//     bezier rotate and translate timelines on every bone.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

#include "builder/skeleton.h"
#include "skeleton/animation_state.h"
#include "skeleton/json.h"
#include "skeleton/skeleton_json.h"

namespace {

using namespace skel;

constexpr int kSkeletons = 100, kBones = 30, kRegions = 20;

builder::SkeletonKeyDef Key(float time, builder::JsonFields fields, bool bezier) {
  builder::SkeletonKeyDef k{.time = time, .fields = std::move(fields)};
  if (bezier) k.curve = builder::JsonNumbers({0.25, 0.1, 0.25, 1});
  return k;
}

// 30 bones in a tree (each the child of bone (i - 1) / 2), 20 region slots, and `animations`
// animations that rotate and translate every bone with bezier keys.
builder::SkeletonDef PoseDef(int animations, int keys) {
  builder::SkeletonDef def;
  for (int i = 0; i < kBones; ++i) {
    builder::SkeletonBoneDef b{.name = "b" + std::to_string(i)};
    if (i > 0) {
      b.parent = "b" + std::to_string((i - 1) / 2);
      b.x = 10;
      b.rotation = float(i * 7 % 90);
    }
    def.bones.push_back(b);
  }
  std::vector<builder::SkeletonSlotDef> slots;
  builder::SkeletonSkinDef skin{.name = "default"};
  for (int i = 0; i < kRegions; ++i) {
    const std::string name = "s" + std::to_string(i);
    slots.push_back({.name = name, .bone = "b" + std::to_string(i + 10), .attachment = "box"});
    skin.slots.push_back({.slot = name, .attachments = {{.key = "box", .width = 20, .height = 10}}});
  }
  def.slots = slots;
  def.skins = {{skin}};
  std::vector<builder::SkeletonAnimationDef> list;
  for (int a = 0; a < animations; ++a) {
    builder::SkeletonAnimationDef anim{.name = "a" + std::to_string(a)};
    for (int i = 0; i < kBones; ++i) {
      std::vector<builder::SkeletonKeyDef> rotate, translate;
      for (int k = 0; k < keys; ++k) {
        const float t = float(k) / float(keys - 1);
        rotate.push_back(Key(t, builder::JsonFields().Set("angle", double((k * 37 + a * 11 + i) % 360) - 180), true));
        translate.push_back(Key(t, builder::JsonFields().Set("x", double(k + a)).Set("y", double(i)), true));
      }
      anim.bones.push_back({.name = "b" + std::to_string(i),
                            .timelines = {{"rotate", rotate}, {"translate", translate}}});
    }
    list.push_back(anim);
  }
  def.animations = list;
  return def;
}

std::vector<builder::AtlasPageDef> Pages() {
  builder::AtlasPageDef page{.name = "p.png", .size = std::make_pair(64, 64)};
  page.regions.push_back({.name = "box", .width = 20, .height = 10});
  return {page};
}

// A writer-made skeleton of at least 1 MB.
const std::string& BigJson() {
  static const std::string text = [] {
    int animations = 1;
    std::string t;
    while ((t = builder::WriteSkeletonJson(PoseDef(animations, 24))).size() < (1u << 20))
      animations *= 2;
    return t;
  }();
  return text;
}

struct Fixture {
  Atlas* atlas;
  SkeletonJson* reader;
  SkeletonData* data;
  explicit Fixture(const builder::SkeletonDef& def) {
    const std::string atlasText = builder::WriteAtlasText(Pages());
    atlas = Atlas_Create(atlasText.data(), atlasText.size(), "", nullptr);
    reader = SkeletonJson_Create(atlas);
    data = SkeletonJson_ReadSkeletonData(reader, builder::WriteSkeletonJson(def).c_str());
  }
  ~Fixture() {
    SkeletonData_Dispose(data);
    SkeletonJson_Dispose(reader);
    Atlas_Dispose(atlas);
  }
};

// ---- posing ----

void BM_Runtime_PoseAndRegionVertices(benchmark::State& state) {
  Fixture f(PoseDef(0, 2));
  std::vector<Skeleton*> skeletons;
  for (int i = 0; i < kSkeletons; ++i)
    skeletons.push_back(Skeleton_Create(f.data));
  std::vector<float> out(kRegions * 8);
  for (auto _ : state) {
    for (Skeleton* s : skeletons) {
      s->x += 0.5f;
      Skeleton_UpdateWorldTransform(s);
      for (int i = 0; i < s->slotsCount; ++i) {
        const Slot* slot = s->slots[i];
        RegionAttachment_ComputeWorldVertices(
            reinterpret_cast<const RegionAttachment*>(slot->attachment), slot->bone,
            out.data() + i * 8, 0, 2);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  for (Skeleton* s : skeletons)
    Skeleton_Dispose(s);
  state.SetItemsProcessed(state.iterations() * kSkeletons);
}

// The same local matrices, parent products and corner products in a flat loop.
void BM_Plain_PoseAndRegionVertices(benchmark::State& state) {
  struct B {
    int parent;
    float x, y, rotation, a, b, c, d, wx, wy;
  };
  std::vector<std::vector<B>> skeletons(kSkeletons, std::vector<B>(kBones));
  for (auto& bones : skeletons) {
    for (int i = 0; i < kBones; ++i)
      bones[i] = {i > 0 ? (i - 1) / 2 : -1, i > 0 ? 10.0f : 0, 0, float(i * 7 % 90)};
  }
  const float corners[8] = {-10, -5, -10, 5, 10, 5, 10, -5};
  std::vector<float> out(kRegions * 8);
  float x = 0;
  for (auto _ : state) {
    x += 0.5f;
    for (auto& bones : skeletons) {
      for (B& b : bones) {
        const float r = b.rotation * 0.017453292f, r90 = (b.rotation + 90) * 0.017453292f;
        const float la = float(std::cos(double{r})), lb = float(std::cos(double{r90}));
        const float lc = float(std::sin(double{r})), ld = float(std::sin(double{r90}));
        if (b.parent < 0) {
          b.a = la, b.b = lb, b.c = lc, b.d = ld, b.wx = b.x + x, b.wy = b.y;
          continue;
        }
        const B& p = bones[size_t(b.parent)];
        b.wx = p.a * b.x + p.b * b.y + p.wx;
        b.wy = p.c * b.x + p.d * b.y + p.wy;
        b.a = p.a * la + p.b * lc;
        b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc;
        b.d = p.c * lb + p.d * ld;
      }
      for (int i = 0; i < kRegions; ++i) {
        const B& b = bones[size_t(i + 10)];
        for (int k = 0; k < 8; k += 2) {
          out[size_t(i * 8 + k)] = b.a * corners[k] + b.b * corners[k + 1] + b.wx;
          out[size_t(i * 8 + k + 1)] = b.c * corners[k] + b.d * corners[k + 1] + b.wy;
        }
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSkeletons);
}

// ---- animation ----

void BM_Runtime_AnimationUpdateAndApply(benchmark::State& state) {
  Fixture f(PoseDef(3, 8));
  AnimationStateData* stateData = AnimationStateData_Create(f.data);
  stateData->defaultMix = 1000;  // the first track mixes for the whole run
  std::vector<Skeleton*> skeletons;
  std::vector<AnimationState*> states;
  for (int i = 0; i < kSkeletons; ++i) {
    skeletons.push_back(Skeleton_Create(f.data));
    states.push_back(AnimationState_Create(stateData));
    AnimationState_SetAnimation(states.back(), 0, f.data->animations[0], 1);
    AnimationState_Update(states.back(), 0.1f);
    AnimationState_Apply(states.back(), skeletons.back());
    AnimationState_SetAnimation(states.back(), 0, f.data->animations[1], 1);
    AnimationState_SetAnimation(states.back(), 1, f.data->animations[2], 1);
  }
  for (auto _ : state) {
    for (int i = 0; i < kSkeletons; ++i) {
      AnimationState_Update(states[size_t(i)], 1 / 60.0f);
      AnimationState_Apply(states[size_t(i)], skeletons[size_t(i)]);
    }
  }
  for (int i = 0; i < kSkeletons; ++i) {
    AnimationState_Dispose(states[size_t(i)]);
    Skeleton_Dispose(skeletons[size_t(i)]);
  }
  AnimationStateData_Dispose(stateData);
  state.SetItemsProcessed(state.iterations() * kSkeletons);
}

// The same keys searched and eased (sampled bezier) per bone for three animations, the first two
// cross-faded, in a flat loop.
void BM_Plain_AnimationUpdateAndApply(benchmark::State& state) {
  Fixture f(PoseDef(3, 8));
  struct Track {
    std::vector<const CurveTimeline*> timelines;
  };
  std::vector<Track> tracks(3);
  for (int a = 0; a < 3; ++a) {
    const Animation* anim = f.data->animations[a];
    for (int i = 0; i < anim->timelinesCount; ++i)
      tracks[size_t(a)].timelines.push_back(reinterpret_cast<const CurveTimeline*>(anim->timelines[i]));
  }
  auto sample = [](const CurveTimeline* t, float time, float* out) {
    const int e = t->entries, n = t->framesCount;
    int frame = e;
    while (frame < n - e && t->frames[frame] <= time)
      frame += e;
    const float t0 = t->frames[frame - e], t1 = t->frames[frame];
    float p = (time - t0) / (t1 - t0);
    p = p < 0 ? 0 : (p > 1 ? 1 : p);
    const float* curve = t->curves + (frame / e - 1) * kCurveBlockSize;
    float px = 0, py = 0, eased = p;
    for (int k = 1; k < kCurveBlockSize; k += 2) {
      if (curve[k] >= p) {
        eased = py + (curve[k + 1] - py) * (p - px) / (curve[k] - px);
        break;
      }
      px = curve[k];
      py = curve[k + 1];
    }
    for (int k = 1; k < e; ++k)
      out[k - 1] = t->frames[frame - e + k] + (t->frames[frame + k] - t->frames[frame - e + k]) * eased;
  };
  std::vector<std::vector<float>> pose(kSkeletons, std::vector<float>(kBones * 3));
  float time = 0.1f, mix = 0;
  for (auto _ : state) {
    time += 1 / 60.0f;
    mix += 1 / 60.0f / 1000;
    const float looped = std::fmod(time, 1.0f);
    for (auto& bones : pose) {
      for (size_t i = 0; i < tracks[0].timelines.size(); ++i) {
        float a[2], b[2], c[2];
        sample(tracks[0].timelines[i], looped, a);
        sample(tracks[1].timelines[i], looped, b);
        sample(tracks[2].timelines[i], looped, c);
        float& v = bones[i];
        v = a[0] + (b[0] - a[0]) * mix;
        v += (c[0] - v);
      }
      benchmark::DoNotOptimize(bones.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSkeletons);
}

// ---- JSON ----

void BM_Runtime_JsonReader(benchmark::State& state) {
  const std::string& text = BigJson();
  for (auto _ : state) {
    Json* root = Json_Create(text.c_str());
    benchmark::DoNotOptimize(root);
    Json_Dispose(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Runtime_LoadSkeleton(benchmark::State& state) {
  const std::string& text = BigJson();
  const std::string atlasText = builder::WriteAtlasText(Pages());
  Atlas* atlas = Atlas_Create(atlasText.data(), atlasText.size(), "", nullptr);
  SkeletonJson* reader = SkeletonJson_Create(atlas);
  for (auto _ : state) {
    SkeletonData* data = SkeletonJson_ReadSkeletonData(reader, text.c_str());
    benchmark::DoNotOptimize(data);
    if (data == nullptr) {
      state.SkipWithError(reader->error);
      break;
    }
    SkeletonData_Dispose(data);
  }
  SkeletonJson_Dispose(reader);
  Atlas_Dispose(atlas);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_RapidJson_Parse(benchmark::State& state) {
  const std::string& text = BigJson();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    benchmark::DoNotOptimize(document.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_Runtime_PoseAndRegionVertices);
BENCHMARK(BM_Plain_PoseAndRegionVertices);
BENCHMARK(BM_Runtime_AnimationUpdateAndApply);
BENCHMARK(BM_Plain_AnimationUpdateAndApply);
BENCHMARK(BM_Runtime_JsonReader);
BENCHMARK(BM_Runtime_LoadSkeleton);
BENCHMARK(BM_RapidJson_Parse);

}  // namespace
