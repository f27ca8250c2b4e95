// Buffer table and buffer_* built-ins: slot reuse and growth, argument checks and their error
// texts, file round trips through the save area, base64, digests and zlib through real zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/files_fixture.h"
#include "runtime/error.h"
#include "runtime/value_support.h"

namespace {

using test::Real;
using test::Str;

// Calls a buffer built-in; a raised runtime error is caught and its text kept.
struct Call {
  RValue result;
  std::string error;
};

Call Invoke(const char* name, std::vector<RValue> args) {
  Call c;
  c.error = test::ErrorOf([&] { test::RunBuiltin(c.result, Buffer_FindRoutine, name, args); });
  return c;
}

double Num(const Call& c) {
  EXPECT_EQ(c.error, "");
  return c.result.Kind() == VALUE_REAL ? c.result.real : std::nan("");
}

class BufferBuiltins : public test::FilesFixture {
 protected:
  void SetUp() override {
    test::FilesFixture::SetUp();
    MemoryManager_Init();
    RefCount_CreateLock();
    Buffer_Init();
  }
  void TearDown() override {
    Buffer_Shutdown();
    Value_Shutdown();
    Error_Shutdown();
    Function_SetRunningName(nullptr);
    test::FilesFixture::TearDown();
  }
  double Create(int size, int kind = BUFFER_GROW, int alignment = 1) {
    return Num(Invoke("buffer_create", {Real(size), Real(kind), Real(alignment)}));
  }
};

TEST_F(BufferBuiltins, SlotsAreReusedLowestFirstAndTheTableDoubles) {
  for (int i = 0; i < 32; ++i)
    ASSERT_EQ(Create(4), i);
  EXPECT_EQ(Buffer_Capacity(), 32);
  EXPECT_EQ(Create(4), 32);
  EXPECT_EQ(Buffer_Capacity(), 64);
  Invoke("buffer_delete", {Real(3)});
  EXPECT_EQ(Buffer_Get(3), nullptr);
  EXPECT_EQ(Create(4), 3);
  EXPECT_EQ(Buffer_CountLive(), 33);
  Buffer_DeleteAll();
  EXPECT_EQ(Buffer_CountLive(), 0);
}

TEST_F(BufferBuiltins, CreateChecks) {
  struct Case {
    double size, kind, alignment;
    const char* error;
  } cases[] = {
      {10, 7, 1,
       "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
       "buffer_fast, buffer_vbuffer"},
      {-1, 0, 1, "buffer_create: Illegal size -1"},
      {10, 0, 0, "buffer_create: Illegal alignment size 0"},
      {10, 0, 2048, "buffer_create: Illegal alignment size 2048"},
  };
  for (const Case& c : cases) {
    Call r = Invoke("buffer_create", {Real(c.size), Real(c.kind), Real(c.alignment)});
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.result.real, -1);
  }
  EXPECT_EQ(Buffer_CountLive(), 0);  // no slot kept by a refused creation
  EXPECT_EQ(Create(10, BUFFER_FIXED, 1024), 0);
  EXPECT_EQ(Num(Invoke("buffer_get_alignment", {Real(0)})), 1024);
  EXPECT_EQ(Create(10, BUFFER_FAST, 1), 1);
  EXPECT_EQ(Num(Invoke("buffer_get_type", {Real(1)})), BUFFER_FAST);
}

