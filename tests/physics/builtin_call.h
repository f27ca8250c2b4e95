// Calls of the physics built-ins through the registry, as compiled code makes them, with the
// error text and the result a call leaves.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/particles.h"
#include "physics_fixture.h"
#include "runtime/function.h"

namespace physicstest {

// What one call gave: the error text ("" when none) and the result (NaN when the built-in left
// it undefined).
struct Outcome {
  std::string error;
  double result = std::nan("");
};

class BuiltinTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Function_Physics_Register();
  }
  void TearDown() override {
    Error_SetSuppressed(false);
    Error_ClearOccurred();
    PhysicsTest::TearDown();
  }

  // Runs the built-in with errors suppressed for its result; when it reported, runs it again
  // with errors raised for the text (a failed check changes nothing, so twice is the same).
  Outcome Call(const char* name, std::vector<double> args, CInstance* self = nullptr,
               CInstance* other = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    std::vector<RValue> values(args.size());
    std::vector<RValue*> pointers;
    for (size_t k = 0; k < args.size(); ++k) {
      RValue_SetReal(values[k], args[k]);
      pointers.push_back(&values[k]);
    }
    auto run = [&] {
      RValue result;
      Function_CallByIndex(self, other, result, static_cast<int32_t>(args.size()), id,
                           pointers.data());
      return result.Kind() == VALUE_REAL ? result.real : std::nan("");
    };
    Outcome o;
    Error_ClearOccurred();
    const bool was = Error_SetSuppressed(true);
    o.result = run();
    Error_SetSuppressed(was);
    if (Error_Occurred()) {
      Error_ClearOccurred();
      o.error = ErrorOf(run);
    }
    return o;
  }
  // The result of a call that must not report.
  double Real(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    const Outcome o = Call(name, std::move(args), self);
    EXPECT_EQ(o.error, "") << name;
    return o.result;
  }
  CPhysicsParticleSystem& Particles() { return *room_->physicsWorld->particles; }
};

}  // namespace physicstest
