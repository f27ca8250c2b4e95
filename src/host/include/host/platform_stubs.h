// The platform-service built-ins this platform does not offer (store achievements, cloud
// storage, advertising, analytics, console and phone services, video, push notifications):
// registered so that scripts written for other platforms run, each with a fixed, harmless
// answer.
#pragma once

#include <cstdint>

#include "runtime/function.h"

// The rows VantoFunctions_Init registers after the OS rows, in their order.
const BuiltinListEntry* PlatformStubs_VantoRows(int32_t* count);
// The Windows 8 and UWP rows.
void Win8Functions_Register();
// The push-notification rows ("Shaders.." list, last).
void InitPushFunctions();
// The per-step push poll (nothing here) and the shut-down release of pending notifications.
void Push_Poll();
void Push_Shutdown();
