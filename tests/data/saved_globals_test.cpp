// Saved globals written into a real byte buffer and read back.
#include <gtest/gtest.h>

#include <string>

#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/value_support.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace saved_globals_test {

namespace {

using test::ErrorOf;
using test::Real;

class SavedGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager_Init();
    RefCount_CreateLock();
    GC_Init();
    Variable_InitNameTables(3, 3);
    global_ = KZObjectBase_Allocate(3, VALUE_UNSET, OBJECT_STRUCT, false);
    Variable_SetGlobalObject(global_);
    Variable_SetGlobalCount(3);
    Variable_InitGlobalFlags();
  }
  void TearDown() override {
    Variable_AccessShutdown();
    Variable_SlotShutdown();
    Variable_FreeNameTables();
    Error_Shutdown();
    Array_FreeAll();
    Value_Shutdown();
  }

  RValue* Global(int32_t i) { return global_->GetOrCreateVariable(100000 + i); }

  KZObjectBase* global_ = nullptr;
};

TEST_F(SavedGlobalsTest, RoundTripThroughABuffer) {
  *Global(0) = Real(1.5);
  RValue_SetString(*Global(1), "saved");
  RValue_SetNewArray(*Global(2), 2);
  Global(2)->arr->items[1] = Real(9);
  Buffer_Standard buffer(16, BUFFER_GROW, 1);
  ASSERT_TRUE(Variable_WriteSavedGlobals(buffer));

  Global(0)->Free();
  Global(1)->Free();
  Global(2)->Free();
  buffer.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(Variable_ReadSavedGlobals(buffer));
  EXPECT_EQ(Global(0)->real, 1.5);
  EXPECT_STREQ(RValue_StringOrEmpty(*Global(1)), "saved");
  ASSERT_EQ(Global(2)->Kind(), VALUE_ARRAY);
  EXPECT_EQ(Global(2)->arr->items[1].real, 9);
}

TEST_F(SavedGlobalsTest, ChangedCountIsReported) {
  *Global(0) = Real(7);
  Buffer_Standard buffer(16, BUFFER_GROW, 1);
  ASSERT_TRUE(Variable_WriteSavedGlobals(buffer));
  Variable_SetGlobalCount(2);
  buffer.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(ErrorOf([&] { Variable_ReadSavedGlobals(buffer); }), "Save game format has changed");

  // Suppressed, the current number of values is still read.
  Global(0)->Free();
  buffer.Seek(BUFFER_SEEK_START, 0);
  ErrorSuppressScope quiet;
  EXPECT_TRUE(Variable_ReadSavedGlobals(buffer));
  EXPECT_TRUE(Error_Occurred());
  EXPECT_EQ(Global(0)->real, 7);
}

// Without a global object the values are read past and the flag table is still read, so what
// follows the section is read where it lies.
TEST_F(SavedGlobalsTest, WithoutAGlobalObjectTheFlagTableIsStillRead) {
  *Global(0) = Real(1.5);
  Buffer_Standard buffer(16, BUFFER_GROW, 1);
  ASSERT_TRUE(Variable_WriteSavedGlobals(buffer));  // three values, then the flag table
  RValue sentinel = Real(77);
  buffer.WriteTyped(BUFFER_S32, sentinel);
  Variable_SetGlobalObject(nullptr);
  for (bool written : {true, false}) {
    SCOPED_TRACE(written ? "values written by a game with a global object" : "none written");
    if (!written) {
      buffer.Seek(BUFFER_SEEK_START, 0);
      ASSERT_TRUE(Variable_WriteSavedGlobals(buffer));  // count 0, then the flag table
      buffer.WriteTyped(BUFFER_S32, sentinel);
      Variable_SetGlobalCount(0);
    }
    const int32_t size = buffer.position;
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(Variable_ReadSavedGlobals(buffer));
    RValue after;
    buffer.ReadTyped(BUFFER_S32, after);
    EXPECT_EQ(RValue_ToReal(after), 77);
    EXPECT_EQ(buffer.position, size);
  }
  Variable_SetGlobalObject(global_);
}

TEST_F(SavedGlobalsTest, DamagedRecordsFailWithAnError) {
  // Count 3 and nothing after it; then a flag table longer than the data.
  Buffer_Standard shortBuffer(16, BUFFER_GROW, 1);
  RValue three = Real(3);
  shortBuffer.WriteTyped(BUFFER_S32, three);
  shortBuffer.Seek(BUFFER_SEEK_START, 0);
  EXPECT_NE(ErrorOf([&] { Variable_ReadSavedGlobals(shortBuffer); }), "");

  Buffer_Standard buffer(16, BUFFER_GROW, 1);
  Variable_SetGlobalCount(0);
  RValue zero = Real(0), huge = Real(1 << 30);
  buffer.WriteTyped(BUFFER_S32, zero);
  buffer.WriteTyped(BUFFER_S32, huge);
  buffer.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(ErrorOf([&] { Variable_ReadSavedGlobals(buffer); }), "Save game format has changed");
}

}  // namespace

}  // namespace saved_globals_test
