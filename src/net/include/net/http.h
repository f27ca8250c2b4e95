// HTTP requests on worker threads (at most 8 at once, the rest wait oldest first), their
// results delivered as HTTP events (kind 62) by the asynchronous delivery pass, and the six
// http_* built-ins of the File list.
#pragma once

#include <cstdint>

#include "data/async_events.h"

// Start a request. The record takes the id AsyncEvent_NextId() gave just before; when the
// transfer library cannot start ("InternetOpen: ..." on the console) no record is made and no
// event follows. The completion routine builds the final map on the main thread.
void Http_Get(const char* url, AsyncProcessFn completion, AsyncCleanupFn cleanup, void* payload);
void Http_Post(const char* url, const char* body, AsyncProcessFn completion,
               AsyncCleanupFn cleanup, void* payload);
// headerText holds "Name: value\r\n" lines; body may be null.
void Http_Request(const char* url, const char* verb, const char* headerText,
                  const uint8_t* body, int64_t bodyLength, AsyncProcessFn completion,
                  AsyncCleanupFn cleanup, void* payload);

// The delivery pass's first step: ended workers are joined and their records finished (state
// 7); waiting requests start as room frees up.
void Http_Tick();
// Shut-down: every transfer is told to stop, the workers are joined and the library released.
// Records stay in the request list for its own shut-down. Safe to call twice.
void Http_Shutdown();

// Installs the six built-ins into the File list (before its registration).
void Http_Install();

// Workers running now (tests).
int32_t Http_RunningCount();
// Sees each request on the main thread as its final map is made (tests; null for none).
using HttpFinalObserver = void (*)(const HTTP_REQ_CONTEXT& request);
void Http_SetFinalObserver(HttpFinalObserver observer);
// Largest body kept per request (default 256 MiB); more stops the transfer.
void Http_SetMaxBodyBytes(int64_t bytes);
// The error-log flag: "HttpError:%s\n" lines print only while it is set (every built-in that
// starts a request sets it).
void Http_SetErrorLog(bool on);
