// DS_GCProxy: the collectable object through which the collector reaches the values of a ds
// container, and the container side of the collector seams (proxy creation and detachment,
// value marking, the root stack).
#include "ds/ds_internal.h"
#include "runtime/gc.h"

DS_GCProxy::DS_GCProxy(int32_t kind, void* owner)
    : KZObjectBase(0, VALUE_UNSET), containerKind(kind), container(owner) {
  type = OBJECT_CONTAINER;
  GC_RegisterNewObject(this);
}

// The collector frees the proxy's (empty) variables through the base Free forms and deletes it.
DS_GCProxy::~DS_GCProxy() = default;

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  MarkContainer();
  return true;
}

void DS_GCProxy::MarkContainer() {
  switch (containerKind) {
    case DS_TYPE_MAP:
      static_cast<const CDS_Map*>(container)->MarkValues();
      break;
    case DS_TYPE_LIST:
      static_cast<const CDS_List*>(container)->MarkValues();
      break;
    case DS_TYPE_STACK:
      static_cast<const CDS_Stack*>(container)->MarkValues();
      break;
    case DS_TYPE_QUEUE:
      static_cast<const CDS_Queue*>(container)->MarkValues();
      break;
    case DS_TYPE_GRID:
      static_cast<const CDS_Grid*>(container)->MarkValues();
      break;
    case DS_TYPE_PRIORITY:
      static_cast<const CDS_Priority*>(container)->MarkValues();
      break;
    default:  // detached: the container may be gone
      break;
  }
}

DS_GCProxy* ds::EnsureProxy(DS_GCProxy*& field, int32_t kind, void* container) {
  if (field != nullptr) return field;
  // A proxy that is not a root would be swept while its container still points at it, so the
  // root container is made here if the loader has not made it yet.
  GC_CreateRootContainer();
  field = new DS_GCProxy(kind, container);
  GC_AddRoot(field);
  return field;
}

void ds::DetachProxy(DS_GCProxy*& field) {
  if (field == nullptr) return;
  field->containerKind = -1;
  field->container = nullptr;
  GC_RemoveRoot(field);
  field = nullptr;  // a later collection frees it: nothing refers to it any more
}

void ds::MarkValue(const RValue& v) {
  if (DS_NeedsProxy(v.kind)) GC_MarkValue(v);
}

