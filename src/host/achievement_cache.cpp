// The achievement cache with its file, the callback queue drained each step, and the cloud
// request completion.
#include "host/achievement_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/lock.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// The platform's player identifier; the cache file's name starts with it.
constexpr const char* kPlayerId = "player";
constexpr int32_t kWaitSteps = 600;

std::unique_ptr<CMutex> g_cacheLock;     // "comsachievementcache"
std::unique_ptr<CMutex> g_callbackLock;  // "comstklcallbacks"
std::vector<AchievementCacheEntry> g_entries;  // arrival order
bool g_available = false;
int32_t g_postState = 0;
bool g_inFlight = false;  // the head entry is being posted
int32_t g_wait = 0;
int32_t g_queue = -1;

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetLe32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return v;
}

// Appends without saving; false when the list is full.
bool Append(int32_t type, const char* text, uint32_t value) {
  if (static_cast<int32_t>(g_entries.size()) >= ACHIEVEMENT_CACHE_LIMIT) return false;
  g_entries.push_back({type, text != nullptr ? text : "", value});
  return true;
}

void RemoveHead() {
  if (!g_entries.empty()) g_entries.erase(g_entries.begin());
  g_inFlight = false;
  AchievementCache_Save();
}

}  // namespace

void AchievementCache_Init() {
  g_cacheLock = std::make_unique<CMutex>("comsachievementcache");
  g_entries.clear();
  g_callbackLock = std::make_unique<CMutex>("comstklcallbacks");
}

std::string AchievementCache_FileName() {
  // Built in place: GCC 12's link-time optimiser took the moved result of `string + text` for
  // a short string and warned of an over-read (-Wstringop-overread) that cannot happen.
  std::string name = kPlayerId;
  name += "achievementcache.dat";
  return name;
}

void AchievementCache_Load() {
  if (!g_entries.empty()) return;
  std::string bytes;
  if (!LoadSave_ReadSaveFile(AchievementCache_FileName().c_str(), bytes)) return;
  // The file is outside input: every record is checked against the bytes read.
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) {
      DebugConsole->Print("Achievement cache: truncated record at offset %zu\n", at);
      return;
    }
    const int32_t type = static_cast<int32_t>(GetLe32(bytes, at));
    const size_t text = at + 4;
    const size_t zero = bytes.find('\0', text);
    if (zero == std::string::npos) {
      DebugConsole->Print("Achievement cache: unterminated text at offset %zu\n", text);
      return;
    }
    if (bytes.size() - (zero + 1) < 4) {
      DebugConsole->Print("Achievement cache: value past the end at offset %zu\n", zero + 1);
      return;
    }
    const uint32_t value = GetLe32(bytes, zero + 1);
    if (!Append(type, bytes.substr(text, zero - text).c_str(), value)) {
      DebugConsole->Print("Achievement cache: more than %d records; the rest are ignored\n",
                          ACHIEVEMENT_CACHE_LIMIT);
      return;
    }
    at = zero + 5;
  }
}

void AchievementCache_Add(int32_t type, const char* text, uint32_t value) {
  if (Append(type, text, value)) AchievementCache_Save();
}

std::string AchievementCache_Image() {
  std::string out;
  for (const AchievementCacheEntry& e : g_entries) {
    PutLe32(out, static_cast<uint32_t>(e.type));
    out.append(e.text.c_str(), strlen(e.text.c_str()) + 1);
    PutLe32(out, e.value);
  }
  return out;
}

void AchievementCache_Save() {
  if (g_entries.empty()) return;
  const std::string image = AchievementCache_Image();
  LoadSave_WriteSaveFile(AchievementCache_FileName().c_str(), image.data(), image.size());
}

void AchievementCache_Shutdown() {
  AchievementCache_Save();
}

