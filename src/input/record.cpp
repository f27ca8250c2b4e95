// Input recording and playback: one 5086-byte frame of the step state per game step, no header.
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "data/files.h"
#include "input_internal.h"

namespace {

FILE* g_file = nullptr;
bool g_record = false;
bool g_playback = false;

// Little-endian field writer and reader over one frame.
struct FrameWriter {
  uint8_t* p;
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
      *p++ = static_cast<uint8_t>(u >> (8 * i));
  }
  void U32(uint32_t v) { I32(static_cast<int32_t>(v)); }
  void Bytes(const uint8_t* b, size_t n) {
    memcpy(p, b, n);
    p += n;
  }
};

struct FrameReader {
  const uint8_t* p;
  const uint8_t* end;
  // Each read fills its field only when the frame reaches all of it.
  bool I32(int32_t* v) {
    if (end - p < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
      u |= static_cast<uint32_t>(p[i]) << (8 * i);
    p += 4;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool Bytes(uint8_t* b, size_t n) {
    if (static_cast<size_t>(end - p) < n) return false;
    memcpy(b, p, n);
    p += n;
    return true;
  }
};

bool IsScalar(uint32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

void IO_EncodeFrame(const InputStepState& s, uint8_t out[IO_FRAME_SIZE]) {
  FrameWriter w{out};
  w.I32(s.lastChar);
  for (uint32_t c : s.string)
    w.U32(c);
  w.I32(s.lastKey);
  w.I32(s.currentKey);
  w.Bytes(s.keyHeld, sizeof s.keyHeld);
  w.Bytes(s.keyReleased, sizeof s.keyReleased);
  w.Bytes(s.keyPressed, sizeof s.keyPressed);
  for (int32_t v : s.lastButton)
    w.I32(v);
  for (int32_t v : s.currentButton)
    w.I32(v);
  w.Bytes(s.buttonHeld, sizeof s.buttonHeld);
  w.Bytes(s.buttonReleased, sizeof s.buttonReleased);
  w.Bytes(s.buttonPressed, sizeof s.buttonPressed);
  w.Bytes(s.wheelUp, sizeof s.wheelUp);
  w.Bytes(s.wheelDown, sizeof s.wheelDown);
  w.I32(s.cursorX);
  w.I32(s.cursorY);
  w.I32(s.windowMouseX);
  w.I32(s.windowMouseY);
}

void IO_DecodeFrame(const uint8_t* frame, int32_t size, InputStepState* s) {
  FrameReader r{frame, frame + (size > 0 ? size : 0)};
  bool more = r.I32(&s->lastChar);
  for (uint32_t& c : s->string) {
    int32_t v = 0;
    if (!(more = more && r.I32(&v))) break;
    c = IsScalar(static_cast<uint32_t>(v)) ? static_cast<uint32_t>(v) : 0xFFFD;
  }
  s->string[IO_STRING_CAPACITY] = 0;
  more = more && r.I32(&s->lastKey) && r.I32(&s->currentKey);
  more = more && r.Bytes(s->keyHeld, sizeof s->keyHeld) &&
         r.Bytes(s->keyReleased, sizeof s->keyReleased) &&
         r.Bytes(s->keyPressed, sizeof s->keyPressed);
  for (int32_t& v : s->lastButton)
    more = more && r.I32(&v);
  for (int32_t& v : s->currentButton)
    more = more && r.I32(&v);
  more = more && r.Bytes(s->buttonHeld, sizeof s->buttonHeld) &&
         r.Bytes(s->buttonReleased, sizeof s->buttonReleased) &&
         r.Bytes(s->buttonPressed, sizeof s->buttonPressed) &&
         r.Bytes(s->wheelUp, sizeof s->wheelUp) && r.Bytes(s->wheelDown, sizeof s->wheelDown);
  more = more && r.I32(&s->cursorX) && r.I32(&s->cursorY);
  // The recorded window position also places device 0, so mouse_x follows the recording.
  if (more && r.I32(&s->windowMouseX)) s->deviceX[0] = s->windowMouseX;
  if (more && r.I32(&s->windowMouseY)) s->deviceY[0] = s->windowMouseY;
}

void IO_OpenRecordFile(const InputSettings& settings) {
  IO_CloseRecordFile();
  g_playback = settings.playback;
  g_record = settings.record && !settings.playback;
  if ((!g_record && !g_playback) || settings.file.empty()) return;
  g_file = LoadSave_OpenFileUTF8(settings.file, g_playback ? "rb" : "w+b");
  if (g_file == nullptr) {
    DebugConsole->Print("Input %s file %s could not be opened\n",
                        g_playback ? "playback" : "record", settings.file.c_str());
    return;
  }
  setvbuf(g_file, nullptr, _IONBF, 0);
  if (g_playback && fseek(g_file, 0, SEEK_END) == 0) {
    const long size = ftell(g_file);
    if (size >= 0 && size % IO_FRAME_SIZE != 0) {
      DebugConsole->Print("Input playback file %s ends with a partial frame\n",
                          settings.file.c_str());
    }
    rewind(g_file);
  }
}

void IO_CloseRecordFile() {
  if (g_file != nullptr) fclose(g_file);
  g_file = nullptr;
  g_record = g_playback = false;
}

bool IO_PlaybackOn() {
  return g_playback;
}

bool IO_RecordOn() {
  return g_record;
}

void IO_RecordWriteFrame() {
  if (g_file == nullptr) return;
  uint8_t frame[IO_FRAME_SIZE];
  IO_EncodeFrame(IO_StepState(), frame);
  fwrite(frame, 1, sizeof frame, g_file);
  fflush(g_file);
}

void IO_PlaybackReadFrame() {
  if (g_file == nullptr || feof(g_file)) return;
  uint8_t frame[IO_FRAME_SIZE];
  const size_t got = fread(frame, 1, sizeof frame, g_file);
  if (got > 0) IO_DecodeFrame(frame, static_cast<int32_t>(got), &IO_StepState());
}
