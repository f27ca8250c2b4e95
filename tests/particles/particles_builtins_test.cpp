// The particle built-ins' registration: names and argument counts in order (the layer rows only
// for games with layers), the colour and color spellings sharing routines; and the update's
// profiler sample.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/frame_services.h"
#include "host/game_image.h"
#include "host/loader.h"
#include "host_fixture.h"
#include "particles/particles.h"
#include "runtime/function.h"

namespace {

// Reads a builder-made header of the given major version, as the load does before the
// registration runs.
void LoadHeader(int32_t major) {
  builder::GameDataBuilder b;
  b.header.major_version = major;
  b.rooms.push_back({.name = "rm_a"});
  static std::vector<uint8_t> file;
  file = hosttest::Build(b);
  static GameImage image;
  image = {file.data(), file.size()};
  const size_t body = hosttest::BodyOf(file, "GEN8");
  ASSERT_GT(body, 0u);
  ChunkView view;
  view.image = &image;
  memcpy(view.tag, "GEN8", 5);
  view.offset = static_cast<uint32_t>(body);
  view.length = hosttest::Get32(file, body - 4);
  ASSERT_TRUE(Header_Load(view));
  ASSERT_EQ(Loader_Header().majorVersion, major);
}

std::string Registered() {
  std::ostringstream out;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const BuiltinFunction* f = Function_GetRecord(i);
    out << (i ? " " : "") << f->name << "/" << f->argumentCount;
  }
  return out.str();
}

BuiltinRoutine RoutineOf(const char* name) {
  int32_t id = -1;
  if (!Function_FindByName(name, &id)) return nullptr;
  BuiltinRoutine routine = nullptr;
  Function_GetInfo(id, nullptr, &routine, nullptr);
  return routine;
}

TEST(ParticleBuiltinList, NamesAndCountsInRegistrationOrder) {
  const std::string types =
      "part_type_create/0 part_type_destroy/1 part_type_exists/1 part_type_clear/1 "
      "part_type_shape/2 part_type_sprite/5 part_type_size/5 part_type_scale/3 part_type_life/3 "
      "part_type_step/3 part_type_death/3 part_type_speed/5 part_type_direction/5 "
      "part_type_orientation/6 part_type_gravity/3 part_type_color_mix/3 part_type_color_rgb/7 "
      "part_type_color_hsv/7 part_type_color1/2 part_type_color2/3 part_type_color3/4 "
      "part_type_colour_mix/3 part_type_colour_rgb/7 part_type_colour_hsv/7 "
      "part_type_colour1/2 part_type_colour2/3 part_type_colour3/4 part_type_alpha1/2 "
      "part_type_alpha2/3 part_type_alpha3/4 part_type_blend/2 part_system_create/0 "
      "part_system_destroy/1 part_system_exists/1 part_system_clear/1 part_system_draw_order/2 "
      "part_system_depth/2 part_system_position/3 part_system_automatic_update/2 "
      "part_system_automatic_draw/2 part_system_update/1 part_system_drawit/1";
  const std::string layers =
      " part_system_create_layer/2 part_system_get_layer/1 part_system_layer/2";
  const std::string rest =
      " part_particles_create/5 part_particles_create_color/6 part_particles_create_colour/6 "
      "part_particles_clear/1 part_particles_count/1 part_emitter_create/1 "
      "part_emitter_destroy/2 part_emitter_destroy_all/1 part_emitter_exists/2 "
      "part_emitter_clear/2 part_emitter_region/8 part_emitter_burst/4 part_emitter_stream/4 "
      "effect_create_below/5 effect_create_above/5 effect_clear/0";
  for (const int32_t major : {2, 1}) {
    SCOPED_TRACE(major);
    LoadHeader(major);
    Function_FreeAll();
    Function_Particle_Register();
    EXPECT_EQ(Registered(), types + (major >= 2 ? layers : "") + rest);
    EXPECT_EQ(Function_GetCount(), major >= 2 ? 61 : 58);
  }
  for (const char* suffix : {"_mix", "_rgb", "_hsv", "1", "2", "3"}) {
    const BuiltinRoutine color = RoutineOf((std::string("part_type_color") + suffix).c_str());
    EXPECT_NE(color, nullptr) << suffix;
    EXPECT_EQ(color, RoutineOf((std::string("part_type_colour") + suffix).c_str())) << suffix;
  }
  EXPECT_EQ(RoutineOf("part_particles_create_color"), RoutineOf("part_particles_create_colour"));
  EXPECT_NE(RoutineOf("effect_create_below"), RoutineOf("effect_create_above"));
  Function_FreeAll();
}

// The automatic update runs inside the profiler's particle sample (kind 6, id 11).
TEST(ParticleProfilerSample, UpdateAllIsOneSample) {
  static std::vector<std::string> samples;
  samples.clear();
  FrameServices& frame = Frame_Services();
  const FrameServices saved = frame;
  frame.profilerRunning = [] { return true; };
  frame.profilerSample = [](int32_t kind, int32_t id, bool enter) {
    samples.push_back(std::to_string(kind) + "/" + std::to_string(id) + (enter ? " in" : " out"));
  };
  Particle_Init();
  ParticleSystem_Create();
  ParticleSystem_UpdateAll();
  frame = saved;
  Particle_FreeAll();
  EXPECT_EQ(samples, (std::vector<std::string>{"6/11 in", "6/11 out"}));
}

}  // namespace
