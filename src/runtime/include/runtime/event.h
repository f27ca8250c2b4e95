// The event record: the code an object event or a time-line moment runs, bound to its compiled
// code entry, read from the game data's action lists.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;
struct CInstance;

// One event of an object definition, or one time-line moment. The code block belongs to the
// code table; the record only points at it.
//
// Action list layout in the game data (little-endian u32 words): {action count, count x file
// offset of an action record}; an action record is nine words, the code index in the ninth.
// Compiled code has one entry per event, so only the first action is read.
class CEvent {
 public:
  CEvent() = default;
  ~CEvent() = default;

  // Reads the action list at file offset `listOffset` of the image. Count 0 gives an event
  // without code; so does a code index outside the compiled code table. False (the event left
  // without code) when the list or the first action record does not lie inside the image.
  bool LoadFromChunk(const uint8_t* image, size_t imageSize, uint32_t listOffset);
  // Binds the event to code index `codeIndex` (no code when the index names no entry).
  void SetCode(int32_t codeIndex);
  // Runs the code with self and other; a script error leaves as a KZTKLException.
  bool Execute(CInstance* self, CInstance* other);
  bool Compile() { return true; }
  void Clear() {}

  CCode* code = nullptr;     // null: the event runs nothing
  int32_t objectIndex = -1;  // the object that defines the event
};
