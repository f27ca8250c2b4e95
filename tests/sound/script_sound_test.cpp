// Sounds scripts make (buffer sounds, play queues, streams, recorders, sync groups) and the
// audio built-ins, on the buffer device.
#include <filesystem>
#include <thread>

#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/paths.h"
#include "host/misc_builtins.h"
#include "runtime/value_support.h"
#include "sound/ogg.h"
#include "sound/sound_scripts.h"
#include "ogg_fixture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace script_sound_test {

namespace {

using soundtest::OggFixture;
using soundtest::SoundFixture;

std::vector<std::pair<int32_t, int32_t>> g_events;  // kind, map
void Record(int32_t kind, int32_t map) { g_events.emplace_back(kind, map); }

double MapReal(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  MapEntry* e = m ? m->Find(RValue_String(key)) : nullptr;
  return e ? e->value.real : -999;
}
std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  MapEntry* e = m ? m->Find(RValue_String(key)) : nullptr;
  return e ? RValue_StringOrEmpty(e->value) : "";
}


// A byte buffer holding the bytes; its id.
int32_t ByteBuffer(const std::vector<uint8_t>& bytes, int32_t kind = BUFFER_GROW) {
  int32_t id = Buffer_Create(int32_t(bytes.size()), kind, 1);
  Buffer_WriteBytes(id, bytes.data(), int32_t(bytes.size()));
  return id;
}

class ScriptSoundTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    Buffer_Init();
    g_events.clear();
    Audio_SetAsyncEventHook(&Record);
  }
  void TearDown() override {
    Audio_Shutdown();  // before the byte buffers: sounds play from them
    Buffer_Shutdown();
    SoundFixture::TearDown();
  }
  // Runs a built-in of the "Sound.." list as the registry would.
  RValue Call(const char* name, std::vector<RValue> args, RValue before = RValue()) {
    RValue result = before;
    test::RunBuiltin(result, [](const char* n) -> BuiltinRoutine {
      int32_t count = 0;
      const BuiltinListEntry* rows = Function_SoundList(&count);
      return Function_FindInTable(rows, count, n);
    }, name, args);
    return result;
  }
  static RValue Real(double d) {
    RValue v;
    RValue_SetReal(v, d);
    return v;
  }
};

TEST_F(ScriptSoundTest, BuiltinRowsMatchTheGoldenList) {
  // name:count, in registration order.
  const char* golden =
      "audio_play_sound:3 audio_play_sound_at:9 audio_play_sound_on:4 audio_stop_sound:1 "
      "audio_stop_all:0 audio_pause_sound:1 audio_resume_sound:1 audio_pause_all:0 "
      "audio_resume_all:0 audio_is_playing:1 audio_is_paused:1 audio_exists:1 "
      "audio_sound_is_playable:1 audio_sound_gain:3 audio_sound_get_gain:1 audio_sound_pitch:2 "
      "audio_sound_get_pitch:1 audio_sound_length:1 audio_sound_set_track_position:2 "
      "audio_sound_get_track_position:1 audio_sound_get_listener_mask:1 "
      "audio_sound_set_listener_mask:2 audio_get_name:1 audio_get_type:1 "
      "audio_falloff_set_model:1 audio_channel_num:1 audio_system:0 audio_system_is_available:0 "
      "audio_debug:1 MCI_command:1 audio_emitter_create:0 audio_emitter_free:1 "
      "audio_emitter_exists:1 audio_emitter_position:4 audio_emitter_velocity:4 "
      "audio_emitter_falloff:4 audio_emitter_gain:2 audio_emitter_pitch:2 "
      "audio_emitter_get_gain:1 audio_emitter_get_pitch:1 audio_emitter_get_x:1 "
      "audio_emitter_get_y:1 audio_emitter_get_z:1 audio_emitter_get_vx:1 audio_emitter_get_vy:1 "
      "audio_emitter_get_vz:1 audio_emitter_get_listener_mask:1 "
      "audio_emitter_set_listener_mask:2 audio_listener_position:3 "
      "audio_listener_set_position:4 audio_listener_velocity:3 audio_listener_set_velocity:4 "
      "audio_listener_orientation:6 audio_listener_set_orientation:7 audio_listener_get_data:1 "
      "audio_master_gain:1 audio_set_master_gain:2 audio_get_master_gain:1 "
      "audio_get_listener_count:0 audio_get_listener_info:0 audio_get_listener_mask:0 "
      "audio_set_listener_mask:1 audio_group_load:1 audio_group_unload:1 "
      "audio_group_is_loaded:1 audio_group_load_progress:1 audio_group_name:1 "
      "audio_group_stop_all:1 audio_group_set_gain:3 audio_create_buffer_sound:6 "
      "audio_free_buffer_sound:1 audio_create_play_queue:3 audio_queue_sound:4 "
      "audio_free_play_queue:0 audio_create_stream:1 audio_destroy_stream:1 "
      "audio_get_recorder_count:0 audio_get_recorder_info:1 audio_start_recording:1 "
      "audio_stop_recording:1 audio_create_sync_group:1 audio_destroy_sync_group:1 "
      "audio_play_in_sync_group:4 audio_start_sync_group:1 audio_stop_sync_group:1 "
      "audio_pause_sync_group:1 audio_resume_sync_group:1 audio_sync_group_get_track_pos:1 "
      "audio_sync_group_is_playing:1 audio_sync_group_debug:1 audio_play_music:2 "
      "audio_stop_music:0 audio_pause_music:0 audio_resume_music:0 audio_music_gain:2 "
      "audio_music_is_playing:0";
  std::string got;
  int32_t count = 0;
  const BuiltinListEntry* rows = Function_SoundList(&count);
  for (int32_t i = 0; i < count; ++i)
    got += std::string(i ? " " : "") + rows[i].name + ":" + std::to_string(rows[i].argumentCount);
  EXPECT_EQ(count, 96);
  EXPECT_EQ(got, golden);
}

