// The skeleton reader: skeleton JSON text into SkeletonData (bones, slots, constraints, skins
// with attachments made through an attachment loader, events and animations). The text is
// outside input: every count, index and name it relies on is checked, and the first problem is
// reported as a message with a null result.
#pragma once

#include <cstdint>

#include "skeleton/animation.h"
#include "skeleton/atlas.h"
#include "skeleton/attachments.h"
#include "skeleton/skeleton_data.h"

namespace skel {

// A linked mesh waiting for its parent; the texts point into the parsed document.
struct LinkedMesh {
  const char* parent;  // the parent mesh's attachment key
  const char* skin;    // the skin holding the parent, or null (the default skin)
  int32_t slotIndex;
  MeshAttachment* mesh;
};

struct SkeletonJson {
  float scale;                        // 1 at creation
  AttachmentLoader* attachmentLoader;
  char* error;                        // the message of the last failure, or null
  int32_t ownsLoader;
  int32_t linkedMeshCount;
  int32_t linkedMeshCapacity;
  LinkedMesh* linkedMeshes;
};

// Messages are cut so the whole text holds at most this many characters.
constexpr int32_t kSkeletonJsonErrorLimit = 255;

// A reader over an atlas attachment loader it owns.
SkeletonJson* SkeletonJson_Create(Atlas* atlas);
void SkeletonJson_Dispose(SkeletonJson* reader);
// The data, or null with the reader's error set.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* reader, const char* text);
// -1 when index is not below strlen(text) / 2 or its two characters are not both hexadecimal;
// else their value / 255.
float SkeletonJson_ToColor(const char* text, int32_t index);

}  // namespace skel
