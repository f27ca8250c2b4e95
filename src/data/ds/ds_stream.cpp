// CStream (byte stream, hex text, inflate) and the value records of the ds text forms.
#include "data/ds_stream.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "ds/ds_internal.h"
#include "runtime/array.h"
#include "runtime/compare.h"

namespace {

constexpr const char* kTagStream = "Files\\Support\\Support_Stream";
constexpr int kMaxArrayDepth = VALUE_BINARY_MAX_DEPTH;  // nesting a read or write follows
constexpr int32_t kChunk = 16384;                       // inflate input and output chunk

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// CStream

CStream::CStream(int64_t initialSize) {
  if (initialSize > 0) {
    data_ = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<uint64_t>(initialSize), kTagStream, __LINE__, true));
    if (data_ != nullptr) size_ = initialSize;
  }
}

CStream::~CStream() {
  Free();
}

void CStream::Free() {
  if (!borrowed_) MemoryManager_Free(data_);
  data_ = nullptr;
  size_ = 0;
  borrowed_ = false;
  elementBudget_ = -1;
}

bool CStream::TakeElementBudget(int64_t n) {
  if (elementBudget_ < 0) elementBudget_ = size_ / 4;
  if (n < 0 || n > elementBudget_) return false;
  elementBudget_ -= n;
  return true;
}

void CStream::Borrow(uint8_t* data, int64_t size) {
  Free();
  borrowed_ = true;
  data_ = data;
  size_ = data != nullptr && size > 0 ? size : 0;
  position_ = 0;
}

int64_t CStream::Seek(int64_t offset, int32_t origin) {
  switch (origin & 0xFFFF) {
    case 0:
      position_ = offset;
      break;
    case 1:
      position_ += offset;
      break;
    case 2:
      position_ = size_ + offset;
      break;
    default:
      break;
  }
  if (position_ < 0) position_ = 0;
  return position_;
}

bool CStream::Reserve(int64_t n) {
  if (size_ - position_ >= n) return true;
  if (borrowed_) return false;
  int64_t want = position_ + n;
  if (size_ * 2 > want) want = size_ * 2;
  void* grown = MemoryManager_Realloc(data_, static_cast<uint64_t>(want), kTagStream, __LINE__);
  if (grown == nullptr) return false;
  data_ = static_cast<uint8_t*>(grown);
  size_ = want;
  return true;
}

int64_t CStream::Write(const void* bytes, int64_t n) {
  if (n <= 0 || bytes == nullptr || !Reserve(n)) return 0;
  memcpy(data_ + position_, bytes, static_cast<size_t>(n));
  position_ += n;
  return n;
}

void CStream::WriteInt32(int32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  Write(b, 4);
}

void CStream::WriteInt64(int64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i)
    b[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  Write(b, 8);
}

void CStream::WriteDouble(double value) {
  int64_t bits;
  memcpy(&bits, &value, 8);
  WriteInt64(bits);
}

void CStream::WriteString(const char* text) {
  size_t n = text != nullptr ? strlen(text) : 0;
  if (n > static_cast<size_t>(INT32_MAX)) n = INT32_MAX;
  WriteInt32(static_cast<int32_t>(n));
  Write(text, static_cast<int64_t>(n));
}

