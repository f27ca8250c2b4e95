// The link's packets in-process, replies caught before the socket: status, the picked
// instance alone and in batches, arrays, buffer pages, the debug-information reply, the message
// queue, the game-data packet's registry list, truncated and hostile requests.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "debugger/debug_link.h"
#include "debugger/debug_values.h"
#include "debugger/support/debug_client.h"
#include "host/command_line.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "runtime/array.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "support/capture_console.h"
#include "vm/debugger.h"
#include "vm/support/vm_fixture.h"

namespace {

using debugtest::FromHex;
using debugtest::Get32;
using debugtest::Hex;
using debugtest::Packet;
using debugtest::Put32;
using debugtest::Put64;

std::vector<std::vector<uint8_t>> g_replies;

class DebugLink : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    DS_Init();
    Buffer_Init();
    Debug_ResetState();
    VM_DebugState() = VMDebugState{};
    g_Runner.paused = false;
    Debug_SetVersion2(true);
    MainLoop_State().fps = 0;
    g_replies.clear();
    Debug_SetReplySink([](const uint8_t* bytes, int32_t length) { g_replies.emplace_back(bytes, bytes + length); });
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = saved_;
    Debug_SetReplySink(nullptr);
    Debug_ResetState();
    VM_DebugState() = VMDebugState{};
    g_Runner.paused = false;
    Buffer_Shutdown();
    DS_Shutdown();
    VMFixture::TearDown();
  }
  // Serves one packet; its reply (empty when it has none).
  std::vector<uint8_t> Serve(const std::vector<uint8_t>& packet) {
    g_replies.clear();
    Debug_HandlePackets(nullptr, packet.data(), static_cast<int32_t>(packet.size()));
    return g_replies.empty() ? std::vector<uint8_t>{} : g_replies.back();
  }
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) Put32(b, w);
  return b;
}

bool EndsWith(const std::vector<uint8_t>& b, const std::vector<uint8_t>& tail) {
  return b.size() >= tail.size() && std::equal(tail.begin(), tail.end(), b.end() - static_cast<long>(tail.size()));
}

TEST_F(DebugLink, PacketsAndTheirReplies) {
  const struct {
    const char* name;
    bool version2;
    std::vector<uint8_t> request;
    size_t length;             // of the reply (0: none)
    std::string head, tail;    // hexadecimal
    const char* console;       // a line the console must have ("" none)
  } cases[] = {
      {"status of a version-1 game, empty console, profiler off", false,
       FromHex("DE C0 11 BE 2C 00 00 00 18 00 00 00 01 00 00 00 D2 04 00 00 00 00 00 00"), 45,
       "DE C0 11 BE 2D 00 00 00 01 00 00 00 00 00 00 00 D2 04 00 00 00 00 00 00",
       "01 00 00 00 00 00 00 00 00", ""},
      {"status of a version-2 game without samples", true,
       FromHex("DE C0 11 BE 2C 00 00 00 18 00 00 00 01 00 00 00 D2 04 00 00 00 00 00 00"), 51,
       "DE C0 11 BE 33 00 00 00 01 00 00 00 00 00 00 00 D2 04 00 00 00 00 00 00 00 00 00 00",
       "00 00 01 00 00 00 00 00 00 00 00", ""},
      {"the picked instance alone", true, Packet(15), 16,
       "DE C0 11 BE 10 00 00 00 0F 00 00 00 FF FF FF FF", "", ""},
      {"the picked instance in a batch", true, Packet(19, Words({1, 15})), 24,
       "DE C0 11 BE 18 00 00 00 13 00 00 00 01 00 00 00 0F 00 00 00 FF FF FF FF", "", ""},
      {"a batch whose second command is unknown", true, Packet(19, Words({3, 15, 99, 15})), 36,
       "DE C0 11 BE 24 00 00 00 13 00 00 00 03 00 00 00 0F 00 00 00 FF FF FF FF 63 00 00 00 "
       "0F 00 00 00 FF FF FF FF",
       "", "Debug_ReadCommand: unknown command 99\n"},
      {"debug information without a file", true, Packet(21), 12, "DE C0 11 BE 0C 00 00 00 00 00 00 00",
       "", "Debug_SendKZDebug: packet size 12\n"},
      {"a status cut short sends its header alone", true, Packet(1, Words({1234})), 12,
       "DE C0 11 BE 0C 00 00 00 01 00 00 00", "", "Debug_ReadCommand: truncated request 1\n"},
      {"a batch of 2^31 commands", true, Packet(19, Words({0x80000000u, 15})), 16,
       "DE C0 11 BE 10 00 00 00 13 00 00 00 00 00 00 00", "", "Debug_ReadCommand: truncated request 19\n"},
      {"a batch cut inside its second command", true, Packet(19, Words({2, 15, 1, 7})), 24,
       "DE C0 11 BE 18 00 00 00 13 00 00 00 01 00 00 00 0F 00 00 00 FF FF FF FF", "",
       "Debug_ReadCommand: truncated request 1\n"},
      {"an unknown packet", true, Packet(5), 0, "", "", "ProcessDebugPacket called with unknown command 5\n"},
  };
  for (const auto& c : cases) {
    Debug_SetVersion2(c.version2);
    console_.text.clear();
    const std::vector<uint8_t> reply = Serve(c.request);
    EXPECT_EQ(reply.size(), c.length) << c.name << ": " << Hex(reply);
    const std::vector<uint8_t> head = FromHex(c.head);
    EXPECT_TRUE(reply.size() >= head.size() && std::equal(head.begin(), head.end(), reply.begin()))
        << c.name << ": " << Hex(reply);
    EXPECT_TRUE(EndsWith(reply, FromHex(c.tail))) << c.name << ": " << Hex(reply);
    if (*c.console != '\0') {
      EXPECT_NE(console_.text.find(c.console), std::string::npos) << c.name << console_.text;
    }
  }
}

