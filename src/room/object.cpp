// The object table: definitions, event maps with inherited events, instance lists.
#include "room/object.h"

#include <algorithm>
#include <string>

#include "core/name_index.h"
#include "room/instance.h"

namespace {

std::vector<std::unique_ptr<CObjectGM>> g_objects;  // index = object index; null: empty slot
NameIndex g_names;  // the named objects of g_objects (an empty name never matches)
int32_t g_internalIndex = -1;
constexpr int32_t kCollisionEvent = 4;  // the event type whose subtype is the other object
uint32_t g_markerWord = 0;

// Parent chains come from game data: a walk stops after as many links as there are objects, so
// a cycle cannot hang it.
template <typename Visit>
void WalkParents(const CObjectGM& object, Visit visit) {
  int32_t parent = object.parent;
  for (size_t steps = 0; steps < g_objects.size(); ++steps) {
    const CObjectGM* p = Object_Get(parent);
    if (p == nullptr || !visit(*p)) return;
    parent = p->parent;
  }
}

}  // namespace

void CObjectGM::SetEntry(int32_t type, int32_t subtype, CEvent* event) {
  if (event == nullptr)
    events_.erase(Key(type, subtype));
  else
    events_[Key(type, subtype)] = event;
  if (static_cast<uint32_t>(type) >= kDirectTypes ||
      static_cast<uint32_t>(subtype) >= kDirectSubtypes)
    return;
  std::vector<CEvent*>& byType = direct_[type];
  if (static_cast<size_t>(subtype) >= byType.size()) {
    if (event == nullptr) return;
    byType.resize(static_cast<size_t>(subtype) + 1, nullptr);
  }
  byType[static_cast<size_t>(subtype)] = event;
}

CEvent* CObjectGM::FindOwnEvent(int32_t type, int32_t subtype) const {
  CEvent* event = FindEvent(type, subtype);
  return event != nullptr && event->objectIndex == index ? event : nullptr;
}

CEvent* CObjectGM::AddEvent(int32_t type, int32_t subtype, int32_t codeIndex) {
  auto event = std::make_unique<CEvent>();
  event->SetCode(codeIndex);
  return AddEvent(type, subtype, std::move(event));
}

CEvent* CObjectGM::AddEvent(int32_t type, int32_t subtype, std::unique_ptr<CEvent> event) {
  event->objectIndex = index;
  CEvent* e = event.get();
  own_.push_back(std::move(event));
  SetEntry(type, subtype, e);
  return e;
}

void CObjectGM::AddCollisionEventsForChildren(CEvent* event, int32_t other, size_t depthLeft) {
  if (depthLeft == 0) return;
  for (const auto& child : g_objects) {
    if (child == nullptr || child->parent != other || child->index == other) continue;
    if (FindEvent(kCollisionEvent, child->index) != nullptr) continue;  // skips its subtree too
    SetEntry(kCollisionEvent, child->index, event);
    AddCollisionEventsForChildren(event, child->index, depthLeft - 1);
  }
}

void CObjectGM::PrepareCollisionEvents() {
  if ((flags & OBJECT_DEF_COLLISIONS_PREPARED) != 0) return;
  flags |= OBJECT_DEF_COLLISIONS_PREPARED;  // set first: a looping chain cannot recurse
  CObjectGM* parentDef = Object_Get(parent);
  if (parentDef != nullptr) parentDef->PrepareCollisionEvents();
  std::vector<std::pair<int32_t, CEvent*>> collisions;
  for (const auto& [key, event] : events_) {
    if (static_cast<int32_t>(key >> 32) != kCollisionEvent) continue;
    const auto other = static_cast<int32_t>(key & 0xFFFFFFFFu);
    if (Object_Exists(other)) collisions.emplace_back(other, event);
  }
  // The map must not change while it is walked; the entries added are those of children.
  for (const auto& [other, event] : collisions)
    AddCollisionEventsForChildren(event, other, g_objects.size());
  if (parentDef == nullptr) return;
  for (const auto& [key, event] : parentDef->events_) {
    if (static_cast<int32_t>(key >> 32) != kCollisionEvent) continue;
    const auto other = static_cast<int32_t>(key & 0xFFFFFFFFu);
    if (Object_Exists(other) && events_.count(key) == 0) SetEntry(kCollisionEvent, other, event);
  }
}

void CObjectGM::InheritParentEvents() {
  WalkParents(*this, [this](const CObjectGM& ancestor) {
    for (const auto& [key, event] : ancestor.events_) {
      const auto type = static_cast<int32_t>(key >> 32);
      const auto subtype = static_cast<int32_t>(key & 0xFFFFFFFFu);
      if (event->objectIndex == ancestor.index && events_.count(key) == 0)
        SetEntry(type, subtype, event);
    }
    return true;
  });
}

