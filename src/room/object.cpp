// The object table: definitions, event maps with inherited events, instance lists.
#include "room/object.h"

#include "room/instance.h"

namespace {

std::vector<std::unique_ptr<CObjectGM>> g_objects;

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

CEvent* CObjectGM::AddEvent(int32_t type, int32_t subtype, int32_t codeIndex) {
  auto event = std::make_unique<CEvent>();
  event->objectIndex = index;
  event->SetCode(codeIndex);
  CEvent* e = event.get();
  own_.push_back(std::move(event));
  SetEntry(type, subtype, e);
  return e;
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

int32_t Object_Add(const char* name, int32_t parent) {
  auto object = std::make_unique<CObjectGM>();
  object->index = static_cast<int32_t>(g_objects.size());
  object->name = name != nullptr ? name : "";
  object->parent = parent;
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

void Object_InheritAllEvents() {
  for (auto& object : g_objects) {
    object->RemoveInheritedEvents();
    object->InheritParentEvents();
  }
}

void Object_FreeAll() {
  for (auto& object : g_objects) {
    for (CInstance* i = object->firstInstance; i != nullptr;) {
      CInstance* next = i->objectNext;
      i->objectPrev = i->objectNext = nullptr;
      i->objectIndex = -1;
      i = next;
    }
  }
  g_objects.clear();
}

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
}

void Object_RemoveInstance(CInstance* instance) {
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
