// Tile words, tile maps and single tiles through their built-ins, in a running room whose tile
// set has 16-pixel tiles.
#include "room/tilemap_builtins.h"

#include <gtest/gtest.h>

#include <cstring>

#include "event_fixture.h"
#include "layer_check.h"
#include "support/capture_console.h"

namespace {

class TilemapTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Layer_ResetGlobals();
    Room_SetGameHasLayers(true);
    // Tile set 0: 16 x 16 tiles, 10 of them.
    Layer_Hooks().tileSet = [](int32_t index, TileSetInfo* out) {
      if (index != 0) return false;
      *out = {160, 16, 16, 16, 10};
      return true;
    };
    saved_ = DebugConsole;
    DebugConsole = &console_;
    layer_ = Layer_Create(room_.get(), 0, "Tiles");
  }
  void TearDown() override {
    DebugConsole = saved_;
    Layer_Hooks() = LayerHooks{};
    Room_SetGameHasLayers(false);
    EventTest::TearDown();
  }
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t count = 0;
    const BuiltinListEntry* rows = Tilemap_BuiltinList(&count);
    for (int32_t i = 0; i < count; ++i) {
      if (strcmp(rows[i].name, name) != 0) continue;
      RValue result;
      rows[i].routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
      EXPECT_TRUE(hosttest::LayersHold(room_.get())) << name;
      return result;
    }
    ADD_FAILURE() << "no built-in " << name;
    return RValue();
  }
  double Real(const char* name, std::vector<RValue> args) {
    return RValue_ToReal(Call(name, std::move(args)));
  }
  // A map on the layer at (0, 0), made through the built-in.
  int32_t Map(int32_t width, int32_t height) {
    return static_cast<int32_t>(Real("layer_tilemap_create",
                                     {RValue_Real(layer_->id), RValue_Real(0), RValue_Real(0),
                                      RValue_Real(0), RValue_Real(width), RValue_Real(height)}));
  }
  std::string Printed() {
    std::string text = console_.Text();
    console_.text.clear();
    return text;
  }
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
  CLayer* layer_ = nullptr;
};

TEST_F(TilemapTest, TileWords) {
  constexpr double kMirror = 0x10000000, kFlip = 0x20000000;
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"tile_set_flip", {5, 0.5}, 5},
      {"tile_set_flip", {5, 0.51}, kFlip + 5},
      {"tile_set_flip", {kFlip + 5, 0.5}, 5},
      {"tile_set_index", {kMirror + 5, 7}, kMirror + 7},
      {"tile_set_index", {0, 0x80001}, 0x80001},  // the index spills over unmasked
      {"tile_set_empty", {kMirror + kFlip + 5}, kMirror + kFlip},
      {"tile_get_empty", {kMirror + kFlip}, 1},
      {"tile_get_empty", {5}, 0},
      {"tile_get_index", {kMirror + 0x7FFFF}, 0x7FFFF},
      {"tile_get_mirror", {kMirror + 3}, 1},
      {"tile_get_flip", {kMirror + 3}, 0},
      {"tile_set_rotate", {1, 1}, 0x40000001},
      // Bit 31 comes back negative from a setter, with the same low 32 bits.
      {"tile_set_mirror", {2147483653.0, 1}, -2147483643.0 + kMirror},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args)
      args.push_back(RValue_Real(a));
    EXPECT_EQ(Real(c.name, args), c.expected) << c.name << " " << c.args[0];
  }
}

TEST_F(TilemapTest, CellsByIndexAndByPixel) {
  const int32_t map = Map(10, 2);
  ASSERT_GE(map, 0);
  const RValue m = RValue_Real(map);
  auto set = [&](double word, int32_t x, int32_t y) {
    return RValue_ToBool(
        Call("tilemap_set", {m, RValue_Real(word), RValue_Real(x), RValue_Real(y)}));
  };
  // A word with bit 31 is stored whole and read back as an unsigned real.
  EXPECT_TRUE(set(2147483653.0, 9, 0));
  EXPECT_EQ(Real("tilemap_get", {m, RValue_Real(9), RValue_Real(0)}), 2147483653.0);
  EXPECT_EQ(Real("tilemap_get", {m, RValue_Real(10), RValue_Real(0)}), -1) << "outside";
  EXPECT_FALSE(set(1, -1, 0));

  EXPECT_FALSE(set(10, 0, 0)) << "an index equal to the tile count";
  EXPECT_EQ(Printed(), "tilemap_set() - tile index outside tile set size\n");
  Layer_GlobalTileMask() = 0;
  EXPECT_TRUE(set(10, 0, 0)) << "with the global mask 0 every index passes";
  Layer_GlobalTileMask() = kTileMaskDefault;

  struct Pixel {
    double x;
    double cellX;
  } pixels[] = {{15.9, 0}, {16, 1}, {-0.1, -1}, {160, -1}, {159.99, 9}};
  for (const Pixel& p : pixels) {
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {m, RValue_Real(p.x), RValue_Real(3)}),
              p.cellX)
        << p.x;
  }
  EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {m, RValue_Real(0), RValue_Real(31)}), 1);
  EXPECT_EQ(Real("tilemap_get_at_pixel", {m, RValue_Real(159.99), RValue_Real(0)}),
            2147483653.0)
      << "the last column";
  layer_->x = 100;  // the layer's offset moves the map
  EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {m, RValue_Real(116), RValue_Real(0)}), 1);
  EXPECT_TRUE(RValue_ToBool(
      Call("tilemap_set_at_pixel", {m, RValue_Real(3), RValue_Real(100), RValue_Real(17)})));
  EXPECT_EQ(Real("tilemap_get", {m, RValue_Real(0), RValue_Real(1)}), 3);
  EXPECT_FALSE(RValue_ToBool(
      Call("tilemap_set_at_pixel", {m, RValue_Real(12), RValue_Real(100), RValue_Real(17)})));
  EXPECT_EQ(Printed(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
  EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {RValue_Real(999), RValue_Real(0),
                                                 RValue_Real(0)}),
            -1);
  EXPECT_EQ(Printed(), "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n");

  Call("tilemap_clear", {m, RValue_Real(4)});
  EXPECT_EQ(Real("tilemap_get", {m, RValue_Real(9), RValue_Real(1)}), 4);
  EXPECT_EQ(Real("tilemap_get_tile_width", {m}), 16);
  Call("tilemap_tileset", {m, RValue_Real(5)});
  EXPECT_EQ(test::ErrorOf([&] { Call("tilemap_get_tile_width", {m}); }),
            "tilemap_get_tile_width() - could not find tileset for this map");
  EXPECT_TRUE(set(99, 0, 0)) << "without a tile set no index is tested";
}

