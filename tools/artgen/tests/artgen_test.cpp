// The art generator: exact pixels of each shape, seamless tiles, spec errors with their lines,
// and the tool's files as the build step writes them and the builder packs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <map>

#include "artgen/artgen.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

uint32_t Colour(const std::string& name, artgen::Tone tone) {
  for (const artgen::Ramp& r : artgen::Palette()) {
    if (name == r.name) return r.tones[tone];
  }
  ADD_FAILURE() << "no ramp " << name;
  return 0;
}

artgen::Sprite Parse(const std::string& text) {
  artgen::Sprite sprite;
  std::string error = artgen::ParseSprite(text, "t.art", &sprite);
  EXPECT_EQ(error, "") << text;
  return sprite;
}

// A frame as rows of characters through a legend ('.' is transparent black).
std::vector<std::string> Picture(const builder::PackImage& image,
                                 const std::map<char, uint32_t>& legend) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.pixels[static_cast<size_t>(y * image.width + x)];
      char c = '?';
      if (p == 0) c = '.';
      for (const auto& [ch, colour] : legend) {
        if (colour == p) c = ch;
      }
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

// Shape numbers that move: c + k·f terms, and | lists taken by frame.
TEST(Artgen, ValuesChangeWithTheFrame) {
  struct Case {
    const char* text;
    int frame;
    double expected;
  };
  for (const Case& c : {Case{"3", 5, 3}, Case{"-8+2f", 3, -2}, Case{"f", 3, 3}, Case{"-f", 3, -3},
                        Case{"0.5f", 3, 1.5}, Case{"10-f", 3, 7}, Case{"1+f-2-0.5f", 4, 1},
                        Case{"1|2|3", 4, 2}, Case{"1+f|5", 2, 3}, Case{"0|10-f", 3, 7}}) {
    EXPECT_EQ(spectext::ParseValue("x", c.text).At(c.frame), c.expected) << c.text;
  }
  for (const char* bad : {"", "+", "f f", "1..2", "2ff", "|", "1|", "3*f", "1e3", "inf", "0x10"}) {
    EXPECT_THROW(spectext::ParseValue("x", bad), spectext::Error) << bad;
  }
}

