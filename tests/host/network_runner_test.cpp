// The runner registers the network built-ins at its "Networking.." step: a game whose data names
// every one of them loads, runs and shuts down; "-networkdebug" is taken.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "net/network.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

TEST_F(HostTest, RunnerRegistersTheNetworkBuiltinsAtTheNetworkingStep) {
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  int32_t count = 0;
  const BuiltinListEntry* list = Function_NetworkList(&count);
  ASSERT_EQ(count, 17);
  for (int32_t i = 0; i < count; ++i)
    b.functions.push_back({.name = list[i].name});
  std::string game = dir_.file("net.win");
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("net.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-networkdebug", "-debugoutput", log},
                                  dir_.file("out")),
            0)
      << test::ReadFile(dir_.file("out"));
  const std::string text = test::ReadFile(log);
  const size_t buffers = text.find("Buffers..");
  const size_t networking = text.find("Networking..");
  ASSERT_NE(networking, std::string::npos);
  EXPECT_LT(buffers, networking);
  EXPECT_LT(networking, text.find("Shaders.."));
  EXPECT_NE(test::ReadFile(dir_.file("out")).find("Entering main loop.\n"), std::string::npos);
}

}  // namespace
