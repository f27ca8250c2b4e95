// An asset registry's table: slots whose index is the asset's id, each slot's name, and the name
// index that finds a slot by name. The path, time-line, font, background and room registries
// keep their assets in one, so the bounds check, the name of a missing asset and the index's
// upkeep live here once.
//
// Invariants: assets_.size() == names_.size(); an empty slot (null asset) has no name; the
// index bears exactly the slots whose asset and name are both set (after a load it is built
// from names_ on first use, so every change of a name goes through this class).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/name_index.h"

// What a registry answers for the name of an index that holds no asset.
inline constexpr const char* kUndefinedAssetName = "<undefined>";

template <typename T, typename Ptr = std::unique_ptr<T>>
class AssetTable {
 public:
  // `unnamed` is what GetName answers for a slot that holds an asset but has no name (the data
  // file may leave an asset unnamed; registries answer that differently).
  explicit AssetTable(const char* unnamed = kUndefinedAssetName) : unnamed_(unnamed) {}
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;
  // The assets go before the names they may point at.
  ~AssetTable() { assets_.clear(); }

  // ---- reading ----
  // The asset of an index; null outside the table or for an empty slot.
  T* Get(int32_t index) const { return InTable(index) ? assets_[Slot(index)].get() : nullptr; }
  bool Exists(int32_t index) const { return Get(index) != nullptr; }
  // The lowest slot that bears the name and holds an asset; -1 for none or a null name.
  int32_t FindByName(const char* name) const { return name != nullptr ? index_.First(name) : -1; }
  // "<undefined>" for an index without an asset; else the slot's name (or the unnamed text).
  const char* GetName(int32_t index) const {
    if (!Exists(index)) return kUndefinedAssetName;
    const char* name = names_[Slot(index)];
    return name != nullptr ? name : unnamed_;
  }
  // Slots, empty ones included.
  int32_t Count() const { return static_cast<int32_t>(assets_.size()); }
  int32_t CountUsed() const {
    int32_t n = 0;
    for (const Ptr& a : assets_)
      n += a != nullptr ? 1 : 0;
    return n;
  }
  bool InTable(int32_t index) const { return index >= 0 && index < Count(); }

  // ---- changing ----
  // Appends a slot holding `asset`, named by a copy of `name` (null: unnamed); its index.
  int32_t Append(Ptr asset, const char* name) {
    const int32_t index = Count();
    names_.push_back(name != nullptr ? Own(name) : nullptr);
    assets_.push_back(std::move(asset));
    if (names_.back() != nullptr && assets_.back() != nullptr) index_.Add(names_.back(), index);
    return index;
  }
  // Puts an asset in a slot of the table, which keeps its name; the asset it held before.
  Ptr Exchange(int32_t index, Ptr asset) {
    std::swap(assets_[Slot(index)], asset);
    return asset;
  }
  // Empties a slot that holds an asset: the asset goes, and with it the slot's name.
  bool Delete(int32_t index) {
    if (!Exists(index)) return false;
    assets_[Slot(index)] = nullptr;
    if (names_[Slot(index)] != nullptr) index_.Remove(names_[Slot(index)], index);
    names_[Slot(index)] = nullptr;
    return true;
  }
  // Removes a slot that holds an asset: the later slots move down one index and the table keeps
  // its size (the last slot is left empty).
  bool DeleteShifting(int32_t index) {
    if (!Exists(index)) return false;
    for (size_t i = Slot(index); i + 1 < assets_.size(); ++i) {
      assets_[i] = std::move(assets_[i + 1]);
      names_[i] = names_[i + 1];
    }
    assets_.back() = nullptr;
    names_.back() = nullptr;
    index_.IndexLater(&names_);  // every later slot moved
    return true;
  }

  // ---- loading: a table is read whole, then adopted by the registry ----
  // Empty slots to fill with LoadedSlot and SetLoadedName.
  void Resize(int32_t count) {
    assets_.resize(static_cast<size_t>(count));
    names_.resize(static_cast<size_t>(count), nullptr);
  }
  // A slot's asset, to fill in place.
  Ptr& LoadedSlot(int32_t index) { return assets_[Slot(index)]; }
  // Names a slot. The name is not copied: it must outlive the slot (the game data the loader
  // keeps, or a copy made with Own).
  void SetLoadedName(int32_t index, const char* name) { names_[Slot(index)] = name; }
  // A copy of a name, kept by the table for as long as it lives.
  const char* Own(const char* name) {
    const size_t length = strlen(name);
    ownedNames_.push_back(std::make_unique<char[]>(length + 1));
    memcpy(ownedNames_.back().get(), name, length + 1);
    return ownedNames_.back().get();
  }
  // Takes over a loaded table; the assets this one held go first. The names are indexed on the
  // first look-up or change (a load's names are mostly never looked up).
  void Adopt(AssetTable&& loaded) {
    assets_.clear();
    assets_ = std::move(loaded.assets_);
    names_ = std::move(loaded.names_);
    ownedNames_ = std::move(loaded.ownedNames_);
    loaded.Clear();
    IndexNulledEmpties();
  }
  // Empties the table.
  void Clear() {
    std::vector<Ptr>().swap(assets_);
    std::vector<const char*>().swap(names_);
    ownedNames_.clear();
    index_.Clear();
  }

  // Every asset with its index, in slot order (empty slots skipped).
  template <typename F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < assets_.size(); ++i)
      if (assets_[i] != nullptr) f(static_cast<int32_t>(i), *assets_[i]);
  }

 private:
  static size_t Slot(int32_t index) { return static_cast<size_t>(index); }
  // A loaded slot without an asset bears no name (so the index never finds it).
  void IndexNulledEmpties() {
    for (size_t i = 0; i < assets_.size(); ++i)
      if (assets_[i] == nullptr) names_[i] = nullptr;
    index_.IndexLater(&names_);
  }

  std::vector<Ptr> assets_;         // slot index = asset id; null = empty slot
  std::vector<const char*> names_;  // each slot's name; null = none (always so for empty slots)
  std::vector<std::unique_ptr<char[]>> ownedNames_;  // the names the table copied (Own)
  NameIndex index_;                                  // the named slots that hold an asset
  const char* unnamed_;                              // GetName's answer for an unnamed asset
};