void CObjectGM::RemoveInheritedEvents() {
  std::vector<uint64_t> inherited;
  for (const auto& [key, event] : events_) {
    if (event->objectIndex != index) inherited.push_back(key);
  }
  for (uint64_t key : inherited)
    SetEntry(static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFFu), nullptr);
}

bool CObjectGM::IsChildOf(int32_t objectIndex) const {
  bool found = false;
  WalkParents(*this, [&](const CObjectGM& ancestor) {
    found = ancestor.index == objectIndex;
    return !found;
  });
  return found;
}

void CObjectGM::MarkTreeTarget() {
  // The walk goes by parent links, so it visits each object once however the table is
  // ordered; a parent chain that loops stops at an object already marked.
  if ((flags & OBJECT_DEF_IN_TREE_FLAGS) != 0) return;
  flags |= OBJECT_DEF_TREE_TARGET;
  for (const auto& child : g_objects) {
    if (child != nullptr && child->parent == index && child.get() != this) child->MarkTreeTarget();
  }
}

int32_t Object_Add(const char* name, int32_t parent) {
  auto object = std::make_unique<CObjectGM>();
  object->index = static_cast<int32_t>(g_objects.size());
  object->name = name != nullptr ? name : "";
  object->parent = parent;
  if (!object->name.empty()) g_names.Add(object->name, object->index);
  g_objects.push_back(std::move(object));
  return g_objects.back()->index;
}

CObjectGM* Object_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_objects.size()) return nullptr;
  return g_objects[static_cast<size_t>(index)].get();
}

bool Object_Exists(int32_t index) {
  return Object_Get(index) != nullptr;
}

const char* Object_GetName(int32_t index) {
  const CObjectGM* object = Object_Get(index);
  return object != nullptr ? object->name.c_str() : "<undefined>";
}

int32_t Object_Count() {
  return static_cast<int32_t>(g_objects.size());
}

void Object_SetLoaded(std::vector<std::unique_ptr<CObjectGM>> objects) {
  Object_FreeAll();
  g_objects = std::move(objects);
  for (size_t i = 0; i < g_objects.size(); ++i) {
    if (g_objects[i] == nullptr) continue;
    g_objects[i]->index = static_cast<int32_t>(i);
    if (!g_objects[i]->name.empty()) g_names.Add(g_objects[i]->name, g_objects[i]->index);
  }
  for (auto& object : g_objects) {
    if (object != nullptr) object->InheritParentEvents();
  }
  for (auto& object : g_objects) {
    if (object != nullptr) object->PrepareCollisionEvents();
  }
  g_internalIndex = Object_Create();
}

int32_t Object_Create() {
  const auto index = static_cast<int32_t>(g_objects.size());
  const std::string name = "__KZInternalObject__" + std::to_string(index);
  return Object_Add(name.c_str(), -1);
}

bool Object_Delete(int32_t index) {
  CObjectGM* object = Object_Get(index);
  if (object == nullptr) return false;
  // Other maps hold the events it owns as inherited ones; they let go before the records die.
  for (auto& o : g_objects) {
    if (o != nullptr) o->RemoveInheritedEvents();
  }
  for (CInstance* i = object->firstInstance; i != nullptr;) {
    CInstance* next = i->objectNext;
    i->objectPrev = i->objectNext = nullptr;
    i = next;
  }
  for (ObjectInstanceNode* n = object->familyFirst; n != nullptr;) {
    ObjectInstanceNode* next = n->next;
    ObjectInstanceNode** link = &n->instance->familyNodes;
    while (*link != nullptr && *link != n) link = &(*link)->sibling;
    if (*link != nullptr) *link = n->sibling;
    delete n;
    n = next;
  }
  if (!object->name.empty()) g_names.Remove(object->name, index);
  g_objects[static_cast<size_t>(index)].reset();
  if (index == g_internalIndex) g_internalIndex = -1;
  for (auto& o : g_objects) {
    if (o != nullptr) o->InheritParentEvents();
  }
  return true;
}

int32_t Object_InternalIndex() {
  return g_internalIndex;
}

int32_t Object_FindByName(const char* name) {
  return name != nullptr ? g_names.First(name) : -1;
}

uint32_t& Object_MarkerWord() {
  return g_markerWord;
}

void Object_InheritAllEvents() {
  for (auto& object : g_objects) {
    if (object == nullptr) continue;
    object->RemoveInheritedEvents();
    object->InheritParentEvents();
  }
}

void Object_FreeAll() {
  for (auto& object : g_objects) {
    if (object == nullptr) continue;
    for (CInstance* i = object->firstInstance; i != nullptr;) {
      CInstance* next = i->objectNext;
      i->objectPrev = i->objectNext = nullptr;
      i->objectIndex = -1;
      i = next;
    }
    for (ObjectInstanceNode* n = object->familyFirst; n != nullptr;) {
      ObjectInstanceNode* next = n->next;
      n->instance->familyNodes = nullptr;
      delete n;
      n = next;
    }
    object->familyFirst = object->familyLast = nullptr;
    object->familyCount = 0;
  }
  g_objects.clear();
  g_names.Clear();
  g_internalIndex = -1;
}

