// A registry's names as a hash index: for each name the slots that bear it, in slot order, so
// that a lookup by name answers as a scan of the table would (the first or the last slot of
// that name) without the scan. The registry keeps it in step wherever a slot gains, loses or
// changes its name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NameIndex {
 public:
  void Add(std::string_view name, int32_t slot) {
    auto found = map_.find(name);
    if (found == map_.end()) found = map_.emplace(std::string(name), std::vector<int32_t>{}).first;
    std::vector<int32_t>& slots = found->second;
    const auto at = std::lower_bound(slots.begin(), slots.end(), slot);
    if (at == slots.end() || *at != slot) slots.insert(at, slot);
  }
  void Remove(std::string_view name, int32_t slot) {
    const auto found = map_.find(name);
    if (found == map_.end()) return;
    std::vector<int32_t>& slots = found->second;
    const auto at = std::lower_bound(slots.begin(), slots.end(), slot);
    if (at != slots.end() && *at == slot) slots.erase(at);
    if (slots.empty()) map_.erase(found);
  }
  void Clear() { map_.clear(); }
  // The lowest / highest slot bearing the name; -1 when none does.
  int32_t First(std::string_view name) const {
    const auto found = map_.find(name);
    return found != map_.end() ? found->second.front() : -1;
  }
  int32_t Last(std::string_view name) const {
    const auto found = map_.find(name);
    return found != map_.end() ? found->second.back() : -1;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::vector<int32_t>, Hash, std::equal_to<>> map_;
};
