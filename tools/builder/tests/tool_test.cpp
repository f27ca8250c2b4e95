// End-to-end runs of the tarnwick-build tool: a manifest in, a FORM file or a line-numbered error
// out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "builder/builder.h"
#include "form_reader.h"
#include "support/temp_dir.h"

namespace {

// Runs the tool with an argument vector (no shell); stderr goes to err_path. Returns the exit code.
int RunTool(const std::vector<std::string>& args, const std::string& err_path) {
  std::vector<char*> argv;
  std::string tool = TARNWICK_BUILD_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> copy = args;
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

TEST(Tool, BuildsAFormFileFromAManifest) {
  test::TempDir dir;
  test::WriteFile(dir.file("game.manifest"),
                  "header name=demo\nroom name=rm_a width=320 height=240 speed=30\n"
                  "font name=fnt face=Mono size=10\n");
  ASSERT_EQ(RunTool({dir.file("game.manifest"), dir.file("game.win")}, dir.file("err")), 0)
      << test::ReadFile(dir.file("err"));
  std::string bytes = test::ReadFile(dir.file("game.win"));
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  formtest::Form form = formtest::ReadForm(data);
  EXPECT_EQ(form.error, "");
  formtest::Bytes b(data);
  EXPECT_EQ(b.TextAt(b.U32(form.Body("ROOM") + 4)), "rm_a");
}

TEST(Tool, ReportsManifestErrorsWithTheLineAndFailsWithoutOutput) {
  test::TempDir dir;
  test::WriteFile(dir.file("bad.manifest"), "header name=demo\n\nroom name=a speed=fast\n");
  EXPECT_EQ(RunTool({dir.file("bad.manifest"), dir.file("game.win")}, dir.file("err")), 1);
  std::string err = test::ReadFile(dir.file("err"));
  EXPECT_NE(err.find("bad.manifest:3: speed=fast: not an integer"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("game.win")));
  EXPECT_EQ(RunTool({"only-one-argument"}, dir.file("err")), 2);
}

// Manifests spread over several files: the main one is "game.manifest"; every other entry is
// a file beside it (a name with a folder makes the folder).
struct FileSet {
  std::vector<std::pair<std::string, std::string>> files;
};

void WriteSet(const test::TempDir& dir, const FileSet& set) {
  for (const auto& [name, text] : set.files) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    test::WriteFile(dir.file(name), text);
  }
}

// Every refused manifest names the file and line at fault, exits with 1 and writes nothing:
// later parents that do not exist or loop, absent scripts with a name, glyphs out of order,
// includes that loop or miss, and text maps with a fault in a row.
TEST(Tool, RefusedManifestsNameTheFileAndLineAndWriteNothing) {
  constexpr const char* kObjects = "object name=obj_wall\nobject name=obj_other\n";
  constexpr const char* kRoom = "room name=rm width=96 height=64 map=rooms/rm.map\n";
  constexpr const char* kMapHead =
      "layer name=Instances id=1 kind=instances\nlegend char=# object=obj_wall layer=Instances\n";
  struct Case {
    FileSet set;
    const char* error;  // "FILE:LINE: text" as it ends the message
  } cases[] = {
      {{{{"game.manifest", "object name=a parent=b\nobject name=b parent=a\n"}}},
       "game.manifest:1: object: parent cycle a -> b -> a"},
      {{{{"game.manifest", "object name=a\nobject name=b parent=c\n"}}},
       "game.manifest:2: object: unknown object c"},
      {{{{"game.manifest", "object name=a parent=5\n"}}},
       "game.manifest:1: object: object index 5 names no object"},
      {{{{"game.manifest", "code name=c\nscript empty=1 name=x\n"}}},
       "game.manifest:2: script: empty=1 takes neither name= nor code="},
      {{{{"game.manifest", "font name=f\nfont_glyph char=66\nfont_glyph char=65\n"}}},
       "game.manifest:3: font_glyph: character 65 does not ascend after 66"},
      {{{{"game.manifest", "header name=a\ninclude file=sub/b.manifest\n"},
         {"sub/b.manifest", "room name=r\ninclude file=../game.manifest\n"}}},
       "sub/b.manifest:2: include: "},
      {{{{"game.manifest", "header name=a\ninclude file=none.manifest\n"}}},
       "game.manifest:2: cannot read "},
      {{{{"game.manifest", std::string(kObjects) + kRoom},
         {"rooms/rm.map", std::string(kMapHead) + "grid\n#..\n#.\n"}}},
       "rooms/rm.map:5: map row of 2 cells in a grid of 3"},
      {{{{"game.manifest", std::string(kObjects) + kRoom},
         {"rooms/rm.map", std::string(kMapHead) + "grid\n#.x\n"}}},
       "rooms/rm.map:4: unknown map character 'x'"},
      {{{{"game.manifest", std::string(kObjects) + kRoom},
         {"rooms/rm.map", std::string(kMapHead) + "grid\n...\n...\n#..\n"}}},
       "rooms/rm.map:6: cell 0,2 lies outside the room (96 x 64)"},
      {{{{"game.manifest", std::string(kObjects) + kRoom},
         {"rooms/rm.map", std::string(kMapHead) + "place object=obj_none layer=Instances x=1 y=1\n"}}},
       "rooms/rm.map:3: unknown object obj_none"},
      {{{{"game.manifest", std::string(kObjects) + kRoom},
         {"rooms/rm.map", "legend char=# object=obj_wall layer=Walls\n"}}},
       "rooms/rm.map:1: unknown layer Walls"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    WriteSet(dir, c.set);
    const std::string out = dir.file("game.win");
    EXPECT_EQ(RunTool({dir.file("game.manifest"), out}, dir.file("err")), 1) << c.error;
    const std::string err = test::ReadFile(dir.file("err"));
    EXPECT_NE(err.find(dir.file(c.error)), std::string::npos) << c.error << "\n" << err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.error;
  }
}

// A room from a text map is the room its layer and instance lines describe, byte for byte:
// place lines first, then the cells row by row, ids after the largest so far; the included
// manifest's paths resolve beside it. The grid's size (not the room's) is kept on the room for
// the content check; a room without a map has none.
TEST(Tool, ATextMapBuildsTheBytesOfItsLayerAndInstanceLines) {
  test::TempDir dir;
  WriteSet(dir, {{{"game.manifest", "header name=demo\ninclude file=parts/objects.manifest\n"
                                    "room name=rm width=160 height=96 map=parts/rm.map\n"},
                  {"parts/objects.manifest",
                   "code name=tkl_init\nobject name=obj_wall\nobject name=obj_block\n"},
                  {"parts/rm.map",
                   "# two layers, a placed instance and a 4 x 2 grid\n"
                   "layer name=Instances id=5 kind=instances depth=-10\n"
                   "layer name=Back id=6 kind=background depth=100 colour=0xFF336699\n"
                   "legend char=# object=obj_wall layer=Instances\n"
                   "legend char=/ object=obj_block layer=Instances scale_x=-1 offset_x=32\n"
                   "place object=obj_block layer=Instances x=7 y=9 scale_y=2 "
                   "creation_code=tkl_init\n"
                   "grid\n"
                   "...#\n"
                   "/#..\n"
                   "\n"}}});
  ASSERT_EQ(RunTool({dir.file("game.manifest"), dir.file("map.win")}, dir.file("err")), 0)
      << test::ReadFile(dir.file("err"));
  test::WriteFile(
      dir.file("lines.manifest"),
      "header name=demo last_instance_id=100004\ncode name=tkl_init\n"
      "object name=obj_wall\nobject name=obj_block\n"
      "room name=rm width=160 height=96 version=2\n"
      "room_instance room=rm object=obj_block id=100001 x=7 y=9 scale_y=2 "
      "creation_code=tkl_init\n"
      "room_instance room=rm object=obj_wall id=100002 x=96 y=0\n"
      "room_instance room=rm object=obj_block id=100003 x=32 y=32 scale_x=-1\n"
      "room_instance room=rm object=obj_wall id=100004 x=32 y=32\n"
      "room_layer room=rm name=Instances id=5 kind=instances depth=-10 "
      "ids=100001,100002,100003,100004\n"
      "room_layer room=rm name=Back id=6 kind=background depth=100 colour=0xFF336699\n");
  ASSERT_EQ(RunTool({dir.file("lines.manifest"), dir.file("lines.win")}, dir.file("err")), 0)
      << test::ReadFile(dir.file("err"));
  EXPECT_EQ(test::ReadFile(dir.file("map.win")), test::ReadFile(dir.file("lines.win")));
  builder::GameDataBuilder fromMap, fromLines;
  ASSERT_TRUE(builder::Manifest_Load(dir.file("game.manifest"), fromMap).ok);
  ASSERT_TRUE(builder::Manifest_Load(dir.file("lines.manifest"), fromLines).ok);
  EXPECT_EQ(fromMap.rooms.at(0).map_size, (std::pair<int32_t, int32_t>{128, 64}));
  EXPECT_FALSE(fromLines.rooms.at(0).map_size.has_value());
}

}  // namespace
