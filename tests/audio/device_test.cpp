// The output devices (null, SDL on the dummy and disk drivers, the fallback) and capture: the
// conversion to 16 kHz mono 16-bit, the ring buffer and SDL's disk input.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio_fixture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using test::AudioFixture;
using test::ConsoleScope;

using test::WaitUntil;

// Selects SDL's audio driver for one test and puts the suite's one back afterwards.
class DriverScope {
 public:
  explicit DriverScope(const char* driver) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("SDL_AUDIODRIVER", driver, 1);
  }
  ~DriverScope() {
    if (had_) setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
  }

 private:
  bool had_ = false;
  std::string old_;
};

class DeviceTest : public AudioFixture {};

TEST_F(DeviceTest, NullDeviceMixesInClockTime) {
  KZOpenAL_SetDeviceFactory([] { return KZOpenAL_NewNullDevice(); });
  Open();
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 48000, std::vector<int16_t>(24000, 100)));
  alSourcePlay(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(device_->blocksMixed.load(), 0);  // the clock stands still
  EXPECT_EQ(State(s), AL_PLAYING);

  Timing_SetManualTime(kStartTime + 500000);
  ASSERT_TRUE(WaitUntil([&] { return device_->blocksMixed.load() >= 15; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(device_->blocksMixed.load(), 15);
  EXPECT_EQ(State(s), AL_STOPPED);
}

TEST_F(DeviceTest, UnknownDriverFallsBackToTheNullDevice) {
  ConsoleScope console;
  DriverScope driver("no-such-driver");
  Timing_UseRealClock();
  Open();
  EXPECT_NE(console.capture.Text().find(
                "Could not initialize audio output device.  Falling back to use dummy output.\n"),
            std::string::npos);
  EXPECT_EQ(alGetError(), 0) << "a fallback that works leaves no error behind";
  EXPECT_EQ(device_->frequency, 48000);
  EXPECT_TRUE(WaitUntil([&] { return device_->blocksMixed.load() > 0; }));
}

TEST_F(DeviceTest, SdlDummyDriverMixesAndSourcesFinish) {
  Timing_UseRealClock();
  Open();
  ASSERT_GT(device_->frequency, 0);
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 48000, std::vector<int16_t>(4800, 100)));
  alSourcePlay(s);
  EXPECT_TRUE(WaitUntil([&] { return State(s) == AL_STOPPED; }));
  EXPECT_GT(device_->blocksMixed.load(), 0);
}

TEST_F(DeviceTest, LostDeviceIsReplacedByTheNullDevice) {
  ConsoleScope console;
  struct LostDevice : ALCdevice_struct {
    bool IsLost() override { return true; }
  };
  KZOpenAL_SetDeviceFactory([] { return new LostDevice; });
  Timing_UseRealClock();
  Open();
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 48000, std::vector<int16_t>(480, 100)));
  alSourcePlay(s);
  device_ = KZOpenAL_ReplaceLostDevice(device_);
  EXPECT_EQ(context_->device, device_);
  EXPECT_FALSE(device_->IsLost());
  EXPECT_NE(console.capture.Text().find("dummy output"), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return State(s) == AL_STOPPED; }));
}

TEST_F(DeviceTest, DiskDriverWritesWhatTheBufferDeviceRenders) {
  test::TempDir dir;
  std::vector<int16_t> samples(2400);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(1000 + (i * 37) % 9000);

  // Reference: the same source on the buffer device.
  ALCdevice_buffer* reference = OpenBuffer(AL_FORMAT_STEREO16, 48000);
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 48000, samples), false);
  alSourcef(s, AL_GAIN, 0.75f);
  alSourcePlay(s);
  reference->Render(3000);
  std::vector<int16_t> want(reference->output.size() / 2);
  std::memcpy(want.data(), reference->output.data(), reference->output.size());
  Close();

  std::string file = dir.file("out.raw");
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  {
    DriverScope driver("disk");
    Timing_UseRealClock();
    KZOpenAL_SetDeviceFactory(nullptr);
    Open();
    ASSERT_EQ(device_->format, AL_FORMAT_STEREO16);
    ASSERT_EQ(device_->frequency, 48000);
    s = Source(Buffer(AL_FORMAT_MONO16, 48000, samples), false);
    alSourcef(s, AL_GAIN, 0.75f);
    alSourcePlay(s);
    ASSERT_TRUE(WaitUntil([&] { return State(s) == AL_STOPPED; }));
    Close();
  }
  unsetenv("SDL_DISKAUDIOFILE");
  std::string bytes = test::ReadFile(file);
  std::vector<int16_t> got(bytes.size() / 2);
  std::memcpy(got.data(), bytes.data(), got.size() * 2);
  size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;  // blocks mixed before the play
  ASSERT_GE(got.size() - first, samples.size() * 2);
  for (size_t i = 0; i < samples.size() * 2; ++i) ASSERT_EQ(got[first + i], want[i]) << i;
}