TEST_F(DebugLink, MessagesArriveOnceWithTheirKindAndTheQueueStopsAt4096) {
  Debug_AddMessage(2, "Room switch from rm_a to rm_b");
  std::vector<uint8_t> status = Packet(1, Words({7, 0}));
  std::vector<uint8_t> reply = Serve(status);
  // header 12, paused, echo, sample count, fps, heap 4 + 8, then at 40 the u16 count and the
  // messages.
  ASSERT_GE(reply.size(), 48u);
  EXPECT_EQ(reply[40] | reply[41] << 8, 1);
  EXPECT_EQ(reply[42] | reply[43] << 8, 2) << "kind";
  EXPECT_EQ(Get32(reply, 44), 30u) << "the text with its NUL";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 48)), "Room switch from rm_a to rm_b");
  reply = Serve(status);
  EXPECT_EQ(reply[40] | reply[41] << 8, 0) << "delivered once";

  for (int i = 0; i < 4096; ++i) Debug_AddMessage(1, "x");
  EXPECT_FALSE(Debug_MessageOverflow());
  Debug_AddMessage(1, "the 4097th");
  EXPECT_TRUE(Debug_MessageOverflow());
  EXPECT_EQ(Debug_MessageCount(), 4096) << "dropped, the queue not trimmed";
  reply = Serve(status);
  EXPECT_EQ(reply[40] | reply[41] << 8, 4096);
  EXPECT_FALSE(Debug_MessageOverflow()) << "the status empties the queue and the flag";
  // A text longer than a message holds is cut to 511 bytes.
  Debug_AddMessage(1, std::string(600, 'y').c_str());
  reply = Serve(status);
  EXPECT_EQ(Get32(reply, 44), 512u);
}

// Frame-rate samples come from the rate the last frame's work allowed: version-2 data keeps at
// most 128 of them between two status replies, version-1 data their mean.
TEST_F(DebugLink, FrameRateSamplesBetweenTwoStatusReplies) {
  g_Switches.debuggerPort = 0;
  Debug_InitRemoteInterface();
  g_Switches.debuggerPort = -1;
  ASSERT_NE(Debug_ServerPort(), 0);
  Debug_SetVersion2(true);
  MainLoop_State().fpsReal = 250.0f;
  MainLoop_State().fps = 60;
  for (int i = 0; i < 200; ++i) Debug_Tick();
  std::vector<uint8_t> reply = Serve(Packet(1, Words({1, 0})));
  // header, paused, echo, then the sample count, the samples and the fps.
  ASSERT_EQ(Get32(reply, 20), 128u);
  float sample;
  std::memcpy(&sample, reply.data() + 24 + 127 * 4, 4);
  EXPECT_EQ(sample, 250.0f);
  EXPECT_EQ(Get32(reply, 24 + 128 * 4), 60u);
  EXPECT_EQ(Get32(Serve(Packet(1, Words({1, 0}))), 20), 0u) << "the samples went with the reply";

  Debug_SetVersion2(false);
  for (float rate : {100.0f, 200.0f, 301.0f}) {
    MainLoop_State().fpsReal = rate;
    Debug_Tick();
  }
  EXPECT_EQ(Get32(Serve(Packet(1, Words({1, 0}))), 20), 200u) << "the mean, truncated";
  EXPECT_EQ(Get32(Serve(Packet(1, Words({1, 0}))), 20), 0u) << "no samples: 0";
  MainLoop_State().fpsReal = 0.0f;
  Debug_ShutdownRemoteInterface();
}

