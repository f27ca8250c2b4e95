// PackedVector: a growable array of plain records held through one pointer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

// A vector of trivially copyable records whose size and capacity live in its heap block, in
// front of the elements, so the holder carries one pointer instead of three. Structures made
// by the thousand (rooms) hold several lists that are empty in most of them: an empty list is
// one null pointer and owns nothing.
// Invariants: block_ is null exactly when nothing was ever reserved (capacity 0); otherwise it
// holds capacity >= size elements after the header, of which the first `size` are live.
// Elements are value-initialised when they come into being (resize), so default member
// initialisers hold as they do in std::vector; growth doubles the capacity as std::vector's does.
template <typename T>
class PackedVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "elements are moved as bytes and never destroyed one by one");

  struct Header {
    size_t size;
    size_t capacity;
  };
  static_assert(alignof(T) <= alignof(Header), "elements follow the header unpadded");

 public:
  using value_type = T;
  using size_type = size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  PackedVector() = default;
  PackedVector(std::initializer_list<T> items) { Assign(items.begin(), items.size()); }
  PackedVector(const PackedVector& other) { Assign(other.data(), other.size()); }
  PackedVector(PackedVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ~PackedVector() { Release(block_); }

  PackedVector& operator=(const PackedVector& other) {
    if (this != &other) Assign(other.data(), other.size());
    return *this;
  }
  PackedVector& operator=(PackedVector&& other) noexcept {
    if (this != &other) {
      Release(block_);
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  PackedVector& operator=(std::initializer_list<T> items) {
    Assign(items.begin(), items.size());
    return *this;
  }

  size_t size() const { return block_ != nullptr ? block_->size : 0; }
  size_t capacity() const { return block_ != nullptr ? block_->capacity : 0; }
  bool empty() const { return size() == 0; }
  T* data() { return block_ != nullptr ? Elements(block_) : nullptr; }
  const T* data() const { return block_ != nullptr ? Elements(block_) : nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](size_t k) { return Elements(block_)[k]; }
  const T& operator[](size_t k) const { return Elements(block_)[k]; }
  T& front() { return Elements(block_)[0]; }
  T& back() { return Elements(block_)[block_->size - 1]; }

  void reserve(size_t n) {
    if (n > capacity()) Reallocate(n);
  }
  void resize(size_t n) {
    const size_t old = size();
    if (n > capacity()) Reallocate(std::max(n, Grown()));
    if (block_ == nullptr) return;  // n == 0 and nothing held
    T* e = Elements(block_);
    for (size_t k = old; k < n; ++k)
      ::new (static_cast<void*>(e + k)) T{};
    block_->size = n;
  }
  // Keeps the block, as std::vector keeps its capacity.
  void clear() {
    if (block_ != nullptr) block_->size = 0;
  }
  void push_back(const T& value) {
    if (size() == capacity()) {
      const T copy = value;  // the value may lie in the block being replaced
      Reallocate(Grown());
      Elements(block_)[block_->size++] = copy;
      return;
    }
    Elements(block_)[block_->size++] = value;
  }
  // Removes [first, last), keeping the order of what follows.
  T* erase(const T* first, const T* last) {
    T* e = data();
    const size_t from = static_cast<size_t>(first - e), to = static_cast<size_t>(last - e);
    if (from == to) return e + from;
    std::memmove(static_cast<void*>(e + from), e + to, (size() - to) * sizeof(T));
    block_->size -= to - from;
    return e + from;
  }
  T* erase(const T* at) { return erase(at, at + 1); }
  void swap(PackedVector& other) noexcept { std::swap(block_, other.block_); }

  friend bool operator==(const PackedVector& a, const PackedVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static T* Elements(Header* h) { return reinterpret_cast<T*>(h + 1); }
  static const T* Elements(const Header* h) { return reinterpret_cast<const T*>(h + 1); }
  static void Release(Header* h) {
    if (h != nullptr) ::operator delete(h);
  }
  size_t Grown() const { return capacity() == 0 ? 1 : capacity() * 2; }
  // A block of `n` slots holding the live elements (n >= size).
  void Reallocate(size_t n) {
    if (n > (static_cast<size_t>(-1) - sizeof(Header)) / sizeof(T)) throw std::bad_alloc();
    auto* h = static_cast<Header*>(::operator new(sizeof(Header) + n * sizeof(T)));
    h->size = size();
    h->capacity = n;
    if (h->size > 0) std::memcpy(static_cast<void*>(Elements(h)), data(), h->size * sizeof(T));
    Release(block_);
    block_ = h;
  }
  void Assign(const T* items, size_t n) {
    Header* old = nullptr;
    if (n > capacity()) {
      // A fresh block of exactly n, as a std::vector copy is sized.
      old = std::exchange(block_, nullptr);
      Reallocate(n);
    }
    if (block_ != nullptr) {
      if (n > 0) std::memmove(static_cast<void*>(Elements(block_)), items, n * sizeof(T));
      block_->size = n;
    }
    Release(old);
  }

  Header* block_ = nullptr;
};
