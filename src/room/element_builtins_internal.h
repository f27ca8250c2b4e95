// Shared pieces of the layer registration list's parts: the argument and count rules every row
// follows, and each part's rows in list order.
#pragma once

#include <cstdint>

#include "room/layers.h"
#include "runtime/function.h"

struct CRoom;

namespace layerbi {

void SetReal(RValue& result, double value);
// A wrong count is the runtime error "<name>() - wrong number of arguments"; the default stays.
bool CountIs(int32_t argc, int32_t wanted, const char* name);
// A string names a layer (ignoring case), anything else is its id truncated to 32 bits.
CLayer* LayerArg(CRoom* room, const RValue* args, int index);

// Background and sprite element rows; sequence element rows.
const BuiltinListEntry* ElementRows(int32_t* count);
const BuiltinListEntry* SequenceRows(int32_t* count);

}  // namespace layerbi
