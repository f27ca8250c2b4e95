// Registration lists of the data library's script built-ins: the File list (file numbers,
// files and folders, file names, ini, http, JSON, zip and CSV), the date rows of the Misc
// list and the clock built-ins that other lists register.
#pragma once

#include <cstdint>

#include "runtime/builtins.h"

// ---------------------------------------------------------------------------
// File list ("File..")

// Clears the binary and text file tables, then registers the File list in order. A name whose
// body lives outside this library (see Function_File_SetExternal) is registered at its place
// when its routine has been installed, and left out otherwise.
void Function_File_Register();
// Installs (or, with null, removes) the routine of a File-list name owned elsewhere:
// parameter_count and parameter_string (the host's command line) and http_post_string,
// http_get, http_get_file, http_request, http_get_request_crossorigin and
// http_set_request_crossorigin (networking). False for any other name.
bool Function_File_SetExternal(const char* name, BuiltinRoutine routine);
// The File list as registered now (externals without a routine left out), in order. The
// returned table stays valid until the next call.
const BuiltinListEntry* Function_FileList(int32_t* count);

// ---------------------------------------------------------------------------
// Date rows of the Misc list ("Misc..", between clipboard_get_text and game_set_speed)

// The 43 date_* built-ins in registration order.
const BuiltinListEntry* Function_DateList(int32_t* count);
void Function_Date_Register();

// ---------------------------------------------------------------------------
// Clock built-ins registered by other lists: Vanto_GetTimer and get_timer ("Vanto.."),
// sleep ("Game.."), display_set_sleep_margin and display_get_sleep_margin ("Graphic..").

const BuiltinListEntry* Function_ClockList(int32_t* count);

// The routine of any name of the lists above (externals excluded), or null.
BuiltinRoutine DataBuiltins_FindRoutine(const char* name);