TEST_F(BufferBuiltins, BadIndexTexts) {
  const char* kIllegal = "Illegal Buffer Index 5";
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"buffer_write", {Real(5), Real(BUFFER_U8), Real(1)}, kIllegal},
      {"buffer_read", {Real(5), Real(BUFFER_U8)}, kIllegal},
      {"buffer_seek", {Real(5), Real(0), Real(0)}, kIllegal},
      {"buffer_get_size", {Real(5)}, kIllegal},
      {"buffer_tell", {Real(5)}, kIllegal},
      {"buffer_md5", {Real(5), Real(0), Real(1)}, kIllegal},
      {"buffer_save", {Real(5), Str("x.bin")}, kIllegal},
      {"buffer_copy",
       {Real(5), Real(0), Real(1), Real(0), Real(0)},
       "Illegal Source Buffer Index 5"},
      {"buffer_copy",
       {Real(0), Real(0), Real(1), Real(5), Real(0)},
       "Illegal Destination Buffer Index 5"},
      {"buffer_copy",
       {Real(0), Real(0), Real(10), Real(0), Real(5)},
       "Source and Destination buffers can't be the same"},
      {"buffer_compress",
       {Real(5), Real(0), Real(1)},
       "Error in buffer_compress(): Illegal Buffer Index"},
      {"buffer_decompress", {Real(5)}, "Error in buffer_compress(): Illegal Buffer Index"},
      {"buffer_get_surface", {Real(0), Real(2), Real(0)}, "surface does not exist 2"},
      {"buffer_set_surface", {Real(0), Real(3), Real(0)}, "surface does not exist 3"},
      {"buffer_create_from_vertex_buffer",
       {Real(0), Real(1), Real(1)},
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer_ext",
       {Real(0), Real(1), Real(1), Real(0), Real(1)},
       "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
      {"buffer_copy_from_vertex_buffer",
       {Real(0), Real(0), Real(1), Real(0), Real(0)},
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      // Every other built-in that takes a buffer index raises the same text for a bad one.
      {"buffer_poke", {Real(5), Real(0), Real(BUFFER_U8), Real(1)}, kIllegal},
      {"buffer_peek", {Real(5), Real(0), Real(BUFFER_U8)}, kIllegal},
      {"buffer_save_ext", {Real(5), Str("x.bin"), Real(0), Real(1)}, kIllegal},
      {"buffer_load_ext", {Real(5), Str("x.bin"), Real(0)}, kIllegal},
      {"buffer_load_partial", {Real(5), Str("x.bin"), Real(0), Real(1), Real(0)}, kIllegal},
      {"buffer_fill", {Real(5), Real(0), Real(BUFFER_U8), Real(1), Real(1)}, kIllegal},
      {"buffer_resize", {Real(5), Real(8)}, kIllegal},
      {"buffer_sha1", {Real(5), Real(0), Real(1)}, kIllegal},
      {"buffer_crc32", {Real(5), Real(0), Real(1)}, kIllegal},
      {"buffer_base64_encode", {Real(5), Real(0), Real(1)}, kIllegal},
      {"buffer_base64_decode_ext", {Real(5), Str("QUI="), Real(0)}, kIllegal},
      {"buffer_get_address", {Real(5)}, kIllegal},
      {"buffer_get_surface", {Real(5), Real(0), Real(0)}, kIllegal},
      {"buffer_set_surface", {Real(5), Real(0), Real(0)}, kIllegal},
  };
  ASSERT_EQ(Create(16), 0);
  for (auto& c : cases)
    EXPECT_EQ(Invoke(c.name, c.args).error, c.error) << c.name;
  // The presets stay when errors are suppressed.
  ErrorSuppressScope quiet;
  EXPECT_EQ(Num(Invoke("buffer_get_size", {Real(5)})), -1);
  EXPECT_EQ(Num(Invoke("buffer_read", {Real(5), Real(BUFFER_U8)})), 0);
  // buffer_delete of a bad index does nothing and says nothing.
  EXPECT_EQ(Invoke("buffer_delete", {Real(9)}).error, "");
}

TEST_F(BufferBuiltins, ExistsAndQueriesTakeLooseArguments) {
  ASSERT_EQ(Create(4), 0);
  struct Case {
    RValue arg;
    bool exists;
  } cases[] = {{Real(0), true},        {Str("0"), true},           {test::Int32(0), true},
               {test::Int64(0), true}, {test::Bool(false), true},  {Real(1), false},
               {Str("zero"), false},   {test::Undefined(), false}, {test::ArrayOf({}), false},
               {Real(-1), false},      {Real(1e300), false}};
  for (auto& c : cases) {
    Call r = Invoke("buffer_exists", {c.arg});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.result.Kind(), VALUE_BOOL);
    EXPECT_EQ(r.result.real != 0, c.exists) << test::TextOf(c.arg);
    EXPECT_EQ(Num(Invoke("buffer_get_type", {c.arg})), c.exists ? BUFFER_GROW : -1);
  }
}