TEST_F(TilemapTest, SizesMasksAndResizing) {
  const int32_t map = Map(4, 3);
  const RValue m = RValue_Real(map);
  auto* e = static_cast<CLayerTilemapElement*>(Layer_FindElementById(room_.get(), map));
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->created) << "made in the running room";
  e->cells = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Call("tilemap_set_width", {m, RValue_Real(2)});
  EXPECT_EQ(e->cells, (std::vector<uint32_t>{1, 2, 5, 6, 9, 10}));
  Call("tilemap_set_width", {m, RValue_Real(0)});
  EXPECT_EQ(Real("tilemap_get_width", {m}), 1);
  EXPECT_EQ(e->cells, (std::vector<uint32_t>{1, 5, 9}));
  Call("tilemap_set_height", {m, RValue_Real(65536)});
  Call("tilemap_set_width", {m, RValue_Real(65536)});
  EXPECT_EQ(Real("tilemap_get_width", {m}), 1) << "a size past the cap is refused";
  EXPECT_EQ(Printed(), "tilemap_set_width() - tilemap size too large\n");

  EXPECT_EQ(Real("tilemap_get_mask", {m}), 0x7FFFFFFF);
  Call("tilemap_set_mask", {m, RValue_Real(4294967295.0)});
  EXPECT_EQ(Real("tilemap_get_mask", {m}), 4294967295.0);
  EXPECT_EQ(Real("tilemap_get_global_mask", {}), 0x7FFFFFFF);

  // Sizes that cannot be: no element, -1 and a runtime error.
  for (auto [w, h] : {std::pair{-1, 4}, {4, -1}, {65536, 65536}}) {
    ErrorSuppressScope quiet;
    EXPECT_EQ(Map(w, h), -1) << w << " x " << h;
  }
  EXPECT_EQ(layer_->count, 1);
  const int32_t empty = Map(0, 5);
  ASSERT_GE(empty, 0);
  EXPECT_FALSE(RValue_ToBool(Call("tilemap_set", {RValue_Real(empty), RValue_Real(1),
                                                  RValue_Real(0), RValue_Real(0)})));
  EXPECT_EQ(Printed(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  EXPECT_EQ(test::ErrorOf([&] { Call("tilemap_get", {RValue_Real(empty), RValue_Real(0),
                                                     RValue_Real(0)}); }),
            "tilemap_get() - tilemap element corrupted");
  EXPECT_EQ(Real("layer_tilemap_exists", {RValue_String("tiles"), m}), 1);
  Call("layer_tilemap_destroy", {m});
  EXPECT_EQ(Real("layer_tilemap_exists", {RValue_String("tiles"), m}), 0);
}

TEST_F(TilemapTest, SingleTiles) {
  const double tile = Real("layer_tile_create",
                           {RValue_Real(layer_->id), RValue_Real(1), RValue_Real(2),
                            RValue_Real(3), RValue_Real(4), RValue_Real(5), RValue_Real(6),
                            RValue_Real(7)});
  ASSERT_GE(tile, 0);
  const RValue t = RValue_Real(tile);
  Call("layer_tile_blend", {t, RValue_Real(16777215)});
  EXPECT_EQ(Real("layer_tile_get_blend", {t}), 16777215);
  EXPECT_EQ(Real("layer_tile_get_x", {t}), 1);
  EXPECT_EQ(Real("layer_tile_get_visible", {t}), 1);
  Call("layer_tile_visible", {t, RValue_Real(0)});
  EXPECT_EQ(Real("layer_tile_get_visible", {t}), 0);
  RValue region = Call("layer_tile_get_region", {t});
  ASSERT_EQ(region.Kind(), VALUE_ARRAY);
  EXPECT_EQ(RValue_ToReal(*Array_GetElement(region.arr, 3)), 7);
  EXPECT_EQ(Real("layer_tile_get_xscale", {RValue_Real(999)}), 1) << "a missing tile";
  EXPECT_EQ(test::ErrorOf([&] { Call("layer_tile_alpha", {t}); }),
            "\"layer_tile_alpha\"() - wrong number of arguments");

  const int32_t sprite =
      Layer_AddElement(room_.get(), layer_, new CLayerSpriteElement(), true);
  EXPECT_EQ(Real("layer_tile_exists", {RValue_Real(sprite)}), 1) << "any element by id";
  EXPECT_EQ(Real("layer_tile_exists", {RValue_Real(layer_->id), RValue_Real(sprite)}), 0);
  EXPECT_EQ(Real("layer_tile_exists", {RValue_Real(layer_->id), t}), 1);
  Call("layer_tile_destroy", {t});
  EXPECT_EQ(Real("layer_tile_exists", {t}), 0);
}

}  // namespace