TEST_F(DebugLink, ArraysByHandleLiveAndFreed) {
  RefDynamicArrayOfRValue* array = Array_New(3);
  for (int i = 0; i < 3; ++i) array->items[i] = RValue_Real(i + 0.5);
  const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(array));
  KZObjectBase* object = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  const auto structHandle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  auto request = [](uint64_t h) {
    std::vector<uint8_t> b;
    Put32(b, 1);
    Put64(b, h);
    Put32(b, 0);
    return Packet(12, b);
  };
  std::vector<uint8_t> reply = Serve(request(handle));
  // n, address, length, 0, length, then three reals.
  ASSERT_EQ(reply.size(), 12u + 4 + 8 + 12 + 3 * 12) << Hex(reply);
  EXPECT_EQ(debugtest::Get64(reply, 16), handle);
  EXPECT_EQ(Get32(reply, 24), 3u);
  EXPECT_EQ(Get32(reply, 32), 3u);
  double last;
  std::memcpy(&last, reply.data() + 36 + 2 * 12 + 4, 8);
  EXPECT_EQ(last, 2.5);
  // A struct's handle is no array, and a freed array's handle names nothing.
  reply = Serve(request(structHandle));
  EXPECT_EQ(Get32(reply, 24), 0u);
  KZObjectBase_Release(array, false);
  reply = Serve(request(handle));
  ASSERT_EQ(reply.size(), 12u + 4 + 8 + 12);
  EXPECT_EQ(Get32(reply, 24), 0u) << "length 0";
  KZObjectBase_Release(object, false);
}

TEST_F(DebugLink, BufferPages) {
  const int32_t empty = Buffer_Create(0, BUFFER_GROW, 1);
  const int32_t big = Buffer_Create(3000, BUFFER_FIXED, 4);
  for (int32_t i = 0; i < 3000; ++i) Buffer_Get(big)->data[i] = static_cast<uint8_t>(i);
  const struct {
    const char* name;
    int32_t index;
    uint32_t page;
    std::vector<uint32_t> fields;  // size, kind, alignment, position, offset, count
    int first;                     // the first byte sent (-1 none)
  } cases[] = {
      {"an empty buffer", empty, 0, {0, BUFFER_GROW, 1, 0, 0, 0}, -1},
      {"page 1", big, 1, {3000, BUFFER_FIXED, 4, 0, 1024, 1024}, 1024 & 0xFF},
      {"past the end: the last page", big, 9, {3000, BUFFER_FIXED, 4, 0, 2048, 952}, 2048 & 0xFF},
      {"a page whose offset overflows 32 bits", big, 0x00400000, {3000, BUFFER_FIXED, 4, 0, 2048, 952}, 0},
      {"a missing buffer", 77, 0, {0xFFFFFFFFu}, -1},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> reply = Serve(Packet(16, Words({1, static_cast<uint32_t>(c.index), c.page})));
    EXPECT_EQ(Get32(reply, 12), 1u) << c.name;
    EXPECT_EQ(Get32(reply, 16), static_cast<uint32_t>(c.index)) << c.name;
    std::vector<uint32_t> fields;
    for (size_t i = 0; i < c.fields.size(); ++i) fields.push_back(Get32(reply, 20 + 4 * i));
    EXPECT_EQ(fields, c.fields) << c.name;
    const size_t bytesAt = 20 + 4 * c.fields.size();
    if (c.first >= 0) {
      ASSERT_GT(reply.size(), bytesAt) << c.name;
      EXPECT_EQ(reply[bytesAt], c.first) << c.name;
      EXPECT_EQ(reply.size(), bytesAt + c.fields.back()) << c.name;
    } else {
      EXPECT_EQ(reply.size(), bytesAt) << c.name;
    }
  }
}