TEST(Artgen, DrawsEveryShapeAtExactPixels) {
  const uint32_t blue = Colour("blue", artgen::kBase), green = Colour("green", artgen::kBase);
  const std::map<char, uint32_t> legend = {
      {'b', blue},
      {'s', Colour("blue", artgen::kShade)},
      {'d', Colour("blue", artgen::kDark)},
      {'l', Colour("blue", artgen::kLight)},
      {'g', green},
      {'w', Colour("white", artgen::kBase)},
      {'k', Colour("black", artgen::kBase)},
  };
  struct Case {
    const char* name;
    std::string spec;
    int frame;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a rect with its dark outline and a 2-pixel shade band at the bottom right",
       "sprite width=6 height=6 origin_x=3 origin_y=3\nrect x=-3 y=-3 w=6 h=6 fill=blue shade=2\n", 0,
       {"dddddd", "dbbbsd", "dbbbsd", "dbbbsd", "dssssd", "dddddd"}},
      {"a disc of radius 3 about a pixel corner",
       "sprite width=8 height=8 origin_x=4 origin_y=4\ndisc r=3 fill=green ink=0 shade=0\n", 0,
       {"........", "..gggg..", ".gggggg.", ".gggggg.", ".gggggg.", ".gggggg.", "..gggg..",
        "........"}},
      {"an ellipse 2 by 1",
       "sprite width=6 height=4 origin_x=3 origin_y=2\ndisc rx=2 ry=1 fill=green ink=0 shade=0\n", 0,
       {"......", ".gggg.", ".gggg.", "......"}},
      {"a ring's sweep from 0 to 90 degrees is its upper right quarter",
       "sprite width=8 height=8 origin_x=4 origin_y=4\n"
       "ring r=4 width=2 from=0 to=90 fill=green ink=0 shade=0\n", 0,
       {"....gg..", "....ggg.", ".....ggg", "......gg", "........", "........", "........",
        "........"}},
      {"right triangles by corner",
       "sprite width=4 height=8\ntriangle w=4 h=4 corner=br fill=green ink=0 shade=0\n"
       "triangle y=4 w=4 h=4 corner=tl fill=blue ink=0 shade=0\n", 0,
       {"...g", "..gg", ".ggg", "gggg", "bbbb", "bbb.", "bb..", "b..."}},
      {"a polygon samples pixel centres",
       "sprite width=4 height=4\npolygon points=0,0,4,0,0,4 fill=green ink=0 shade=0\n", 0,
       {"ggg.", "gg..", "g...", "...."}},
      {"a line, one pixel per column, rounded halves up",
       "sprite width=8 height=4\nline x=0 y=0 x2=7 y2=3 fill=green\n", 0,
       {"gg......", "..gg....", "....gg..", "......gg"}},
      {"a steep line two pixels wide",
       "sprite width=4 height=4\nline x=1 y=0 x2=1 y2=3 width=2 fill=green\n", 0,
       {".gg.", ".gg.", ".gg.", ".gg."}},
      {"an outline two pixels wide keeps its inside clear",
       "sprite width=6 height=6\noutline w=6 h=6 width=2 fill=green\n", 0,
       {"gggggg", "gggggg", "gg..gg", "gg..gg", "gggggg", "gggggg"}},
      {"a bitmap's tones, scaled by 2",
       "sprite width=4 height=4\nbitmap rows=*#,+@ scale=2 fill=blue\n", 0,
       {"llbb", "llbb", "ssdd", "ssdd"}},
      {"clear cuts a hole; later layers paint over earlier ones",
       "sprite width=4 height=3\nrect w=4 h=3 fill=green ink=0 shade=0\n"
       "rect x=1 y=1 w=2 h=1 fill=clear\nrect x=3 w=1 h=1 fill=blue ink=0 shade=0\n", 0,
       {"gggb", "g..g", "gggg"}},
      {"fade dithers from the fill at the top row to the fade colour at the bottom row",
       "sprite width=4 height=4\nrect w=4 h=4 fill=black fade=white ink=0 shade=0\n", 0,
       {"kkkk", "kwkk", "wkww", "wwww"}},
      {"values move with the frame: x = 1 + f, the fill cycles through a list",
       "sprite width=5 height=1 frames=3\nrect x=1+f w=1 h=1 fill=green|blue ink=0 shade=0\n", 2,
       {"...g."}},
      {"show and frame= pick the frames a layer is drawn in",
       "sprite width=3 height=1 frames=3\nrect w=1 h=1 fill=green ink=0 shade=0 show=1|0\n"
       "rect x=1 w=1 h=1 fill=green ink=0 shade=0 show=0|1\n"
       "rect x=2 w=1 h=1 fill=blue ink=0 shade=0 frame=0,1\n", 2,
       {"g.."}},
      {"a tone names where the ramp starts: the shade band steps one darker",
       "sprite width=3 height=3\nrect w=3 h=3 fill=blue.light ink=0 shade=1\n", 0,
       {"llb", "llb", "bbb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    artgen::Sprite sprite = Parse(c.spec);
    EXPECT_EQ(Picture(artgen::RenderFrame(sprite, c.frame), legend), c.expected);
  }
}

TEST(Artgen, AlphaAndTheAutomaticShadeFollowTheSpec) {
  artgen::Sprite sprite = Parse(
      "sprite width=24 height=24\nrect w=24 h=24 fill=red alpha=128\n");
  builder::PackImage image = artgen::RenderFrame(sprite, 0);
  auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y * 24 + x)]; };
  const uint32_t rgb = 0x00FFFFFF;
  EXPECT_EQ(at(5, 5) >> 24, 128u);
  EXPECT_EQ(at(5, 5) & rgb, Colour("red", artgen::kBase) & rgb);
  EXPECT_EQ(at(0, 5) & rgb, Colour("red", artgen::kDark) & rgb);
  // 24 pixels: a band of 24 / 6 = 4 at the right and the bottom.
  EXPECT_EQ(at(19, 5) & rgb, Colour("red", artgen::kBase) & rgb);
  EXPECT_EQ(at(20, 5) & rgb, Colour("red", artgen::kShade) & rgb);
  EXPECT_EQ(at(5, 20) & rgb, Colour("red", artgen::kShade) & rgb);
}

TEST(Artgen, SpeckleIsFixedBySeedAndShareOfPixels) {
  auto speckled = [](const std::string& seed) {
    artgen::Sprite sprite = Parse("sprite width=64 height=64 seed=" + seed +
                                  "\nrect w=64 h=64 fill=grey ink=0 shade=0 speckle=25\n");
    builder::PackImage image = artgen::RenderFrame(sprite, 0);
    int dark = 0;
    for (uint32_t p : image.pixels)
      dark += p == Colour("grey", artgen::kShade);
    return std::make_pair(image.pixels, dark);
  };
  auto [a, dark_a] = speckled("1");
  auto [b, dark_b] = speckled("1");
  auto [c, dark_c] = speckled("2");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NEAR(dark_a, 64 * 64 / 4, 120);
  EXPECT_NEAR(dark_c, 64 * 64 / 4, 120);
}

