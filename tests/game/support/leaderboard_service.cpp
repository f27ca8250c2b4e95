// The local leaderboard service of the online tests (see leaderboard_service.h).
#include "leaderboard_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/os.h"

namespace gametest {

namespace {

constexpr const char* kPrefix = "/api/v4/leaderboards/";

std::string Response(int status, const std::string& reason, const std::string& type,
                     const std::string& body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (!type.empty()) out += "Content-Type: " + type + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + body;
}

std::string Json(int status, const std::string& body) {
  return Response(status, status < 300 ? "OK" : "Error", "application/json", body);
}

std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string FormField(const std::string& body, const std::string& name) {
  return LeaderboardService::Field(body, name);
}

// %XX decoding of a URL query value; '+' stays.
std::string QueryDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// base64url without padding, written here apart from the game's own.
std::string Base64Url(const unsigned char* bytes, size_t length) {
  std::string out(4 * ((length + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes,
                                static_cast<int>(length));
  out.resize(static_cast<size_t>(n));
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=')
    out.pop_back();
  return out;
}

std::string S256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return Base64Url(digest, sizeof digest);
}

bool AllOf(const std::string& text, const char* alphabet) {
  return !text.empty() && text.find_first_not_of(alphabet) == std::string::npos;
}
constexpr const char* kAlnum = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kBase64Url =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

// The service that plays the browser now (the launcher is a plain function).
LeaderboardService* g_browser = nullptr;

UrlLaunch LaunchThunk(const std::vector<std::string>& argv) {
  if (g_browser == nullptr || argv.size() != 2) return UrlLaunch::kFailed;
  g_browser->OnLaunch(argv[1]);
  return UrlLaunch::kStarted;
}

}  // namespace

LeaderboardService::LeaderboardService(std::string gameToken, std::string bearer,
                                       std::string player)
    : server_(std::chrono::seconds(240)), gameToken_(std::move(gameToken)) {
  players_[bearer] = player;
  server_.SetRouteHook(
      [this](const Request& r, nettest::HttpTestServer::Reply& reply) { return Answer(r, reply); });
}

LeaderboardService::~LeaderboardService() {
  if (g_browser == this) {
    PlatformOS_SetUrlLauncher(nullptr);
    g_browser = nullptr;
  }
  for (const auto& answer : browserAnswers_)
    answer.wait();
}

void LeaderboardService::AddPlayer(const std::string& bearer, const std::string& player) {
  std::lock_guard<std::mutex> lock(mutex_);
  players_[bearer] = player;
}

void LeaderboardService::Queue(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void LeaderboardService::SetDelay(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  delayMs_ = ms;
}

std::vector<std::string> LeaderboardService::HeaderLines(const Request& r,
                                                         const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (const std::string& line : r.headerLines) {
    const std::string name = line.substr(0, line.find(':'));
    for (const std::string& n : names)
      if (n == name) lines.push_back(line);
  }
  return lines;
}

std::vector<double> LeaderboardService::Scores(const std::string& board,
                                               const std::string& player) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto b = scores_.find(board);
  if (b == scores_.end()) return {};
  auto p = b->second.find(player);
  return p == b->second.end() ? std::vector<double>{} : p->second;
}

std::string LeaderboardService::Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex = text.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(v);
        i += 2;
      } else {
        out += '%';
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LeaderboardService::Field(const std::string& form, const std::string& name) {
  size_t at = 0;
  while (at <= form.size()) {
    size_t end = form.find('&', at);
    if (end == std::string::npos) end = form.size();
    const std::string pair = form.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && Decode(pair.substr(0, eq)) == name)
      return Decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return "";
}

void LeaderboardService::UseAsBrowser(const std::string& clientId, bool redirect) {
  std::lock_guard<std::mutex> lock(mutex_);
  clientId_ = clientId;
  redirect_ = redirect;
  g_browser = this;
  PlatformOS_SetUrlLauncher(&LaunchThunk);
}

std::vector<LeaderboardService::Launch> LeaderboardService::Launches() {
  std::lock_guard<std::mutex> lock(mutex_);
  return launches_;
}

std::vector<std::string> LeaderboardService::BrowserAnswers() {
  std::vector<std::shared_future<std::string>> answers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answers = browserAnswers_;
  }
  // Each once its browser is done (the listener closed, or the browser's wait ran out): the
  // game answers a redirect before it acts on it, but on a loaded machine the browser's thread
  // may not have read that answer yet when the game's state shows the redirect taken.
  std::vector<std::string> out;
  for (const auto& f : answers)
    out.push_back(f.get());
  return out;
}

void LeaderboardService::SetNextCode(const std::string& raw) {
  std::lock_guard<std::mutex> lock(mutex_);
  nextCode_ = raw;
}

void LeaderboardService::BindWrongChallengeOnce() {
  std::lock_guard<std::mutex> lock(mutex_);
  wrongChallenge_ = true;
}

void LeaderboardService::SetRotateRefreshTokens(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  rotate_ = on;
}

void LeaderboardService::SetExpiresIn(int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  expiresIn_ = seconds;
}

int LeaderboardService::CodesRedeemed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return redeemed_;
}