void AchievementCache_Step() {
  if (!g_available || g_entries.empty() || g_cacheLock == nullptr) return;
  CMutexGuard guard(*g_cacheLock);
  switch (g_postState) {
    case 0: {
      g_inFlight = true;
      g_postState = 1;
      const int32_t type = g_entries.front().type;
      // This platform has no posting service: a post of type 1, 2 or 3 never reports.
      if (type != 1 && type != 2 && type != 3) {
        RemoveHead();
        g_wait = kWaitSteps;
        g_postState = 4;
      }
      break;
    }
    case 2:
      RemoveHead();
      g_postState = 0;
      break;
    case 3: {
      g_wait = kWaitSteps;
      g_postState = 4;
      AchievementCacheEntry e = g_entries.front();
      g_entries.erase(g_entries.begin());
      g_entries.push_back(e);
      g_inFlight = false;
      AchievementCache_Save();
      break;
    }
    case 4:
      if (g_wait > 0) {
        --g_wait;
      } else {
        g_postState = 0;
      }
      break;
    default:
      break;
  }
}

const std::vector<AchievementCacheEntry>& AchievementCache_Entries() {
  return g_entries;
}

bool& Achievements_Available() {
  return g_available;
}

void AchievementCache_Reset() {
  g_entries.clear();
  g_postState = 0;
  g_inFlight = false;
  g_wait = 0;
  g_available = false;
  g_queue = -1;
}

int32_t& Callbacks_QueueHandle() {
  return g_queue;
}

void Callbacks_Drain() {
  if (g_queue == -1) return;
  std::unique_ptr<CMutexGuard> guard;
  if (g_callbackLock != nullptr) guard = std::make_unique<CMutexGuard>(*g_callbackLock);
  for (;;) {
    CDS_Queue* queue = DsQueue_Find(g_queue);
    if (queue == nullptr || queue->IsEmpty()) return;
    const RValue* head = queue->Dequeue();
    if (head == nullptr || head->Kind() != VALUE_REAL || head->real < 0) continue;
    const int32_t id = static_cast<int32_t>(head->real);
    const RValue* countValue = queue->Dequeue();
    const double countReal = countValue != nullptr ? RValue_ToReal(*countValue) : 0.0;
    // The count is read from a queue other threads fill: never beyond what is queued.
    int32_t count = countReal > 0 ? static_cast<int32_t>(std::min<double>(countReal, 1 << 20)) : 0;
    std::vector<RValue> args;
    for (int32_t i = 0; i < count && !queue->IsEmpty(); ++i) {
      RValue copy;
      copy.CopyFrom(*queue->Dequeue());
      args.push_back(copy);
    }
    RValue result;
    Error_ClearOccurred();
    Script_Perform(id, nullptr, nullptr, static_cast<int32_t>(args.size()), &result,
                   args.data());
    if (Error_IsSuppressed() && Error_Occurred()) {
      Error_ClearOccurred();
      Error_RuntimeText(Error_LastText());
    }
  }
}

int32_t Cloud_AsyncComplete(const CloudRequestRecord& record, int32_t* map) {
  const int32_t size = static_cast<int32_t>(record.payload.size());
  // The offset comes with the request's answer: never past the payload.
  const int32_t offset = std::clamp(record.offset, 0, size);
  OutputConsole->Print("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n",
                       size, offset, record.payload.c_str());
  const std::string description = record.payload.substr(0, static_cast<size_t>(offset));
  const std::string result = record.payload.substr(static_cast<size_t>(offset));
  const char* error = record.status < 0 ? result.c_str() : nullptr;
  const char* resultText = record.status == 0 ? result.c_str() : nullptr;
  const char* descriptionText = record.status >= 0 ? description.c_str() : nullptr;
  std::vector<DsMapPair> pairs;
  pairs.push_back({"id", static_cast<double>(record.id), nullptr});
  if (error != nullptr) pairs.push_back({"errorString", 0, error});
  if (resultText != nullptr) pairs.push_back({"resultString", 0, resultText});
  pairs.push_back({"status", static_cast<double>(record.status), nullptr});
  if (descriptionText != nullptr) pairs.push_back({"description", 0, descriptionText});
  *map = DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.data());
  return 67;
}