// Hostile requests: every one is answered with console lines and failure values, nothing is
// read or written outside the packet, and the link goes on serving.
TEST_F(DebugLink, HostileRequests) {
  const int32_t list = DsList_Create();
  std::vector<uint8_t> emptyString = Words({0, 0, 0, 0});  // kind list, index 0, position, row
  Put32(emptyString, 1);
  Put32(emptyString, 0);  // a string of length 0
  std::vector<uint8_t> longString = Words({0, static_cast<uint32_t>(list), 0, 0, 1});
  Put32(longString, 1000);
  const struct {
    const char* name;
    std::vector<uint8_t> packet;
    bool line = true;  // a console line is expected (else only failure values)
  } cases[] = {
      {"instances: a count of 2^31", Packet(7, Words({0x80000000u, 1}))},
      {"objects: an invented handle", [] {
         std::vector<uint8_t> b = Words({1});
         Put64(b, 0x12345678);
         return Packet(8, b);
       }(),
       false},
      {"arrays: a count of 2^31", Packet(12, Words({0x80000000u}))},
      {"data structures: a count past the packet", Packet(13, Words({5, 0, 0, 0}))},
      {"set element: a string of length 0", Packet(17, emptyString), false},
      {"set element: a string past the end", Packet(17, longString)},
      {"buffer pages: a count of 2^31", Packet(16, Words({0x80000000u}))},
      {"pixels: a count of 2^31", Packet(18, Words({0x80000000u}))},
      {"watches: a count of 2^31", Packet(10, Words({0x80000000u}))},
      {"breakpoints: a count of 2^31", Packet(9, Words({0x80000000u}))},
      {"step: no mode", Packet(6), false},
      {"a header whose length passes the read", [] {
         std::vector<uint8_t> b = Packet(1, Words({1, 0}));
         b[8] = 200;
         return b;
       }()},
      {"a header shorter than itself", [] {
         std::vector<uint8_t> b = Packet(1, Words({1, 0}));
         b[8] = 8;
         return b;
       }()},
  };
  for (const auto& c : cases) {
    console_.text.clear();
    Serve(c.packet);
    if (c.line) {
      EXPECT_NE(console_.text, "") << c.name << ": a console line";
    }
    const std::vector<uint8_t> status = Serve(Packet(1, Words({99, 0})));
    EXPECT_EQ(Get32(status, 16), 99u) << c.name << ": still serving";
  }
  EXPECT_EQ(DsList_Find(list)->Size(), 0) << "nothing stored";

  // Mutations of well-formed requests: bytes flipped, cut and lengthened.
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& c : cases) seeds.push_back(c.packet);
  seeds.push_back(Packet(19, Words({3, 15, 1, 7, 0, 11, 0x7F})));
  seeds.push_back(Packet(16, Words({2, 0, 0, 1, 5})));
  std::mt19937 random(94);
  for (int i = 0; i < 100000; ++i) {
    std::vector<uint8_t> p = seeds[random() % seeds.size()];
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      p[12 + random() % (p.size() - 12)] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) p.resize(16 + random() % (p.size() - 15));
    const uint32_t total = static_cast<uint32_t>(p.size());
    std::memcpy(p.data() + 8, &total, 4);
    Debug_HandlePackets(nullptr, p.data(), static_cast<int32_t>(p.size()));
    if (g_replies.size() > 64) g_replies.clear();
  }
  const std::vector<uint8_t> status = Serve(Packet(1, Words({98, 0})));
  EXPECT_EQ(Get32(status, 16), 98u);
}

// The game-data packet: the version section first; FUNC lists the built-ins in registry order
// (the ids the game's calls hold) and then the named scripts; the time lines section ends it.
TEST_F(DebugLink, GameDataListsTheRegistryInOrder) {
  const std::vector<uint8_t> reply = Serve(Packet(2));
  ASSERT_GT(reply.size(), 24u);
  EXPECT_EQ(Hex({reply.begin() + 12, reply.begin() + 24}), "5F 52 45 56 0C 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex({reply.end() - 8, reply.end()}), "4E 4C 4D 54 00 00 00 00");
  EXPECT_NE(console_.text.find(" code buffers added ("), std::string::npos);
  // This fixture has no code blocks, objects or scripts: CODE, OBJ_ and SCRT are empty.
  EXPECT_EQ(Hex({reply.begin() + 24, reply.begin() + 48}),
            "45 44 4F 43 00 00 00 00 5F 4A 42 4F 00 00 00 00 54 52 43 53 00 00 00 00");
  size_t at = 48;
  EXPECT_EQ(Get32(reply, at), 0x46554E43u);
  const uint32_t count = Get32(reply, at + 4);
  ASSERT_EQ(static_cast<int32_t>(count), Function_GetCount());
  at += 8;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    Function_GetInfo(static_cast<int32_t>(i), &name, nullptr, nullptr);
    const uint32_t n = Get32(reply, at);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + at + 4)), name) << i;
    at += 4 + n;
  }
}

}  // namespace
