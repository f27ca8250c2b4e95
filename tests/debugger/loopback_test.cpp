// The link over a real loopback connection, served in-process: TCP keeps no message boundaries,
// so a login reply or a request the debugger's writes cut across reads is answered once whole,
// and a request that shares a read with the end of another is answered too.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "debugger/debug_link.h"
#include "debugger/support/debug_client.h"
#include "debugger/support/served_link.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace loopback_test {

namespace {

using debugtest::Get32;
using debugtest::Packet;
using debugtest::Words;

using DebugLinkLoopback = debugtest::ServedLink;

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t to) {
  return {b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to)};
}

// Each piece in a write of its own; between two pieces the link is served for a while, so it
// reads the earlier piece alone.
void SendInPieces(debugtest::DebugClient& client, const std::vector<std::vector<uint8_t>>& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    client.Send(pieces[i]);
    if (i + 1 == pieces.size()) break;
    for (int k = 0; k < 5; ++k) {
      Debug_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

TEST_F(DebugLinkLoopback, LoginAndRequestsCutAcrossReadsAreAnsweredWhole) {
  ASSERT_GT(Debug_ServerPort(), 0);
  debugtest::DebugClient client([] { Debug_Tick(); });
  ASSERT_TRUE(client.Connect(Debug_ServerPort()));
  ASSERT_EQ(client.Read(18).size(), 18u) << "the greeting";
  // The 16-byte login reply as 5 + 11 bytes.
  const std::vector<uint8_t> reply = Words({0xCAFEBABE, 0xDEADB00B, 16, 0});
  SendInPieces(client, {Slice(reply, 0, 5), Slice(reply, 5, 16)});
  const std::vector<uint8_t> ack = client.Read(12);
  EXPECT_EQ(ack, Words({0xDEAFBEAD, 0xF00DBEEB, 12}));
  for (int i = 0; i < 200 && !Debug_IsConnected(); ++i) Debug_Tick();
  ASSERT_TRUE(Debug_IsConnected());

  // Status requests echo their first word, so each reply names the request it answers.
  const std::vector<uint8_t> first = Packet(1, Words({101, 0}));
  const std::vector<uint8_t> second = Packet(1, Words({202, 0}));
  const std::vector<uint8_t> picked = Packet(15);  // 16 bytes: header and command
  ASSERT_EQ(picked.size(), 16u);
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<std::pair<uint32_t, uint32_t>> replies;  // command, echo (0: not checked)
  } cases[] = {
      {"a 16-byte request as 5 + 11", {Slice(picked, 0, 5), Slice(picked, 5, 16)}, {{15, 0}}},
      {"the rest of one request in the read of the next",
       {Slice(first, 0, 5), Join(Slice(first, 5, first.size()), second)},
       {{1, 101}, {1, 202}}},
      {"one request and the start of the next",
       {Join(first, Slice(second, 0, 5)), Slice(second, 5, second.size())},
       {{1, 101}, {1, 202}}},
      {"a header cut inside its length word",
       {Slice(first, 0, 10), Slice(first, 10, first.size())},
       {{1, 101}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendInPieces(client, c.pieces);
    for (const auto& [command, echo] : c.replies) {
      const std::vector<uint8_t> packet = client.ReadPacket(10000);
      ASSERT_GE(packet.size(), 12u) << "no reply";
      EXPECT_EQ(Get32(packet, 8), command);
      if (echo != 0) {
        EXPECT_EQ(Get32(packet, 16), echo);
      }
    }
  }
  EXPECT_TRUE(Debug_IsConnected());
}

}  // namespace

}  // namespace loopback_test
