// Virtual keys from options.ini and scripts: hit tests merged into the step, drawing, saving.
#include "input/virtual_keys.h"

#include "data/buffer.h"
#include "data/ini.h"
#include "input_fixture.h"
#include "runtime/constant.h"
#include "runtime/error.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace virtual_keys_test {

namespace {

using inputtest::InputTest;

class VirtualKeyTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    Constant_AddReal("vk_space", 32);
    Constant_AddReal("mb_left", 1);
    int32_t count = 0;
    const BuiltinListEntry* rows = Function_VirtualKeyList(&count);
    Function_RegisterTable(rows, count);
  }
  static void LoadIni(const char* text) {
    IniFile ini;
    ini.LoadFromText(text);
    IO_LoadVirtualButtons(&ini);
  }
  // One step with the left button down (or up) at a client position.
  static void Step(bool down, int32_t x = 0, int32_t y = 0) {
    if (down) IO_OnMouseDown(1, x, y);
    if (!down) IO_OnMouseUp(1, x, y);
    IO_CopyPointerBlock();
    IO_Update();
  }
};

TEST_F(VirtualKeyTest, IniKeysDriveKeysAndButtons) {
  LoadIni(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\nTEXTURE=pad\n"
      "[IO_BUTTON_0]\nX=0\nY=0\nW=10\nH=10\nKEY=VK_SPACE\n"
      "[IO_BUTTON_1]\nX=20\nY=0\nW=10\nH=10\nKEY=a\n"
      "[IO_BUTTON_2]\nX=40\nY=0\nW=10\nH=10\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n");
  const VirtualKey* k = IO_VirtualKeys();
  EXPECT_EQ(k[0].key, 32);
  EXPECT_EQ(k[1].key, 97);
  EXPECT_EQ(k[2].key, 0);
  EXPECT_EQ(k[2].button, 1);
  EXPECT_EQ(k[0].flags, 1);
  // Held inside key 1 for three steps: pressed, held, held, then released.
  const bool pressed[] = {true, false, false};
  for (bool p : pressed) {
    Step(true, 25, 5);
    EXPECT_EQ(IO_KeyPressed(97), p);
    EXPECT_EQ(IO_KeyHeld(97), !p);
  }
  Step(false, 25, 5);
  EXPECT_TRUE(IO_KeyReleased(97));
  EXPECT_FALSE(IO_KeyHeld(97));
  // x + width is outside; the button key reads as a mouse button.
  Step(true, 10, 5);
  EXPECT_FALSE(IO_KeyPressed(32));
  Step(false);
  Step(true, 49, 9);
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
}

TEST_F(VirtualKeyTest, SlotsBeyondThirtyTwoAreDrawnNeverHit) {
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(IO_VirtualKeyAdd(0, 0, 1, 1, 0), i + 1);
  int32_t handle = IO_VirtualKeyAdd(100, 50, 20, 10, 'Q');
  ASSERT_EQ(handle, 41);
  int32_t second = IO_VirtualKeyAdd(0, 0, 40, 40, 'E');
  for (int i = 0; i < 40; ++i)
    IO_VirtualKeyDelete(i);
  Step(true, 105, 55);
  EXPECT_FALSE(IO_KeyPressed('Q'));
  Call("virtual_key_show", {R(handle)});
  Call("virtual_key_show", {R(second)});
  static std::vector<OverlayVertex> verts;
  verts.clear();
  InputHooks& h = Input_Hooks();
  h.overlayTriangles = [](const OverlayVertex* v, int32_t n) { verts.assign(v, v + n); };
  h.windowSize = [](int32_t* w, int32_t* hh) { *w = 800, *hh = 600; };
  h.guiSize = [](int32_t* w, int32_t* hh) { *w = 400, *hh = 300; };
  h.appSurfaceOffset = [](int32_t* x, int32_t* y) { *x = 0, *y = 0; };
  IO_DrawVirtualKeys();
  ASSERT_EQ(verts.size(), 12u);
  // Slot 40 (drawn first in slot order): GUI (100,50)-(120,60) doubled into the window.
  const float want[6][2] = {{200, 100}, {240, 100}, {240, 120}, {240, 120}, {200, 120}, {200, 100}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(verts[i].x, want[i][0], 1e-3) << i;
    EXPECT_NEAR(verts[i].y, want[i][1], 1e-3) << i;
    EXPECT_EQ(verts[i].colour, 0xFFFFFFFFu);
    EXPECT_EQ(verts[i].z, 0.5f);
  }
  EXPECT_THROW(Call("virtual_key_delete", {R(0)}), KZTKLException);
  EXPECT_THROW(Call("virtual_key_hide", {R(129)}), KZTKLException);
  IO_VirtualKeyDeleteAll();
  for (int i = 0; i < IO_VirtualKeyCount(); ++i)
    ASSERT_EQ(IO_VirtualKeys()[i].flags, 0) << i;
}

TEST_F(VirtualKeyTest, SavedGameSection) {
  const int32_t h = IO_VirtualKeyAdd(3, 4, 5, 6, 'K');
  Call("virtual_key_show", {R(h)});
  Buffer_Standard saved(64, BUFFER_GROW, 1);
  IO_SaveVirtualKeys(&saved);
  EXPECT_EQ(saved.usedSize, 8 + 128 * 44);
  IO_VirtualKeyDeleteAll();
  saved.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(IO_LoadVirtualKeys(&saved));
  const VirtualKey& k = IO_VirtualKeys()[0];
  EXPECT_EQ(k.flags, 3);
  EXPECT_EQ(k.right, 8);
  EXPECT_EQ(k.bottom, 10);
  EXPECT_EQ(k.key, 'K');
  EXPECT_EQ(IO_VirtualKeys()[1].index, 1);

  struct Case {
    int32_t marker, count;
    int32_t records;  // whole records actually present
  };
  const Case bad[] = {{851, 1, 1}, {852, 200, 200}, {852, -1, 0}, {852, 3, 2}};
  for (const Case& c : bad) {
    Buffer_Standard b(64, BUFFER_GROW, 1);
    b.WriteTyped(BUFFER_S32, RValue_Real(c.marker));
    b.WriteTyped(BUFFER_S32, RValue_Real(c.count));
    for (int i = 0; i < c.records * 11; ++i)
      b.WriteTyped(BUFFER_S32, RValue_Real(0));
    b.Seek(BUFFER_SEEK_START, 0);
    EXPECT_FALSE(IO_LoadVirtualKeys(&b)) << c.marker << " " << c.count;
  }
  EXPECT_EQ(IO_VirtualKeyCount(), 128);
}

TEST_F(VirtualKeyTest, HugeIniCountStopsWhenFull) {
  LoadIni("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2147483647\n[IO_BUTTON_0]\nX=2147483647\nW=10\n");
  EXPECT_EQ(IO_VirtualKeyFindFree(), nullptr);
  EXPECT_EQ(IO_VirtualKeys()[0].right, INT32_MAX);
}

}  // namespace

}  // namespace virtual_keys_test
