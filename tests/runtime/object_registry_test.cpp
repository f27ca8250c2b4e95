// The built-in variable registry and the variable-name registry: ids of names and names of ids.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/object_fixture.h"

using namespace test;

namespace {

using RegistryTest = ObjectFixture;

double g_roomSpeed = 30;
bool GetRoomSpeed(CInstance*, int32_t, RValue* out) {
  out->Free();
  out->kind = VALUE_REAL;
  out->real = g_roomSpeed;
  return true;
}
bool SetRoomSpeed(CInstance*, int32_t, RValue* in) {
  g_roomSpeed = in->real;
  return true;
}

TEST_F(RegistryTest, BuiltinNamesHaveTheirFixedIds) {
  Variable_SetBuiltinAccessorProvider([](const char* name, BuiltinGetter* g, BuiltinSetter* s) {
    if (strcmp(name, "room_speed") == 0) {
      *g = GetRoomSpeed;
      *s = SetRoomSpeed;
    }
  });
  Variable_InitBuiltIns();
  EXPECT_EQ(Variable_BuiltinCount(), 213);
  EXPECT_EQ(Variable_FirstGlobalBuiltin(), 89);
  struct {
    const char* name;
    int32_t id;
  } const ids[] = {{"x", 0},         {"iap_data", 54},
                   {"argument_relative", 89}, {"os_type", 207}, {"browser_height", 212},
                   {"X", -1},        {"", -1}};
  for (const auto& c : ids)
    EXPECT_EQ(Variable_FindBuiltin(c.name), c.id) << c.name;
  EXPECT_STREQ(Variable_GetBuiltinName(-1), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_GetBuiltinName(213), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_GetBuiltinName(15), "id");

  const BuiltinVariable* fps = Variable_GetBuiltinRecord(Variable_FindBuiltin("fps"));
  ASSERT_NE(fps, nullptr);
  EXPECT_FALSE(fps->canSet);
  EXPECT_EQ(fps->setter, nullptr);
  const BuiltinVariable* speed = Variable_GetBuiltinRecord(Variable_FindBuiltin("room_speed"));
  ASSERT_TRUE(speed->canSet);
  RValue v;
  v.kind = VALUE_REAL;
  v.real = 60;
  EXPECT_TRUE(speed->setter(nullptr, ARRAY_INDEX_NONE, &v));
  RValue out;
  EXPECT_TRUE(speed->getter(nullptr, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 60.0);
  // Separate records for the two spellings.
  EXPECT_NE(Variable_FindBuiltin("background_colour"), Variable_FindBuiltin("background_color"));
}

TEST_F(RegistryTest, TableOverflowShowsMessageAndStopsAt500) {
  static std::vector<std::string> shown;
  shown.clear();
  Variable_SetShowMessageHook([](const char* text) { shown.emplace_back(text); });
  Variable_InitBuiltinTable();
  for (int i = 0; i < 501; ++i)
    Variable_AddBuiltin(("v" + std::to_string(i)).c_str(), GetRoomSpeed, nullptr);
  EXPECT_EQ(Variable_BuiltinCount(), 500);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(Variable_FindBuiltin("v500"), -1);
  EXPECT_EQ(Variable_FindBuiltin("v499"), 499);
}

TEST_F(RegistryTest, SlotIdsAndNamesRoundTrip) {
  Variable_InitBuiltIns();
  Variable_InitNameTables(2, 8);
  Variable_AddGlobalName("score_total");
  EXPECT_EQ(Variable_DefineName("hp", SCOPE_SELF, 7), 100007);
  EXPECT_EQ(Variable_FindSlotId("hp"), 100007);
  EXPECT_STREQ(Variable_GetName("any", SCOPE_SELF, 100007), "hp");
  EXPECT_EQ(Variable_DefineName("tmp", SCOPE_LOCAL, 3), 100003);
  EXPECT_EQ(Variable_FindSlotId("tmp"), -1);

  // New names take the first free position, once.
  int32_t first = Variable_FindOrAddSlotId("fresh");
  EXPECT_EQ(first, 100000);
  EXPECT_EQ(Variable_FindOrAddSlotId("fresh"), first);
  EXPECT_EQ(Variable_FindOrAddSlotId("other"), 100001);

  // The built-in scope: global name, known id, built-in, else undeclared 1000000 + index.
  EXPECT_EQ(Variable_DefineName("score_total", SCOPE_BUILTIN, 20), 0);
  EXPECT_EQ(Variable_DefineName("hp", SCOPE_BUILTIN, 21), 100007);
  EXPECT_EQ(Variable_DefineName("room_speed", SCOPE_BUILTIN, 22),
            Variable_FindBuiltin("room_speed"));
  EXPECT_EQ(Variable_DefineName("mystery", SCOPE_BUILTIN, 23), 1000023);
  EXPECT_EQ(Variable_FindSlotId("mystery"), 1000023);
  EXPECT_STREQ(Variable_GetName(nullptr, SCOPE_BUILTIN, 1000023), "mystery");

  EXPECT_STREQ(Variable_GetName(nullptr, SCOPE_SELF, 42), Variable_GetBuiltinName(42));
  EXPECT_STREQ(Variable_GetName(nullptr, SCOPE_SELF, 100100), "<unknown variable>");
  EXPECT_STREQ(Variable_GetName("code", SCOPE_LOCAL, 100000), "<unknown variable>");
  EXPECT_STREQ(Variable_GetName(nullptr, -3, 100007), "<unknown variable>");

  EXPECT_EQ(Variable_FindGlobalIndex("score_total"), 0);
  EXPECT_EQ(Variable_FindIdByName("hp", 1), 100007);
  EXPECT_EQ(Variable_FindIdByName("x", 2), 0);
  EXPECT_EQ(Variable_FindIdByName("nothing", 4), -1);
  EXPECT_EQ(Variable_FindOrAddInstanceName("y"), 1);
  EXPECT_EQ(Variable_FindOrAddInstanceName("legacy"), 100000);
  EXPECT_EQ(Variable_FindOrAddInstanceName("legacy"), 100000);
}

TEST_F(RegistryTest, NamesAreComparedByText) {
  // Many names share the bucket structure; each must find its own id.
  std::vector<int32_t> ids;
  for (int i = 0; i < 2000; ++i)
    ids.push_back(Variable_FindOrAddSlotId(("k" + std::to_string(i)).c_str()));
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(Variable_FindSlotId(("k" + std::to_string(i)).c_str()), ids[i]);
  EXPECT_EQ(Variable_FindSlotId("k2000"), -1);
  // The empty name hashes to 0 and is still found.
  int32_t empty = Variable_FindOrAddSlotId("");
  EXPECT_EQ(Variable_FindSlotId(""), empty);
}

// Little-endian u32 into a byte image.
void Put(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
  if (image.size() < offset + 4) image.resize(offset + 4);
  memcpy(&image[offset], &value, 4);
}
uint32_t PutText(std::vector<uint8_t>& image, const char* text) {
  uint32_t at = static_cast<uint32_t>(image.size());
  image.insert(image.end(), text, text + strlen(text) + 1);
  return at;
}

TEST_F(RegistryTest, CodeLocalsLoadAndNameLocals) {
  std::vector<uint8_t> image(64, 0);
  uint32_t code = PutText(image, "gml_Script_walk");
  uint32_t a = PutText(image, "step");
  uint32_t b = PutText(image, "dx");
  uint32_t table = static_cast<uint32_t>(image.size());
  Put(image, table, 1);
  Put(image, table + 4, 2);
  Put(image, table + 8, code);
  Put(image, table + 12, a);
  Put(image, table + 16, b);
  ASSERT_TRUE(Variable_LoadCodeLocals(image.data(), image.size(), table));
  EXPECT_STREQ(Variable_GetName("gml_Script_walk", SCOPE_LOCAL, 100001), "dx");
  EXPECT_STREQ(Variable_GetName("gml_Script_walk", SCOPE_LOCAL, 100002), "<unknown variable>");
  EXPECT_STREQ(Variable_GetName("other", SCOPE_LOCAL, 100000), "<unknown variable>");

  // A count that runs past the image is refused and the tables stay as they were.
  Put(image, table + 4, 0x40000000);
  EXPECT_FALSE(Variable_LoadCodeLocals(image.data(), image.size(), table));
  EXPECT_FALSE(Variable_LoadCodeLocals(image.data(), image.size(), 0xFFFFFFF0u));
  EXPECT_STREQ(Variable_GetName("gml_Script_walk", SCOPE_LOCAL, 100000), "step");
}

}  // namespace
