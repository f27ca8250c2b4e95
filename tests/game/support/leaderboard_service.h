// A local leaderboard service for the online tests, on 127.0.0.1 (a free port), built on the
// HTTP tests' server. It speaks the three requests of the game's leaderboard client:
//   POST /api/v4/leaderboards/{id}/scores  form "value=…" (and "meta=…"), percent-decoded;
//   GET  /api/v4/leaderboards/{id}/me      {"data":{"scores":[{"value":n},…]}}
//   GET  /api/v4/leaderboards/{id}         {"data":{"scores":[{"player":"…","value":n},…]}}
// Each needs the Game-Token it was made with and a bearer token it knows (401 otherwise), and
// scores are kept per board and per player (the player a bearer token names). Every request is
// recorded raw (request line, header lines in order, body), and queued faults answer the next
// requests in place of the service: any status, an empty body, a slow chunked body, a body that
// is not JSON, an HTML error page, or a closed connection.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/support/http_server.h"

namespace gametest {

class LeaderboardService {
 public:
  // The answer to one request in place of the service's own.
  struct Fault {
    enum Kind {
      kStatus,       // `status` with `body` (JSON by default)
      kEmpty,        // 200 with an empty body
      kSlowChunked,  // 200, a chunked JSON body whose chunks come `pauseMs` apart
      kNotJson,      // 200 "OK"
      kHtml,         // `status` with an HTML error page
      kClose,        // the connection closes without an answer
    } kind = kStatus;
    int status = 200;
    std::string body = "{\"data\":{}}";
    int pauseMs = 150;
  };
  // A request as it arrived: the request line, the header lines in order and the body.
  using Request = nettest::HttpTestServer::Seen;

  LeaderboardService(std::string gameToken, std::string bearer, std::string player = "player1");

  // "http://127.0.0.1:<port>", the address the client is configured with.
  std::string Address() const { return server_.Url(""); }
  // Another bearer token the service accepts, for another player.
  void AddPlayer(const std::string& bearer, const std::string& player);
  // The next request is answered by `fault` (faults queue up, first in first out).
  void Queue(const Fault& fault);
  // Delays every answer by `ms` (0: none).
  void SetDelay(int ms);

  std::vector<Request> Requests() { return server_.Requests(); }
  size_t RequestCount() { return server_.Requests().size(); }
  // The header lines of a request whose names are in `names`, in the order they were sent.
  static std::vector<std::string> HeaderLines(const Request& r,
                                              const std::vector<std::string>& names);
  // Values kept for a board and a player, in the order they were posted.
  std::vector<double> Scores(const std::string& board, const std::string& player);

  // %XX and '+' decoding of a form value or path segment.
  static std::string Decode(const std::string& text);

 private:
  bool Answer(const Request& r, nettest::HttpTestServer::Reply& reply);

  nettest::HttpTestServer server_;
  const std::string gameToken_;
  std::mutex mutex_;
  std::map<std::string, std::string> players_;  // bearer token → player
  std::deque<Fault> faults_;
  int delayMs_ = 0;
  // board → player → values
  std::map<std::string, std::map<std::string, std::vector<double>>> scores_;
};

}  // namespace gametest
