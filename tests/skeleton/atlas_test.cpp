// Atlas text read into pages and regions, over writer-made texts with CR LF line ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builder/skeleton.h"
#include "skeleton/atlas.h"

namespace {

using namespace skel;
using builder::AtlasPageDef;
using builder::AtlasRegionDef;

// Page hooks that record what the reader asked, and may give every page a size.
struct HookLog {
  std::vector<std::string> created;  // page paths
  std::vector<std::string> disposed;  // page names
  int32_t width = 0, height = 0;     // set on every page when not 0
};
HookLog* g_log = nullptr;

void CreatePage(AtlasPage* page, const char* path) {
  g_log->created.push_back(path);
  if (g_log->width != 0) {
    page->width = g_log->width;
    page->height = g_log->height;
  }
}

void DisposePage(AtlasPage* page) {
  g_log->disposed.push_back(page->name);
}

class AtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    const AtlasPageHooks hooks{CreatePage, DisposePage};
    saved_ = Atlas_SetPageHooks(&hooks);
  }
  void TearDown() override {
    Atlas_SetPageHooks(&saved_);
    g_log = nullptr;
  }
  Atlas* Read(const std::string& text, const char* directory = "") {
    return Atlas_Create(text.data(), text.size(), directory, nullptr);
  }
  HookLog log_;
  AtlasPageHooks saved_;
};

std::vector<AtlasPageDef> TwoPages() {
  AtlasPageDef first{.name = "first.png", .size = std::make_pair(100, 200)};
  first.regions.push_back({.name = "plain", .x = 10, .y = 20, .width = 30, .height = 40});
  first.regions.push_back(
      {.name = "turned", .rotate = true, .x = 10, .y = 20, .width = 30, .height = 40});
  first.regions.push_back({.name = "nine",
                           .x = 1,
                           .y = 2,
                           .width = 3,
                           .height = 4,
                           .split = std::array<int32_t, 4>{1, 2, 3, 4},
                           .orig = std::make_pair(7, 9),
                           .offset = {5, 6},
                           .index = 3});
  first.regions.push_back({.name = "padded",
                           .split = std::array<int32_t, 4>{1, 2, 3, 4},
                           .pad = std::array<int32_t, 4>{5, 6, 7, 8}});
  AtlasPageDef second{.name = "second.png"};
  second.regions.push_back({.name = "head  ", .x = 4, .y = 4, .width = 8, .height = 8});
  return {first, second};
}

TEST_F(AtlasTest, PagesAndRegionsOfAWriterMadeText) {
  log_.width = 0;
  Atlas* atlas = Read(builder::WriteAtlasText(TwoPages(), "\r\n"), "data");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(log_.created, (std::vector<std::string>{"data/first.png", "data/second.png"}));
  const AtlasPage* first = atlas->pages;
  ASSERT_NE(first, nullptr);
  const AtlasPage* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(first->width, 100);
  EXPECT_EQ(first->height, 200);
  EXPECT_EQ(second->width, 0);  // no size line and a hook that sets none
  EXPECT_EQ(first->format, ATLAS_RGBA8888);
  EXPECT_EQ(first->minFilter, ATLAS_LINEAR);
  EXPECT_EQ(first->uWrap, ATLAS_CLAMP_TO_EDGE);

  const AtlasRegion* plain = Atlas_FindRegion(atlas, "plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->page, first);
  EXPECT_FLOAT_EQ(plain->u, 0.1f);
  EXPECT_FLOAT_EQ(plain->v, 0.1f);
  EXPECT_FLOAT_EQ(plain->u2, 0.4f);
  EXPECT_FLOAT_EQ(plain->v2, 0.3f);
  const AtlasRegion* turned = Atlas_FindRegion(atlas, "turned");
  ASSERT_NE(turned, nullptr);
  EXPECT_TRUE(turned->rotate);
  EXPECT_FLOAT_EQ(turned->u2, 0.5f);
  EXPECT_FLOAT_EQ(turned->v2, 0.25f);
  const AtlasRegion* nine = Atlas_FindRegion(atlas, "nine");
  ASSERT_NE(nine, nullptr);
  ASSERT_NE(nine->splits, nullptr);
  EXPECT_EQ(nine->splits[3], 4);
  EXPECT_EQ(nine->pads, nullptr);
  EXPECT_EQ(nine->originalWidth, 7);  // the line after split is orig
  EXPECT_EQ(nine->originalHeight, 9);
  EXPECT_EQ(nine->offsetX, 5);
  EXPECT_EQ(nine->offsetY, 6);
  EXPECT_EQ(nine->index, 3);
  const AtlasRegion* padded = Atlas_FindRegion(atlas, "padded");
  ASSERT_NE(padded, nullptr);
  ASSERT_NE(padded->pads, nullptr);
  EXPECT_EQ(padded->pads[0], 5);
  // Trailing spaces of a name stay; the second page's regions lie on it.
  EXPECT_EQ(Atlas_FindRegion(atlas, "head"), nullptr);
  const AtlasRegion* head = Atlas_FindRegion(atlas, "head  ");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->page, second);
  EXPECT_EQ(Atlas_FindRegion(atlas, "PLAIN"), nullptr);
  Atlas_Dispose(atlas);
  EXPECT_EQ(log_.disposed, (std::vector<std::string>{"first.png", "second.png"}));
}