// A tiled sprite is one period of an endless repetition: drawing its shapes at every
// whole-tile offset along the tiled axes, on a canvas three tiles long along them, gives the
// tile again in the middle. Along an axis that does not tile, shapes are cut at the edge.
TEST(Artgen, TiledSpriteIsTheMiddleOfItsRepetition) {
  const std::vector<std::string> shapes = {
      "rect x={x}+20 y={y}+4 w=18 h=10 fill=brown fade=stone",
      "disc x={x}+2 y={y}+30 r=7 fill=green",
      "ring x={x}+16 y={y}+16 r=6 width=2 fill=blue shade=1",
      "polygon points={x}+28,{y}+20,{x}+36,{y}+26,{x}+26,{y}+34 fill=red",
      "bitmap x={x}+30 y={y}-1 rows=##,#@ fill=yellow ink=1",
  };
  auto place = [](std::string line, int dx, int dy) {
    for (auto [key, offset] : {std::pair{"{x}", dx}, std::pair{"{y}", dy}}) {
      for (size_t at; (at = line.find(key)) != std::string::npos;)
        line.replace(at, 3, std::to_string(offset));
    }
    return line + "\n";
  };
  struct Case {
    const char* tile;
    bool x, y;
  };
  for (const Case& c : {Case{"1", true, true}, Case{"x", true, false}, Case{"y", false, true}}) {
    SCOPED_TRACE(std::string("tile=") + c.tile);
    const int wide_w = c.x ? 96 : 32, wide_h = c.y ? 96 : 32, ox = c.x ? 32 : 0, oy = c.y ? 32 : 0;
    std::string tiled = std::string("sprite width=32 height=32 tile=") + c.tile + "\n";
    std::string wide = "sprite width=" + std::to_string(wide_w) + " height=" + std::to_string(wide_h) +
                       " origin_x=" + std::to_string(ox) + " origin_y=" + std::to_string(oy) + "\n";
    for (const auto& s : shapes) {
      tiled += place(s, 0, 0);
      for (int dy = -oy; dy <= oy; dy += 32) {
        for (int dx = -ox; dx <= ox; dx += 32)
          wide += place(s, dx, dy);
      }
    }
    builder::PackImage tile = artgen::RenderFrame(Parse(tiled), 0);
    builder::PackImage big = artgen::RenderFrame(Parse(wide), 0);
    int differing = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        differing += tile.pixels[static_cast<size_t>(y * 32 + x)] !=
                     big.pixels[static_cast<size_t>((y + oy) * wide_w + x + ox)];
      }
    }
    EXPECT_EQ(differing, 0);
    // The rect's end past the right edge shows at the left; the disc's past the bottom at the top.
    EXPECT_EQ(tile.pixels[8 * 32 + 2] != 0, c.x);
    EXPECT_EQ(tile.pixels[2 * 32 + 4] != 0, c.y);
  }
}

