// Object definitions: the object table with names, parents, flags, sprites, the event map (own
// events and those inherited from the parent chain) and each object's instance list. The
// object loader and the object built-ins of the rooms subsystem grow this table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/event.h"

struct CInstance;
class CObjectGM;

// A node of an object's instance list including children: an instance stands once in the list of
// its object and of every ancestor. The nodes of one instance are chained through `sibling`
// (CInstance::familyNodes), so leaving the lists takes no search.
struct ObjectInstanceNode {
  ObjectInstanceNode* next = nullptr;
  ObjectInstanceNode* prev = nullptr;
  CInstance* instance = nullptr;
  CObjectGM* owner = nullptr;
  ObjectInstanceNode* sibling = nullptr;
};

// Object flag byte bits.
constexpr uint8_t OBJECT_DEF_SOLID = 0x1;
constexpr uint8_t OBJECT_DEF_VISIBLE = 0x2;
constexpr uint8_t OBJECT_DEF_PERSISTENT = 0x4;
constexpr uint8_t OBJECT_DEF_COLLISIONS = 0x8;  // a member of a collision-event pair
// Its instances are kept in the spatial tree although bit 3 is clear (a collision query targeted
// it, or an ancestor has bit 3 or 5).
constexpr uint8_t OBJECT_DEF_TREE_TARGET = 0x20;
constexpr uint8_t OBJECT_DEF_IN_TREE_FLAGS = OBJECT_DEF_COLLISIONS | OBJECT_DEF_TREE_TARGET;
constexpr uint8_t OBJECT_DEF_COLLISIONS_PREPARED = 0x40;

// A physics shape point.
struct ObjectShapePoint {
  float x = 0.0f, y = 0.0f;
};

class CObjectGM {
 public:
  // The event (type, subtype): the object's own or an inherited one; null when none.
  CEvent* FindEvent(int32_t type, int32_t subtype) const;
  bool HasEvent(int32_t type, int32_t subtype) const { return FindEvent(type, subtype) != nullptr; }
  // The event only when this object defines it; null for inherited events and none.
  CEvent* FindOwnEvent(int32_t type, int32_t subtype) const;
  // Adds (or replaces) the object's own event bound to code index `codeIndex`.
  CEvent* AddEvent(int32_t type, int32_t subtype, int32_t codeIndex);
  // Adds (or replaces) the object's own event with a record already read.
  CEvent* AddEvent(int32_t type, int32_t subtype, std::unique_ptr<CEvent> event);
  // Enters the collision events with an object that has children under each child (and their
  // children) this object has no event with, then the parent's collision events it lacks. Once
  // per object (flag bit 6); the parent is prepared first. Parent chains must not loop.
  void PrepareCollisionEvents();
  // Adds every ancestor event whose key the map lacks, nearest ancestor first.
  void InheritParentEvents();
  // Removes every event of the map that another object defines.
  void RemoveInheritedEvents();
  // True when `objectIndex` occurs in the parent chain.
  bool IsChildOf(int32_t objectIndex) const;
  // A collision query's target: unless the object already keeps its instances in the spatial
  // tree (bit 3 or 5), it and its descendants get bit 5.
  void MarkTreeTarget();

  int32_t index = -1;
  std::string name;
  int32_t parent = -1;
  uint8_t flags = 0;
  int32_t spriteIndex = -1;
  int32_t maskIndex = -1;
  int32_t depth = 0;
  // Physics properties.
  bool physics = false;
  bool sensor = false;
  bool awake = false;
  bool kinematic = false;
  int32_t shape = 0;
  int32_t group = 0;
  float density = 0.0f;
  float restitution = 0.0f;
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  float friction = 0.0f;
  std::vector<ObjectShapePoint> shapePoints;

  // The own instance list, in the order the instances joined it.
  CInstance* firstInstance = nullptr;
  CInstance* lastInstance = nullptr;
  int32_t instanceCount = 0;
  // The instance list including children: the instances of this object and of every
  // descendant, in the order they joined (the list the instance iterator walks).
  ObjectInstanceNode* familyFirst = nullptr;
  ObjectInstanceNode* familyLast = nullptr;
  int32_t familyCount = 0;

  // The event map, keyed by (type, subtype).
  const std::unordered_map<uint64_t, CEvent*>& Events() const { return events_; }

 private:
  static uint64_t Key(int32_t type, int32_t subtype) {
    return uint64_t{static_cast<uint32_t>(type)} << 32 | static_cast<uint32_t>(subtype);
  }
  void SetEntry(int32_t type, int32_t subtype, CEvent* event);
  void AddCollisionEventsForChildren(CEvent* event, int32_t other, size_t depthLeft);

  // The object event types (0 to 14) with subtypes below kDirectSubtypes are also indexed
  // directly, so the dispatcher's lookup is two loads; the map holds every key.
  static constexpr int32_t kDirectTypes = 15;
  static constexpr int32_t kDirectSubtypes = 256;
  std::unordered_map<uint64_t, CEvent*> events_;
  std::vector<CEvent*> direct_[kDirectTypes];
  std::vector<std::unique_ptr<CEvent>> own_;
};

inline CEvent* CObjectGM::FindEvent(int32_t type, int32_t subtype) const {
  if (static_cast<uint32_t>(type) < kDirectTypes &&
      static_cast<uint32_t>(subtype) < kDirectSubtypes) {
    const std::vector<CEvent*>& byType = direct_[type];
    return static_cast<size_t>(subtype) < byType.size() ? byType[static_cast<size_t>(subtype)]
                                                        : nullptr;
  }
  auto it = events_.find(Key(type, subtype));
  return it == events_.end() ? nullptr : it->second;
}

// Appends an object definition; returns its index.
int32_t Object_Add(const char* name, int32_t parent);
// Replaces the table with the loaded definitions (index = slot; null slots stay empty), links
// the parents, inherits the parents' events, prepares the collision events and makes the
// internal object. Parent chains must not loop (the loader refuses such data).
void Object_SetLoaded(std::vector<std::unique_ptr<CObjectGM>> objects);
// A new definition with the next index, named "__KZInternalObject__" and its index.
int32_t Object_Create();
// Removes the definition from the table and destroys it; false when the index names none. Its
// instances leave its lists (their object index then names nothing), and every other object
// collects its inherited events again without it.
bool Object_Delete(int32_t index);
// The internal object made at load (-1 before any load).
int32_t Object_InternalIndex();
// The first definition whose name equals `name` exactly; -1 when none.
int32_t Object_FindByName(const char* name);
// The marker word: sprite fields of loaded objects may carry bit 31 as a marker.
uint32_t& Object_MarkerWord();
CObjectGM* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// The object's name or "<undefined>".
const char* Object_GetName(int32_t index);
int32_t Object_Count();
// Every object inherits its parents' events (after the table is complete).
void Object_InheritAllEvents();
// Frees every definition; instances still alive leave their object lists.
void Object_FreeAll();

// Object instance lists: adding appends the instance to its object's own list and to the
// including-children lists of the object and each ancestor; removing takes it off its own
// list (under its current object index) and off every including-children list.
void Object_AddInstance(CInstance* instance);
void Object_RemoveInstance(CInstance* instance);
// True when the instance stands in the including-children list of `object`.
bool Object_ListsInstance(const CInstance* instance, int32_t object);
// Makes `parent` (-1: none) the object's parent and moves the live instances of the object and
// its descendants from the family lists of the ancestors they lose to those they gain. The
// caller has refused a parent that would close a loop; events are not collected again here.
void Object_SetParent(int32_t index, int32_t parent);
