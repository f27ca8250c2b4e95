// Fixture of the instance tests: the event fixture with the instance built-ins registered, ids
// counting from 100000, and an object whose Pre-Create, Create, Destroy and Clean Up log.
#pragma once

#include <string>
#include <vector>

#include "event_fixture.h"
#include "host/instance_commands.h"
#include "support/registry_call.h"

namespace hosttest {

class InstanceFixture : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    InstanceCommands_Register();
    Instance_LastId() = 100000;
    object_ = Object(
        "obj", {{EVENT_PRECREATE, 0}, {EVENT_CREATE, 0}, {EVENT_DESTROY, 0}, {EVENT_CLEANUP, 0}});
  }

 public:
  RValue CallValue(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    return test::RegistryCall(name, std::move(args), self);
  }
  // The same, the result as a real.
  double Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    return CallValue(name, std::move(args), self).real;
  }
  std::vector<int32_t> ActiveIds() const {
    std::vector<int32_t> ids;
    for (CInstance* i = room_->activeFirst; i != nullptr; i = i->roomNext)
      ids.push_back(i->id);
    return ids;
  }
  // The event types the log holds for an instance, in order.
  std::vector<int32_t> TypesOf(int32_t id) {
    std::vector<int32_t> types;
    for (const auto& r : Log())
      if (r.self == id) types.push_back(r.type);
    return types;
  }
  int32_t object_ = -1;
};

}  // namespace hosttest