TEST_F(ScriptSoundTest, GuardsDebugFlagsMusicAndMissingArguments) {
  Start(Game());
  g_Switches.audioOff = true;
  EXPECT_EQ(Call("audio_play_sound", {Real(0), Real(1), Real(0)}, Real(77)).real, 77);
  EXPECT_EQ(Call("audio_system_is_available", {}).real, 1);
  EXPECT_STREQ(RValue_StringOrEmpty(Call("MCI_command", {RValue_String("play x")})), "");
  g_Switches.audioOff = false;

  ClearLog();
  EXPECT_EQ(Call("audio_music_is_playing", {}, Real(5)).real, 0);
  EXPECT_NE(Log().find("audio_music_is_playing :: deprecated function\n"), std::string::npos);

  // The page built-ins own the overlay's whole flag word.
  DebugOverlay_Flags() = 2u | 1u;
  Call("audio_debug", {Real(1)});
  EXPECT_EQ(Audio_DebugFlags(), kAudioDebugPage);
  EXPECT_EQ(DebugOverlay_Flags(), 16u);
  Call("audio_sync_group_debug", {Real(0)});
  EXPECT_EQ(Audio_DebugFlags(), kAudioSyncDebugPage);
  EXPECT_EQ(DebugOverlay_Flags(), 32u);
  EXPECT_EQ(OggSync::DebugGroup(), 0);
  Call("audio_sync_group_debug", {Real(-1)});
  EXPECT_EQ(Audio_DebugFlags(), 0);
  EXPECT_EQ(DebugOverlay_Flags(), 0u);

  // Registered with 0 arguments but reading one: a missing one reads as undefined, which the
  // integer getter refuses with a script error (never a read past the arguments).
  EXPECT_NE(test::ErrorOf([&] { Call("audio_get_listener_info", {}); }), "");
  EXPECT_NE(test::ErrorOf([&] { Call("audio_free_play_queue", {}); }), "");
  int32_t info = int32_t(Call("audio_get_listener_info", {Real(0)}).real);
  EXPECT_EQ(MapText(info, "name"), "default");

  Audio_PostSystemStatus();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].first, 75);
  EXPECT_EQ(MapText(g_events[0].second, "event_type"), "audio_system_status");
  EXPECT_EQ(MapText(g_events[0].second, "status"), "available");
}