TEST_F(AtlasTest, TheHookSizeOverridesTheSizeLine) {
  log_.width = 50;
  log_.height = 400;
  Atlas* atlas = Read(builder::WriteAtlasText(TwoPages(), "\r\n"));
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(log_.created.front(), "first.png");  // an empty directory adds no slash
  EXPECT_EQ(atlas->pages->next->width, 50);
  EXPECT_FLOAT_EQ(Atlas_FindRegion(atlas, "plain")->u, 0.2f);
  EXPECT_FLOAT_EQ(Atlas_FindRegion(atlas, "plain")->v, 0.05f);
  Atlas_Dispose(atlas);
}

struct PageCase {
  std::string format, min, mag, repeat;
  int32_t formatIndex, minIndex, magIndex, uWrap, vWrap;
};

TEST_F(AtlasTest, FormatFilterAndRepeatNames) {
  const PageCase cases[] = {
      {"RGBA8888", "Linear", "Linear", "none", 7, 2, 2, 1, 1},
      {"RGB888", "MipMapLinearLinear", "Linear", "x", 6, 7, 2, 2, 1},
      {"RGB565", "MipMap", "Nearest", "y", 4, 7, 1, 1, 2},
      {"Unknown", "Bogus", "MipMapNearestLinear", "xy", 0, 0, 6, 2, 2},
      {"Alpha", "Nearest", "Nearest", "", 1, 1, 1, 1, 1},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.format + " " + c.min + " " + c.repeat);
    std::vector<AtlasPageDef> pages = TwoPages();
    pages[1].format = c.format;
    pages[1].min_filter = c.min;
    pages[1].mag_filter = c.mag;
    pages[1].repeat = c.repeat;
    Atlas* atlas = Read(builder::WriteAtlasText(pages, "\r\n"));
    ASSERT_NE(atlas, nullptr);
    const AtlasPage* page = atlas->pages->next;
    EXPECT_EQ(page->format, c.formatIndex);
    EXPECT_EQ(page->minFilter, c.minIndex);
    EXPECT_EQ(page->magFilter, c.magIndex);
    EXPECT_EQ(page->uWrap, c.uWrap);
    EXPECT_EQ(page->vWrap, c.vWrap);
    Atlas_Dispose(atlas);
  }
}

TEST_F(AtlasTest, EditedLines) {
  const std::string text = builder::WriteAtlasText(TwoPages());
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string copy = text;
    const size_t at = copy.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return copy.replace(at, from.size(), to);
  };
  {  // one filter value serves both; an offset line without values reads 0, 0
    Atlas* atlas = Read(edit("filter: Linear,Linear", "filter: Nearest"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->pages->minFilter, ATLAS_NEAREST);
    EXPECT_EQ(atlas->pages->magFilter, ATLAS_NEAREST);
    Atlas_Dispose(atlas);
    atlas = Read(edit("  offset: 5, 6", "  offset"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(Atlas_FindRegion(atlas, "nine")->offsetX, 0);
    EXPECT_EQ(Atlas_FindRegion(atlas, "nine")->offsetY, 0);
    Atlas_Dispose(atlas);
  }
  {  // numbers saturate; a zero page size gives infinite coordinates, not a trap
    Atlas* atlas = Read(edit("xy: 10, 20", "xy: 99999999999, -99999999999"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(Atlas_FindRegion(atlas, "plain")->x, INT32_MAX);
    EXPECT_EQ(Atlas_FindRegion(atlas, "plain")->y, INT32_MIN);
    EXPECT_TRUE(std::isinf(Atlas_FindRegion(atlas, "head  ")->u2));
    Atlas_Dispose(atlas);
  }
  // Malformed lines fail after the dispose hook ran once for every page made (a page is made
  // at its name line; its create hook runs after its header lines).
  struct Broken {
    std::string from, to;
    size_t pagesMade;
  };
  const Broken broken[] = {
      {"  xy: 4, 4", "", 2},                // the second page's region loses its xy line
      {"  size: 30, 40", "  size: 30", 1},  // a size line of one value
      {"repeat: none", "repeat none", 1},   // a value line without a colon
      {"  index: -1", "  index", 1},
      {"format: RGBA8888", "format", 1},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.from);
    log_.disposed.clear();
    EXPECT_EQ(Read(edit(b.from, b.to)), nullptr);
    EXPECT_EQ(log_.disposed.size(), b.pagesMade);
  }
}

TEST_F(AtlasTest, TheTextIsReadByLengthNeverPastIt) {
  const std::string text = builder::WriteAtlasText(TwoPages());
  // Cut inside the last region: the missing lines fail the load, nothing past the cut is read.
  const std::vector<char> cut(text.begin(), text.begin() + long(text.find("  index: -1", text.find("head"))));
  EXPECT_EQ(Atlas_Create(cut.data(), cut.size(), "", nullptr), nullptr);
  Atlas* empty = Atlas_Create(nullptr, 0, "", nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->pages, nullptr);
  Atlas_Dispose(empty);
}

}  // namespace