TEST_F(BufferBuiltins, TypedAccessThroughBuiltins) {
  ASSERT_EQ(Create(8, BUFFER_FIXED, 4), 0);
  EXPECT_EQ(Num(Invoke("buffer_write", {Real(0), Real(BUFFER_U16), Real(513)})), 0);
  EXPECT_EQ(Num(Invoke("buffer_tell", {Real(0)})), 2);
  EXPECT_EQ(Num(Invoke("buffer_write", {Real(0), Real(BUFFER_U32), Real(7)})), 0);  // aligned to 4
  EXPECT_EQ(Num(Invoke("buffer_tell", {Real(0)})), 8);
  EXPECT_EQ(Num(Invoke("buffer_write", {Real(0), Real(BUFFER_U8), Real(1)})), -2);  // full
  EXPECT_EQ(Num(Invoke("buffer_seek", {Real(0), Real(BUFFER_SEEK_START), Real(0)})), 0);
  EXPECT_EQ(test::TextOf(Invoke("buffer_read", {Real(0), Real(BUFFER_U16)}).result), "513");
  Call past = Invoke("buffer_read", {Real(0), Real(BUFFER_F64)});
  EXPECT_EQ(past.error, "Attempting to read from outside the buffer, returning 0");
  Call peek = Invoke("buffer_peek", {Real(0), Real(100), Real(BUFFER_U8)});
  EXPECT_EQ(peek.result.Kind(), VALUE_UNDEFINED);
  Invoke("buffer_poke", {Real(0), Real(0), Real(BUFFER_U8), Real(9)});
  EXPECT_EQ(test::TextOf(Invoke("buffer_peek", {Real(0), Real(0), Real(BUFFER_U8)}).result), "9");
  Invoke("buffer_fill", {Real(0), Real(0), Real(BUFFER_U8), Real(0xAB), Real(8)});
  EXPECT_EQ(Buffer_Get(0)->data[4], 0xAB);  // typed fills land on the alignment
  EXPECT_EQ(Buffer_Get(0)->data[7], 0);
  Invoke("buffer_resize", {Real(0), Real(32)});
  EXPECT_EQ(Num(Invoke("buffer_get_size", {Real(0)})), 32);
  EXPECT_EQ(Num(Invoke("buffer_sizeof", {Real(BUFFER_F64)})), 8);
  EXPECT_EQ(Buffer_Write(0, BUFFER_U8, Real(1)), 0);
  EXPECT_EQ(Buffer_WriteBytes(0, "ab", 2), 0);
}

TEST_F(BufferBuiltins, DeleteRefusedWhileInFlight) {
  ASSERT_EQ(Create(4), 0);
  Buffer_Get(0)->inFlight = 2;
  EXPECT_EQ(Invoke("buffer_delete", {Real(0)}).error,
            "Cannot delete buffer, it's in use by 2 others");
  EXPECT_NE(Buffer_Get(0), nullptr);
  Buffer_Get(0)->inFlight = 0;
  Invoke("buffer_delete", {Real(0)});
  EXPECT_EQ(Buffer_Get(0), nullptr);
}

