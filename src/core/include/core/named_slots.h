// An asset table: slots whose index is the asset's id, each with an owned name; a null slot is
// an asset left out or deleted. Run-time additions append a slot named prefix + index.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

template <typename T>
class NamedSlots {
 public:
  // Appends a new empty asset named prefix + its index; returns the index.
  int32_t Add(const char* prefix) {
    const auto index = static_cast<int32_t>(slots_.size());
    slots_.push_back({std::make_unique<T>(), prefix + std::to_string(index)});
    return index;
  }
  // The asset of an index, null outside the table or for an empty slot.
  T* Get(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(index)].asset.get();
  }
  // The slot's name, or "<undefined>" for an empty slot or an index outside the table.
  const char* Name(int32_t index) const {
    return Get(index) != nullptr ? slots_[static_cast<size_t>(index)].name.c_str()
                                 : "<undefined>";
  }
  int32_t CountUsed() const {
    return static_cast<int32_t>(std::count_if(slots_.begin(), slots_.end(),
                                              [](const Slot& s) { return s.asset != nullptr; }));
  }
  void Clear() { slots_.clear(); }

 private:
  struct Slot {
    std::unique_ptr<T> asset;
    std::string name;
  };
  std::vector<Slot> slots_;
};
