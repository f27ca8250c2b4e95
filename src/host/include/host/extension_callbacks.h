// The runner services a native library receives when it exports a function whose name contains
// "RegisterCallbacks": four C-linkage adapters, passed in this order. Libraries include this
// header for the types; every adapter may be called from any of the library's threads.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Queues a finished map as an asynchronous event of that kind (delivered in the next step).
typedef void (*ExtensionPostMapFn)(int map, int kind);
// A new map from count triples (const char* key, double real, const char* text or null).
typedef int (*ExtensionCreateMapFn)(int count, ...);
// Adds a real or a text under a key; 0 for a handle that names no map.
typedef int (*ExtensionAddRealFn)(int map, const char* key, double value);
typedef int (*ExtensionAddStringFn)(int map, const char* key, const char* text);
// The signature of the library's registration function.
typedef void (*ExtensionRegisterCallbacksFn)(ExtensionPostMapFn post, ExtensionCreateMapFn create,
                                             ExtensionAddRealFn addReal,
                                             ExtensionAddStringFn addString);

void ExtensionCallback_PostMap(int map, int kind);
int ExtensionCallback_CreateMap(int count, ...);
int ExtensionCallback_AddReal(int map, const char* key, double value);
int ExtensionCallback_AddString(int map, const char* key, const char* text);

#ifdef __cplusplus
}
#endif