TEST_F(BufferBuiltins, SaveAndLoadGoThroughTheSaveArea) {
  ASSERT_EQ(Create(0), 0);
  for (int i = 0; i < 300; ++i)
    Invoke("buffer_write", {Real(0), Real(BUFFER_U8), Real(i & 0xFF)});
  EXPECT_EQ(Num(Invoke("buffer_save", {Real(0), Str("sub/data.bin")})), 0);
  ASSERT_TRUE(Exists(save_ + "/sub/data.bin"));
  EXPECT_FALSE(Exists(game_ + "/sub/data.bin"));
  EXPECT_EQ(test::ReadFile(save_ + "/sub/data.bin").size(), 300u);

  const double loaded = Num(Invoke("buffer_load", {Str("sub/data.bin")}));
  ASSERT_EQ(loaded, 1);
  IBuffer* b = Buffer_Get(1);
  ASSERT_EQ(b->usedSize, 300);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 300),
            std::string(reinterpret_cast<char*>(Buffer_Get(0)->data), 300));

  // Reads fall back to the game folder; writes never land there.
  Put(game_ + "/bundled.txt", "hello");
  EXPECT_EQ(Num(Invoke("buffer_load", {Str("bundled.txt")})), 2);
  Invoke("buffer_save_ext", {Real(2), Str("part.txt"), Real(1), Real(3)});
  EXPECT_EQ(test::ReadFile(save_ + "/part.txt"), "ell");
  Invoke("buffer_load_partial", {Real(2), Str("part.txt"), Real(1), Real(2), Real(0)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(2)->data), 5), "llllo");

  // A missing file: the console line, -1, no runtime error, no slot kept.
  console_.text.clear();
  Call missing = Invoke("buffer_load", {Str("nowhere.bin")});
  EXPECT_EQ(Num(missing), -1);
  EXPECT_EQ(console_.text, "ERROR!!! :: Failed to open file: nowhere.bin for buffer_load()\n");
  EXPECT_EQ(Buffer_CountLive(), 3);
  // Names outside the sandbox are refused.
  EXPECT_EQ(Num(Invoke("buffer_load", {Str("/etc/hostname")})), -1);
  Invoke("buffer_save", {Real(0), Str(("/" + root_ + "/../escape.bin").c_str())});
  EXPECT_FALSE(Exists(std::filesystem::path(root_).parent_path().string() + "/escape.bin"));
}

TEST_F(BufferBuiltins, Base64AndDigests) {
  ASSERT_EQ(Create(0), 0);
  Buffer_WriteBytes(0, "hello world", 11);
  EXPECT_EQ(test::TextOf(Invoke("buffer_md5", {Real(0), Real(0), Real(11)}).result),
            "5eb63bbbe01eeed093cb22bb8f5acdc3");
  EXPECT_EQ(test::TextOf(Invoke("buffer_sha1", {Real(0), Real(0), Real(11)}).result),
            "2aae6c35c94fcfb415dbe95f408b9ce91ee846ed");
  Call b64 = Invoke("buffer_base64_encode", {Real(0), Real(0), Real(11)});
  EXPECT_EQ(test::TextOf(b64.result), "aGVsbG8gd29ybGQ=");
  const double decoded = Num(Invoke("buffer_base64_decode", {b64.result}));
  ASSERT_EQ(decoded, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(1)->data), 11), "hello world");
  Invoke("buffer_base64_decode_ext", {Real(1), Str("QUI="), Real(2)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(1)->data), 5), "heABo");
  Call address = Invoke("buffer_get_address", {Real(1)});
  EXPECT_EQ(address.result.Kind(), VALUE_PTR);
}

TEST_F(BufferBuiltins, LoadExtCrcAndCopy) {
  ASSERT_EQ(Create(0), 0);
  Buffer_WriteBytes(0, "hello world", 11);
  // The register starts at all ones and is not inverted: the complement of the usual CRC-32.
  EXPECT_EQ(Num(Invoke("buffer_crc32", {Real(0), Real(0), Real(11)})), 4072009338.0);
  ASSERT_EQ(Num(Invoke("buffer_save", {Real(0), Str("hw.bin")})), 0);

  // A fixed buffer takes the whole file at the offset it is given.
  ASSERT_EQ(Create(16, BUFFER_FIXED), 1);
  Invoke("buffer_load_ext", {Real(1), Str("hw.bin"), Real(3)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(1)->data), 14),
            std::string("\0\0\0hello world", 14));

  ASSERT_EQ(Create(8, BUFFER_FIXED), 2);
  EXPECT_EQ(Invoke("buffer_copy", {Real(0), Real(6), Real(5), Real(2), Real(1)}).error, "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(2)->data), 6),
            std::string("\0world", 6));
}