TEST(Artgen, SpecErrorsNameTheFileAndLine) {
  struct Case {
    std::string spec;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "t.art:1: the spec must start with a sprite line"},
      {"# only a comment\n\nrect w=1 h=1 fill=red\n", "t.art:3: the spec must start with a sprite line"},
      {"sprite width=0 height=4\n", "t.art:1: width=0: not in 1..4096"},
      {"sprite width=4\n", "t.art:1: sprite: width= and height= are required"},
      {"sprite width=4 height=4 frames=2.5\n", "t.art:1: frames=2.5: not a whole number"},
      {"sprite width=4 height=4 tile=xy\n", "t.art:1: tile=xy: must be 0, 1 (both ways), x or y"},
      {"sprite width=4096 height=4096 frames=2\n",
       "t.art:1: sprite: width × height × frames is above 16777216"},
      {"sprite width=4 height=4\nsprite width=4 height=4\n", "t.art:2: a second sprite line"},
      {"sprite width=4 height=4\r\ncircle r=2 fill=red\r\n", "t.art:2: unknown directive circle"},
      {"sprite width=4 height=4\nrect w=2 h=2\n", "t.art:2: rect: missing fill="},
      {"sprite width=4 height=4\nrect w=2 h=2 fill=red colour=red\n",
       "t.art:2: rect: unknown key colour="},
      {"sprite width=4 height=4\nrect w=2 w=2 h=2 fill=red\n", "t.art:2: repeated key w="},
      {"sprite width=4 height=4\nrect w=2 h=2 fill=mauve\n",
       "t.art:2: fill=mauve: no palette colour mauve"},
      {"sprite width=4 height=4\nrect w=2 h=2 fill=red.bright\n",
       "t.art:2: fill=red.bright: tone must be light, base, shade or dark"},
      {"sprite width=4 height=4\nrect w=2 h=2 x=3ff fill=red\n",
       "t.art:2: x=3ff: not a number or frame term (like -8+2f)"},
      {"sprite width=4 height=4 frames=3\n\nrect x=4000+50f w=2 h=2 fill=red\n",
       "t.art:3: x=4000+50f: 4100 at frame 2 is not in -4096..4096"},
      {"sprite width=4 height=4\nrect w=-1 h=2 fill=red\n", "t.art:2: w=-1: -1 at frame 0 is not in 0..8192"},
      {"sprite width=4 height=4\ndisc r=2 from=0 fill=red\n",
       "t.art:2: disc: an arc needs both from= and to="},
      {"sprite width=4 height=4\nring r=2 from=90 to=0 fill=red\n",
       "t.art:2: ring: to - from must be 0..360 (frame 0)"},
      {"sprite width=4 height=4\ndisc r=2 rx=1 ry=1 fill=red\n",
       "t.art:2: disc: give r= or rx= and ry=, not both"},
      {"sprite width=4 height=4\npolygon points=0,0,1,1 fill=red\n",
       "t.art:2: polygon: points= needs at least three x,y pairs"},
      {"sprite width=4 height=4\nbitmap rows=##,#\n", "t.art:2: bitmap: rows must be of one length"},
      {"sprite width=4 height=4\nbitmap rows=#x\n",
       "t.art:2: bitmap: row #x holds a character other than . # * + @"},
      {"sprite width=4 height=4 frames=2\nrect w=1 h=1 fill=red frame=2\n",
       "t.art:2: frame=2: not a frame of 0..1"},
      {"sprite width=4 height=4\nrect w=1 h=1 fill=red speckle=101\n",
       "t.art:2: speckle=101: not in 0..100"},
      {"sprite width=4 height=4\nrect w=1 h=1 fill=clear fade=red\n", "t.art:2: fade=: the fill is clear"},
      {"sprite width=4 height=4\ntriangle w=1 h=1 corner=left fill=red\n",
       "t.art:2: corner=left: must be bl, br, tl or tr"},
      {"sprite width=4 height=4\nrect w=1 h=1 fill=\"red\n", "t.art:2: unterminated quoted value"},
      {"sprite width=4 height=4\nrect 1 w=1 h=1 fill=red\n", "t.art:2: rect: unexpected word 1"},
  };
  for (const Case& c : cases) {
    artgen::Sprite sprite;
    EXPECT_EQ(artgen::ParseSprite(c.spec, "t.art", &sprite), c.error) << c.spec;
  }
}

// Runs the tool; stderr goes to err_path. Returns the exit code.
int RunArtgen(const std::vector<std::string>& args, const std::string& err_path) {
  std::vector<std::string> copy = args;
  std::string tool = ARTGEN_PATH;
  std::vector<char*> argv{tool.data()};
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every example drawn twice by the tool gives the same bytes, under the frame names the build
// step (game_assets) wrote them with, and those bytes decode to the frames drawn in-process.
TEST(ArtgenTool, WritesTheSameFramesOnEveryRun) {
  test::TempDir a, b;
  std::vector<std::string> expected;
  for (const auto& e : fs::directory_iterator(ARTGEN_EXAMPLES)) {
    const std::string spec = e.path().string();
    ASSERT_EQ(RunArtgen({spec, a.str()}, a.file("err")), 0) << test::ReadFile(a.file("err"));
    ASSERT_EQ(RunArtgen({spec, b.str()}, b.file("err")), 0) << test::ReadFile(b.file("err"));
    std::string text;
    ASSERT_TRUE(spectext::ReadFile(spec, &text));
    artgen::Sprite sprite = Parse(text);
    for (int f = 0; f < sprite.frames; ++f) {
      const std::string name = artgen::FrameFileName(e.path().stem().string(), f);
      expected.push_back(name);
      const std::string bytes = test::ReadFile(a.file(name));
      EXPECT_EQ(bytes, test::ReadFile(b.file(name))) << name;
      EXPECT_EQ(bytes, test::ReadFile(std::string(ARTGEN_EXAMPLES_OUT) + "/" + name)) << name;
      builder::PackImage decoded;
      ASSERT_TRUE(builder::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &decoded));
      builder::PackImage drawn = artgen::RenderFrame(sprite, f);
      EXPECT_EQ(decoded.width, drawn.width);
      EXPECT_EQ(decoded.pixels, drawn.pixels) << name;
    }
  }
  expected.push_back("err");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(a.str()), expected);
}