TEST_F(ScriptSoundTest, BufferSoundArgumentsAsATable) {
  Start(Game());
  int32_t hundred = ByteBuffer(std::vector<uint8_t>(100, 128));
  int32_t second = ByteBuffer(std::vector<uint8_t>(44100 * 4, 0));
  int32_t empty = Buffer_Create(10, BUFFER_GROW, 1);
  struct Case {
    const char* what;
    int32_t buffer, type, rate, offset, length, layout;
    const char* log;    // expected log text ("" none)
    const char* error;  // expected script error ("" none)
    float seconds;      // length when made (-1: refused)
    int32_t frequency;
  };
  const Case cases[] = {
      {"not enough data", hundred, 1, 1000, 60, 50, 0,
       "not enough data in buffer to create sound with offset 60 length 50", "", -1, 0},
      {"rest of the data", hundred, 1, 1000, 60, 0, 0, "", "", 40 / 1000.0f, 1000},
      {"negative offset", hundred, 1, 1000, -5, 100, 0, "", "", 0.1f, 1000},
      {"rate above", hundred, 1, 96000, 0, 0, 0, "", "", 100 / 48000.0f, 48000},
      {"rate below", hundred, 1, 500, 0, 0, 0, "", "", 0.1f, 1000},
      {"16-bit stereo second", second, 4, 44100, 0, 0, 1, "", "", 1.0f, 44100},
      {"bad format", hundred, 2, 1000, 0, 0, 0, "",
       "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", -1, 0},
      {"bad layout", hundred, 1, 1000, 0, 0, 3, "",
       "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", -1,
       0},
      {"no buffer", 999, 1, 1000, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 999\n",
       "", -1, 0},
      {"empty buffer", empty, 1, 1000, 0, 0, 0, "not queueing data, buffer", "", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    int32_t id = -2;
    std::string error = test::ErrorOf([&] {
      id = Audio_CreateBufferSound(c.buffer, c.type, c.rate, c.offset, c.length, c.layout);
    });
    EXPECT_EQ(error, c.error);
    if (*c.log) {
      EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    }
    if (c.seconds < 0) {
      if (!*c.error) {
        EXPECT_EQ(id, -1);
      }
      continue;
    }
    ASSERT_GE(id, kBufferSoundIdBase);
    EXPECT_NEAR(Audio_SoundLength(id), c.seconds, 1e-6);
    int32_t frequency = 0;
    alGetBufferi(Audio_LookupSound(id)->libraryBuffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(frequency, c.frequency);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_EQ(Audio_FreeBufferSound(id), 0);
  }
  EXPECT_EQ(Buffer_Get(hundred)->soundCount, 0);
  // Queue arguments: the same checks with their own texts.
  EXPECT_EQ(test::ErrorOf([] { Audio_CreatePlayQueue(4, 1000, 5); }),
            "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
  EXPECT_EQ(test::ErrorOf([] { Audio_CreatePlayQueue(3, 1000, 0); }),
            "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
}

TEST_F(ScriptSoundTest, BufferSoundsRenderTheirBytesExactly) {
  Start(Game());
  struct Case {
    int32_t type;
    std::vector<uint8_t> bytes;
    int16_t sample;  // the value the bytes stand for
  };
  std::vector<uint8_t> s16(2 * 4000);
  for (size_t i = 0; i < s16.size(); i += 2) {
    s16[i] = 0x00;
    s16[i + 1] = 0x20;  // 8192
  }
  const Case cases[] = {{BUFFER_U8, std::vector<uint8_t>(4000, 128 + 32), 32 * 256},
                        {BUFFER_S16, s16, 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    int32_t id = Audio_CreateBufferSound(ByteBuffer(c.bytes), c.type, soundtest::kRate, 0, 0, 0);
    int32_t voice = Audio_PlaySoundSimple(id, 1.0f, 0);
    ASSERT_GE(voice, kFirstVoiceId);
    std::vector<int16_t> out = Render(2000);
    int32_t want = int32_t(float(c.sample) / 32768.0f * 0.70710678f * 32768.0f);
    for (size_t k = 10; k < out.size(); k += 97) ASSERT_NEAR(out[k], want, 1) << k;
    Audio_StopAll(true);
  }
}

TEST_F(ScriptSoundTest, PlayQueuesReportEachFinishedBuffer) {
  Start(Game());
  int32_t q = Audio_CreatePlayQueue(BUFFER_S16, soundtest::kRate, 0);
  ASSERT_EQ(q, kPlayQueueIdBase);
  std::vector<uint8_t> bytes(2 * 1000, 0x10);
  int32_t a = ByteBuffer(bytes), b = ByteBuffer(bytes), c = ByteBuffer(bytes);
  int32_t voice = Audio_QueueSound(q, a, 0, 0);
  ASSERT_GE(voice, kFirstVoiceId);
  EXPECT_EQ(Audio_QueueSound(q, b, 0, 0), voice);
  EXPECT_EQ(Audio_PlaySoundSimple(q, 1.0f, 0), voice + 1);
  EXPECT_EQ(Audio_PlaySoundSimple(q, 1.0f, 0), -1);  // already playing
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_EQ(g_events.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g_events[i].first, 74);
    EXPECT_EQ(MapReal(g_events[i].second, "queue_id"), q);
    EXPECT_EQ(MapReal(g_events[i].second, "buffer_id"), i == 0 ? a : b);
    EXPECT_EQ(MapReal(g_events[i].second, "queue_shutdown"), 0);
  }
  EXPECT_EQ(Buffer_Get(a)->soundCount, 0);  // its buffer sound was freed

  g_events.clear();
  Audio_QueueSound(q, c, 0, 0);
  EXPECT_EQ(Audio_FreePlayQueue(q), 1);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(MapReal(g_events[0].second, "buffer_id"), c);
  EXPECT_EQ(MapReal(g_events[0].second, "queue_shutdown"), 1);
  EXPECT_EQ(Audio_FreePlayQueue(q), 0);
  EXPECT_EQ(Audio_QueueSound(q, c, 0, 0), -1);
}

// A timed gain on a buffer sound or a play queue moves with the frames as on any sound, and the
// voice playing it follows; a queue's track position is where its voice is (0 before it has one).
TEST_F(ScriptSoundTest, BufferSoundsAndQueuesFadeAndAQueueTellsItsVoicesPosition) {
  Start(Game());
  const std::vector<uint8_t> second(2 * soundtest::kRate, 0x10);  // one second of 16-bit mono
  for (const bool queue : {false, true}) {
    SCOPED_TRACE(queue ? "play queue" : "buffer sound");
    int32_t id = -1, voice = -1;
    if (queue) {
      id = Audio_CreatePlayQueue(BUFFER_S16, soundtest::kRate, 0);
      EXPECT_EQ(Audio_GetTrackPos(id), 0.0f);
      Audio_QueueSound(id, ByteBuffer(second), 0, 0);
      Audio_QueueSound(id, ByteBuffer(second), 0, 0);
      voice = Audio_PlaySoundSimple(id, 1.0f, 0);
    } else {
      id = Audio_CreateBufferSound(ByteBuffer(second), BUFFER_S16, soundtest::kRate, 0, 0, 0);
      voice = Audio_PlaySoundSimple(id, 1.0f, 1);
    }
    ASSERT_GE(voice, kFirstVoiceId);
    Frame();
    Audio_SoundGain(id, 0.0f, 1000);
    for (int i = 0; i < 30; ++i) Frame();  // half the fade
    EXPECT_NEAR(Audio_SoundGetGain(id), 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(SourceOf(voice)->gain, Audio_SoundGetGain(id));
    if (queue) {
      EXPECT_NEAR(Audio_GetTrackPos(voice), 31 * 735 / 44100.0, 0.001);  // 31 frames mixed
      EXPECT_EQ(Audio_GetTrackPos(id), Audio_GetTrackPos(voice));
    }
    for (int i = 0; i < 31; ++i) Frame();  // past its end
    EXPECT_EQ(Audio_SoundGetGain(id), 0.0f);
    EXPECT_EQ(SourceOf(voice)->gain, 0.0f);
    Audio_StopAll(true);
  }
}

TEST_F(ScriptSoundTest, BytesUnderAPlayingSoundOutliveTheirBuffer) {
  Start(Game());
  std::vector<uint8_t> bytes(2 * 20000, 0x10);
  struct Case {
    const char* what;
    void (*change)(int32_t buffer, int32_t sound);
  };
  const Case cases[] = {
      {"deleted", [](int32_t buffer, int32_t) { Buffer_Delete(buffer); }},
      {"resized", [](int32_t buffer, int32_t) { Buffer_Get(buffer)->Resize(16); }},
      {"grown", [](int32_t buffer, int32_t) {
         std::vector<uint8_t> more(100000, 1);
         Buffer_Get(buffer)->Seek(BUFFER_SEEK_END, 0);
         Buffer_WriteBytes(buffer, more.data(), int32_t(more.size()));
       }},
      {"sound freed first", [](int32_t buffer, int32_t sound) {
         Audio_FreeBufferSound(sound);
         Buffer_Delete(buffer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t buffer = ByteBuffer(bytes);
    int32_t sound = Audio_CreateBufferSound(buffer, BUFFER_S16, soundtest::kRate, 0, 0, 0);
    int32_t voice = Audio_PlaySoundSimple(sound, 1.0f, 0);
    ASSERT_GE(voice, kFirstVoiceId);
    Render(1000);
    c.change(buffer, sound);
    Render(4000);  // ASan: the mixer still reads the old block
    Audio_FreeBufferSound(sound);
    if (Buffer_Get(buffer)) Buffer_Delete(buffer);
  }
  // A queued buffer sound freed by its id leaves the queue without it.
  int32_t q = Audio_CreatePlayQueue(BUFFER_S16, soundtest::kRate, 0);
  int32_t buffer = ByteBuffer(bytes);
  Audio_QueueSound(q, buffer, 0, 0);
  Audio_PlaySoundSimple(q, 1.0f, 0);
  Render(500);
  Audio_FreeBufferSound(kBufferSoundIdBase);
  Buffer_Delete(buffer);
  Render(4000);
  Frame();
}

TEST_F(ScriptSoundTest, StreamsOpenFromTheSaveAreaAndTheBundleOnly) {
  std::string game = dir_.file("game"), save = dir_.file("save");
  std::filesystem::create_directories(game);
  std::filesystem::create_directories(save);
  std::vector<uint8_t> ogg = OggFixture("short_mono");
  test::WriteFile(game + "/bundled.ogg", std::string(ogg.begin(), ogg.end()));
  test::WriteFile(save + "/saved.ogg", std::string(ogg.begin(), ogg.end()));
  test::WriteFile(dir_.file("outside.ogg"), std::string(ogg.begin(), ogg.end()));
  Start(Game());
  Paths_SetGameDirectory(game);
  Paths_SetSaveAreaRoot(save);

  struct Case {
    const char* name;
    bool opens;
  };
  const std::string absolute = dir_.file("outside.ogg");
  const Case cases[] = {{"bundled.ogg", true},
                        {"saved.ogg", true},
                        {"missing.ogg", false},
                        {"../outside.ogg", false},
                        {absolute.c_str(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    int32_t id = Audio_CreateStream(c.name);
    EXPECT_EQ(id >= kStreamIdBase, c.opens);
    if (!c.opens) {
      EXPECT_EQ(id, -1);
      EXPECT_NE(Log().find(std::string("audio_create_stream : could not file file '") + c.name +
                           "'\n"),
                std::string::npos);
      continue;
    }
    EXPECT_NEAR(Audio_SoundLength(id), 3000.0 / 22050, 1e-4);
    EXPECT_EQ(Audio_GetType(id), 1);
  }

  // A destroyed stream stops resolving at once and is freed once no channel plays it.
  int32_t id = Audio_CreateStream("bundled.ogg");
  int32_t voice = Audio_PlaySoundSimple(id, 1.0f, 1);
  ASSERT_GE(voice, kFirstVoiceId);
  EXPECT_EQ(Audio_DestroyStream(id), 1);
  EXPECT_EQ(Audio_LookupSound(id), nullptr);
  EXPECT_EQ(Audio_DestroyStream(id), -1);
  EXPECT_TRUE(test::WaitUntil([voice] { return !VoiceOf(voice)->active; }, [] { Audio_Tick(); }));
  ClearLog();
  EXPECT_EQ(Audio_DestroyStream(5), -1);
  EXPECT_NE(Log().find("audio_destroy_stream : Invalid stream id: 5\n"), std::string::npos);
}

}  // namespace

}  // namespace script_sound_test
