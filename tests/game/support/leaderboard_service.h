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
//
// The OAuth2 side: UseAsBrowser() installs the service as the game's URL launcher, which plays the
// player's browser. A launch of "<address>/oauth/authorize?…" is checked (client id, a loopback
// redirect URI, response_type=code, a 62-character state, an S256 challenge of 43 characters)
// and kept; it issues a one-time code bound to the client id, the redirect URI and the challenge,
// and, unless told otherwise, sends the redirect "GET /?code=…&state=… HTTP/1.1" to the listener
// from a thread of its own. POST /oauth/token takes the code (with redirect URI, client id and a
// verifier whose S256 matches) or a refresh token, and answers with new tokens.
#pragma once

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/support/http_server.h"

namespace gametest {

// Test credentials only, made up for the online tests: the game's API token, the first access
// token the service hands out, and the OAuth2 client's id and secret.
inline constexpr const char* kGameToken = "TestGameToken0123456789abcdefGHIJ";
inline constexpr const char* kFirstAccess = "TestFirstAccess9876543210zyxwvuTSRQ";
inline constexpr const char* kClientId = "0b6e7c2a-1f3d-4c5e-9a8b-7d6c5e4f3a2b";
inline constexpr const char* kSecret = "TestClientSecretAbCdEfGhIjKlMnOpQrStUv12";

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
  ~LeaderboardService();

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
  // The decoded value of one field of a form body or query ("" when absent).
  static std::string Field(const std::string& form, const std::string& name);

  // --- The OAuth2 side ---

  // One launch of the browser as the game asked for it.
  struct Launch {
    std::string url;                 // the whole URL handed to the launcher
    std::vector<std::string> names;  // the query's parameter names, in order
    std::string state;               // the decoded state parameter
    std::string redirectUri;
    int port = 0;           // the redirect URI's port
    bool accepted = false;  // every check passed and a code was issued
    std::string code;       // the code as the redirect's query carries it
  };
  // The launcher's work for one URL (on the game's main thread).
  void OnLaunch(const std::string& url);
  // Installs this service as the game's URL launcher (until it is destroyed). With `redirect`,
  // each accepted launch sends its redirect to the listener at once.
  void UseAsBrowser(const std::string& clientId, bool redirect = true);
  std::vector<Launch> Launches();
  // The answers the automatic redirects got, in launch order, each once its browser is done
  // ("" when the connection closed without one, "refused" when it could not connect).
  std::vector<std::string> BrowserAnswers();
  // The code the next launch issues, as its redirect's query carries it (%XX escapes are part of
  // the code's text; '+' stays a plus sign).
  void SetNextCode(const std::string& raw);
  // The next launch binds its code to a challenge no verifier matches.
  void BindWrongChallengeOnce();
  // A refresh answer brings a new refresh token and the old one stops working (default off).
  void SetRotateRefreshTokens(bool on);
  // "expires_in" of the token answers (default 3600).
  void SetExpiresIn(int seconds);
  // Authorization codes taken at POST /oauth/token with every check passed (S256 included).
  int CodesRedeemed();
  // The tokens last issued.
  std::string LastAccessToken();
  std::string LastRefreshToken();

  // A raw client of the loopback listener: connects to 127.0.0.1:port, sends the segments
  // `pauseMs` apart, then reads until the peer closes (at most `waitMs`). The answer is
  // "refused" when the connection fails, "" when it closed without bytes.
  static std::future<std::string> Browse(int port, std::vector<std::string> segments,
                                         int pauseMs = 40, int waitMs = 8000,
                                         const std::string& host = "127.0.0.1");

 private:
  bool Answer(const Request& r, nettest::HttpTestServer::Reply& reply);
  bool AnswerToken(const Request& r, nettest::HttpTestServer::Reply& reply);

  struct Grant {
    std::string clientId, redirectUri, challenge;
    bool used = false;
  };
  std::string clientId_;
  bool redirect_ = true;
  bool browser_ = false;
  std::vector<Launch> launches_;
  std::vector<std::shared_future<std::string>> browserAnswers_;
  std::string nextCode_;
  bool wrongChallenge_ = false;
  bool rotate_ = false;
  int expiresIn_ = 3600;
  int issued_ = 0;
  int redeemed_ = 0;
  std::map<std::string, Grant> codes_;            // decoded code → what it is bound to
  std::map<std::string, std::string> refreshes_;  // refresh token → player
  std::string lastAccess_, lastRefresh_;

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
