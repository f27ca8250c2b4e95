// CDS_Map: the ds_map container (bucketed key index, nested destruction, text form) and the
// ds_map_* built-ins.
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "core/memory.h"
#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

namespace {

constexpr int32_t kDefaultBuckets = 256;
// Bucket counts a script may ask for: at least one bucket, at most 2^24 (256 MB of buckets).
constexpr int32_t kMaxBuckets = 1 << 24;

double NumberOfKey(const RValue& key) {
  switch (key.Kind()) {
    case VALUE_INT32:
    case VALUE_ITERATOR:
      return static_cast<double>(key.v32);
    case VALUE_INT64:
      return static_cast<double>(key.v64);
    case VALUE_BOOL:
      return key.real;
    default:  // null
      return 0.0;
  }
}

template <typename T>
T Load(const char* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Whether two texts of `length` bytes (at most 16) are equal. Keys are mostly short: compared
// here without a library call, as two overlapping words that cover the text (no byte outside it
// is read).
[[gnu::always_inline]] inline bool SameShortBytes(const char* p, const char* q, int32_t length) {
  if (length >= 8) {
    const size_t tail = static_cast<size_t>(length) - 8;
    return Load<uint64_t>(p) == Load<uint64_t>(q) &&
           Load<uint64_t>(p + tail) == Load<uint64_t>(q + tail);
  }
  if (length >= 4) {
    const size_t tail = static_cast<size_t>(length) - 4;
    return Load<uint32_t>(p) == Load<uint32_t>(q) &&
           Load<uint32_t>(p + tail) == Load<uint32_t>(q + tail);
  }
  for (int32_t i = 0; i < length; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// Whether two string values are one key (ds::Compare(a, b) == 0) without the general comparison:
// a holder's length is its text's strlen, fixed at creation, so texts of different lengths
// differ and equal lengths compare their bytes; a missing text and "" are alike.
[[gnu::always_inline]] inline bool SameText(const RValue& x, const RValue& y) {
  const RefCountedString* a = x.str;
  const RefCountedString* b = y.str;
  if (a == b) return true;
  const int32_t length = a != nullptr ? a->length : 0;
  if (length != (b != nullptr ? b->length : 0)) return false;
  if (length == 0) return true;  // a holder may be missing
  if (length > 16) return memcmp(a->text, b->text, static_cast<size_t>(length)) == 0;
  return SameShortBytes(a->text, b->text, length);
}

// The first hash of a holder (or of a missing one), kept in the holder.
[[gnu::noinline]] int32_t FirstTextKeyHash(const RefCountedString* s) {
  if (s == nullptr) return static_cast<int32_t>(Crc32_String(nullptr));
  const uint32_t h = s->text == nullptr ? Crc32_String(nullptr) : Crc32_Update(s->text, s->length);
  s->keyHash.fetch_or(STRING_KEY_HASH_KEPT | h, std::memory_order_relaxed);
  return static_cast<int32_t>(h);
}

// DsMap_KeyHash of a string: Crc32_String over the holder's text, whose strlen the holder
// keeps. A holder's text never changes, so its hash is worked out once and kept in it.
inline int32_t TextKeyHash(const RValue& key) {
  const RefCountedString* s = key.str;
  const uint64_t kept = s != nullptr ? s->keyHash.load(std::memory_order_relaxed) : 0;
  if ((kept & STRING_KEY_HASH_KEPT) != 0) return static_cast<int32_t>(static_cast<uint32_t>(kept));
  return FirstTextKeyHash(s);
}

// A node and its entry in one block: a look-up that reaches the node finds the entry beside
// it instead of in a block of its own elsewhere.
struct NodeWithEntry {
  ChainedHashNode<MapEntry> node;
  MapEntry entry;
};
static_assert(std::is_standard_layout_v<NodeWithEntry>, "the node begins the block");

// The entry of a node of this map (every node is made in a NodeWithEntry): found from the
// node's address, without waiting for the load of its value pointer.
[[gnu::always_inline]] inline MapEntry* EntryOf(const ChainedHashNode<MapEntry>* n) {
  return &reinterpret_cast<NodeWithEntry*>(const_cast<ChainedHashNode<MapEntry>*>(n))->entry;
}

// Destroys a node's entry and frees the block that holds both.
void FreeNode(ChainedHashNode<MapEntry>* n) {
  n->value->~MapEntry();
  MemoryManager_Free(n);
}

// Whether a stored key and a looked-up key are one key.
bool SameKey(const RValue& stored, const RValue& key) {
  if (stored.Kind() == VALUE_STRING && key.Kind() == VALUE_STRING) return SameText(stored, key);
  return ds::Compare(stored, key) == 0;
}

}  // namespace

int32_t DsMap_KeyHash(const RValue& key) {
  switch (key.Kind()) {
    case VALUE_REAL:
      return static_cast<int32_t>(Crc32_Update(&key.real, 8));
    case VALUE_STRING:
      return TextKeyHash(key);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
      return static_cast<int32_t>(Crc32_Update(&key.ptr, sizeof(key.ptr)));
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_ITERATOR: {
      double d = NumberOfKey(key);
      return static_cast<int32_t>(Crc32_Update(&d, 8));
    }
    default:  // undefined, unset
      return 0;
  }
}

// ---------------------------------------------------------------------------
// FirstNodeIndex

namespace {
constexpr uint32_t kFirstIndexCapacity = 16;
}

FirstNodeIndex::~FirstNodeIndex() {
  MemoryManager_Free(slots_);
}

void FirstNodeIndex::Allocate(uint32_t capacity) {
  slots_ = static_cast<Slot*>(
      MemoryManager_Alloc(sizeof(Slot) * uint64_t{capacity}, kHashSourceTag, __LINE__, true));
  mask_ = capacity - 1;
  count_ = 0;
}

void FirstNodeIndex::Reset() {
  MemoryManager_Free(slots_);
  Allocate(kFirstIndexCapacity);
}

void FirstNodeIndex::Grow() {
  Slot* old = slots_;
  const uint32_t capacity = mask_ + 1;
  Allocate(capacity * 2);
  for (uint32_t i = 0; i < capacity; ++i) {
    if (old[i].node == nullptr) continue;
    uint32_t at = static_cast<uint32_t>(old[i].hash) & mask_;
    while (slots_[at].node != nullptr)
      at = (at + 1) & mask_;
    slots_[at] = old[i];
    ++count_;
  }
  MemoryManager_Free(old);
}

void FirstNodeIndex::AddIfAbsent(int32_t h, Node* node) {
  uint32_t i = static_cast<uint32_t>(h) & mask_;
  for (; slots_[i].node != nullptr; i = (i + 1) & mask_)
    if (slots_[i].hash == h) return;
  slots_[i] = Slot{node, h};
  // At most half full, so a probe meets a free slot soon.
  if (++count_ * 2 > mask_ + 1) Grow();
}

void FirstNodeIndex::Forget(const Node* node) {
  const int32_t h = node->key;
  uint32_t i = static_cast<uint32_t>(h) & mask_;
  for (; slots_[i].node != nullptr; i = (i + 1) & mask_) {
    if (slots_[i].hash != h) continue;
    if (slots_[i].node != node) return;  // not the earliest of its hash
    for (Node* n = node->next; n != nullptr; n = n->next) {
      if (n->key == h) {
        slots_[i].node = n;
        return;
      }
    }
    RemoveAt(i);
    return;
  }
}

// Frees slot i and moves later slots of its probe run back, so that no look-up stops early.
void FirstNodeIndex::RemoveAt(uint32_t i) {
  --count_;
  for (;;) {
    slots_[i].node = nullptr;
    uint32_t j = i;
    for (;;) {
      j = (j + 1) & mask_;
      if (slots_[j].node == nullptr) return;
      // The slot at j may fill the hole at i unless its home lies after i, up to j.
      const uint32_t home = static_cast<uint32_t>(slots_[j].hash) & mask_;
      if (((j - home) & mask_) >= ((j - i) & mask_)) break;
    }
    slots_[i] = slots_[j];
    i = j;
  }
}

// ---------------------------------------------------------------------------
// CDS_Map

CDS_Map::CDS_Map() : CDS_Map(kDefaultBuckets) {}

CDS_Map::CDS_Map(int32_t buckets) {
  if (buckets < 1) buckets = 1;
  if (buckets > kMaxBuckets) buckets = kMaxBuckets;
  ChainedHash_Init(&hash_, buckets);
  // The bucket of a key is hash AND (n - 1), exactly as asked (a count that is not a power of
  // two leaves some buckets unused); the allocation holds at least n buckets.
  hash_.mask = buckets - 1;
}

CDS_Map::~CDS_Map() {
  Clear();
  ChainedHash_Free(&hash_, kChainedHashDestroyInNode);
  ds::DetachProxy(proxy);
}

namespace {

// SameText(x, y) where y's holder exists and holds at most 16 bytes, without a call.
[[gnu::always_inline]] inline bool SameShortText(const RValue& x, const RValue& y) {
  const RefCountedString* a = x.str;
  const RefCountedString* b = y.str;
  if (a == b) return true;
  const int32_t length = b->length;
  if (a == nullptr) return length == 0;  // a missing holder is the empty text
  if (a->length != length) return false;
  if (length < 8) return Load<uint64_t>(a->shortText) == Load<uint64_t>(b->shortText);
  return SameShortBytes(a->text, b->text, length);
}

}  // namespace

// The walk of the bucket from n on, comparing keys the general way (a string key's remembered
// node is set when found). Out of line, so that the usual look-up of a string calls nothing.
[[gnu::noinline]] ChainedHashNode<MapEntry>* CDS_Map::WalkFrom(ChainedHashNode<MapEntry>* n,
                                                               int32_t h, const RValue& key) const {
  for (; n != nullptr; n = n->next) {
    if (n->key == h && SameKey(EntryOf(n)->key, key)) {
      if (key.Kind() == VALUE_STRING) lastFound_ = n;
      return n;
    }
  }
  return nullptr;
}

// Every key whose hash is not kept: the hash, then the first node of the hash and the walk.
[[gnu::noinline]] ChainedHashNode<MapEntry>* CDS_Map::FindNodeFull(const RValue& key) const {
  const int32_t h = DsMap_KeyHash(key);
  // A string seen for the first time keeps its hash now; its look-up is the usual one.
  if (key.Kind() == VALUE_STRING && key.str != nullptr) return FindNodeOfHash(key, h);
  ChainedHashNode<MapEntry>* first = firstOfHash_.Find(h);
  return first == nullptr ? nullptr : WalkFrom(first, h, key);
}

// The look-up of a string whose holder keeps its hash h, past the remembered node: short texts
// are compared inline; other keys take the general walk.
[[gnu::noinline]] ChainedHashNode<MapEntry>* CDS_Map::FindNodeOfHash(const RValue& key,
                                                                     int32_t h) const {
  const int32_t length = key.str->length;
  // Nodes of one hash share a bucket in insertion order, the earliest first: this is the walk
  // of the bucket from its start, skipping the nodes of other hashes.
  for (auto* n = firstOfHash_.Find(h); n != nullptr; n = n->next) {
    if (n->key != h) continue;
    const RValue& stored = EntryOf(n)->key;
    if (stored.Kind() != VALUE_STRING || length > 16) return WalkFrom(n, h, key);
    if (SameShortText(stored, key)) {
      lastFound_ = n;
      return n;
    }
  }
  return nullptr;
}

// Inline at its calls: the remembered node answers a find followed by a set of the same key
// without a call.
[[gnu::always_inline]] inline ChainedHashNode<MapEntry>* CDS_Map::FindNode(
    const RValue& key) const {
  const RefCountedString* s = key.Kind() == VALUE_STRING ? key.str : nullptr;
  const uint64_t kept = s != nullptr ? s->keyHash.load(std::memory_order_relaxed) : 0;
  if ((kept & STRING_KEY_HASH_KEPT) == 0) return FindNodeFull(key);
  const int32_t h = static_cast<int32_t>(static_cast<uint32_t>(kept));
  // Equal strings have equal hashes (unlike numbers, which compare within the precision), so
  // for strings the remembered node is the one the walk would find; a different key is told
  // apart by the node's hash without reading its text.
  ChainedHashNode<MapEntry>* n = lastFound_;
  if (n != nullptr && n->key == h) {
    const RValue& stored = EntryOf(n)->key;
    if (stored.Kind() == VALUE_STRING && s->length <= 16 && SameShortText(stored, key)) return n;
  }
  return FindNodeOfHash(key, h);
}

void CDS_Map::ForgetNode(ChainedHashNode<MapEntry>* node) {
  if (lastFound_ == node) lastFound_ = nullptr;
  firstOfHash_.Forget(node);
}

// Find, inline where the map's own built-ins call it.
struct DsMapLookup {
  [[gnu::always_inline]] static MapEntry* Find(const CDS_Map& map, const RValue& key) {
    ChainedHashNode<MapEntry>* n = map.FindNode(key);
    return n != nullptr ? EntryOf(n) : nullptr;
  }
};

MapEntry* CDS_Map::Find(const RValue& key) const {
  return DsMapLookup::Find(*this, key);
}

void CDS_Map::AppendEntry(int32_t h, const RValue& key, const RValue& value) {
  auto* block = new (MemoryManager_Alloc(sizeof(NodeWithEntry), kHashSourceTag, __LINE__, true))
      NodeWithEntry;
  MapEntry* e = &block->entry;
  e->key.CopyFrom(key);
  e->key.kind &= KIND_MASK;  // keys never carry marks
  e->value.CopyFrom(value);
  block->node.key = h;
  block->node.value = e;
  ChainedHash_Link(&hash_, &block->node);
  firstOfHash_.AddIfAbsent(h, &block->node);
}

bool CDS_Map::Add(const RValue& key, const RValue& value) {
  if (Find(key) != nullptr) return false;
  ds::StoreScope scope(proxy, DS_TYPE_MAP, this, &key, &value);
  AppendEntry(DsMap_KeyHash(key), key, value);
  return true;
}

bool CDS_Map::AddRealOrString(const char* key, double real, const char* text) {
  RValue k, v;
  RValue_MakeString(k, key);
  if (text != nullptr) {
    RValue_MakeString(v, text);
  } else {
    v.kind = VALUE_REAL;
    v.real = real;
  }
  return Add(k, v);
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* previous) {
  switch (key.Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      break;
    case VALUE_OBJECT:
      if (!KZObjectBase_IsMethod(key.obj)) break;
      [[fallthrough]];
    default:
      Error_RuntimeText("Illegal key type for ds_map");
      break;
  }
  ds::StoreScope scope(proxy, DS_TYPE_MAP, this, &key, &value);
  MapEntry* e = Find(key);
  if (e == nullptr) {
    if (previous != nullptr) *previous = value;
    AppendEntry(DsMap_KeyHash(key), key, value);
    return;
  }
  if (previous != nullptr) *previous = e->value;
  // Arguments may be this map's own cells: assignment skips itself, and a release never frees a
  // payload that another value (the argument) still holds. A string key found here has the
  // stored key's text, so with the same flags it keeps its holder: swapping one holder of a text
  // for another would change nothing but two reference counts.
  if (e->key.Kind() != VALUE_STRING || key.Kind() != VALUE_STRING || e->key.flags != key.flags) {
    e->key = key;
    e->key.kind &= KIND_MASK;
  }
  if (e->value.Kind() == VALUE_REAL && value.Kind() == VALUE_REAL) {
    // A number over a number (a counter's update): the assignment is a copy of the 16 bytes,
    // done here because the general assignment is not inlined at this call.
    e->value.real = value.real;
    e->value.flags = value.flags;
    e->value.kind = value.kind;
    return;
  }
  e->value = value;
}

bool CDS_Map::SetRealOfText(const RValue& key, const RValue& value) {
  // What Set does in this case, without its general steps: a string key is legal, neither value
  // needs the collector's proxy, and the found key keeps its holder.
  if (key.Kind() != VALUE_STRING || value.Kind() != VALUE_REAL) return false;
  ChainedHashNode<MapEntry>* n = FindNode(key);
  if (n == nullptr) return false;
  MapEntry* e = EntryOf(n);
  // A string key can match a stored number by comparison; that stored key is replaced by Set.
  if (e->key.Kind() != VALUE_STRING || e->key.flags != key.flags || e->value.Kind() != VALUE_REAL)
    return false;
  e->value.real = value.real;
  e->value.flags = value.flags;
  e->value.kind = value.kind;
  return true;
}

bool CDS_Map::Replace(const RValue& key, const RValue& valueArg) {
  MapEntry* e = Find(key);
  if (e == nullptr) {
    Add(key, valueArg);
    return false;
  }
  ds::StoreScope scope(proxy, DS_TYPE_MAP, this, &valueArg);
  e->value = valueArg;
  return true;
}

bool CDS_Map::Delete(const RValue& key) {
  ChainedHashNode<MapEntry>* n = FindNode(key);
  if (n == nullptr) return false;
  ForgetNode(n);
  ChainedHashBucket<MapEntry>& b = hash_.buckets[n->key & hash_.mask];
  (n->prev != nullptr ? n->prev->next : b.first) = n->next;
  (n->next != nullptr ? n->next->prev : b.last) = n->prev;
  --hash_.count;
  FreeNode(n);
  return true;
}

void CDS_Map::RemoveAll() {
  lastFound_ = nullptr;
  ChainedHash_Clear(&hash_, kChainedHashDestroyInNode);
  firstOfHash_.Reset();
}

void CDS_Map::Clear() {
  DsMutex_Lock lock;
  if (clearing) return;  // already being walked further up: that walk finishes the job
  ds::FlagScope guard(clearing);
  lastFound_ = nullptr;  // the keys are released before the nodes go
  ForEach([](MapEntry& e) {
    ds::DestroyMarked(e.value);
    e.key.Free();
    e.value.Free();
  });
  RemoveAll();
  ds::DetachProxy(proxy);
}

void CDS_Map::CopyFrom(const CDS_Map& source) {
  RemoveAll();
  if (&source == this) return;
  if (proxy == nullptr && source.proxy != nullptr) ds::EnsureProxy(proxy, DS_TYPE_MAP, this);
  ds::DsRootScope root(proxy);
  source.ForEach([this](MapEntry& e) { AppendEntry(DsMap_KeyHash(e.key), e.key, e.value); });
}

MapEntry* CDS_Map::FindFirst() const {
  for (int32_t b = 0; b <= hash_.mask; ++b) {
    if (hash_.buckets[b].first != nullptr) return hash_.buckets[b].first->value;
  }
  return nullptr;
}

MapEntry* CDS_Map::FindLast() const {
  for (int32_t b = hash_.mask; b >= 0; --b) {
    if (hash_.buckets[b].last != nullptr) return hash_.buckets[b].last->value;
  }
  return nullptr;
}

// The key's own node is found through its bucket and the walk goes on from there. A key that
// is only equal by comparison to a stored one (a real within the precision, a number's text)
// has no node of its own: the walk from the first entry finds the entry it matches.
MapEntry* CDS_Map::FindNext(const RValue& key) const {
  if (ChainedHashNode<MapEntry>* n = FindNode(key)) {
    ChainedHashIterator<MapEntry> it;
    it.bucket = n->key & hash_.mask;
    it.node = n;
    ChainedHashNode<MapEntry>* next = ChainedHash_IteratorNext(&hash_, &it);
    return next != nullptr ? next->value : nullptr;
  }
  MapEntry* result = nullptr;
  bool found = false, done = false;
  ForEach([&](MapEntry& e) {
    if (done) return;
    if (found) {
      result = &e;
      done = true;
    } else if (ds::Compare(key, e.key) == 0) {
      found = true;
    }
  });
  return result;
}

MapEntry* CDS_Map::FindPrevious(const RValue& key) const {
  if (ChainedHashNode<MapEntry>* n = FindNode(key)) {
    if (n->prev != nullptr) return n->prev->value;
    for (int32_t b = (n->key & hash_.mask) - 1; b >= 0; --b) {
      if (hash_.buckets[b].last != nullptr) return hash_.buckets[b].last->value;
    }
    return nullptr;
  }
  MapEntry* before = nullptr;
  MapEntry* result = nullptr;
  bool done = false;
  ForEach([&](MapEntry& e) {
    if (done) return;
    if (ds::Compare(key, e.key) == 0) {
      result = before;
      done = true;
    }
    before = &e;
  });
  return result;
}

void CDS_Map::MarkValues() const {
  ForEach([](MapEntry& e) {
    ds::MarkValue(e.key);
    ds::MarkValue(e.value);
  });
}

char* CDS_Map::WriteText() const {
  return ds::WriteRecord(403, [this](CStream& s) {
    s.WriteInt32(Size());
    ForEach([&s](MapEntry& e) {
      WriteValue(s, e.key);
      WriteValue(s, e.value);
    });
  });
}

namespace {

int ColonHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool FieldEnd(char c) {
  return c == ',' || c == ':' || c == '\0';
}

// A colon-text field at text[pos]: a number (up to 16 digits filling the double from its most
// significant byte) or a string (digit pairs). False for anything outside that form.
bool ReadColonField(const char* text, size_t& pos, bool isString, RValue& out) {
  size_t start = pos;
  while (!FieldEnd(text[pos]))
    ++pos;
  size_t n = pos - start;
  if (n % 2 != 0) return false;
  for (size_t i = start; i < pos; ++i) {
    if (ColonHexDigit(text[i]) < 0) return false;
  }
  if (isString) {
    std::string bytes;
    for (size_t i = start; i < pos; i += 2) {
      bytes.push_back(
          static_cast<char>((ColonHexDigit(text[i]) << 4) | ColonHexDigit(text[i + 1])));
    }
    RValue_SetString(out, bytes.c_str());
    return true;
  }
  if (n > 16) return false;
  uint64_t bits = 0;
  for (size_t k = 0; k < 8; ++k) {
    uint64_t byte = 0;
    if (2 * k < n) {
      byte = static_cast<uint64_t>((ColonHexDigit(text[start + 2 * k]) << 4) |
                                   ColonHexDigit(text[start + 2 * k + 1]));
    }
    bits |= byte << (8 * (7 - k));
  }
  double d;
  memcpy(&d, &bits, 8);
  out.Free();
  out.kind = VALUE_REAL;
  out.real = d;
  return true;
}

// The older colon text: "t:key:value" records separated by one character.
bool ReadColonText(const char* text, std::vector<std::pair<RValue, RValue>>& out) {
  size_t pos = 0;
  for (;;) {
    char t = text[pos];
    if (t < '0' || t > '3' || text[pos + 1] != ':') return false;
    pos += 2;
    std::pair<RValue, RValue> entry;
    if (!ReadColonField(text, pos, (t - '0') & 1, entry.first)) return false;
    if (text[pos] == '\0') return false;
    ++pos;
    if (!ReadColonField(text, pos, ((t - '0') & 2) != 0, entry.second)) return false;
    out.push_back(std::move(entry));
    if (text[pos] == '\0' || text[pos + 1] == '\0') return true;
    ++pos;
  }
}

}  // namespace

bool CDS_Map::ReadText(const char* text) {
  Clear();
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
  std::vector<std::pair<RValue, RValue>> pairs;
  if (text[1] == ':') {
    if (!ReadColonText(text, pairs)) return false;
    // Appended as they come: a repeated key gives two entries, as this form always did.
    for (auto& p : pairs)
      AppendEntry(DsMap_KeyHash(p.first), p.first, p.second);
    return true;
  }
  CStream s(0);
  s.FromHex(text);
  int32_t header = 0;
  if (!s.TryReadInt32(&header)) return false;
  int32_t mode = DsRead_ModeForHeader(header, 4, false);
  if (mode < 0) return false;
  int32_t count = 0;
  if (!s.TryReadInt32(&count) || count < 0 || count > s.Remaining() / 8) return false;
  pairs.resize(static_cast<size_t>(count));
  for (auto& p : pairs) {
    if (!ReadValue(p.first, s, mode) || !ReadValue(p.second, s, mode)) return false;
  }
  for (auto& p : pairs)
    Add(p.first, p.second);
  return true;
}

// ---------------------------------------------------------------------------
// Direct entries (each holds "DsMutex" for its whole run): the built-ins of a map used as a map
// run these, and compiled code calls them without the registry.

namespace {

CDS_Map* MapOf(const RValue& handle, const char* builtin) {
  return static_cast<CDS_Map*>(ds::HandleOf(DS_TYPE_MAP, handle, builtin));
}

}  // namespace

void DsMap_FindValue(RValue& result, const RValue& map, const RValue& key) {
  DsMutex_Lock lock;
  CDS_Map* m = MapOf(map, "ds_map_find_value");
  const MapEntry* e = m != nullptr ? DsMapLookup::Find(*m, key) : nullptr;
  // Released only now: the result may be the key or the handle.
  result.Free();
  if (e == nullptr) return;
  // The result was released, so the copy needs no assignment's release first; a real (the
  // usual value) is copied here, as CopyFrom would, without its call.
  const RValue& v = e->value;
  if (v.Kind() == VALUE_REAL) {
    result.real = v.real;
    result.flags = v.flags;
    result.kind = VALUE_REAL;
    return;
  }
  result.CopyFrom(v);
  result.kind &= KIND_MASK;
}

void DsMap_SetValue(const RValue& map, const RValue& key, const RValue& value) {
  DsMutex_Lock lock;
  CDS_Map* m = MapOf(map, "ds_map_set");
  if (m != nullptr && !m->SetRealOfText(key, value)) m->Set(key, value, nullptr);
}

bool DsMap_HasKey(const RValue& map, const RValue& key) {
  DsMutex_Lock lock;
  CDS_Map* m = MapOf(map, "ds_map_exists");
  return m != nullptr && m->Exists(key);
}

void DsMap_DeleteKey(const RValue& map, const RValue& key) {
  DsMutex_Lock lock;
  if (CDS_Map* m = MapOf(map, "ds_map_delete")) m->Delete(key);
}

// ---------------------------------------------------------------------------
// Built-ins (each holds "DsMutex" for its whole run)

namespace {

CDS_Map* MapArg(const RValue* args, int index) {
  return static_cast<CDS_Map*>(ds::HandleArg(DS_TYPE_MAP, args, index));
}

void F_Create(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  DsMutex_Lock lock;
  int32_t buckets = argc >= 1 ? Arg_GetInt32(args, 0) : kDefaultBuckets;
  CDS_Map* map = new CDS_Map(buckets);
  int32_t handle = DsMap_AllocSlot();
  if (handle < 0) {
    delete map;
    return;
  }
  DsTable_Store(DS_TYPE_MAP, handle, map);
  RValue_SetReal(result, handle);
}

void F_Destroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  int32_t handle = Arg_GetInt32(args, 0);
  if (handle < 0 || handle >= DsTable_Count(DS_TYPE_MAP)) {
    Error_RuntimeText(kDsBadHandle);
    return;
  }
  DsMap_DestroyHandle(handle);  // an emptied slot: nothing, no error
}

void F_Clear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  if (CDS_Map* map = MapArg(args, 0)) map->Clear();
}

void F_Copy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  CDS_Map* dst = MapArg(args, 0);
  if (dst == nullptr) return;
  CDS_Map* src = MapArg(args, 1);
  if (src == nullptr) return;
  dst->CopyFrom(*src);
}

void F_Size(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 0);
  if (CDS_Map* map = MapArg(args, 0)) RValue_SetReal(result, map->Size());
}

