// The runner with animation curves and time lines: manifest-built chunks load and shut down
// clean (the leak checker sees them go), and malformed ones end the load with their line.
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

TEST_F(HostTest, RunnerLoadsCurvesAndRefusesABadCurveChunk) {
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  builder::ManifestResult r = builder::Manifest_Parse(
      "curve name=ease\n"
      "curve_channel name=x type=2 iterations=16\n"
      "curve_point posx=0 value=0 out_x=0.5\n"
      "curve_point posx=1 value=1 in_x=-0.5\n",
      dir_.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(b.curves.size(), 1u);
  ASSERT_EQ(b.curves[0].channels[0].points.size(), 2u);
  std::string game = dir_.file("curves.win");
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("curves.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log},
                                  dir_.file("out")),
            0)
      << test::ReadFile(dir_.file("out"));
  EXPECT_NE(test::ReadFile(log).find("Process Chunk: ACRV"), std::string::npos);
  EXPECT_EQ(test::ReadFile(log).find("Bad chunk"), std::string::npos);

  // The one curve's record offset is zero.
  b.SetRawChunk("ACRV", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(b.Write(game), "");
  log = dir_.file("bad.log");
  EXPECT_NE(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log},
                                  dir_.file("out")),
            0);
  EXPECT_NE(test::ReadFile(log).find("Bad chunk ACRV: curve 0 has a zero offset\n"),
            std::string::npos)
      << test::ReadFile(log);
  EXPECT_EQ(test::ReadFile(log).find("PrepareGame()"), std::string::npos);
}

TEST_F(HostTest, RunnerLoadsTimeLinesAndRefusesABadTimeLineChunk) {
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  builder::ManifestResult r = builder::Manifest_Parse(
      "timeline name=tl_intro\n"
      "moment step=10 code=0\n"
      "moment step=5\n"
      "timeline empty=1\n"
      "timeline\n",
      dir_.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(b.time_lines.size(), 3u);
  EXPECT_EQ(b.time_lines[0].moments[0].code, 0);
  EXPECT_EQ(b.time_lines[0].moments[1].code, -1);
  EXPECT_TRUE(b.time_lines[1].empty);
  EXPECT_FALSE(b.time_lines[2].name.has_value());
  std::string game = dir_.file("timelines.win");
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("timelines.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log},
                                  dir_.file("out")),
            0)
      << test::ReadFile(dir_.file("out"));
  EXPECT_NE(test::ReadFile(log).find("Process Chunk: TMLN"), std::string::npos);
  EXPECT_NE(test::ReadFile(log).find("TimeLine_Prepare() \n"), std::string::npos);
  EXPECT_EQ(test::ReadFile(log).find("Bad chunk"), std::string::npos);

  // Two moments at one step.
  b.time_lines[0].moments[1].step = 10;
  ASSERT_EQ(b.Write(game), "");
  log = dir_.file("bad.log");
  EXPECT_NE(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log},
                                  dir_.file("out")),
            0);
  EXPECT_NE(test::ReadFile(log).find("Bad chunk TMLN: time line 0: two moments at step 10\n"),
            std::string::npos)
      << test::ReadFile(log);
  EXPECT_EQ(test::ReadFile(log).find("PrepareGame()"), std::string::npos);
}

}  // namespace
