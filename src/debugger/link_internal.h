// What the debugger link's files share: the link state, the reply limits, and the pieces one
// file writes and another calls. Internal to the debugger library.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "packet_reader.h"
#include "runtime/ibuffer.h"
#include "runtime/value.h"

class kzServer;
class kzSocket;
struct CInstance;
struct KZObjectBase;

namespace debugger {

constexpr uint32_t kMagic = 0xBE11C0DEu;
constexpr uint32_t kRequestWord1 = 44;
constexpr int32_t kHeaderBytes = 16;
// A reply stops growing here: entries past it get their failure value.
constexpr int32_t kReplyLimit = 64 << 20;
// Code the debugger sends runs at most this many instructions.
constexpr uint64_t kEvaluationBudget = 10000000;
constexpr int32_t kMostMessages = 4096;
constexpr size_t kMessageBytes = 512;  // a message text is cut to 511 bytes
constexpr int32_t kMostSamples = 128;
constexpr int32_t kOutputTextBytes = 32768;

struct DebugMessage {
  int32_t kind = 0;
  std::string text;
};

// The link's state. The main thread owns it; while a modal dialog blocks the main thread the
// Debugger Thread serves requests in its place (never both at once: the thread starts after
// and is joined before the main thread touches the link again). The message queue and the
// pending error have their own lock, as producers and the status command may sit on either.
struct LinkState {
  kzServer* server = nullptr;     // the debugger's server; null: the link is idle
  bool connected = false;         // a debugger finished its handshake
  bool quitRequested = false;     // the debugger's quit: the server goes once it disconnects
  bool waitForDebugger = false;   // "-debuggerwait": start-up waits for the debugger
  bool breakpointsReceived = false;
  int64_t lastService = 0;        // microseconds of the last tick or pause-loop pass
  int32_t picked = -1;            // instance picked with the mouse while paused (-1 none)
  bool leftHeld = false;          // the left button's state the picker last saw
  // Frame-rate samples: up to 128 (version-2 data), or a running sum and count.
  std::vector<float> samples;
  float sampleSum = 0.0f;
  int32_t sampleCount = 0;
  CInstance* watchSelf = nullptr;  // self and other of evaluations outside running code
  // Packets being served: code a request runs (a watch) must not serve the next packet before
  // this one's reply has gone, so the server is not polled again meanwhile.
  int32_t serving = 0;
  std::unique_ptr<IBuffer> reply;  // the reply being written, kept between replies

  std::mutex lock;                 // guards the fields below
  std::vector<DebugMessage> messages;
  bool overflow = false;           // a message was refused at the limit
  std::string pendingError;        // the runtime error the debugger is shown
  bool hasPendingError = false;
};
LinkState& Link();

// True on the Debugger Thread (script code, drawing and the collector stay on the main thread).
bool OnDebuggerThread();
// Marks the calling thread as the Debugger Thread (its routine's first act).
void MarkDebuggerThread();

// A request positioned after its 16-byte header.
class Request : public PacketReader {
 public:
  Request(const uint8_t* bytes, size_t length) : PacketReader(bytes, length, kHeaderBytes) {}
};

// Collectable objects by handle for one request: the object table is read once, on the first
// lookup, so a request of many handles costs one pass. Invalidate after code ran.
class HandleIndex {
 public:
  KZObjectBase* Find(uint64_t handle);
  void Invalidate() { built_ = false; }

 private:
  std::unordered_map<uint64_t, KZObjectBase*> objects_;
  bool built_ = false;
};

// One readable command (1, 7, 8, 10-13, 15-18) on a request at its payload: false when the
// request ended inside it (the caller drops what it wrote).
bool ReadCommand(uint32_t command, Request& in, IBuffer* out, HandleIndex& handles);

// Commands of other files.
bool EvaluateWatches(Request& in, IBuffer* out);
void SendGameData(kzSocket* socket);
void SendDebugInformation(kzSocket* socket);
void SetPaused(bool paused);
void RestartGame();

// Status pieces.
void WriteFrameRate(IBuffer* out);
void SampleFrameRate();
void WriteMessages(IBuffer* out);
// Other heap bytes and pool bytes (u32, u64).
void WriteMemoryUse(IBuffer* out);

// The reply buffer at its start (one for the link: requests are served one at a time), and
// its release once sent (a reply that grew large gives its room back).
IBuffer& StartReply();
// Sends a finished reply: its total length patched at offset 4.
void SendReply(kzSocket* socket, IBuffer* reply);

}  // namespace debugger
