// Copies of the zero-terminated texts of a game data image, for the tables that keep names read
// from it. Records may all name one text, or many places inside one long text: each distinct
// offset is copied once and shared, and the bytes scanned and copied are charged against a
// budget of a few times the image's size, so a small file cannot make its readers take
// unbounded memory or time.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/memory.h"

class ImageTextPool {
 public:
  ImageTextPool() = default;
  ImageTextPool(const ImageTextPool&) = delete;
  ImageTextPool& operator=(const ImageTextPool&) = delete;
  ~ImageTextPool() { Clear(); }

  // Starts reading another image: copies made before stay owned until Clear.
  void Begin(const uint8_t* image, size_t size) {
    image_ = image;
    size_ = size;
    budget_ = uint64_t{size} * 4 + 65536;
    byOffset_.clear();
  }

  // The shared copy of the text at `offset`, or null when the offset is 0, outside the image,
  // the text does not end inside it, or the budget is spent (Spent() tells which).
  const char* At(uint32_t offset) {
    if (offset == 0 || image_ == nullptr || offset >= size_) return nullptr;
    auto found = byOffset_.find(offset);
    if (found != byOffset_.end()) return found->second;
    const size_t room = size_ - offset;
    const size_t scan = room < budget_ ? room : static_cast<size_t>(budget_);
    const void* end = memchr(image_ + offset, 0, scan);
    if (end == nullptr) {
      if (scan < room) spent_ = true;
      return nullptr;
    }
    const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (image_ + offset)) + 1;
    budget_ -= n;
    const char* copy = Copy(reinterpret_cast<const char*>(image_ + offset), n);
    byOffset_.emplace(offset, copy);
    return copy;
  }

  // An owned copy of a text that is not the image's (null stays null).
  const char* Copy(const char* text) {
    return text == nullptr ? nullptr : Copy(text, strlen(text) + 1);
  }

  bool Spent() const { return spent_; }

  // Frees every copy.
  void Clear() {
    for (char* p : owned_)
      MemoryManager_Free(p);
    owned_.clear();
    byOffset_.clear();
    spent_ = false;
  }

 private:
  const char* Copy(const char* text, size_t n) {
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n, "Files/Code/Code_Text", __LINE__, false));
    memcpy(copy, text, n);
    owned_.push_back(copy);
    return copy;
  }

  const uint8_t* image_ = nullptr;
  size_t size_ = 0;
  uint64_t budget_ = 0;
  bool spent_ = false;
  std::unordered_map<uint32_t, const char*> byOffset_;
  std::vector<char*> owned_;
};