void F_Empty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 0);
  if (CDS_Map* map = MapArg(args, 0)) RValue_SetReal(result, map->IsEmpty() ? 1 : 0);
}

void F_Add(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 0);
  if (CDS_Map* map = MapArg(args, 0)) RValue_SetReal(result, map->Add(args[1], args[2]) ? 1 : 0);
}

void F_Set(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMap_SetValue(args[0], args[1], args[2]);
}

void F_SetPre(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  result = args[2];
  if (CDS_Map* map = MapArg(args, 0)) map->Set(args[1], args[2], nullptr);
}

void F_SetPost(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  if (CDS_Map* map = MapArg(args, 0)) {
    map->Set(args[1], args[2], &result);
    result.kind &= KIND_MASK;
  }
}

// The marked value for add_list / add_map: a plain real naming a live container.
bool MarkedForAdd(const RValue& v, int32_t type, RValue& out) {
  bool ok = v.kind == VALUE_REAL;
  if (ok) {
    int32_t handle = 0;
    ok = ds::MarkedHandle(v, &handle) &&
         (type == DS_TYPE_LIST ? DsList_Find(handle) != nullptr : DsMap_Get(handle) != nullptr);
  }
  if (!ok) {
    Error_RuntimeText(type == DS_TYPE_LIST ? "Invalid list index for value"
                                           : "Invalid map index for value");
    return false;
  }
  out = v;
  out.kind = type == DS_TYPE_LIST ? DS_MARK_LIST : DS_MARK_MAP;
  return true;
}

