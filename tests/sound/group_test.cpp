// Audio groups: group files built by the builder, refused when malformed, loaded on the worker,
// reported by the tick with one event, and unloaded once none of their voices plays.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "sound_fixture.h"
#include "support/wait_until.h"

namespace {

using soundtest::SoundFixture;

std::vector<std::pair<int32_t, int32_t>> g_events;  // (kind, map) posted by the tick
void RecordEvent(int32_t kind, int32_t map) {
  g_events.emplace_back(kind, map);
}

class GroupTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    g_events.clear();
    Audio_SetAsyncEventHook(&RecordEvent);
    game_ = dir_.file("game.win");
    ASSERT_EQ(Game().WriteWithAudioGroups(game_), "");
    Paths_SetGameDirectory(dir_.str());
    Start(Game());
  }

  std::vector<uint8_t> GroupFile() {
    std::string bytes = test::ReadFile(dir_.file("audiogroup1.dat"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  void WriteGroupFile(const std::vector<uint8_t>& bytes) {
    test::WriteFile(dir_.file("audiogroup1.dat"), std::string(bytes.begin(), bytes.end()));
  }
  // Waits (in real time) until the load thread has prepared every sound.
  static void WaitForProgress() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AudioGroup_GetLoadProgress(1) < 100 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::string game_;
};

TEST_F(GroupTest, MalformedGroupFilesAreRefusedBeforeAnythingBinds) {
  const builder::AudioEntries entries = Game().group_audio.at(1);
  const size_t size = builder::WriteAudioGroupFile(entries).size();
  ASSERT_EQ(GroupFile().size(), size);
  struct Case {
    const char* name;
    std::optional<builder::AudioGroupFaults> faults;  // none: no file at all
    const char* log;
  };
  const char* format = "Format error loading audiogroup1.dat\n";
  const Case cases[] = {
      {"missing file", std::nullopt, "Failed to load audiogroup1.dat\n"},
      {"another tag", builder::AudioGroupFaults{.tag = builder::MakeTag("OUDA")}, format},
      {"AUDO length 0", builder::AudioGroupFaults{.audo_length = 0u}, format},
      {"entry offset past the end",
       builder::AudioGroupFaults{.entry_offsets = {{0, uint32_t(size)}}}, format},
      {"entry size past the end", builder::AudioGroupFaults{.entry_sizes = {{0, uint32_t(size)}}},
       format},
      {"cut-off file", builder::AudioGroupFaults{.truncate_to = size - 10}, format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.faults) WriteGroupFile(builder::WriteAudioGroupFile(entries, *c.faults));
    else std::filesystem::remove(dir_.file("audiogroup1.dat"));
    ClearLog();
    EXPECT_FALSE(AudioGroup_StartLoad(1));
    EXPECT_EQ(AudioGroup_GetState(1), 0);
    EXPECT_EQ(Audio_LookupSound(3)->data, nullptr);
    EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
  }
}

TEST_F(GroupTest, LoadReportsOnceThroughTheTick) {
  EXPECT_FALSE(AudioGroup_StartLoad(0));
  EXPECT_TRUE(AudioGroup_IsLoaded(0));
  EXPECT_EQ(AudioGroup_GetLoadProgress(0), 100);
  EXPECT_FALSE(AudioGroup_StartLoad(7));

  ClearLog();
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  EXPECT_FALSE(AudioGroup_StartLoad(1));  // while it loads
  EXPECT_NE(Log().find("Audio group 1 -> Loading...\n"), std::string::npos);
  WaitForProgress();
  EXPECT_EQ(AudioGroup_GetLoadProgress(1), 100);
  EXPECT_TRUE(g_events.empty());  // only the tick reports
  // The entry binds relative to the group file's own start.
  const CSound* music = Audio_LookupSound(3);
  ASSERT_NE(music->data, nullptr);
  EXPECT_EQ(std::memcmp(music->data + 4, "RIFF", 4), 0);
  // The worker returns; the next frame's tick reports the load.
  EXPECT_TRUE(test::WaitUntil([] { return !g_events.empty(); }, [this] { Frame(); }));
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_NE(Log().find("Audio group 1 -> Loaded\n"), std::string::npos);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].first, 72);
  CDS_Map* map = DsMap_Get(g_events[0].second);
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(RValue_StringOrEmpty(map->Find(RValue_String("type"))->value), "audiogroup_load");
  EXPECT_EQ(map->Find(RValue_String("group_id"))->value.real, 1);
  Frame();
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_FALSE(AudioGroup_StartLoad(1));  // after it loaded
  EXPECT_TRUE(alIsBuffer(music->libraryBuffer));
  EXPECT_GT(Audio_PlaySoundSimple(3, 1, 0), kFirstVoiceId);
}

TEST_F(GroupTest, UnloadWaitsForTheGroupsVoices) {
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  WaitForProgress();
  ASSERT_TRUE(test::WaitUntil([] { return AudioGroup_IsLoaded(1); }, [this] { Frame(); }));
  int32_t buffer = Audio_LookupSound(3)->libraryBuffer;
  int32_t v = Audio_PlaySoundSimple(3, 1, 1);
  Frame();
  ClearLog();
  ASSERT_TRUE(AudioGroup_Unload(1));  // frame k: its voice is soft-stopped
  EXPECT_EQ(AudioGroup_GetState(1), 3);
  Frame();  // k + 1
  EXPECT_EQ(AudioGroup_GetState(1), 3);
  Frame();  // k + 2: the voice stops hard after the groups were polled
  EXPECT_EQ(AudioGroup_GetState(1), 3);
  EXPECT_FALSE(VoiceOf(v)->active);
  Frame();  // the frame after the voice stopped
  EXPECT_EQ(AudioGroup_GetState(1), 0);
  EXPECT_FALSE(alIsBuffer(buffer));
  EXPECT_EQ(Audio_LookupSound(3)->libraryBuffer, -1);
  EXPECT_NE(Log().find("Audio group 1 -> Unloading...\n"), std::string::npos);
  EXPECT_NE(Log().find("Audio group 1 -> Unloaded\n"), std::string::npos);
  EXPECT_TRUE(AudioGroup_StartLoad(1));
}

}  // namespace
