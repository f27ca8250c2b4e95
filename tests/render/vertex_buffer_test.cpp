// Script vertex buffers on the recording fake: the writers' bytes, order and messages in both
// forms, growth, freezing, submitting in pieces, and the copies to and from byte buffers.
#include "render/vertex_buffer.h"

#include <cstring>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "data/buffer_table.h"
#include "fake_fixture.h"
#include "render/render.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"
#include "runtime/ibuffer.h"
#include "texture/texture.h"

namespace {

using gpu::Op;
using builtincall::Call;
using rendertest::FakeTest;

class VertexBufferTest : public FakeTest {
 protected:
  static void SetUpTestSuite() {
    int32_t id = -1;
    if (!Function_FindByName("vertex_format_begin", &id)) VertexFormat_RegisterBuiltins();
    if (!Function_FindByName("vertex_begin", &id)) VertexBuffer_RegisterBuiltins();
    if (!Function_FindByName("buffer_create", &id)) Function_Buffer_Register();
  }
  void SetUp() override {
    FakeTest::SetUp();
    VertexFormat_ResetProcessState();
    VertexFormat_Install();
    VertexBuffer_InstallBufferHooks();
    VertexBuffer_InstallDeviceHooks();
    VertexBuffer_SelectForms(true);
  }
  void TearDown() override {
    VertexBuffer_DeleteAll();
    VertexFormat_ResetProcessState();
    VertexBuilder_SetFormatLookup(nullptr);
    Buffer_Shutdown();
    FakeTest::TearDown();
  }
  static int32_t Format(std::vector<std::string> adds) {
    Call("vertex_format_begin");
    for (const std::string& a : adds) {
      if (a == "float1") {
        Call("vertex_format_add_custom", {1, 4});
      } else {
        EXPECT_EQ(Call(("vertex_format_add_" + a).c_str()).error, "") << a;
      }
    }
    return static_cast<int32_t>(Call("vertex_format_end").Real());
  }
  // A new vertex buffer begun in `format`.
  static double Begun(int32_t format, double size = 0) {
    const double vb = size > 0 ? Call("vertex_create_buffer_ext", {size}).Real()
                               : Call("vertex_create_buffer").Real();
    EXPECT_EQ(Call("vertex_begin", {vb, double(format)}).error, "");
    return vb;
  }
  // Position + colour vertices: (i, 2i), colour i, alpha 1.
  static void WriteVertices(double vb, int n) {
    for (int i = 0; i < n; ++i) {
      Call("vertex_position", {vb, double(i), double(2 * i)});
      Call("vertex_colour", {vb, double(i), 1});
    }
  }
  // A vertex buffer of `count` zero vertices in a format, made from a byte buffer.
  static double FromZeros(int32_t format, int64_t count) {
    const int32_t bytes = static_cast<int32_t>(count * VertexFormat_Find(format)->stride);
    const int32_t b = Buffer_Create(bytes, BUFFER_FIXED, 1);
    return Call("vertex_create_buffer_from_buffer", {double(b), double(format)}).Real();
  }
  std::vector<uint32_t> Draws() {
    std::vector<uint32_t> out;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == Op::kDraw) out.push_back(r.a);
    return out;
  }
  std::string Console() const { return debug_.Text(); }
};

