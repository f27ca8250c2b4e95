// The host's side of the asynchronous requests: the game step's delivery stage, the event each
// result raises, and networking's finished events posted into the request list.
#pragma once

#include "runtime/builtin_vars.h"

// Installs the delivery stage (the HTTP tick first), the event performer and networking's post
// calls, and posts the network events queued before (each runner pass, after MainLoop_Install).
void AsyncDelivery_Install();
// Shut-down: the HTTP workers stopped, the request list emptied (its records released) and the
// save/load groups dropped. Safe to call twice.
void AsyncDelivery_Shutdown();
// The built-in variable provider the runner installs until the built-in variable table has its
// own: "async_load" (the map of the event being delivered, -1 outside delivery; read-only),
// then input's variables.
void Host_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
