// The ds text forms: exact hex vectors, stream growth, the older record versions and the map's
// colon text, and inflate.
#include "data/ds_stream.h"

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "ds_support.h"

using namespace test;

namespace {

using DsStreamTest = DsFixture;

std::string WriteOf(const char* name, double handle) {
  return Text(Ds(name, {Real(handle)}));
}

TEST_F(DsStreamTest, ContainerTextsMatchTheirByteRecords) {
  double list = DsReal("ds_list_create");
  EXPECT_EQ(WriteOf("ds_list_write", list), "2F01000000000000");
  Ds("ds_list_add", {Real(list), Real(1.0), Str("abc")});
  EXPECT_EQ(WriteOf("ds_list_write", list),
            "2F0100000200000000000000000000000000F03F0100000003000000616263");

  EXPECT_EQ(WriteOf("ds_stack_write", DsReal("ds_stack_create")), "6700000000000000");
  double grid = DsReal("ds_grid_create", {Real(2), Real(1)});
  EXPECT_EQ(WriteOf("ds_grid_write", grid),
            std::string("5B020000") + "02000000" + "01000000" + std::string(48, '0'));
}

TEST_F(DsStreamTest, ListReadsLowerCaseAndDropsMarks) {
  double list = DsReal("ds_list_create");
  Ds("ds_list_read",
     {Real(list), Str("2f0100000200000000000000000000000000f03f0100000003000000616263")});
  ASSERT_EQ(DsReal("ds_list_size", {Real(list)}), 2);
  EXPECT_EQ(DsReal("ds_list_find_value", {Real(list), Real(0)}), 1.0);
  EXPECT_EQ(Text(Ds("ds_list_find_value", {Real(list), Real(1)})), "abc");

  double other = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(list), Real(other)});
  Ds("ds_list_mark_as_list", {Real(list), Real(2)});
  RValue text = Ds("ds_list_write", {Real(list)});
  double copy = DsReal("ds_list_create");
  Ds("ds_list_read", {Real(copy), text});
  EXPECT_EQ(Ds("ds_list_is_list", {Real(copy), Real(2)}).real, 0.0);
  EXPECT_EQ(DsReal("ds_list_find_value", {Real(copy), Real(2)}), other);
}

TEST_F(DsStreamTest, StreamGrowsByDoublingOrToFit) {
  CStream s(0);
  s.WriteInt32(7);
  EXPECT_EQ(s.GetSize(), 4);
  s.WriteDouble(1.5);
  EXPECT_EQ(s.GetSize(), 12);
  s.WriteInt32(1);
  EXPECT_EQ(s.GetSize(), 24);
  char* hex = s.ToHex();
  EXPECT_STREQ(hex, "07000000000000000000F83F01000000");
  MemoryManager_Free(hex);
  // Reading past the end gives 0 without moving.
  s.Seek(10, 0);
  EXPECT_EQ(s.ReadInt32(), 0x00013FF8);
  s.Seek(0, 2);
  EXPECT_EQ(s.ReadInt64(), 0);
  EXPECT_EQ(s.GetPosition(), 24);
}

TEST_F(DsStreamTest, FromHexStopsAtTheFirstNonDigitPair) {
  CStream s(0);
  s.FromHex("0aFFzz11");
  EXPECT_EQ(s.GetSize(), 2);
  EXPECT_EQ(s.Data()[0], 0x0A);
  EXPECT_EQ(s.Data()[1], 0xFF);
  s.FromHex("ABC");  // the odd last digit is ignored
  EXPECT_EQ(s.GetSize(), 1);
}

// Builds a record with a header and body, as hex.
std::string Record(const std::function<void(CStream&)>& fill) {
  CStream s(0);
  fill(s);
  char* hex = s.ToHex();
  std::string text = hex != nullptr ? hex : "";
  MemoryManager_Free(hex);
  return text;
}