TEST_F(VertexBufferTest, ValidatingWritersFollowTheFormatAndCountWholeVertices) {
  const int32_t f = Format({"position", "colour"});
  const double vb = Begun(f);
  // Colour first: one order warning, and the vertex still completes with the position.
  EXPECT_EQ(Call("vertex_colour", {vb, 0x0000FF, 0.5}).error, "");
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 0);
  EXPECT_EQ(Call("vertex_position", {vb, 1, 2}).error, "");
  const std::string warning =
      "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in "
      "same order as format declaration\n";
  EXPECT_EQ(Console(), warning);
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 1);
  // A half-written second vertex is not counted, and position twice is refused.
  Call("vertex_position", {vb, 3, 4});
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 1);
  EXPECT_EQ(Call("vertex_position", {vb, 5, 6}).error,
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  EXPECT_EQ(Call("vertex_end", {vb}).error, "Must finish writing vertex before end.");
  Call("vertex_argb", {vb, 0x80402010});
  EXPECT_EQ(Call("vertex_end", {vb}).error, "");
  // The bytes: floats 1, 2 then colour with alpha 0.5 x 255 toward zero; argb unchanged.
  const int32_t b = static_cast<int32_t>(
      Call("buffer_create_from_vertex_buffer", {vb, BUFFER_FIXED, 1}).Real());
  IBuffer* bytes = Buffer_Get(b);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->size, 24);
  float xy[2];
  uint32_t colours[2];
  memcpy(xy, bytes->data, 8);
  memcpy(&colours[0], bytes->data + 8, 4);
  memcpy(&colours[1], bytes->data + 20, 4);
  EXPECT_EQ(xy[0], 1.0f);
  EXPECT_EQ(xy[1], 2.0f);
  EXPECT_EQ(colours[0], 0x7F0000FFu);
  EXPECT_EQ(colours[1], 0x80402010u);
}

