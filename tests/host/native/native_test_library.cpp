// The native library the native-call tests load: a call counter, a null text, an adder for the
// extension fixture, and a "RegisterCallbacks" export whose services a thread of the library
// uses. The call-shape exports are generated beside it.
#include <atomic>
#include <thread>

#include "host/extension_callbacks.h"

namespace {

std::atomic<int> g_calls{0};
ExtensionPostMapFn g_post = nullptr;
ExtensionCreateMapFn g_create = nullptr;
ExtensionAddRealFn g_addReal = nullptr;
ExtensionAddStringFn g_addString = nullptr;

}  // namespace

extern "C" void native_test_count() { ++g_calls; }

extern "C" double native_test_calls() { return g_calls.load(); }

extern "C" const char* native_test_null_text() {
  ++g_calls;
  return nullptr;
}

extern "C" double ext_add(double a, double b) {
  ++g_calls;
  return a + b;
}

extern "C" void native_test_RegisterCallbacks(ExtensionPostMapFn post, ExtensionCreateMapFn create,
                                              ExtensionAddRealFn addReal,
                                              ExtensionAddStringFn addString) {
  g_post = post;
  g_create = create;
  g_addReal = addReal;
  g_addString = addString;
}

// Posts a map of kind 70 from a thread of the library's own: {"from": "thread", "value": v,
// "added": v + 1, "note": "later"}. 1 when the services were registered.
extern "C" double native_test_post(double value) {
  if (g_post == nullptr) return 0;
  std::thread worker([value] {
    const int map = g_create(2, "from", 0.0, "thread", "value", value, static_cast<const char*>(nullptr));
    g_addReal(map, "added", value + 1);
    g_addString(map, "note", "later");
    g_post(map, 70);
  });
  worker.join();
  return 1;
}
