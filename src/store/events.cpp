// The maps of store events and of the script maps the store fills, written in the order their
// keys are listed.
#include "data/async_events.h"
#include "data/ds.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

bool g_recording = false;                      // keys are recorded (tests)
std::vector<std::vector<std::string>> g_keys;  // one list per map written, while recording

}  // namespace

StoreEventMap::StoreEventMap() : handle_(DsMap_Create()) {
  if (g_recording) g_keys.emplace_back();
  slot_ = g_recording ? g_keys.size() - 1 : 0;
}

StoreEventMap::StoreEventMap(int32_t existing) : handle_(existing) {
  if (g_recording) g_keys.emplace_back();
  slot_ = g_recording ? g_keys.size() - 1 : 0;
}

void StoreEventMap::Note(const char* key) {
  if (g_recording && slot_ < g_keys.size()) g_keys[slot_].emplace_back(key);
}

StoreEventMap& StoreEventMap::Real(const char* key, double value) {
  Note(key);
  AsyncMap_AddReal(handle_, key, value);
  return *this;
}

StoreEventMap& StoreEventMap::Int64(const char* key, int64_t value) {
  Note(key);
  AsyncMap_AddInt64(handle_, key, value);
  return *this;
}

StoreEventMap& StoreEventMap::String(const char* key, const char* text) {
  Note(key);
  AsyncMap_AddString(handle_, key, text);
  return *this;
}

StoreEventMap& StoreEventMap::List(const char* key, int32_t list) {
  Note(key);
  AsyncMap_AddList(handle_, key, list);
  return *this;
}

void StoreEventMap::Post() {
  AsyncEvent_PostMap(handle_, kAsyncKindStore);
}

void Store_RecordEventKeys(bool on) {
  g_recording = on;
  g_keys.clear();
}

const std::vector<std::vector<std::string>>& Store_RecordedEventKeys() {
  return g_keys;
}
