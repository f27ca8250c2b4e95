// Vertex formats scripts describe for themselves: a table of element lists by id (ids carry
// kUserVertexFormatBit), the format under construction, and the lookup the primitive batch uses
// for user format codes. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/device.h"

// Element types (the vertex_format_add_custom type argument).
enum VertexElementType : int32_t {
  kVertexFloat1 = 1, kVertexFloat2, kVertexFloat3, kVertexFloat4, kVertexColour, kVertexUbyte4
};
// Usage codes; 5 and 6 are stored as texture coordinates.
enum VertexUsage : int32_t {
  kUsagePosition = 1, kUsageColour = 2, kUsageNormal = 3, kUsageTexcoord = 4
};

struct VertexElement {
  uint32_t offset = 0;
  int32_t type = 0;
  int32_t usage = 0;
  uint32_t bit = 0;  // 1 << element index
};

struct CVertexFormat {
  int32_t id = -1;
  std::vector<VertexElement> elements;
  std::vector<gpu::InputElement> descriptions;  // made at the end of construction
  uint32_t bits = 0;
  uint32_t stride = 0;
  uint32_t usageMask = 0;  // 1 << usage of every element
};

// Size in bytes of an element type; 0 for an unknown one.
uint32_t VertexElement_Size(int32_t type);
// The semantic name of a usage code ("INVALID" outside the table).
const char* VertexUsage_Name(int32_t usage);

// The registered format of an id, or null.
CVertexFormat* VertexFormat_Find(int32_t id);
// Whether the format has a position and a colour (what the built-in shaders need).
bool VertexFormat_HasPosColour(const CVertexFormat* format);

// Construction; each reports its script error (Error_Runtime) and changes nothing when refused.
// `name` is the built-in reporting the add. Add returns false when refused.
void VertexFormat_Begin();
bool VertexFormat_Add(const char* name, int32_t type, int32_t usage);
// The new id, or -1 when no format was being built.
int32_t VertexFormat_End();
// Flushes the batch; an unregistered id does nothing.
void VertexFormat_Delete(int32_t id);
// Shut-down: every format freed, the table emptied, construction abandoned. Ids keep counting.
void VertexFormat_DeleteAll();
// Registers the format built-ins (the "Shaders.." list's format rows).
void VertexFormat_RegisterBuiltins();
// Installs the format lookup into the primitive batch.
void VertexFormat_Install();
// Process-start state, ids restarting at 0 (tests).
void VertexFormat_ResetProcessState();