TEST_F(VertexBufferTest, RefusedCallsSayWhyAndChangeNothing) {
  const int32_t f = Format({"position", "colour"});
  const int32_t pos3 = Format({"position_3d", "colour"});
  const double fresh = Call("vertex_create_buffer").Real();
  const double vb = Begun(f);
  const double frozen = Begun(f);
  WriteVertices(frozen, 3);
  Call("vertex_end", {frozen});
  ASSERT_EQ(Call("vertex_freeze", {frozen}).error, "");
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* error;
  } cases[] = {
      {"vertex_position", {fresh, 1, 2}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
      {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_position", {frozen, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_position", {vb, 1}, "VERTEX BUILDER: Illegal argument count"},
      {"vertex_normal", {vb, 1, 2, 3}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"vertex_position_3d", {vb, 1, 2, 3}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"vertex_begin", {vb, 12345}, "Illegal vertex format specified"},
      {"vertex_begin", {frozen, double(pos3)}, "Illegal vertex buffer specified"},
      {"vertex_end", {frozen}, "Illegal vertex buffer specified."},
      {"vertex_freeze", {frozen}, "vertex_freeze: Illegal vertex buffer specified."},
      {"vertex_freeze", {vb}, "vertex_freeze: must end the vertex builder first"},
      {"vertex_submit", {fresh, 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."},
      {"vertex_submit", {frozen, 6, -1}, "vertex_submit: Primitive type error."},
      {"vertex_submit", {frozen, 7, -1}, "vertex_submit: Primitive type error."},
      {"vertex_submit", {-1, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
      {"vertex_get_number", {7}, "vertex_get_number: specified vertex buffer doesn't exists"},
      {"vertex_get_buffer_size", {7}, "Vertex Buffer index is out of range"},
      {"vertex_delete_buffer", {7}, "vertex_delete_buffer: Invalid vertex buffer specified"},
      {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
      {"vertex_create_buffer_ext", {3e9}, "vertex_create_buffer_ext: could not create vertex buffer"},
      {"vertex_create_buffer_from_buffer", {42, double(f)}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.name, c.args).error, c.error) << c.name;
  }
  EXPECT_EQ(Call("vertex_get_number", {frozen}).Real(), 3);
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 0);
}

TEST_F(VertexBufferTest, CapacityStartsAtTheFloorAndGrowsByHalfAndAVertex) {
  const int32_t f = Format({"position", "colour"});
  EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer").Real()}).Real(), 32768);
  const double vb = Begun(f, 10);
  EXPECT_EQ(Call("vertex_get_buffer_size", {vb}).Real(), 256);
  WriteVertices(vb, 22);  // 264 bytes: the 22nd vertex needs room past 256
  EXPECT_EQ(Call("vertex_get_buffer_size", {vb}).Real(), 256 + 128 + 12);
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 22);
}

TEST_F(VertexBufferTest, FastWritersWriteInCallOrderAndStayInsideTheData) {
  VertexBuffer_SelectForms(false);
  // A float4 into a float1 format at the last bytes before the capacity: the room checked is the
  // value, not the 4-byte vertex (ASan sees any write past the data).
  const int32_t f = Format({"float1"});
  const double vb = Begun(f, 256);
  for (int i = 0; i < 63; ++i) Call("vertex_float1", {vb, double(i)});
  EXPECT_EQ(Call("vertex_float4", {vb, 1, 2, 3, 4}).error, "");
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 64);
  EXPECT_GE(Call("vertex_get_buffer_size", {vb}).Real(), 268);
  // Colour before position is taken as written: no warning, no lookup.
  const int32_t pc = Format({"position", "colour"});
  const double ordered = Begun(pc);
  Call("vertex_colour", {ordered, 0xFF, 1});
  Call("vertex_position", {ordered, 7, 8});
  Call("vertex_end", {ordered});
  EXPECT_EQ(Console(), "");
  const int32_t b = static_cast<int32_t>(
      Call("buffer_create_from_vertex_buffer", {ordered, BUFFER_FIXED, 1}).Real());
  uint32_t first;
  memcpy(&first, Buffer_Get(b)->data, 4);
  EXPECT_EQ(first, 0xFF0000FFu);
  // The fast forms still refuse a buffer that is not being written.
  EXPECT_EQ(Call("vertex_position", {ordered, 1, 2}).error,
            "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

TEST_F(VertexBufferTest, LargeListsGoInWholePrimitivePieces) {
  struct Case {
    int32_t type;
    uint32_t stride;
    int64_t count;
    std::vector<int64_t> pieces;
  } cases[] = {
      {kPrTriangleList, 24, 20000, {16383, 3617}},
      {kPrLineList, 40, 30000, {14744, 14744, 512}},
      {kPrPointList, 36, 16383, {16383}},
      {kPrPointList, 37, 16000, {15941, 59}},  // 16000 x 37 bytes is past the batch's buffer
      {kPrTriangleStrip, 24, 20000, {}},
      {kPrTriangleFan, 16, 100, {100}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> got;
    const int64_t piece = VertexBuffer_PieceSize(c.type, c.stride, c.count);
    for (int64_t done = 0; piece > 0 && done < c.count; done += piece)
      got.push_back(std::min(piece, c.count - done));
    EXPECT_EQ(got, c.pieces) << c.type << " " << c.count;
  }
  // Through the built-in: every vertex reaches the device, a too-large strip none and a line.
  const int32_t f = Format({"position_3d", "colour", "texcoord"});
  ASSERT_EQ(VertexFormat_Find(f)->stride, 24u);
  const double list = FromZeros(f, 20000);
  EXPECT_EQ(Call("vertex_submit", {list, kPrTriangleList, -1}).error, "");
  VertexBuilder_Flush();
  // The pieces join no batch beyond the batch's 16384 vertices: two draws.
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{16383, 3617}));
  fake()->ClearLog();
  EXPECT_EQ(Call("vertex_submit", {list, kPrTriangleStrip, -1}).error, "");
  VertexBuilder_Flush();
  EXPECT_TRUE(Draws().empty());
  EXPECT_NE(Console().find("too many for a strip or fan"), std::string::npos);
}

TEST_F(VertexBufferTest, FrozenBuffersDrawTheirGPUCopyWithoutAMap) {
  const int32_t f = Format({"position", "colour"});
  const double vb = Begun(f);
  WriteVertices(vb, 6);
  Call("vertex_end", {vb});
  ASSERT_EQ(Call("vertex_freeze", {vb}).error, "");
  fake()->ClearLog();
  EXPECT_EQ(Call("vertex_submit", {vb, kPrTriangleList, -1}).error, "");
  EXPECT_EQ(Draws(), std::vector<uint32_t>{6});
  EXPECT_EQ(fake()->Count(Op::kMap), 0u);
  // The uploaded bytes are the written ones.
  gpu::Buffer drawnFrom;
  for (const gpu::Record& r : fake()->Log())
    if (r.op == Op::kSetVertexBuffer) drawnFrom.id = r.a;
  const auto contents = fake()->Contents(drawnFrom);
  ASSERT_EQ(contents.size(), 72u);
  float x5;
  memcpy(&x5, contents.data() + 5 * 12, 4);
  EXPECT_EQ(x5, 5.0f);
  // Frozen buffers cannot be copied out; deleting the format makes the submit an error and
  // draws nothing.
  EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {vb, BUFFER_FIXED, 1}).error,
            "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
  Call("vertex_format_delete", {double(f)});
  fake()->ClearLog();
  EXPECT_EQ(Call("vertex_submit", {vb, kPrTriangleList, -1}).error,
            "vertex_submit: vertex format invalid");
  EXPECT_TRUE(Draws().empty());
  // Deleting releases the GPU copy.
  const size_t live = fake()->LiveObjects();
  EXPECT_EQ(Call("vertex_delete_buffer", {vb}).error, "");
  EXPECT_EQ(fake()->LiveObjects(), live - 1);
}

TEST_F(VertexBufferTest, AFrozenBufferOutlivesItsDeviceWithoutDrawing) {
  const int32_t f = Format({"position", "colour"});
  const double vb = Begun(f);
  WriteVertices(vb, 3);
  Call("vertex_end", {vb});
  ASSERT_EQ(Call("vertex_freeze", {vb}).error, "");
  Display_ResetDevice();
  ASSERT_NE(fake(), nullptr);
  fake()->ClearLog();
  EXPECT_EQ(Call("vertex_submit", {vb, kPrTriangleList, -1}).error, "");
  VertexBuilder_Flush();
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(Call("vertex_get_number", {vb}).Real(), 3);
}

TEST_F(VertexBufferTest, UnfrozenSubmitsNeedPositionAndColourWithoutAUserShader) {
  const int32_t f = Format({"position_3d", "normal"});
  const double vb = Begun(f);
  Call("vertex_position_3d", {vb, 1, 2, 3});
  Call("vertex_normal", {vb, 0, 0, 1});
  Call("vertex_end", {vb});
  EXPECT_EQ(Call("vertex_submit", {vb, kPrPointList, -1}).error,
            "vertex_submit: vertex format not supported by fixed function emulation (at a "
            "minimum you need position and colour)");
  // A fan of an unfrozen buffer reaches the batch as a fan.
  const int32_t pc = Format({"position", "colour"});
  const double fan = Begun(pc);
  WriteVertices(fan, 5);
  Call("vertex_end", {fan});
  EXPECT_EQ(Call("vertex_submit", {fan, kPrTriangleFan, -1}).error, "");
  const PendingBatch p = VertexBuilder_Pending();
  EXPECT_EQ(p.type, kPrTriangleFan);
  EXPECT_EQ(p.count, 5);
  EXPECT_EQ(p.format, pc);
  // A loaded texture id draws with its native texture; an id that names none draws untextured.
  Render_InstallTextureNatives();
  const uint32_t pixels[4] = {~0u, ~0u, ~0u, ~0u};
  const int32_t texture = Texture_CreateFromPixels(2, 2, pixels, sizeof pixels);
  ASSERT_GE(texture, 0);
  ASSERT_NE(Texture_GetNativeTexture(texture), nullptr);
  Call("vertex_submit", {fan, kPrTriangleList, double(texture)});
  EXPECT_EQ(VertexBuilder_Pending().texture, Texture_GetNativeTexture(texture));
  Call("vertex_submit", {fan, kPrTriangleList, double(texture + 1000)});
  EXPECT_EQ(VertexBuilder_Pending().texture, nullptr);
  VertexBuilder_Flush();
  Texture_FreeAll();
  Texture_SetNativeOps(nullptr);
}

TEST_F(VertexBufferTest, ByteBufferCopiesRoundTripAndCheckTheirRanges) {
  const int32_t f = Format({"position", "colour"});
  const double vb = Begun(f);
  WriteVertices(vb, 4);
  Call("vertex_end", {vb});
  const double whole = Call("buffer_create_from_vertex_buffer", {vb, BUFFER_GROW, 1}).Real();
  ASSERT_GE(whole, 0);
  // Back into a vertex buffer and out again: the same 48 bytes.
  const double again =
      Call("vertex_create_buffer_from_buffer", {whole, double(f)}).Real();
  EXPECT_EQ(Call("vertex_get_number", {again}).Real(), 4);
  const double copy = Call("buffer_create_from_vertex_buffer", {again, BUFFER_FIXED, 1}).Real();
  const IBuffer* a = Buffer_Get(static_cast<int32_t>(whole));
  const IBuffer* b = Buffer_Get(static_cast<int32_t>(copy));
  ASSERT_EQ(a->size, 48);
  ASSERT_EQ(b->size, 48);
  EXPECT_EQ(memcmp(a->data, b->data, 48), 0);
  // Vertices 2-3 of an ext creation (the count clipped), and a copy into a fresh grow buffer.
  const double tail =
      Call("buffer_create_from_vertex_buffer_ext", {vb, BUFFER_FIXED, 1, 2, 10}).Real();
  ASSERT_EQ(Buffer_Get(static_cast<int32_t>(tail))->size, 24);
  EXPECT_EQ(memcmp(Buffer_Get(static_cast<int32_t>(tail))->data, a->data + 24, 24), 0);
  const double dest = Buffer_Create(0, BUFFER_GROW, 1);
  EXPECT_EQ(Call("buffer_copy_from_vertex_buffer", {vb, 1, 1, dest, 4}).error, "");
  ASSERT_EQ(Buffer_Get(static_cast<int32_t>(dest))->size, 16);
  EXPECT_EQ(memcmp(Buffer_Get(static_cast<int32_t>(dest))->data + 4, a->data + 12, 12), 0);
  // An ext creation from a byte buffer past its end is clipped and zero-filled.
  const double clipped =
      Call("vertex_create_buffer_from_buffer_ext", {whole, double(f), 36, 2}).Real();
  const double out = Call("buffer_create_from_vertex_buffer", {clipped, BUFFER_FIXED, 1}).Real();
  const IBuffer* c = Buffer_Get(static_cast<int32_t>(out));
  ASSERT_EQ(c->size, 24);
  EXPECT_EQ(memcmp(c->data, a->data + 36, 12), 0);
  EXPECT_EQ(std::vector<uint8_t>(c->data + 12, c->data + 24), std::vector<uint8_t>(12, 0));

  const double empty = Call("vertex_create_buffer").Real();
  const int32_t none = Format({});
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* error;
  } cases[] = {
      {"buffer_create_from_vertex_buffer", {99, 0, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer", {empty, 0, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", {vb, 0, 2000}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 4, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", {vb, -1, 1, dest, 0}, "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 77, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
      {"buffer_copy_from_vertex_buffer", {empty, 0, 1, dest, 0}, "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
      {"vertex_create_buffer_from_buffer", {whole, double(none)}, "vertex_create_buffer_from_buffer: could not create vertex buffer"},
      {"vertex_create_buffer_from_buffer_ext", {whole, double(f), 0, 0}, "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
      {"vertex_create_buffer_from_buffer_ext", {whole, 5, 0, 1}, "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"},
  };
  for (const Case& k : cases) EXPECT_EQ(Call(k.name, k.args).error, k.error) << k.name;
  // A buffer whose format went away copies nothing.
  Call("vertex_format_delete", {double(f)});
  EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {vb, 0, 1}).error,
            "buffer_create_from_vertex_buffer: vertex format is invalid.");
}

}  // namespace