int64_t CStream::Read(void* dest, int64_t n) {
  int64_t count = n < Remaining() ? n : Remaining();
  if (count <= 0 || dest == nullptr) return 0;
  memcpy(dest, data_ + position_, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int32_t CStream::ReadInt32() {
  uint8_t b[4] = {0, 0, 0, 0};
  if (Read(b, 4) == 0) return 0;
  return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                              (static_cast<uint32_t>(b[3]) << 24));
}

int64_t CStream::ReadInt64() {
  uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (Read(b, 8) == 0) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | b[i];
  return static_cast<int64_t>(v);
}

double CStream::ReadDouble() {
  int64_t bits = ReadInt64();
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

char* CStream::ReadString() {
  int32_t n = ReadInt32();
  if (n <= 0) return nullptr;
  // Only the bytes that exist can be read: a longer block would only hold more zeros.
  int64_t keep = n < Remaining() ? n : Remaining();
  char* text = static_cast<char*>(
      MemoryManager_Alloc(static_cast<uint64_t>(keep) + 1, kTagStream, __LINE__, true));
  if (text != nullptr) Read(text, keep);
  return text;
}

bool CStream::TryReadInt32(int32_t* out) {
  if (Remaining() < 4) return false;
  *out = ReadInt32();
  return true;
}

bool CStream::TryReadInt64(int64_t* out) {
  if (Remaining() < 8) return false;
  *out = ReadInt64();
  return true;
}

bool CStream::TryReadDouble(double* out) {
  if (Remaining() < 8) return false;
  *out = ReadDouble();
  return true;
}

char* CStream::ToHex() const {
  if (position_ <= 0 || data_ == nullptr) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  int64_t n = position_ < size_ ? position_ : size_;
  char* text = static_cast<char*>(
      MemoryManager_Alloc(static_cast<uint64_t>(n) * 2 + 1, kTagStream, __LINE__, false));
  if (text == nullptr) return nullptr;
  for (int64_t i = 0; i < n; ++i) {
    text[2 * i] = kDigits[data_[i] >> 4];
    text[2 * i + 1] = kDigits[data_[i] & 15];
  }
  text[2 * n] = '\0';
  return text;
}

void CStream::FromHex(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  int64_t pairs = 0;
  while (HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0)
    ++pairs;
  Free();
  position_ = 0;
  if (pairs == 0) return;
  data_ = static_cast<uint8_t*>(
      MemoryManager_Alloc(static_cast<uint64_t>(pairs), kTagStream, __LINE__, false));
  if (data_ == nullptr) return;
  size_ = pairs;
  for (int64_t i = 0; i < pairs; ++i)
    data_[i] = static_cast<uint8_t>((HexDigit(text[2 * i]) << 4) | HexDigit(text[2 * i + 1]));
}

namespace {

voidpf ZAllocCallback(voidpf, uInt items, uInt size) {
  return MemoryManager_Alloc(static_cast<uint64_t>(items) * size, kTagStream, __LINE__, false);
}

void ZFreeCallback(voidpf, voidpf address) {
  MemoryManager_Free(address);
}

// zlib's streaming inflate in 16384-byte chunks from source's position into destination.
int CStream_Inflate(CStream& source, CStream& destination) {
  z_stream zs{};
  zs.zalloc = ZAllocCallback;
  zs.zfree = ZFreeCallback;
  int ret = inflateInit(&zs);
  if (ret != Z_OK) return ret;
  std::vector<uint8_t> in(kChunk), out(kChunk);
  do {
    int64_t got = source.Read(in.data(), kChunk);
    if (got <= 0) break;
    zs.avail_in = static_cast<uInt>(got);
    zs.next_in = in.data();
    do {
      zs.avail_out = kChunk;
      zs.next_out = out.data();
      ret = inflate(&zs, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        inflateEnd(&zs);
        return ret;
      }
      int64_t have = kChunk - zs.avail_out;
      if (have > 0 && destination.Write(out.data(), have) != have) {
        inflateEnd(&zs);
        return -1;
      }
    } while (zs.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&zs);
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

}  // namespace

CStream* CStream::ZDecompressStream() {
  CStream* result = new CStream(0);
  CStream view(0);
  int32_t n = position_ < size_ ? ReadInt32() : 0;
  if (n != 0) {
    int64_t take = n > 0 && n < Remaining() ? n : Remaining();
    view.Borrow(data_ + position_, take);
    position_ += take;
  } else {
    view.Borrow(data_, size_);
    position_ = size_;
  }
  if (DebugConsole != nullptr) DebugConsole->Print("ZDecompressStream %d\n", n);
  if (CStream_Inflate(view, *result) != Z_OK) {
    delete result;
    return nullptr;
  }
  if (DebugConsole != nullptr) DebugConsole->Print("Done ZDecompressStream\n");
  result->position_ = 0;
  return result;
}

// ---------------------------------------------------------------------------
// Value records

namespace {

void WriteValueAt(CStream& stream, const RValue& value, ValueChain& chain) {
  uint32_t kind = value.Kind();
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      stream.WriteInt32(static_cast<int32_t>(kind));
      stream.WriteDouble(value.real);
      return;
    case VALUE_STRING:
      stream.WriteInt32(VALUE_STRING);
      stream.WriteString(RValue_GetCString(value));
      return;
    case VALUE_ARRAY: {
      const RefDynamicArrayOfRValue* array = value.arr;
      // The reader follows values down to depth kMaxArrayDepth - 1, so an array written there
      // could not have its elements read back: it goes out as undefined, like a cycle, and
      // every text written here reads back whole.
      bool cut = static_cast<int>(chain.Depth()) >= kMaxArrayDepth - 1 || chain.Contains(array);
      if (array != nullptr && cut) {
        // The text has no way to say "this array again"; the inner mention reads as undefined.
        stream.WriteInt32(VALUE_UNDEFINED);
        return;
      }
      stream.WriteInt32(VALUE_ARRAY);
      stream.WriteInt32(array != nullptr ? array->length : 0);
      if (array == nullptr) return;
      ValueChain::Scope entered(chain, array);
      for (int32_t i = 0; i < array->length; ++i)
        WriteValueAt(stream, array->items[i], chain);
      return;
    }
    case VALUE_PTR:
      stream.WriteInt32(VALUE_PTR);
      stream.WriteInt64(0);
      return;
    case VALUE_UNDEFINED:
      stream.WriteInt32(VALUE_UNDEFINED);
      return;
    case VALUE_INT32:
      stream.WriteInt32(VALUE_INT32);
      stream.WriteInt32(value.v32);
      return;
    case VALUE_INT64:
      stream.WriteInt32(VALUE_INT64);
      stream.WriteInt64(value.v64);
      return;
    default:
      stream.WriteInt32(static_cast<int32_t>(kind));
      if (DebugConsole != nullptr) {
        DebugConsole->Print("Attempting to WriteValue for unsupported type %d\n",
                            static_cast<int>(value.kind));
      }
      return;
  }
}

bool ReadValueAt(RValue& value, CStream& stream, int32_t mode, int depth);

// An array of n elements read in `mode`; each element is at least a 4-byte record, so a count
// larger than what remains / 4 cannot be right.
bool ReadFlatArray(RValue& value, CStream& stream, int32_t mode, int depth) {
  int32_t n = 0;
  if (!stream.TryReadInt32(&n) || n < 0 || n > stream.Remaining() / 4) return false;
  if (!stream.TakeElementBudget(n)) return false;
  RValue_SetNewArray(value, n);
  if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return false;
  ds::DsRootScope root(value.arr);
  for (int32_t i = 0; i < n; ++i) {
    if (!ReadValueAt(value.arr->items[i], stream, mode, depth + 1)) return false;
  }
  return true;
}

// Rows: an int32 row count, then rows of (length, records). oneRowFlat: a single row reads as
// a flat array (header x02); otherwise an array of row arrays.
bool ReadRows(RValue& value, CStream& stream, int32_t mode, int depth, bool oneRowFlat) {
  int32_t rows = 0;
  if (!stream.TryReadInt32(&rows) || rows < 0 || rows > stream.Remaining() / 4) return false;
  if (rows == 1 && oneRowFlat) return ReadFlatArray(value, stream, mode, depth);
  if (!stream.TakeElementBudget(rows)) return false;
  RValue_SetNewArray(value, rows);
  if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return false;
  ds::DsRootScope root(value.arr);
  for (int32_t r = 0; r < rows; ++r) {
    if (depth + 1 >= kMaxArrayDepth) return false;
    if (!ReadFlatArray(value.arr->items[r], stream, mode, depth + 1)) return false;
  }
  return true;
}

bool ReadString(RValue& value, CStream& stream) {
  int32_t n = 0;
  if (!stream.TryReadInt32(&n) || n < 0 || n > stream.Remaining()) return false;
  std::vector<char> text(static_cast<size_t>(n) + 1, '\0');
  stream.Read(text.data(), n);
  RValue_MakeString(value, text.data());
  return true;
}

bool ReadValueAt(RValue& value, CStream& stream, int32_t mode, int depth) {
  value.Free();
  if (depth >= kMaxArrayDepth) return false;
  int32_t kind = 0;
  if (!stream.TryReadInt32(&kind)) return false;
  if (mode == DS_READ_LEGACY) {
    double d = 0;
    if (!stream.TryReadDouble(&d)) return false;
    RValue text;
    if (!ReadString(text, stream)) return false;
    // Only a real keeps its number; everything else is the text the record carries, so no read
    // double is ever taken for a reference.
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
      value.kind = static_cast<uint32_t>(kind);
      value.real = d;
    } else {
      value = text;
    }
    return true;
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      if (mode == DS_READ_V1 && kind == VALUE_BOOL) {
        value.kind = VALUE_BOOL;
        value.real = 0;
        return true;
      }
      double d = 0;
      if (!stream.TryReadDouble(&d)) return false;
      value.kind = static_cast<uint32_t>(kind);
      value.real = d;
      return true;
    }
    case VALUE_STRING:
      return ReadString(value, stream);
    case VALUE_ARRAY:
      if (mode == DS_READ_V3) return ReadFlatArray(value, stream, mode, depth);
      return ReadRows(value, stream, mode, depth, mode == DS_READ_V2);
    default:
      break;
  }
  if (mode == DS_READ_V1) {
    // Version 1 wrote no payload for these; kinds that need a payload to be valid read as
    // undefined.
    switch (kind) {
      case VALUE_UNDEFINED:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_NULL:
        value.kind = static_cast<uint32_t>(kind);
        value.v64 = 0;
        return true;
      default:
        return true;
    }
  }
  switch (kind) {
    case VALUE_PTR: {
      int64_t ignored = 0;
      return stream.TryReadInt64(&ignored);  // an address from a text is never used
    }
    case VALUE_UNDEFINED:
      return true;
    case VALUE_NULL:
      // Written with no payload (a version-1 text's null reads back as null and so writes
      // back the same record); it must not turn into undefined on the next read.
      value.kind = VALUE_NULL;
      value.v64 = 0;
      return true;
    case VALUE_INT32: {
      int32_t v = 0;
      if (!stream.TryReadInt32(&v)) return false;
      value.kind = VALUE_INT32;
      value.v64 = 0;
      value.v32 = v;
      return true;
    }
    case VALUE_INT64: {
      int64_t v = 0;
      if (!stream.TryReadInt64(&v)) return false;
      value.kind = VALUE_INT64;
      value.v64 = v;
      return true;
    }
    default:
      if (DebugConsole != nullptr) {
        DebugConsole->Print("Attempting to ReadValue for unsupported type %d\n", kind);
      }
      return true;
  }
}

}  // namespace

void WriteValue(CStream& stream, const RValue& value) {
  ValueChain chain;
  WriteValueAt(stream, value, chain);
}

bool ReadValue(RValue& value, CStream& stream, int32_t mode) {
  if (ReadValueAt(value, stream, mode, 0)) return true;
  value.Free();
  return false;
}

int32_t DsRead_ModeForHeader(int32_t header, int32_t kind, bool legacy) {
  // A header read from outside may be anything: the difference is taken in 64 bits.
  const int64_t version = int64_t{header} - int64_t{kind} * 100;
  if (version < 1 || version > 3) return -1;
  if (legacy) return DS_READ_LEGACY;
  return version == 1 ? DS_READ_V1 : version == 2 ? DS_READ_V2 : DS_READ_V3;
}