TEST_F(BufferBuiltins, CompressRoundTripsThroughZlib) {
  ASSERT_EQ(Create(0, BUFFER_GROW, 4), 0);
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "line " + std::to_string(i % 17) + "\n";
  Buffer_WriteBytes(0, text.data(), int32_t(text.size()));

  const double packed = Num(Invoke("buffer_compress", {Real(0), Real(0), Real(-1)}));
  ASSERT_EQ(packed, 1);
  IBuffer* p = Buffer_Get(1);
  EXPECT_EQ(p->kind, BUFFER_GROW);
  EXPECT_EQ(p->alignment, 4);
  ASSERT_LT(p->usedSize, int32_t(text.size()));
  // Real zlib reads what we wrote.
  std::vector<uint8_t> out(text.size());
  uLongf outLength = out.size();
  ASSERT_EQ(uncompress(out.data(), &outLength, p->data, uLong(p->usedSize)), Z_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), outLength), text);

  const double unpacked = Num(Invoke("buffer_decompress", {Real(1)}));
  ASSERT_EQ(unpacked, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(2)->data), text.size()), text);

  // Empty buffers and garbage give -1; garbage logs zlib's complaint.
  ASSERT_EQ(Create(0), 3);
  EXPECT_EQ(Num(Invoke("buffer_compress", {Real(3), Real(0), Real(-1)})), -1);
  Buffer_WriteBytes(3, "not a zlib stream", 17);
  console_.text.clear();
  EXPECT_EQ(Num(Invoke("buffer_decompress", {Real(3)})), -1);
  EXPECT_NE(console_.text.find("inflate failed with error:"), std::string::npos) << console_.text;
  EXPECT_EQ(Buffer_CountLive(), 4);
}

TEST_F(BufferBuiltins, DecompressIsBounded) {
  // A few kilobytes of stream that claim far more than the limit allows.
  std::vector<uint8_t> zeros(1 << 20, 0);
  uLongf packedLength = compressBound(uLong(zeros.size()));
  std::vector<uint8_t> packed(packedLength);
  ASSERT_EQ(compress(packed.data(), &packedLength, zeros.data(), uLong(zeros.size())), Z_OK);
  const int32_t previous = Buffer_SetDecompressLimit(64 * 1024);
  ASSERT_EQ(Create(0), 0);
  Buffer_WriteBytes(0, packed.data(), int32_t(packedLength));
  EXPECT_EQ(Num(Invoke("buffer_decompress", {Real(0)})), -1);
  Buffer_SetDecompressLimit(previous);
  EXPECT_EQ(Num(Invoke("buffer_decompress", {Real(0)})), 1);
  EXPECT_EQ(Buffer_Get(1)->usedSize, 1 << 20);
}

TEST_F(BufferBuiltins, CreateFromDataFastKindCopies) {
  auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(3, __FILE__, __LINE__, false));
  block[0] = 1;
  block[1] = 2;
  block[2] = 3;
  const int32_t index = Buffer_CreateFromData(block, 3, true, BUFFER_FAST, 1);
  IBuffer* b = Buffer_Get(index);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->usedSize, 3);
  EXPECT_EQ(b->position, 3);
  EXPECT_EQ(b->data[2], 3);
}

TEST_F(BufferBuiltins, RegistrationListIsComplete) {
  int32_t count = 0;
  const BuiltinListEntry* list = Function_BufferList(&count);
  ASSERT_EQ(count, 40);
  EXPECT_STREQ(list[0].name, "buffer_create");
  EXPECT_STREQ(list[39].name, "buffer_decompress");
  EXPECT_EQ(list[15].argumentCount, 0);  // buffer_async_group_end
}

}  // namespace
