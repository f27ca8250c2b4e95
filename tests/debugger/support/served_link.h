// A fixture whose link serves a loopback server on a port the system picks, as `-debugger 0`
// would make it: the tests reach it through DebugClient and serve it with Debug_Tick (or its
// Debugger Thread).
#pragma once

#include "debugger/debug_link.h"
#include "host/command_line.h"
#include "vm/support/vm_fixture.h"

namespace debugtest {

class ServedLink : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Debug_ResetState();
    g_Switches.debuggerPort = 0;
    Debug_InitRemoteInterface();
    g_Switches.debuggerPort = -1;
  }
  void TearDown() override {
    Debug_ShutdownRemoteInterface();
    VMFixture::TearDown();
  }
};

}  // namespace debugtest
