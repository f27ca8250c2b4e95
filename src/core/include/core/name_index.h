// A registry's names as a hash index: for each name the slots that bear it, in slot order, so
// that a lookup by name answers as a scan of the table would (the first or the last slot of
// that name) without the scan. The registry keeps it in step wherever a slot gains, loses or
// changes its name.
//
// A load indexes tens of thousands of names at once, nearly all borne by one slot, so the index
// is one open-addressed table: the names' bytes live in one arena, a name with one slot keeps it
// in its entry, and only a name shared by several slots has a list of its own. Adding a name
// allocates nothing once the table is reserved.
//
// A load hands its names over with IndexLater and the table is built on the first look-up or
// change: most of a game's tens of thousands of names are never looked up by name, and a load
// should not pay for an index nobody reads.
//
// Game data may name one long text from thousands of records: a long name added again by the
// same pointer finds its entry without being measured, hashed or compared again, so a load
// costs the records plus the bytes of its distinct names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NameIndex {
 public:
  // A zero-terminated name that stays where it is while the index bears it (the registries'
  // names): a long one met again by the same pointer skips the walk.
  void Add(const char* name, int32_t slot) {
    Settle();
    if (!byPointer_.empty()) {
      const auto known = byPointer_.find(name);
      if (known != byPointer_.end() && entries_[known->second].Live()) {
        AddSlot(&entries_[known->second], slot);
        return;
      }
    }
    const std::string_view text(name);
    const size_t at = Insert(text, slot);
    if (text.size() >= kLongName && at != kNone) byPointer_[name] = at;
  }
  void Add(std::string_view name, int32_t slot) {
    Settle();
    Insert(name, slot);
  }
  void Remove(std::string_view name, int32_t slot) {
    Settle();
    // The removed name's bytes may go and their place hold another name.
    byPointer_.clear();
    const size_t at = Probe(name, Hash(name));
    if (at == kNone) return;
    Entry& e = entries_[at];
    if (e.list != kSingle) {
      std::vector<int32_t>& slots = lists_[static_cast<size_t>(e.list)];
      const auto pos = std::lower_bound(slots.begin(), slots.end(), slot);
      if (pos != slots.end() && *pos == slot) slots.erase(pos);
      if (!slots.empty()) return;
      slots = {};
      freeLists_.push_back(e.list);
    } else if (e.slot != slot) {
      return;
    }
    e.list = kRemoved;
    --live_;
  }
  void Clear() {
    pending_ = nullptr;
    byPointer_.clear();
    // The table keeps its size for the next load, which indexes as many names again. With no
    // entry used every entry is already empty.
    if (used_ != 0)
      for (Entry& e : entries_)
        e.list = kEmpty;
    keys_.clear();
    lists_.clear();
    freeLists_.clear();
    used_ = 0;
    live_ = 0;
  }
  // Empties the index, which then stands for every slot of `names` that is not null (the slot
  // being the position), read on the first look-up or change. Until then the vector must live
  // and hold exactly the names the index should have; the registry keeps it so, adding a slot's
  // name to it before calling Add and removing it after calling Remove.
  void IndexLater(const std::vector<const char*>* names) {
    Clear();
    pending_ = names;
  }
  // Makes room for this many names in all without growing again.
  void Reserve(size_t names) {
    Settle();
    if (names * 4 > entries_.size() * 3) Rebuild(names);
  }
  // The lowest / highest slot bearing the name; -1 when none does.
  int32_t First(std::string_view name) const {
    Settle();
    const size_t at = Probe(name, Hash(name));
    if (at == kNone) return -1;
    const Entry& e = entries_[at];
    return e.list == kSingle ? e.slot : lists_[static_cast<size_t>(e.list)].front();
  }
  int32_t Last(std::string_view name) const {
    Settle();
    const size_t at = Probe(name, Hash(name));
    if (at == kNone) return -1;
    const Entry& e = entries_[at];
    return e.list == kSingle ? e.slot : lists_[static_cast<size_t>(e.list)].back();
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  // Names from this length on are remembered by pointer as they are added.
  static constexpr size_t kLongName = 64;
  // Entry::list below zero: what the entry holds.
  static constexpr int32_t kSingle = -1;   // a live name borne by one slot
  static constexpr int32_t kEmpty = -2;    // never used since the last rebuild or clear
  static constexpr int32_t kRemoved = -3;  // a removed name; probes go on past it
  struct Entry {
    uint32_t hash = 0;
    int32_t slot = 0;       // the one slot, when list is kSingle
    int32_t list = kEmpty;  // else the index in lists_ of the sorted slots that bear the name
    size_t keyAt = 0;       // the name's bytes in keys_
    size_t keyLength = 0;
    bool Live() const { return list >= kSingle; }
  };

  // 64-bit multiply-mix over eight-byte words; names are short, so this is a few multiplies.
  static uint32_t Hash(std::string_view text) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (text.size() * 0xC2B2AE3D27D4EB4Full);
    const char* p = text.data();
    size_t n = text.size();
    while (n >= 8) {
      uint64_t w;
      memcpy(&w, p, 8);
      h = Mix(h ^ w);
      p += 8;
      n -= 8;
    }
    if (n > 0) {
      // The last few bytes one by one: a copy of a variable length would be a library call.
      uint64_t w = 0;
      for (size_t i = 0; i < n; ++i)
        w |= uint64_t{static_cast<uint8_t>(p[i])} << (8 * i);
      h = Mix(h ^ w);
    }
    return static_cast<uint32_t>(Mix(h));
  }
  static uint64_t Mix(uint64_t x) {
    x *= 0xFF51AFD7ED558CCDull;
    return x ^ (x >> 32);
  }

  // Adds the slot to the name's entry, making the entry when the name is new; the entry's
  // position.
  size_t Insert(std::string_view name, int32_t slot) {
    if ((used_ + 1) * 4 > entries_.size() * 3) Rebuild(live_ + 1);
    // One walk finds the name or, failing that, where it goes (the first removed entry on the
    // way, else the empty entry that ends the walk).
    const uint32_t hash = Hash(name);
    const size_t mask = entries_.size() - 1;
    size_t free = kNone;
    size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
      Entry& e = entries_[at];
      if (e.list == kEmpty) break;
      if (e.list == kRemoved) {
        if (free == kNone) free = at;
      } else if (Matches(e, name, hash)) {
        AddSlot(&e, slot);
        return at;
      }
    }
    if (free != kNone) {
      at = free;
    } else {
      ++used_;
    }
    ++live_;
    Entry& e = entries_[at];
    e.hash = hash;
    e.keyAt = keys_.size();
    e.keyLength = name.size();
    e.slot = slot;
    e.list = kSingle;
    keys_.append(name);
    return at;
  }

  // Builds the table from the names handed to IndexLater. Look-ups are const to their callers,
  // so the table's members are mutable; the first look-up after a load builds it.
  void Settle() const {
    if (pending_ != nullptr) const_cast<NameIndex*>(this)->IndexPending();
  }
  void IndexPending() {
    const std::vector<const char*>& names = *pending_;
    pending_ = nullptr;
    size_t named = 0;
    for (const char* name : names)
      named += name != nullptr ? 1 : 0;
    Reserve(named);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] != nullptr) Add(names[i], static_cast<int32_t>(i));
  }

  bool Matches(const Entry& e, std::string_view name, uint32_t hash) const {
    return e.Live() && e.hash == hash && e.keyLength == name.size() &&
           (name.empty() || memcmp(keys_.data() + e.keyAt, name.data(), name.size()) == 0);
  }
  // The live entry of the name, or kNone.
  size_t Probe(std::string_view name, uint32_t hash) const {
    if (entries_.empty()) return kNone;
    const size_t mask = entries_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Entry& e = entries_[i];
      if (e.list == kEmpty) return kNone;
      if (Matches(e, name, hash)) return i;
    }
  }
  // Another slot bearing a live entry's name.
  void AddSlot(Entry* e, int32_t slot) {
    if (e->list == kSingle) {
      if (e->slot == slot) return;
      const int32_t first = e->slot;
      std::vector<int32_t>& slots = NewList(e);
      slots.push_back(std::min(first, slot));
      slots.push_back(std::max(first, slot));
      return;
    }
    std::vector<int32_t>& slots = lists_[static_cast<size_t>(e->list)];
    const auto pos = std::lower_bound(slots.begin(), slots.end(), slot);
    if (pos == slots.end() || *pos != slot) slots.insert(pos, slot);
  }
  std::vector<int32_t>& NewList(Entry* e) {
    if (!freeLists_.empty()) {
      e->list = freeLists_.back();
      freeLists_.pop_back();
    } else {
      e->list = static_cast<int32_t>(lists_.size());
      lists_.emplace_back();
    }
    return lists_[static_cast<size_t>(e->list)];
  }
  // A table with room for `names` live names, at most 5/8 full so that many adds or removes
  // pass before the next rebuild; removed entries and their bytes are dropped.
  void Rebuild(size_t names) {
    byPointer_.clear();  // the entries move
    size_t size = 16;
    while (size * 5 < names * 8)
      size *= 2;
    std::vector<Entry> old(size);
    old.swap(entries_);
    std::string oldKeys;
    oldKeys.swap(keys_);
    size_t keyBytes = 0;
    for (const Entry& e : old)
      if (e.Live()) keyBytes += e.keyLength;
    keys_.reserve(keyBytes);
    const size_t mask = size - 1;
    for (const Entry& e : old) {
      if (!e.Live()) continue;
      size_t i = e.hash & mask;
      while (entries_[i].list != kEmpty)
        i = (i + 1) & mask;
      entries_[i] = e;
      entries_[i].keyAt = keys_.size();
      keys_.append(oldKeys, e.keyAt, e.keyLength);
    }
    used_ = live_;
  }

  mutable std::vector<Entry> entries_;               // power-of-two size, or empty
  mutable std::string keys_;                         // every indexed name's bytes, end to end
  mutable std::vector<std::vector<int32_t>> lists_;  // the slots of names several slots bear
  mutable std::vector<int32_t> freeLists_;           // emptied lists to reuse
  mutable size_t used_ = 0;                          // live and removed entries
  mutable size_t live_ = 0;                          // live entries
  // The names handed to IndexLater and not yet indexed; null once the table holds them.
  mutable const std::vector<const char*>* pending_ = nullptr;
  // Long names added by pointer, and their entries' positions; emptied whenever entries move
  // or a name is removed.
  mutable std::unordered_map<const char*, size_t> byPointer_;
};
