// The event record: action lists read from the game data, code bound through the code table.
#include "runtime/event.h"

#include "runtime/code.h"
#include "runtime/link.h"

namespace {

constexpr uint32_t kActionWords = 9;  // the code index is the ninth word

bool ReadU32(const uint8_t* image, size_t size, uint64_t offset, uint32_t* out) {
  if (image == nullptr || offset > size || size - offset < 4) return false;
  const uint8_t* p = image + offset;
  *out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return true;
}

}  // namespace

bool CEvent::LoadFromChunk(const uint8_t* image, size_t imageSize, uint32_t listOffset) {
  code = nullptr;
  uint32_t count = 0;
  if (!ReadU32(image, imageSize, listOffset, &count)) return false;
  // Every offset of the list must lie inside the file, even those never read.
  if ((imageSize - listOffset - 4) / 4 < count) return false;
  if (count == 0) return true;
  uint32_t record = 0;
  uint32_t index = 0;
  ReadU32(image, imageSize, uint64_t{listOffset} + 4, &record);
  if (!ReadU32(image, imageSize, uint64_t{record} + 4 * (kActionWords - 1), &index)) return false;
  SetCode(static_cast<int32_t>(index));
  return true;
}

void CEvent::SetCode(int32_t codeIndex) {
  code = nullptr;
  // An index the compiled module does not have runs nothing; in bytecode mode the code chunk
  // binds the block (an index it lacks leaves the block without code).
  if (codeIndex < 0) return;
  if (codeIndex >= Link_GetCodeCount() && Code_GetBytecodeSource() == nullptr) return;
  code = Code_GetByIndex(Code_Add(codeIndex, 0));
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
  RValue result;
  return Code_ExecuteOrFail(self, other, code, &result, 0);
}
