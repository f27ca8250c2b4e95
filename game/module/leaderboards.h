// What C++ code of the game (the score screen) learns of the leaderboard client's requests:
// whether the final answer to a request was a 2xx answer whose body parsed. The client's
// Async HTTP handler records it; one read takes it.
#pragma once

#include <cstddef>

namespace tarnwick {

enum class LeaderboardOutcome {
  kPending,    // no final answer yet (or an id the client never sent, or one read already)
  kSucceeded,  // a 2xx answer whose body parsed as JSON
  kFailed,     // the request failed, the status was not 2xx, or the body did not parse
};

// The outcome of request `id` (the id the request script returned); a final outcome is
// forgotten once read.
LeaderboardOutcome Leaderboards_TakeOutcome(double id);

// Outcomes kept unread at most; past this the oldest are forgotten, so a run in which nobody
// reads them stays within a fixed size.
constexpr size_t kLeaderboardOutcomesKept = 256;

}  // namespace tarnwick
