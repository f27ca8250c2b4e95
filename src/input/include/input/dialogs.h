// The modal dialog built-ins of the interaction list, shown through the platform's dialog host.
#pragma once

#include <cstdint>
#include <string>

struct CInstance;
struct RValue;

// The caption every dialog shows as its title, whether the game data is version 2 (no '#'
// newline rule) and whether the debugger hears of modal dialogs (not quiet); also routes the
// dialog host's console lines to the debug console.
void Dialogs_Configure(const std::string& caption, bool version2, bool quiet = false);
const std::string& Dialogs_Caption();

// The runtime's error window ("Code Error"): the prepared error text, read-only, with Abort,
// Copy and Clear; returns once it is closed with Abort.
void Dialogs_ShowErrorWindow(const char* text);

void F_ShowMessage(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_ShowQuestion(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_GetString(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_GetInteger(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_GetOpenFilename(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_GetSaveFilename(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
// Asynchronous forms: each returns its request id; the answer arrives as the Dialog event (63).
void F_ShowMessageAsync(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_ShowQuestionAsync(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_GetStringAsync(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
void F_GetLoginAsync(RValue& r, CInstance* self, CInstance* other, int32_t argc, RValue* a);
// Shut-down: forgets the queued dialogs and kills any dialog program still running.
void Dialogs_Shutdown();
