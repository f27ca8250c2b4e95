// Buffers saved to and loaded from files without waiting, singly or in named groups: the
// buffer_*_async built-ins. The files are written and read on the main thread in the next
// delivery pass, which raises the save/load event (kind 72) with {"id", "status", "error"}.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct CInstance;

void F_BufferSaveAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
void F_BufferLoadAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
void F_BufferAsyncGroupBegin(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                             RValue* args);
void F_BufferAsyncGroupEnd(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_BufferAsyncGroupOption(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args);

// Drops the open group and the entries not yet submitted (their loads give back the buffers'
// in-flight counts) and resets the group options. Safe to call twice.
void AsyncSaveLoad_Reset();
