// The saved camera section: typed values as saved games write them, and its record size.
#pragma once

#include <cstdint>

#include "runtime/saved_values.h"

namespace camerasave {

using savestate::Reader;
using savestate::Writer;

// Bytes of one saved camera record: id, six matrices, nine floats, target, three scripts and
// two flags, four bytes each.
constexpr int64_t kRecordBytes = (1 + 6 * 16 + 9 + 1 + 3 + 2) * 4;

}  // namespace camerasave