TEST_F(DsStreamTest, Version2ArraysCarryRows) {
  double list = DsReal("ds_list_create");
  std::string flat = Record([](CStream& s) {
    s.WriteInt32(302);
    s.WriteInt32(1);
    s.WriteInt32(VALUE_ARRAY);
    s.WriteInt32(1);  // one row: a flat array
    s.WriteInt32(2);
    s.WriteInt32(VALUE_REAL);
    s.WriteDouble(4);
    s.WriteInt32(VALUE_REAL);
    s.WriteDouble(5);
  });
  Ds("ds_list_read", {Real(list), Str(flat.c_str())});
  RValue a = Ds("ds_list_find_value", {Real(list), Real(0)});
  ASSERT_EQ(a.Kind(), VALUE_ARRAY);
  ASSERT_EQ(a.arr->length, 2);
  EXPECT_EQ(a.arr->items[1].real, 5);

  std::string rows = Record([](CStream& s) {
    s.WriteInt32(302);
    s.WriteInt32(1);
    s.WriteInt32(VALUE_ARRAY);
    s.WriteInt32(2);  // two rows: an array of arrays
    s.WriteInt32(1);
    s.WriteInt32(VALUE_REAL);
    s.WriteDouble(1);
    s.WriteInt32(0);
  });
  Ds("ds_list_read", {Real(list), Str(rows.c_str())});
  RValue b = Ds("ds_list_find_value", {Real(list), Real(0)});
  ASSERT_EQ(b.Kind(), VALUE_ARRAY);
  ASSERT_EQ(b.arr->length, 2);
  ASSERT_EQ(b.arr->items[0].Kind(), VALUE_ARRAY);
  EXPECT_EQ(b.arr->items[0].arr->length, 1);
  EXPECT_EQ(b.arr->items[1].arr->length, 0);
}

TEST_F(DsStreamTest, DeeplyNestedArraysWriteTextsThatReadBack) {
  // Around the reader's depth limit: whatever the writer keeps, the reader must take whole.
  for (int depth : {1022, 1023, 1024, 1025}) {
    RValue deep = ArrayOf({Real(1)});
    for (int i = 1; i < depth; ++i)
      deep = ArrayOf({deep});
    double list = DsReal("ds_list_create");
    Ds("ds_list_add", {Real(list), deep});
    RValue text = Ds("ds_list_write", {Real(list)});
    double back = DsReal("ds_list_create");
    Ds("ds_list_read", {Real(back), text});
    ASSERT_EQ(DsReal("ds_list_size", {Real(back)}), 1) << depth;
    EXPECT_EQ(Text(Ds("ds_list_write", {Real(back)})), Text(text)) << depth;
  }
}

TEST_F(DsStreamTest, PointersNeverCrossTheTextForm) {
  int local = 0;
  CStream s(0);
  WriteValue(s, Ptr(&local));
  char* hex = s.ToHex();
  EXPECT_STREQ(hex, "030000000000000000000000");  // kind 3, payload 0
  MemoryManager_Free(hex);

  // A record claiming a pointer reads as undefined.
  CStream in(0);
  in.FromHex("0300000078563412FFFFFFFF");
  RValue v;
  ASSERT_TRUE(ReadValue(v, in, DS_READ_V3));
  EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
}

TEST_F(DsStreamTest, UnsupportedKindsWriteOnlyTheirKind) {
  TErrStreamConsole capture;
  tagIConsole* previous = DebugConsole;
  DebugConsole = &capture;
  CStream s(0);
  WriteValue(s, Kind(VALUE_VEC3));
  EXPECT_EQ(s.GetPosition(), 4);
  s.Seek(0, 0);
  RValue v = Real(3);
  EXPECT_TRUE(ReadValue(v, s, DS_READ_V3));
  EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
  DebugConsole = previous;
  EXPECT_NE(std::string(capture.Text()).find("Attempting to WriteValue for unsupported type 4"),
            std::string::npos);
  EXPECT_NE(std::string(capture.Text()).find("Attempting to ReadValue for unsupported type 4"),
            std::string::npos);
}

