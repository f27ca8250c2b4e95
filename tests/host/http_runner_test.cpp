// The runner installs the http_* built-ins into the File list: a game whose data names all six
// loads, runs and shuts down.
#include <gtest/gtest.h>

#include "host_fixture.h"

namespace {

using hosttest::HostTest;

TEST_F(HostTest, RunnerRegistersTheHttpBuiltinsInTheFileList) {
  builder::GameDataBuilder b = hosttest::GameTableData(dir_.str());
  for (const char* name : {"http_post_string", "http_get", "http_get_file", "http_request",
                           "http_get_request_crossorigin", "http_set_request_crossorigin"})
    b.functions.push_back({.name = name});
  const std::string game = dir_.file("http.win");
  ASSERT_EQ(b.Write(game), "");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless"}, dir_.file("out")), 0)
      << test::ReadFile(dir_.file("out"));
}

}  // namespace