// The game's own sprites: the tool draws every source of the game's art folder, and drawing it again
// in this process (another address layout) writes the same files, byte for byte, so the game's
// data is the same on every build.
TEST(ArtgenTool, TheGameArtDrawsTheSameBytesOnEveryRun) {
  test::TempDir tool, again;
  int sources = 0;
  for (const auto& e : fs::directory_iterator(ARTGEN_GAME_SPECS)) {
    if (e.path().extension() != ".art") continue;
    ++sources;
    const std::string source = e.path().string();
    EXPECT_EQ(RunArtgen({source, tool.str()}, tool.file("err")), 0)
        << test::ReadFile(tool.file("err"));
    EXPECT_EQ(artgen::GenerateSprite(source, again.str()), "");
  }
  EXPECT_GT(sources, 0) << ARTGEN_GAME_SPECS;
  fs::remove(tool.file("err"));
  const std::vector<std::string> names = FilesIn(tool.str());
  ASSERT_EQ(names, FilesIn(again.str()));
  for (const std::string& name : names)
    EXPECT_EQ(test::ReadFile(tool.file(name)), test::ReadFile(again.file(name))) << name;
}

TEST(ArtgenTool, ABadSpecWritesNothingAndExitsWithOne) {
  test::TempDir dir;
  fs::create_directory(dir.file("out"));
  test::WriteFile(dir.file("bad.art"), "sprite width=8 height=8 frames=2\nrect w=8 h=8 fill=gold\n");
  EXPECT_EQ(RunArtgen({dir.file("bad.art"), dir.file("out")}, dir.file("err")), 1);
  EXPECT_EQ(test::ReadFile(dir.file("err")),
            dir.file("bad.art") + ":2: fill=gold: no palette colour gold\n");
  EXPECT_TRUE(FilesIn(dir.file("out")).empty());
  EXPECT_EQ(RunArtgen({dir.file("missing.art"), dir.file("out")}, dir.file("err")), 1);
  EXPECT_EQ(test::ReadFile(dir.file("err")), dir.file("missing.art") + ": cannot read\n");
  // An output folder that does not exist: no frame and no leftover.
  test::WriteFile(dir.file("good.art"), "sprite width=8 height=8 frames=2\n");
  EXPECT_EQ(RunArtgen({dir.file("good.art"), dir.file("none")}, dir.file("err")), 1);
  EXPECT_FALSE(fs::exists(dir.file("none")));
  EXPECT_EQ(RunArtgen({dir.file("good.art")}, dir.file("err")), 2);
}

// The builder's `sprite images=` packs the frames; a precise mask comes from their alpha.
TEST(ArtgenTool, TheBuilderTakesTheFrames) {
  test::TempDir dir;
  const std::string out = ARTGEN_EXAMPLES_OUT;
  test::WriteFile(dir.file("game.manifest"),
                  "sprite name=coin origin_x=6 origin_y=6 images=" + out + "/coin_0.png," + out +
                      "/coin_1.png," + out + "/coin_2.png," + out + "/coin_3.png\n" +
                      "sprite name=slope collision=1 images=" + out + "/slope_0.png\n");
  builder::GameDataBuilder game;
  builder::ManifestResult r = builder::Manifest_Load(dir.file("game.manifest"), game);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(game.sprites.size(), 2u);
  EXPECT_EQ(game.sprites[0].frames.size(), 4u);
  EXPECT_EQ(game.sprites[0].width, 12);
  ASSERT_EQ(game.sprites[1].masks.size(), 1u);
  int solid = 0;
  for (uint8_t byte : game.sprites[1].masks[0])
    solid += __builtin_popcount(byte);
  EXPECT_EQ(solid, 32 * 33 / 2);  // the slope's half and its diagonal
}

}  // namespace