std::string LeaderboardService::LastAccessToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastAccess_;
}

std::string LeaderboardService::LastRefreshToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRefresh_;
}

void LeaderboardService::OnLaunch(const std::string& url) {
  Launch launch;
  launch.url = url;
  const std::string prefix = Address() + "/oauth/authorize?";
  std::map<std::string, std::string> query;
  if (url.rfind(prefix, 0) == 0) {
    const std::string rest = url.substr(prefix.size());
    size_t at = 0;
    while (at <= rest.size()) {
      size_t end = rest.find('&', at);
      if (end == std::string::npos) end = rest.size();
      const std::string pair = rest.substr(at, end - at);
      const size_t eq = pair.find('=');
      const std::string name = QueryDecode(pair.substr(0, eq));
      launch.names.push_back(name);
      if (eq != std::string::npos) query[name] = QueryDecode(pair.substr(eq + 1));
      at = end + 1;
    }
  }
  launch.state = query["state"];
  launch.redirectUri = query["redirect_uri"];
  const std::string loopback = "http://127.0.0.1:";
  if (launch.redirectUri.rfind(loopback, 0) == 0 && launch.redirectUri.back() == '/')
    launch.port = std::atoi(launch.redirectUri.c_str() + loopback.size());
  std::lock_guard<std::mutex> lock(mutex_);
  launch.accepted = query["client_id"] == clientId_ && launch.port > 0 &&
                    query["response_type"] == "code" && launch.state.size() == 62 &&
                    AllOf(launch.state, kAlnum) && query["code_challenge_method"] == "S256" &&
                    query["code_challenge"].size() == 43 &&
                    AllOf(query["code_challenge"], kBase64Url) && launch.names.size() == 7;
  if (launch.accepted) {
    launch.code = nextCode_.empty()
                      ? "code" + std::to_string(++issued_) + "x" + launch.state.substr(0, 8)
                      : nextCode_;
    nextCode_.clear();
    Grant grant{query["client_id"], launch.redirectUri, query["code_challenge"]};
    if (wrongChallenge_) grant.challenge = S256("not the verifier");
    wrongChallenge_ = false;
    codes_[QueryDecode(launch.code)] = grant;
    if (redirect_) {
      browserAnswers_.push_back(
          Browse(launch.port, {"GET /?code=" + launch.code + "&state=" + launch.state +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(launch.port) +
                               "\r\nUser-Agent: TestBrowser\r\nAccept: text/html\r\n\r\n"}));
    }
  }
  launches_.push_back(launch);
}

std::future<std::string> LeaderboardService::Browse(int port, std::vector<std::string> segments,
                                                    int pauseMs, int waitMs,
                                                    const std::string& host) {
  return std::async(std::launch::async, [=]() -> std::string {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "refused";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return "refused";
    }
    for (size_t i = 0; i < segments.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      if (!segments[i].empty() &&
          send(fd, segments[i].data(), segments[i].size(), MSG_NOSIGNAL) < 0)
        break;
    }
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char bytes[4096];
      const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
      if (n <= 0) break;
      answer.append(bytes, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
  });
}

