// The local leaderboard service of the online tests (see leaderboard_service.h).
#include "leaderboard_service.h"

#include <cstdlib>
#include <sstream>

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

// The value of one field of a form body, decoded ("" when absent).
std::string FormField(const std::string& body, const std::string& name) {
  size_t at = 0;
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && LeaderboardService::Decode(pair.substr(0, eq)) == name)
      return LeaderboardService::Decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return "";
}

}  // namespace

LeaderboardService::LeaderboardService(std::string gameToken, std::string bearer,
                                       std::string player)
    : server_(std::chrono::seconds(240)), gameToken_(std::move(gameToken)) {
  players_[bearer] = player;
  server_.SetRouteHook([this](const Request& r, nettest::HttpTestServer::Reply& reply) {
    return Answer(r, reply);
  });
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