namespace {

void AppendToFamily(CObjectGM& owner, CInstance* instance) {
  auto* node = new ObjectInstanceNode;
  node->instance = instance;
  node->owner = &owner;
  node->prev = owner.familyLast;
  if (owner.familyLast != nullptr)
    owner.familyLast->next = node;
  else
    owner.familyFirst = node;
  owner.familyLast = node;
  ++owner.familyCount;
  node->sibling = instance->familyNodes;
  instance->familyNodes = node;
}

void LeaveFamilies(CInstance* instance) {
  for (ObjectInstanceNode* n = instance->familyNodes; n != nullptr;) {
    ObjectInstanceNode* sibling = n->sibling;
    CObjectGM& owner = *n->owner;
    (n->prev != nullptr ? n->prev->next : owner.familyFirst) = n->next;
    (n->next != nullptr ? n->next->prev : owner.familyLast) = n->prev;
    --owner.familyCount;
    delete n;
    n = sibling;
  }
  instance->familyNodes = nullptr;
}

}  // namespace

void Object_AddInstance(CInstance* instance) {
  CObjectGM* object = Object_Get(instance->objectIndex);
  if (object == nullptr) return;
  instance->objectPrev = object->lastInstance;
  instance->objectNext = nullptr;
  if (object->lastInstance != nullptr)
    object->lastInstance->objectNext = instance;
  else
    object->firstInstance = instance;
  object->lastInstance = instance;
  ++object->instanceCount;
  LeaveFamilies(instance);  // listed once in each, however often it is added
  AppendToFamily(*object, instance);
  WalkParents(*object, [object, instance](const CObjectGM& ancestor) {
    if (&ancestor == object) return false;  // a chain looping back lists it once
    AppendToFamily(const_cast<CObjectGM&>(ancestor), instance);
    return true;
  });
}

void Object_SetParent(int32_t index, int32_t parent) {
  CObjectGM* object = Object_Get(index);
  if (object == nullptr) return;
  auto ancestors = [](const CObjectGM& o) {
    std::vector<CObjectGM*> out;
    WalkParents(o, [&](const CObjectGM& a) {
      if (&a == &o) return false;
      out.push_back(const_cast<CObjectGM*>(&a));
      return true;
    });
    return out;
  };
  const std::vector<CObjectGM*> before = ancestors(*object);
  object->parent = parent;
  const std::vector<CObjectGM*> after = ancestors(*object);
  auto has = [](const std::vector<CObjectGM*>& list, const CObjectGM* o) {
    return std::find(list.begin(), list.end(), o) != list.end();
  };
  // The instances of the object and of its descendants leave the lists of the ancestors they lost
  // and join those they gained; the lists of the object and below it, and of ancestors kept,
  // stay as they are (join order included).
  for (auto& d : g_objects) {
    if (d == nullptr || (d.get() != object && !d->IsChildOf(index))) continue;
    for (CInstance* i = d->firstInstance; i != nullptr; i = i->objectNext) {
      for (ObjectInstanceNode** link = &i->familyNodes; *link != nullptr;) {
        ObjectInstanceNode* n = *link;
        if (!has(before, n->owner) || has(after, n->owner)) {
          link = &n->sibling;
          continue;
        }
        CObjectGM& owner = *n->owner;
        (n->prev != nullptr ? n->prev->next : owner.familyFirst) = n->next;
        (n->next != nullptr ? n->next->prev : owner.familyLast) = n->prev;
        --owner.familyCount;
        *link = n->sibling;
        delete n;
      }
      for (CObjectGM* a : after)
        if (!has(before, a)) AppendToFamily(*a, i);
    }
  }
}

bool Object_ListsInstance(const CInstance* instance, int32_t object) {
  for (const ObjectInstanceNode* n = instance->familyNodes; n != nullptr; n = n->sibling) {
    if (n->owner->index == object) return true;
  }
  return false;
}

void Object_RemoveInstance(CInstance* instance) {
  LeaveFamilies(instance);
  CObjectGM* object = Object_Get(instance->objectIndex);
  if (object == nullptr) return;
  bool linked = object->firstInstance == instance || instance->objectPrev != nullptr;
  if (!linked) return;
  if (instance->objectPrev != nullptr)
    instance->objectPrev->objectNext = instance->objectNext;
  else
    object->firstInstance = instance->objectNext;
  if (instance->objectNext != nullptr)
    instance->objectNext->objectPrev = instance->objectPrev;
  else
    object->lastInstance = instance->objectPrev;
  instance->objectPrev = instance->objectNext = nullptr;
  --object->instanceCount;
}
