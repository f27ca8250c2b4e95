// The asynchronous-event stage of the game step and its connections to networking.
#include "host/async_delivery.h"

#include "data/async_events.h"
#include "data/async_save_load.h"
#include "data/ds.h"
#include "host/frame_events.h"
#include "host/frame_services.h"
#include "net/http.h"
#include "net/network.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// A script exception that escapes an asynchronous event has left the pass with its locks
// released and its record freed; here it becomes the unhandled-exception report.
void DeliveryStage() {
  try {
    Run_ProcessAsyncEvents();
  } catch (const KZTKLException& e) {
    Error_ReportUnhandledException(e.value);
  }
}

void PostNetworkMapAndBuffer(int32_t map, int32_t buffer, int32_t kind) {
  AsyncEvent_PostMapAndBuffer(map, kind, buffer);
}

}  // namespace

void AsyncDelivery_Install() {
  Frame_Services().asyncEvents = DeliveryStage;
  AsyncEvent_Hooks().performEvent = Perform_AsyncEvent;
  AsyncEvent_Hooks().httpTick = Http_Tick;
  NetworkEventHooks& network = Network_EventHooks();
  network.postMap = AsyncEvent_PostMap;
  network.postMapAndBuffer = PostNetworkMapAndBuffer;
  for (const QueuedNetworkEvent& e : Network_TakeQueuedEvents())
    AsyncEvent_PostMapAndBuffer(e.map, kNetworkEventKind, e.buffer);
}

void AsyncDelivery_Shutdown() {
  // The producers stop before their records go.
  Http_Shutdown();
  AsyncEvent_Shutdown();
  AsyncSaveLoad_Reset();
}
