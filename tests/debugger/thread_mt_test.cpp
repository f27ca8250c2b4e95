// The Debugger Thread: while the main thread holds "DsMutex" and waits in a modal dialog, the
// thread serves status and data-structure requests (the structures answered as missing, since
// it only tries the lock), and Debug_StopThread joins it without a deadlock.
#include <gtest/gtest.h>

#include "data/ds.h"
#include "debugger/debug_link.h"
#include "debugger/support/debug_client.h"
#include "debugger/support/served_link.h"
#include "host/runner.h"
#include "support/wait_until.h"

namespace {

using debugtest::Get32;
using debugtest::Words;

class DebuggerThread : public debugtest::ServedLink {
 protected:
  void SetUp() override {
    ServedLink::SetUp();
    DS_Init();
  }
  void TearDown() override {
    Debug_ShutdownRemoteInterface();  // before the structures its thread may read go
    DS_Shutdown();
    ServedLink::TearDown();
  }
};

TEST_F(DebuggerThread, ServesWhileTheMainThreadHoldsDsMutexInADialog) {
  const int32_t list = DsList_Create();
  DsList_Find(list)->Add(RValue_Real(7));
  ASSERT_GT(Debug_ServerPort(), 0);
  {
    // The main thread serves the handshake.
    debugtest::DebugClient connecting([] { Debug_Tick(); });
    ASSERT_TRUE(connecting.Attach(Debug_ServerPort()));
    ASSERT_TRUE(test::WaitUntil([] { return Debug_IsConnected(); }, [] { Debug_Tick(); }));
    // A status on the main thread: the list reads as it is.
    std::vector<uint8_t> dump = connecting.Ask(13, Words({1, 0, static_cast<uint32_t>(list), 0}));
    EXPECT_EQ(Get32(dump, 16), 1u) << "the list's element count";

    const int32_t runsBefore = Debug_ThreadRuns();
    {
      DsMutex_Lock held;  // an event running under the lock opens a dialog
      Debug_StartThread();
      EXPECT_EQ(Debug_ThreadRuns(), runsBefore + 1);
      // The dialog holds the main thread (here: waiting for the replies, serving nothing); the
      // Debugger Thread answers.
      connecting.SetPump({});
      const std::vector<uint8_t> status = connecting.Ask(1, Words({4321, 0}));
      dump = connecting.Ask(13, Words({1, 0, static_cast<uint32_t>(list), 0}));
      EXPECT_EQ(Get32(status, 4), 4321u) << "echo";
      EXPECT_EQ(Get32(dump, 16), 0xFFFFFFFFu) << "DsMutex is taken: answered as missing";
      Debug_StopThread();
      connecting.SetPump([] { Debug_Tick(); });
    }
    // Back on the main thread the list is there again.
    dump = connecting.Ask(13, Words({1, 0, static_cast<uint32_t>(list), 0}));
    EXPECT_EQ(Get32(dump, 16), 1u);
  }
  // The client went: the main thread sees the disconnect.
  EXPECT_TRUE(test::WaitUntil([] { return !Debug_IsConnected(); }, [] { Debug_Tick(); }));
}

}  // namespace
