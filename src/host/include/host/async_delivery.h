// The host's side of the asynchronous requests: the game step's delivery stage, the event each
// result raises, and networking's finished events posted into the request list.
#pragma once

// Installs the delivery stage (the HTTP tick first), the event performer and networking's post
// calls, and posts the network events queued before (each runner pass, after MainLoop_Install).
void AsyncDelivery_Install();
// Shut-down: the HTTP workers stopped, the request list emptied (its records released) and the
// save/load groups dropped. Safe to call twice.
void AsyncDelivery_Shutdown();
