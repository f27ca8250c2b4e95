// The engine's check of its own invariants. A failed ENGINE_ASSERT is a programmer's fault, never
// bad input (outside input gets an error with a text): the default handler names the condition
// and where it sits, and ends the process. Tests replace the handler to see a failure.
#pragma once

// Gets the failed condition's text and its place; the default one does not return.
using AssertHandler = void (*)(const char* condition, const char* file, int line);

// Installs `handler` (null restores the default) and gives back the one it replaces.
AssertHandler Engine_SetAssertHandler(AssertHandler handler);

// Reports a failed check to the installed handler.
void Engine_AssertFailed(const char* condition, const char* file, int line);

// Checked in every build: the conditions are cheap, and a broken invariant caught where it
// breaks costs far less than the corruption it causes later.
#define ENGINE_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : Engine_AssertFailed(#cond, __FILE__, __LINE__))
