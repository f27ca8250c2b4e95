// The achievement cache (posts that wait for the platform's service, kept in
// "playerachievementcache.dat" across runs), the queue of script callbacks other threads fill,
// and the completion of a cloud-storage request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AchievementCacheEntry {
  int32_t type = 0;  // 1 achievement, 2 or 3 score
  std::string text;  // achievement or leaderboard name
  uint32_t value = 0;  // raw 32 bits (a float for scores)
  bool operator==(const AchievementCacheEntry&) const = default;
};

constexpr int32_t ACHIEVEMENT_CACHE_LIMIT = 2049;

// Creates the two locks and empties the list (registration time).
void AchievementCache_Init();
// Reads the cache file when the list is empty: whole records only, at most the limit; an
// unterminated text or a value past the end stops with a console line.
void AchievementCache_Load();
// Appends (refused beyond the limit), then saves.
void AchievementCache_Add(int32_t type, const char* text, uint32_t value);
// Writes the file when the list is not empty.
void AchievementCache_Save();
// Shut-down: saves, then the platform's achievement shut-down (nothing here).
void AchievementCache_Shutdown();
// The post pass of each step; does nothing while achievements are unavailable.
void AchievementCache_Step();
const std::vector<AchievementCacheEntry>& AchievementCache_Entries();
// The file image of the list.
std::string AchievementCache_Image();
// The name of the cache file: the player identifier and "achievementcache.dat".
std::string AchievementCache_FileName();
bool& Achievements_Available();
// Empties the list and the post state (tests; the end of a pass).
void AchievementCache_Reset();

// The queue of callback groups {callable id, n, n arguments}, -1 when there is none.
int32_t& Callbacks_QueueHandle();
// Runs every group queued; groups led by something other than a non-negative real are
// skipped value by value.
void Callbacks_Drain();

// A finished cloud request: its id, status and payload, of which the first `offset` bytes are
// the description and the rest the result.
struct CloudRequestRecord {
  int32_t id = 0;
  int32_t status = 0;
  std::string payload;
  int32_t offset = 0;
};
// Fills *map with a new ds_map of the event's pairs; returns 67 (the Cloud event).
int32_t Cloud_AsyncComplete(const CloudRequestRecord& record, int32_t* map);
