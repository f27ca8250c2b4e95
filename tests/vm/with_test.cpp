// The with-statement over instances of a real room and object table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/object.h"
#include "room/room.h"
#include "runtime/function.h"
#include "vm/support/vm_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace with_test {

namespace {

std::vector<std::string> g_seen;

std::string Id(CInstance* instance) { return instance != nullptr ? std::to_string(instance->id) : "none"; }

void B_WhoAmI(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
  g_seen.push_back(Id(self) + "/" + Id(other));
  result.Free();
}

class WithStatement : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Register("whoami", B_WhoAmI, 0);
    g_seen.clear();
    room_ = std::make_unique<CRoom>();
    Room_SetCurrent(room_.get());
    object_ = Object_Add("obj_p", -1);
    other_ = Object_Add("obj_q", -1);
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    room_.reset();
    Object_FreeAll();
    VMFixture::TearDown();
  }

  // The object's instances in its list order.
  std::vector<CInstance*> ListOrder(int32_t object) {
    std::vector<CInstance*> out;
    for (CInstance* i = Object_Get(object)->firstInstance; i != nullptr; i = i->objectNext) out.push_back(i);
    return out;
  }

  std::vector<std::string> RunWith(int32_t target, CInstance* self, const char* exitForm = "") {
    g_seen.clear();
    std::string program = "push.i " + std::to_string(target) +
                          "\npushenv end\nbody: call.i whoami argc=0\npopz.v\n" + exitForm +
                          "end: popenv body\nafter: call.i whoami argc=0\npopz.v\nexit.e\n";
    RValue r;
    VM_ExecuteCode(Code(program), self, nullptr, &r, 0, nullptr);
    return g_seen;
  }

  std::unique_ptr<CRoom> room_;
  int32_t object_ = -1, other_ = -1;
};

TEST_F(WithStatement, RunsEachInstanceInCollectionOrder) {
  CInstance* caller = Instance_Create(0, 0, other_);
  CInstance* p = Instance_Create(0, 0, object_);
  std::string me = Id(caller);
  EXPECT_EQ(RunWith(object_, caller), (std::vector<std::string>{Id(p) + "/" + me, me + "/none"}));

  Instance_Create(0, 0, object_);
  std::vector<CInstance*> two = ListOrder(object_);
  EXPECT_EQ(RunWith(object_, caller),
            (std::vector<std::string>{Id(two[0]) + "/" + me, Id(two[1]) + "/" + me, me + "/none"}));

  Instance_Create(0, 0, object_);
  std::vector<CInstance*> three = ListOrder(object_);
  EXPECT_EQ(RunWith(object_, caller),
            (std::vector<std::string>{Id(three[2]) + "/" + me, Id(three[1]) + "/" + me,
                                      Id(three[0]) + "/" + me, me + "/none"}));
  // Leaving from inside the loop restores self and other at once.
  EXPECT_EQ(RunWith(object_, caller, "popenv body imm=0xF0\nb after\n"),
            (std::vector<std::string>{Id(three[2]) + "/" + me, me + "/none"}));
}

TEST_F(WithStatement, AnObjectTakesItsDescendantsInstancesInTheOrderTheyJoined) {
  const int32_t child = Object_Add("obj_c", object_);
  CInstance* caller = Instance_Create(0, 0, other_);
  CInstance* c = Instance_Create(0, 0, child);
  CInstance* p = Instance_Create(0, 0, object_);
  const std::string me = Id(caller);
  EXPECT_EQ(RunWith(object_, caller),
            (std::vector<std::string>{Id(c) + "/" + me, Id(p) + "/" + me, me + "/none"}));
  EXPECT_EQ(RunWith(child, caller), (std::vector<std::string>{Id(c) + "/" + me, me + "/none"}));
}

TEST_F(WithStatement, MissingTargetsSkipTheBlock) {
  CInstance* caller = Instance_Create(0, 0, other_);
  CInstance* gone = Instance_Create(0, 0, object_);
  Instance_MarkDestroyed(gone);
  std::string me = Id(caller) + "/none";
  EXPECT_EQ(RunWith(gone->id, caller), std::vector<std::string>{me});
  EXPECT_EQ(RunWith(object_, caller), std::vector<std::string>{me});
  EXPECT_EQ(RunWith(-4, caller), std::vector<std::string>{me});
  EXPECT_EQ(RunWith(caller->id, caller), (std::vector<std::string>{Id(caller) + "/" + Id(caller), me}));
  EXPECT_EQ(ErrorOf(Code("push.i -5\npushenv end\nend: popenv end\n")).find("Cannot use global in with statement"), 0u);
}

TEST_F(WithStatement, AForgedOrOverwrittenFrameIsAnError) {
  CInstance* caller = Instance_Create(0, 0, other_);
  (void)caller;
  EXPECT_NE(ErrorOf(Code("push.i 12345\npopenv next\nnext: exit.e\n")).find("popenv without its with statement"),
            std::string::npos);
  // The body overwrites the with number with another integer.
  std::string program = "push.i -1\npushenv end\nbody: popz.i\npush.i 7\nend: popenv body\n";
  EXPECT_NE(ErrorOf(Code(program)).find("popenv without its with statement"), std::string::npos);
}

}  // namespace

}  // namespace with_test