template <int32_t kType>
void F_AddMarked(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 0);
  CDS_Map* map = MapArg(args, 0);
  RValue marked;
  if (map == nullptr || !MarkedForAdd(args[2], kType, marked)) return;
  RValue_SetReal(result, map->Add(args[1], marked) ? 1 : 0);
}

void F_Replace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 0);
  if (CDS_Map* map = MapArg(args, 0))
    RValue_SetReal(result, map->Replace(args[1], args[2]) ? 1 : 0);
}

template <int32_t kType>
void F_ReplaceMarked(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 0);
  CDS_Map* map = MapArg(args, 0);
  if (map == nullptr) return;
  int32_t handle = Arg_GetInt32(args, 2);
  if (kType == DS_TYPE_LIST ? DsList_Find(handle) == nullptr : DsMap_Get(handle) == nullptr) {
    Error_RuntimeText(kType == DS_TYPE_LIST ? "Invalid list index for value"
                                            : "Invalid map index for value");
    return;
  }
  if (kType == DS_TYPE_MAP && DsMap_Get(handle) == map) {
    Error_RuntimeText("Unable to use same map for replace");
    return;
  }
  RValue marked(args[2]);
  marked.kind = (marked.kind & 0x0FFFFFFFu) | (kType == DS_TYPE_LIST ? DS_MARK_LIST : DS_MARK_MAP);
  RValue_SetReal(result, map->Replace(args[1], marked) ? 1 : 0);
}