TEST_F(DsStreamTest, LegacyRecordsNeverYieldReferences) {
  // kind, double, string: a real keeps its number; anything else becomes the text.
  std::string text = Record([](CStream& s) {
    s.WriteInt32(303);
    s.WriteInt32(2);
    s.WriteInt32(VALUE_REAL);
    s.WriteDouble(2.5);
    s.WriteString("");
    s.WriteInt32(VALUE_ARRAY);
    s.WriteDouble(123456.0);
    s.WriteString("row");
  });
  double list = DsReal("ds_list_create");
  Ds("ds_list_read", {Real(list), Str(text.c_str()), Real(1)});
  ASSERT_EQ(DsReal("ds_list_size", {Real(list)}), 2);
  EXPECT_EQ(DsReal("ds_list_find_value", {Real(list), Real(0)}), 2.5);
  EXPECT_EQ(Text(Ds("ds_list_find_value", {Real(list), Real(1)})), "row");
}

// A version-1 list holding a null: read, written (as version 3) and read again, its records
// come back byte for byte and the null stays null.
TEST_F(DsStreamTest, Version1NullRecordWritesBackTheSameRecords) {
  auto text = [](int32_t header) {
    return Record([&](CStream& s) {
      s.WriteInt32(header);
      s.WriteInt32(2);
      s.WriteInt32(VALUE_NULL);
      s.WriteInt32(VALUE_REAL);
      s.WriteDouble(1.5);
    });
  };
  double list = DsReal("ds_list_create");
  Ds("ds_list_read", {Real(list), Str(text(301).c_str())});
  ASSERT_EQ(DsReal("ds_list_size", {Real(list)}), 2);
  const std::string written = WriteOf("ds_list_write", list);
  EXPECT_EQ(written, text(303));
  double again = DsReal("ds_list_create");
  Ds("ds_list_read", {Real(again), Str(written.c_str())});
  EXPECT_EQ(Ds("ds_list_find_value", {Real(again), Real(0)}).Kind(), VALUE_NULL);
  EXPECT_EQ(WriteOf("ds_list_write", again), written);
}

// Header words far from any version (near INT32_MIN and INT32_MAX) are refused.
TEST_F(DsStreamTest, HeaderWordsAtTheEdgesAreRefused) {
  for (int32_t header : {INT32_MIN, INT32_MIN + 1, INT32_MAX, -301}) {
    for (int32_t kind = 1; kind <= 6; ++kind)
      EXPECT_EQ(DsRead_ModeForHeader(header, kind, false), -1) << header << " " << kind;
  }
}

TEST_F(DsStreamTest, MapColonText) {
  double m = DsReal("ds_map_create");
  Ds("ds_map_read", {Real(m), Str("0:3FF0000000000000:4000000000000000")});
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Real(1)}), 2.0);
  Ds("ds_map_read", {Real(m), Str("3:616263:78")});
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 1);
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), Str("abc")})), "x");
  // Short numeric fields fill the high bytes; repeated keys give two entries.
  Ds("ds_map_read", {Real(m), Str("1:61:4000,1:61:3FF0")});
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 2);
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("a")}), 2.0);
  // A field that is not hexadecimal or is too long leaves the map empty.
  for (const char* bad : {"0:3FF0000000000000:40000000000000001", "1:6g:00", "4:00:00", "0:"}) {
    Ds("ds_map_read", {Real(m), Str(bad)});
    EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 0) << bad;
  }
}

TEST_F(DsStreamTest, ZDecompressStreamInflatesAPrefixedBlock) {
  const char* message = "hello hello hello hello, inflated";
  uLongf packedSize = compressBound(strlen(message));
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(message),
                     strlen(message)),
            Z_OK);
  CStream src(0);
  src.WriteInt32(static_cast<int32_t>(packedSize));
  src.Write(packed.data(), static_cast<int64_t>(packedSize));
  src.Seek(0, 0);
  CStream* out = src.ZDecompressStream();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0);
  ASSERT_GE(out->GetSize(), static_cast<int64_t>(strlen(message)));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->Data()), strlen(message)), message);
  delete out;

  CStream junk(0);
  junk.WriteInt32(4);
  junk.WriteInt32(0x12345678);
  junk.Seek(0, 0);
  EXPECT_EQ(junk.ZDecompressStream(), nullptr);
}

}  // namespace
