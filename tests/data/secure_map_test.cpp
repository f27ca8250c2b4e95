// Secure map files: the machine header, file and buffer round trips, and refusal of edited
// headers, other machines and missing files.
#include "data/secure_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/files_fixture.h"
#include "data/json_convert.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/value_support.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace secure_map_test {

namespace {

using test::Real;
using test::Str;

RValue Call(const char* name, std::vector<RValue> args) {
  RValue result;
  test::RunBuiltin(result, SecureMap_FindRoutine, name, args);
  return result;
}

std::string Encode(int32_t map) {
  std::string text;
  EXPECT_TRUE(Json_DsMapToText(map, text));
  return text;
}

class SecureMap : public test::FilesFixture {
 protected:
  void SetUp() override {
    test::FilesFixture::SetUp();
    MemoryManager_Init();
    RefCount_CreateLock();
    DS_Init();
    Buffer_Init();
    SecureMap_SetMachineIdentity("5f2b8c0e9a7d4e61b3c2a1f0e9d8c7b6");
  }
  void TearDown() override {
    SecureMap_SetMachineIdentity(nullptr);
    Buffer_Shutdown();
    DS_Shutdown();
    Array_FreeAll();
    Value_Shutdown();
    Error_Shutdown();
    test::FilesFixture::TearDown();
  }

  // A map with a string, a number, a nested map and a nested list.
  int32_t Sample() {
    const char* text =
        "{ \"name\": \"hero\", \"hp\": 12.5, \"inv\": { \"gold\": 3 }, "
        "\"tags\": [ \"a\", 1 ] }";
    return Json_TextToDsMap(text, -1);
  }
};

TEST_F(SecureMap, HeaderIsBoundToTheIdentity) {
  SecureMap_SetMachineIdentity("abc");
  EXPECT_EQ(SecureSave_MachineHeader(),
            "42cc767757ea1e24011cef83c2160fa457d045d1d26ea08d9088c66041500de54faeb9f8ebba9bd2");
  SecureMap_SetMachineIdentity(nullptr);
  const std::string real = SecureSave_MachineHeader();
  ASSERT_EQ(real.size(), 80u);
  EXPECT_EQ(real.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(SecureMap_MachineIdentity(), "");
}

TEST_F(SecureMap, EmptyMapFileForm) {
  const int32_t m = DsMap_Create();
  EXPECT_EQ(Call("ds_map_secure_save", {Real(m), Str("empty.dat")}).real, 0);
  const std::string bytes = test::ReadFile(save_ + "/empty.dat");
  EXPECT_EQ(bytes, SecureSave_MachineHeader() + "eyB9AA==");  // base64 of "{ }" and its zero
  const double loaded = Call("ds_map_secure_load", {Str("empty.dat")}).real;
  ASSERT_GE(loaded, 0);
  EXPECT_NE(loaded, m);
  EXPECT_EQ(DsMap_Get(int32_t(loaded))->Size(), 0);
  // A number that names no map saves the same text.
  Call("ds_map_secure_save", {Real(50), Str("none.dat")});
  EXPECT_EQ(test::ReadFile(save_ + "/none.dat"), bytes);
}

TEST_F(SecureMap, FileRoundTripGivesAnEqualMap) {
  const int32_t m = Sample();
  ASSERT_GE(m, 0);
  Call("ds_map_secure_save", {Real(m), Str("saves/slot1.dat")});
  const double a = Call("ds_map_secure_load", {Str("saves/slot1.dat")}).real;
  const double b = Call("ds_map_secure_load", {Str("saves/slot1.dat")}).real;
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Encode(int32_t(a)), Encode(m));
  EXPECT_EQ(Encode(int32_t(b)), Encode(m));
  MapEntry* inv = DsMap_Get(int32_t(a))->Find(Str("inv"));
  ASSERT_NE(inv, nullptr);
  EXPECT_NE(inv->value.kind & DS_MARK_MAP, 0u);  // the nested map is a new nested map
}

TEST_F(SecureMap, RefusesEditedHeadersOtherMachinesAndMissingFiles) {
  const int32_t m = Sample();
  Call("ds_map_secure_save", {Real(m), Str("slot.dat")});
  const std::string good = test::ReadFile(save_ + "/slot.dat");
  const int32_t before = DS_CountMaps();
  for (size_t i = 0; i < 80; ++i) {
    std::string bad = good;
    bad[i] = bad[i] == '0' ? '1' : '0';
    test::WriteFile(save_ + "/bad.dat", bad);
    ASSERT_EQ(Call("ds_map_secure_load", {Str("bad.dat")}).real, -1) << i;
  }
  test::WriteFile(save_ + "/short.dat", good.substr(0, 40));
  EXPECT_EQ(Call("ds_map_secure_load", {Str("short.dat")}).real, -1);
  EXPECT_EQ(Call("ds_map_secure_load", {Str("missing.dat")}).real, -1);
  // Damaged base64 after a good header: what decodes does not parse.
  test::WriteFile(save_ + "/damaged.dat", good.substr(0, 90) + "!!!!");
  EXPECT_EQ(Call("ds_map_secure_load", {Str("damaged.dat")}).real, -1);
  EXPECT_EQ(DS_CountMaps(), before);  // no map made by a refused load

  SecureMap_SetMachineIdentity("another-machine");
  EXPECT_EQ(Call("ds_map_secure_load", {Str("slot.dat")}).real, -1);
}

TEST_F(SecureMap, BufferRoundTrip) {
  const int32_t m = Sample();
  const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
  EXPECT_EQ(Call("ds_map_secure_save_buffer", {Real(m), Real(buffer)}).real, 0);
  IBuffer* b = Buffer_Get(buffer);
  b->Seek(BUFFER_SEEK_START, 0);
  const double loaded = Call("ds_map_secure_load_buffer", {Real(buffer)}).real;
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Encode(int32_t(loaded)), Encode(m));
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {Real(99)}).real, -1);
  // An edited header in the buffer is refused.
  b->data[5] = b->data[5] == 'a' ? 'b' : 'a';
  b->Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {Real(buffer)}).real, -1);
  // A bad buffer on save raises the buffer table's error.
  try {
    Call("ds_map_secure_save_buffer", {Real(m), Real(42)});
    ADD_FAILURE() << "no error raised";
  } catch (const KZTKLException& e) {
    EXPECT_STREQ(e.Message(), "Illegal Buffer Index 42");
  }
}

}  // namespace