void F_Delete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMap_DeleteKey(args[0], args[1]);
}

void F_Exists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, DsMap_HasKey(args[0], args[1]) ? 1 : 0);
}

// Writes v (without marks) as element n of result by the script array write rule: a
// non-array becomes a new array, an array shared under another owner is copied first.
void WriteElement(RValue& result, int32_t n, const RValue& v) {
  RValue plain;
  ds::CopyUnmarked(plain, v);
  Variable_WriteSlot(&result, &plain, nullptr, n);
}

template <bool kKeys>
void F_ToArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  DsMutex_Lock lock;
  result.Free();
  CDS_Map* map = MapArg(args, 0);
  if (map == nullptr) return;
  int32_t n = 0;
  if (argc >= 2) {
    if (args[1].Kind() == VALUE_ARRAY && args[1].arr != nullptr) {
      result = args[1];
      n = result.arr->length;
    } else {
      Error_Runtime("expected array got %s\n", RValue_KindName(args[1]));
    }
  }
  map->ForEach([&](MapEntry& e) { WriteElement(result, n++, kKeys ? e.key : e.value); });
}

void F_FindValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMap_FindValue(result, args[0], args[1]);
}

template <uint32_t kMark>
void F_IsMarked(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  result.Free();
  CDS_Map* map = MapArg(args, 0);
  if (map == nullptr) return;
  if (MapEntry* e = map->Find(args[1])) {
    result.kind = VALUE_BOOL;
    result.real = (e->value.kind & kMark) != 0 ? 1.0 : 0.0;
  }
}