bool LeaderboardService::AnswerToken(const Request& r, nettest::HttpTestServer::Reply& reply) {
  const std::string grantType = Field(r.body, "grant_type");
  const std::string clientId = Field(r.body, "client_id");
  auto refuse = [&] { return reply.Send(Json(400, "{\"error\":\"invalid_grant\"}")) || true; };
  std::string player;
  std::lock_guard<std::mutex> lock(mutex_);
  if (clientId != clientId_) return refuse();
  if (grantType == "authorization_code") {
    auto grant = codes_.find(Field(r.body, "code"));
    if (grant == codes_.end() || grant->second.used || grant->second.clientId != clientId ||
        grant->second.redirectUri != Field(r.body, "redirect_uri") ||
        grant->second.challenge != S256(Field(r.body, "code_verifier")))
      return refuse();
    grant->second.used = true;
    ++redeemed_;
    player = players_.begin()->second;
  } else if (grantType == "refresh_token") {
    auto known = refreshes_.find(Field(r.body, "refresh_token"));
    if (known == refreshes_.end()) return refuse();
    player = known->second;
    if (rotate_) refreshes_.erase(known);
  } else {
    return reply.Send(Json(400, "{\"error\":\"unsupported_grant_type\"}")) || true;
  }
  ++issued_;
  lastAccess_ = "AccessIssued" + std::to_string(issued_) + "q7Lm2";
  players_[lastAccess_] = player;
  std::string body = "{\"access_token\":\"" + lastAccess_ +
                     "\",\"token_type\":\"Bearer\",\"expires_in\":" + std::to_string(expiresIn_);
  if (grantType == "authorization_code" || rotate_) {
    lastRefresh_ = "RefreshIssued" + std::to_string(issued_) + "z9Kw4";
    refreshes_[lastRefresh_] = player;
    body += ",\"refresh_token\":\"" + lastRefresh_ + "\"";
  }
  return reply.Send(Json(200, body + "}")) || true;
}

bool LeaderboardService::Answer(const Request& r, nettest::HttpTestServer::Reply& reply) {
  Fault fault;
  bool faulted = false;
  int delay = 0;
  std::string player;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!faults_.empty()) {
      fault = faults_.front();
      faults_.pop_front();
      faulted = true;
    }
    delay = delayMs_;
    const std::string auth = r.Header("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) {
      auto p = players_.find(auth.substr(7));
      if (p != players_.end()) player = p->second;
    }
  }
  if (delay > 0) reply.Wait(delay);
  if (faulted) {
    switch (fault.kind) {
      case Fault::kStatus:
        return reply.Send(Json(fault.status, fault.body)) || true;
      case Fault::kEmpty:
        return reply.Send(Json(200, "")) || true;
      case Fault::kNotJson:
        return reply.Send(Response(200, "OK", "text/plain", "OK")) || true;
      case Fault::kHtml:
        return reply.Send(Response(fault.status, fault.status < 300 ? "OK" : "Bad Gateway",
                                   "text/html",
                                   "<html><head><title>502 Bad Gateway</title></head><body>"
                                   "<h1>Bad Gateway</h1></body></html>")) ||
               true;
      case Fault::kClose:
        return true;
      case Fault::kSlowChunked: {
        if (!reply.Send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
          return true;
        const std::string& body = fault.body;
        const size_t pieces = 3;
        const size_t step = (body.size() + pieces - 1) / pieces;
        for (size_t at = 0; at < body.size(); at += step) {
          const std::string chunk = body.substr(at, step);
          std::ostringstream size;
          size << std::hex << chunk.size();
          if (!reply.Send(size.str() + "\r\n" + chunk + "\r\n")) return true;
          reply.Wait(fault.pauseMs);
        }
        reply.Send("0\r\n\r\n");
        return true;
      }
    }
  }

  if (r.method == "POST" && r.target == "/oauth/token") return AnswerToken(r, reply);
  if (r.target.rfind(kPrefix, 0) != 0) return false;
  if (r.Header("Game-Token") != gameToken_ || player.empty())
    return reply.Send(Json(401, "{\"error\":\"unauthorized\"}")) || true;
  std::string rest = r.target.substr(std::string(kPrefix).size());
  std::string suffix;
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    suffix = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  const std::string board = Decode(rest);
  std::lock_guard<std::mutex> lock(mutex_);
  if (r.method == "POST" && suffix == "/scores") {
    const std::string value = FormField(r.body, "value");
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0')
      return reply.Send(Json(422, "{\"error\":\"value\"}")) || true;
    scores_[board][player].push_back(v);
    return reply.Send(Json(201, "{\"data\":{\"value\":" + Number(v) + "}}")) || true;
  }
  if (r.method == "GET" && (suffix == "/me" || suffix.empty())) {
    std::string list;
    for (const auto& [who, values] : scores_[board]) {
      if (suffix == "/me" && who != player) continue;
      for (double v : values) {
        if (!list.empty()) list += ",";
        list += suffix == "/me" ? "{\"value\":" + Number(v) + "}"
                                : "{\"player\":\"" + who + "\",\"value\":" + Number(v) + "}";
      }
    }
    return reply.Send(Json(200, "{\"data\":{\"scores\":[" + list + "]}}")) || true;
  }
  return reply.Send(Json(404, "{\"error\":\"no route\"}")) || true;
}

}  // namespace gametest