namespace {

// Every byte that cannot start or stand alone in UTF-8, in keys and values, beside the quotes
// and backslashes the printer escapes and at the end of the text, reads back as written.
TEST_F(SecureMap, InvalidUtf8BytesRoundTrip) {
  const int32_t m = DsMap_Create();
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    const std::string key = std::string("k") + c;
    const std::string value = std::string(1, c) + "\"" + c + "\\" + c + "/" + c;
    ASSERT_TRUE(DsMap_AddString(m, key.c_str(), value.c_str()));
  }
  Call("ds_map_secure_save", {Real(m), Str("bytes.dat")});
  const double loaded = Call("ds_map_secure_load", {Str("bytes.dat")}).real;
  ASSERT_GE(loaded, 0);
  CDS_Map* back = DsMap_Get(static_cast<int32_t>(loaded));
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    MapEntry* e = back->Find(Str((std::string("k") + c).c_str()));
    ASSERT_NE(e, nullptr) << "key byte " << b;
    EXPECT_EQ(std::string(RValue_StringOrEmpty(e->value)),
              std::string(1, c) + "\"" + c + "\\" + c + "/" + c)
        << "byte " << b;
  }
  EXPECT_EQ(Encode(static_cast<int32_t>(loaded)), Encode(m));
}

}  // namespace

}  // namespace secure_map_test