void KeyResult(RValue& result, const MapEntry* e) {
  result.Free();
  if (e != nullptr) ds::CopyUnmarked(result, e->key);
}

void F_FindPrevious(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  result.Free();
  if (CDS_Map* map = MapArg(args, 0)) KeyResult(result, map->FindPrevious(args[1]));
}

void F_FindNext(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  result.Free();
  if (CDS_Map* map = MapArg(args, 0)) KeyResult(result, map->FindNext(args[1]));
}

void F_FindFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  result.Free();
  if (CDS_Map* map = MapArg(args, 0)) KeyResult(result, map->FindFirst());
}

void F_FindLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  result.Free();
  if (CDS_Map* map = MapArg(args, 0)) KeyResult(result, map->FindLast());
}

void F_Write(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  if (CDS_Map* map = MapArg(args, 0)) ds::SetTextResult(result, map->WriteText());
}

void F_Read(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  DsMutex_Lock lock;
  CDS_Map* map = MapArg(args, 0);
  if (map == nullptr) return;
  const char* text = ds::TextArg(args, 1);
  if (argc >= 3) Arg_GetInt32(args, 2);  // read, and without effect on maps
  map->ReadText(text);
}

const BuiltinListEntry kMapBuiltins[] = {
    {"ds_map_create", F_Create, 0},
    {"ds_map_destroy", F_Destroy, 1},
    {"ds_map_clear", F_Clear, 1},
    {"ds_map_copy", F_Copy, 2},
    {"ds_map_size", F_Size, 1},
    {"ds_map_empty", F_Empty, 1},
    {"ds_map_add", F_Add, 3},
    {"ds_map_set", F_Set, 3},
    {"ds_map_set_pre", F_SetPre, 3},
    {"ds_map_set_post", F_SetPost, 3},
    {"ds_map_add_list", F_AddMarked<DS_TYPE_LIST>, 3},
    {"ds_map_add_map", F_AddMarked<DS_TYPE_MAP>, 3},
    {"ds_map_replace", F_Replace, 3},
    {"ds_map_replace_list", F_ReplaceMarked<DS_TYPE_LIST>, 3},
    {"ds_map_replace_map", F_ReplaceMarked<DS_TYPE_MAP>, 3},
    {"ds_map_delete", F_Delete, 2},
    {"ds_map_exists", F_Exists, 2},
    {"ds_map_keys_to_array", F_ToArray<true>, -1},
    {"ds_map_values_to_array", F_ToArray<false>, -1},
    {"ds_map_find_value", F_FindValue, 2},
    {"ds_map_is_map", F_IsMarked<DS_MARK_MAP>, 2},
    {"ds_map_is_list", F_IsMarked<DS_MARK_LIST>, 2},
    {"ds_map_find_previous", F_FindPrevious, 2},
    {"ds_map_find_next", F_FindNext, 2},
    {"ds_map_find_first", F_FindFirst, 1},
    {"ds_map_find_last", F_FindLast, 1},
    {"ds_map_write", F_Write, 1},
    {"ds_map_read", F_Read, 2},
};

}  // namespace

const BuiltinListEntry* ds::MapBuiltins(int32_t* count) {
  *count = static_cast<int32_t>(sizeof(kMapBuiltins) / sizeof(kMapBuiltins[0]));
  return kMapBuiltins;
}