TEST(CaptureTest, ConversionTable) {
  struct Case {
    const char* name;
    int32_t channels, bits, rate, frames;
    int32_t expectCount;
  };
  std::vector<float> mono(30), stereo(60);
  for (int i = 0; i < 30; ++i) mono[i] = float(i) / 64.0f - 0.2f;
  for (int i = 0; i < 60; ++i) stereo[i] = float((i * 7) % 13) / 16.0f - 0.4f;
  int16_t out[64];

  // 16 kHz float mono: step 16384, one to one.
  ASSERT_EQ(KZOpenAL_ConvertCapture(mono.data(), 30, 1, 32, 16000, out, 64), 30);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(out[i], int16_t(mono[i] * 32767.0f)) << i;

  // 48 kHz float stereo: step 49152, one output per three frames, the mean of left and right.
  ASSERT_EQ(KZOpenAL_ConvertCapture(stereo.data(), 30, 2, 32, 48000, out, 64), 10);
  for (int i = 0; i < 10; ++i) {
    float l = stereo[6 * i], r = stereo[6 * i + 1];
    EXPECT_EQ(out[i], int16_t((l * 32767.0f + r * 32767.0f) * 0.5f)) << i;
  }

  // 16-bit mono passes as it is; other pairs are refused.
  int16_t pcm[5] = {1, -2, 300, -32768, 32767};
  ASSERT_EQ(KZOpenAL_ConvertCapture(pcm, 5, 1, 16, 44100, out, 64), 5);
  EXPECT_EQ(std::memcmp(out, pcm, sizeof pcm), 0);
  EXPECT_EQ(KZOpenAL_ConvertCapture(pcm, 2, 2, 16, 16000, out, 64), -1);
}

TEST(CaptureTest, LargePacketsAreConvertedInPieces) {
  ConsoleScope console;
  std::vector<int16_t> pcm(5000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 3 - 7000);
  RingBuffer ring(20000);
  KZOpenAL_CapturePacket(reinterpret_cast<const uint8_t*>(pcm.data()), 5000, 1, 16, 16000, true,
                         &ring);
  ASSERT_EQ(ring.Used(), 10000);
  std::vector<int16_t> back(5000);
  ring.Read(back.data(), 10000);
  EXPECT_EQ(back, pcm);

  std::vector<float> floats(2 * 5000, 0.25f);
  KZOpenAL_CapturePacket(reinterpret_cast<const uint8_t*>(floats.data()), 5000, 2, 32, 16000,
                         true, &ring);
  EXPECT_EQ(ring.Used(), 10000);

  // An unhandled format logs and stores silence; capture off stores silence too.
  ring.Read(back.data(), 10000);
  std::vector<uint8_t> u8(1600, 200);
  KZOpenAL_CapturePacket(u8.data(), 1600, 1, 8, 16000, true, &ring);
  EXPECT_NE(console.capture.Text().find("Unhandled input format : 1 channels, 8 bits per sample\n"),
            std::string::npos);
  KZOpenAL_CapturePacket(reinterpret_cast<const uint8_t*>(pcm.data()), 100, 1, 16, 16000, false,
                         &ring);
  std::vector<int16_t> silence(1700, 1);
  ASSERT_EQ(ring.Read(silence.data(), 3400), 3400);
  EXPECT_EQ(silence, std::vector<int16_t>(1700, 0));
}

TEST(CaptureTest, RingBufferKeepsOneByteFreeAndWraps) {
  RingBuffer ring(8);
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(ring.Write(ten, 10), 7);
  uint8_t out[8] = {};
  EXPECT_EQ(ring.Read(out, 5), 5);
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(ring.Write(ten, 4), 4);  // wraps round the end
  EXPECT_EQ(ring.Used(), 6);
  EXPECT_EQ(ring.Read(out, 8), 6);
  const uint8_t expect[6] = {6, 7, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(out, expect, 6), 0);
}

TEST(CaptureTest, DiskInputComesBackUnchanged) {
  test::TempDir dir;
  std::vector<int16_t> input(32000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = int16_t(i + 1);  // no repeats, no 0
  std::string file = dir.file("in.raw");
  test::WriteFile(file, std::string(reinterpret_cast<const char*>(input.data()), input.size() * 2));
  setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
  DriverScope driver("disk");

  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], '\0');
  std::string name = list;
  {
    ConsoleScope console;
    EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_NE(console.capture.Text().find("could not find device no such microphone\n"),
              std::string::npos);
  }
  ALCdevice_struct* capture = alcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
  ASSERT_NE(capture, nullptr);
  alcCaptureStart(capture);
  std::vector<int16_t> got;
  ASSERT_TRUE(WaitUntil([&] {
    int32_t available = 0;
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &available);
    if (available > 0) {
      std::vector<int16_t> chunk(static_cast<size_t>(available));
      alcCaptureSamples(capture, chunk.data(), available);
      got.insert(got.end(), chunk.begin(), chunk.end());
    }
    return got.size() >= 6000;
  }));
  EXPECT_TRUE(alcCaptureCloseDevice(capture));
  unsetenv("SDL_DISKAUDIOFILEIN");

  // Packets before the start were silenced; from the first sound on, the input is unchanged.
  size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;
  ASSERT_LT(first + 2000, got.size());
  ASSERT_GT(got[first], 0);
  size_t offset = size_t(got[first] - 1);  // where in the input the capture picked up
  for (size_t i = 0; i < 2000 && offset + i < input.size(); ++i)
    ASSERT_EQ(got[first + i], input[offset + i]) << i;
}

}  // namespace
