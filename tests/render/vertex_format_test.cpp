// Script vertex formats: the built-ins through the registry (layouts, ids, messages), the
// element descriptions the input layouts take, and the batch taking a format's code.
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace vertex_format_test {

namespace {

using rendertest::FakeTest;

struct Outcome {
  double result = 0;
  std::string error;
};

Outcome Call(const char* name, std::vector<double> args = {}) {
  Outcome o;
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  std::vector<RValue> values(args.size());
  std::vector<RValue*> pointers;
  for (size_t i = 0; i < args.size(); ++i) {
    RValue_SetReal(values[i], args[i]);
    pointers.push_back(&values[i]);
  }
  RValue r;
  try {
    Function_CallByIndex(nullptr, nullptr, r, static_cast<int32_t>(args.size()), id,
                         pointers.data());
    // A refused call may leave the result undefined, and reading that as a number is a script
    // error of its own: read it only after a call that went through.
    o.result = Arg_GetReal(&r, 0);
  } catch (const KZTKLException& e) {
    o.error = e.Message();
  }
  return o;
}

class VertexFormatTest : public FakeTest {
 protected:
  static void SetUpTestSuite() {
    int32_t id = -1;
    if (!Function_FindByName("vertex_format_begin", &id)) VertexFormat_RegisterBuiltins();
  }
  void SetUp() override {
    FakeTest::SetUp();
    VertexFormat_ResetProcessState();
    VertexFormat_Install();
  }
  void TearDown() override {
    VertexFormat_ResetProcessState();
    VertexBuilder_SetFormatLookup(nullptr);
    FakeTest::TearDown();
  }
  // Builds a format from the named adds ("custom" takes the next two numbers).
  int32_t Make(std::vector<std::string> adds, std::vector<double> custom = {}) {
    EXPECT_EQ(Call("vertex_format_begin").error, "");
    size_t c = 0;
    for (const std::string& a : adds) {
      if (a == "custom") {
        EXPECT_EQ(Call("vertex_format_add_custom", {custom[c], custom[c + 1]}).error, "");
        c += 2;
      } else {
        EXPECT_EQ(Call(("vertex_format_add_" + a).c_str()).error, "") << a;
      }
    }
    return static_cast<int32_t>(Call("vertex_format_end").result);
  }
};

TEST_F(VertexFormatTest, LayoutsStridesAndMasks) {
  struct Case {
    std::vector<std::string> adds;
    std::vector<double> custom;
    uint32_t stride, mask;
  } cases[] = {
      {{"position", "colour"}, {}, 12, 6},
      {{"position_3d", "color", "texcoord", "custom"}, {2, 4}, 32, 22},
      {{"custom"}, {1, 5}, 4, 16},
      {{"custom", "custom"}, {6, 14, 4, 1}, 20, (1u << 14) | 2},
      {{"normal", "textcoord"}, {}, 20, 24},
  };
  int32_t expectId = kUserVertexFormatBit;
  for (const Case& c : cases) {
    const int32_t id = Make(c.adds, c.custom);
    EXPECT_EQ(id, expectId++);
    const CVertexFormat* f = VertexFormat_Find(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stride, c.stride);
    EXPECT_EQ(f->usageMask, c.mask);
  }
  // Custom (1, 5): a float1 stored as texture coordinates.
  const CVertexFormat* single = VertexFormat_Find(kUserVertexFormatBit + 2);
  EXPECT_EQ(single->elements[0].type, kVertexFloat1);
  EXPECT_EQ(single->elements[0].usage, kUsageTexcoord);
  // The second texture coordinate is TEXCOORD1 at 24, after the first at 16.
  const CVertexFormat* f = VertexFormat_Find(kUserVertexFormatBit + 1);
  ASSERT_EQ(f->descriptions.size(), 4u);
  EXPECT_STREQ(f->descriptions[3].semantic, "TEXCOORD");
  EXPECT_EQ(f->descriptions[3].index, 1u);
  EXPECT_EQ(f->descriptions[3].offset, 24u);
  EXPECT_EQ(f->descriptions[2].offset, 16u);
  EXPECT_EQ(f->descriptions[3].format, gpu::Format::kR32G32Float);
  // Usage 14 has no semantic name of its own.
  EXPECT_STREQ(VertexFormat_Find(kUserVertexFormatBit + 3)->descriptions[0].semantic, "INVALID");
}

TEST_F(VertexFormatTest, DeleteForgetsTheCachedFormatAndIdsAreNotReused) {
  const int32_t a = Make({"position", "colour"});
  ASSERT_NE(VertexFormat_Find(a), nullptr);  // now cached
  Call("vertex_format_delete", {double(a)});
  EXPECT_EQ(VertexFormat_Find(a), nullptr);
  Call("vertex_format_delete", {double(a)});  // twice: nothing
  Call("vertex_format_delete", {12345});
  EXPECT_EQ(Make({"position"}), a + 1);
  VertexFormat_DeleteAll();
  EXPECT_EQ(VertexFormat_Find(a + 1), nullptr);
  EXPECT_EQ(Make({"position"}), a + 2);
}

TEST_F(VertexFormatTest, TheBatchTakesAFormatCodeWithItsStride) {
  const int32_t id = Make({"position", "colour"});
  void* v = VertexBuilder_AllocVerts(kPrTriangleList, nullptr, id, 3);
  ASSERT_NE(v, nullptr);
  const PendingBatch p = VertexBuilder_Pending();
  EXPECT_EQ(p.format, id);
  EXPECT_EQ(p.count, 3);
  VertexBuilder_Unreserve(3);
  VertexBuilder_Flush();
  EXPECT_EQ(std::string(debug_.Text()).find("Invalid vertex format"), std::string::npos);
}

TEST_F(VertexFormatTest, RefusedFormatCallsSayWhy) {
  // No format being built.
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* error;
  } idle[] = {
      {"vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
      {"vertex_format_add_position_3d", {}, "vertex_format_add_position_3d(): haven't started a new format."},
      {"vertex_format_add_color", {}, "vertex_format_add_colour(): haven't started a new format."},
      {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
      {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
      {"vertex_format_add_custom", {1, 1}, "vertex_format_add_custom(): haven't started a new format."},
      {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
      {"vertex_format_begin", {1}, "vertex_format_begin(): Illegal argument count"},
  };
  for (const Case& c : idle) EXPECT_EQ(Call(c.name, c.args).error, c.error) << c.name;
  // While one is being built: a second begin, bad types and usages, and the 33rd element.
  EXPECT_EQ(Call("vertex_format_begin").error, "");
  Case building[] = {
      {"vertex_format_begin", {}, "vertex_format_begin(): Can't start a new format, still creating another one."},
      {"vertex_format_add_custom", {0, 1}, "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
      {"vertex_format_add_custom", {1, 0}, "vertex_format_add_custom(): illegal usage"},
  };
  for (const Case& c : building) EXPECT_EQ(Call(c.name, c.args).error, c.error) << c.name;
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Call("vertex_format_add_custom", {1, 1}).error, "") << i;
  EXPECT_EQ(Call("vertex_format_add_normal").error, "vertex_format_add_normal(): Too many elements");
  EXPECT_EQ(Call("vertex_format_add_custom", {1, 1}).error,
            "vertex_format_add_custom(): Too many elements");
  const int32_t id = static_cast<int32_t>(Call("vertex_format_end").result);
  ASSERT_NE(VertexFormat_Find(id), nullptr);
  EXPECT_EQ(VertexFormat_Find(id)->elements.size(), 32u);
  EXPECT_EQ(VertexFormat_Find(id)->stride, 128u);
}

}  // namespace

}  // namespace vertex_format_test
