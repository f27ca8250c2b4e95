#include "net/support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>

namespace nettest {

// A plain or TLS connection.
struct HttpTestServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  // The server's count of requests being answered; left before the last bytes go out, since
  // the client may start its next request as soon as it has them.
  std::atomic<int>* active = nullptr;
  void Leave() {
    if (active != nullptr) --*active;
    active = nullptr;
  }
  // Waits up to 20 ms for bytes; >0 read, 0 nothing yet, <0 closed or failed.
  ssize_t Read(char* bytes, size_t size) {
    if (ssl == nullptr || SSL_pending(ssl) == 0) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) return 0;
    }
    if (ssl == nullptr) {
      const ssize_t n = recv(fd, bytes, size, 0);
      return n <= 0 ? -1 : n;
    }
    const int n = SSL_read(ssl, bytes, int(size));
    if (n > 0) return n;
    const int error = SSL_get_error(ssl, n);
    return error == SSL_ERROR_WANT_READ ? 0 : -1;
  }
};

namespace {

bool SendAll(HttpTestServer::Connection& c, const std::string& bytes);

std::string Response(const std::string& status, const std::vector<std::string>& headers,
                     const std::string& body, bool withLength = true) {
  std::string out = "HTTP/1.1 " + status + "\r\n";
  for (const std::string& h : headers)
    out += h + "\r\n";
  if (withLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out + body;
}

}  // namespace

namespace {
bool SendAll(HttpTestServer::Connection& c, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = c.ssl != nullptr
                          ? SSL_write(c.ssl, bytes.data() + at, int(bytes.size() - at))
                          : send(c.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}
}  // namespace

bool HttpTestServer::Seen::HasHeader(const std::string& line) const {
  for (const std::string& h : headerLines)
    if (h == line) return true;
  return false;
}

std::string HttpTestServer::Seen::Header(const std::string& name) const {
  for (const std::string& h : headerLines) {
    if (h.size() > name.size() && h[name.size()] == ':' &&
        strncasecmp(h.c_str(), name.c_str(), name.size()) == 0) {
      size_t v = name.size() + 1;
      while (v < h.size() && h[v] == ' ')
        ++v;
      return h.substr(v);
    }
  }
  return "";
}

HttpTestServer::HttpTestServer(std::chrono::seconds maxRun, const std::string& certFile,
                               const std::string& keyFile)
    : deadline_(std::chrono::steady_clock::now() + maxRun) {
  if (!certFile.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM);
    tls_ = ctx;
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listenFd_, 64);
  socklen_t length = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  stop_ = true;
  acceptor_.join();
  std::vector<std::thread> handlers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers.swap(handlers_);
  }
  for (std::thread& t : handlers)
    t.join();
  close(listenFd_);
  if (tls_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string HttpTestServer::Url(const std::string& path) const {
  return std::string(tls_ != nullptr ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(port_) + path;
}

std::vector<HttpTestServer::Seen> HttpTestServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

bool HttpTestServer::Stopped() const {
  return stop_.load() || std::chrono::steady_clock::now() > deadline_;
}

void HttpTestServer::AcceptLoop() {
  while (!Stopped()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.emplace_back([this, fd] {
      Connection c;
      c.fd = fd;
      if (tls_ != nullptr) {
        c.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
        SSL_set_fd(c.ssl, fd);
        if (SSL_accept(c.ssl) == 1) Serve(c);
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
      } else {
        Serve(c);
      }
      close(fd);
    });
  }
}

void HttpTestServer::Serve(Connection& c) {
  std::string in;
  size_t headerEnd = std::string::npos;
  while (headerEnd == std::string::npos && !Stopped() && in.size() < (1 << 20)) {
    char chunk[4096];
    const ssize_t n = c.Read(chunk, sizeof chunk);
    if (n == 0) continue;
    if (n < 0) return;
    in.append(chunk, size_t(n));
    headerEnd = in.find("\r\n\r\n");
  }
  if (headerEnd == std::string::npos) return;
  Seen request;
  size_t at = 0;
  bool first = true;
  while (at < headerEnd) {
    size_t end = in.find("\r\n", at);
    const std::string line = in.substr(at, end - at);
    at = end + 2;
    if (first) {
      const size_t a = line.find(' '), b = line.rfind(' ');
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      first = false;
    } else {
      request.headerLines.push_back(line);
    }
  }
  const size_t length = strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
  request.body = in.substr(headerEnd + 4);
  while (request.body.size() < length && !Stopped()) {
    char chunk[4096];
    const ssize_t n = c.Read(chunk, sizeof chunk);
    if (n == 0) continue;
    if (n < 0) break;
    request.body.append(chunk, size_t(n));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(request);
  }
  const int now = ++active_;
  c.active = &active_;
  for (int seen = maxConcurrent_.load(); now > seen && !maxConcurrent_.compare_exchange_weak(seen, now);) {
  }
  Answer(c, request);
  c.Leave();
}

bool HttpTestServer::Answer(Connection& c, const Seen& r) {
  const std::string& t = r.target;
  auto sleepMs = [this](int ms) {
    for (int i = 0; i < ms && !Stopped(); i += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  if (t == "/text") {
    return SendAll(c, Response("200 OK", {"X-Dup: first", "X-Dup: second"}, "hello"));
  }
  if (t == "/echo") {
    return SendAll(c, Response("200 OK", {}, r.method + " " + r.body));
  }
  if (t == "/redirect") {
    return SendAll(c, Response("302 Found", {"Location: /text", "X-Stage: redirect"}, ""));
  }
  if (t.rfind("/bytes?", 0) == 0) {
    // N bytes (at most 128 MiB) with a Content-Length.
    const size_t n = std::min<size_t>(strtoull(t.c_str() + 7, nullptr, 10), size_t(128) << 20);
    if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) +
                        "\r\nConnection: close\r\n\r\n"))
      return false;
    const std::string piece(std::min<size_t>(n, 1 << 20), 'b');
    for (size_t sent = 0; sent < n; sent += piece.size())
      if (!SendAll(c, piece.substr(0, std::min(piece.size(), n - sent)))) return false;
    return true;
  }
  if (t.rfind("/nolength?", 0) == 0) {
    // N bytes (at most 16 MiB) without a Content-Length, ended by the close.
    const size_t n = std::min<size_t>(strtoull(t.c_str() + 10, nullptr, 10), size_t(16) << 20);
    if (!SendAll(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return false;
    return SendAll(c, std::string(n, 'n'));
  }
  if (t.rfind("/redirect-to?", 0) == 0) {
    return SendAll(c, Response("302 Found", {"Location: " + t.substr(13)}, ""));
  }
  if (t == "/missing") {
    return SendAll(c, Response("404 Not Found", {}, "missing page"));
  }
  if (t == "/empty") {
    return SendAll(c, Response("200 OK", {}, ""));
  }
  if (t == "/slow") {
    sleepMs(slowMillis_);
    c.Leave();
    return SendAll(c, Response("200 OK", {}, "slow"));
  }
  if (t == "/slowbody") {
    // 300 KiB without Content-Length, in pieces, ended by the close.
    if (!SendAll(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return false;
    const std::string piece(30 * 1024, 'a');
    for (int i = 0; i < 10; ++i) {
      sleepMs(60);
      if (!SendAll(c, piece)) return false;
    }
    return true;
  }
  if (t == "/garbage") {
    return SendAll(c, "GARBAGE NOT HTTP\r\n\r\n");
  }
  if (t == "/bigheader") {
    return SendAll(c, Response("200 OK", {"X-Big: " + std::string(1 << 20, 'h')}, "body"));
  }
  if (t == "/hugelength") {
    return SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n0123456789");
  }
  if (t == "/badchunk") {
    return SendAll(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n");
  }
  if (t == "/endless") {
    if (!SendAll(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return false;
    const std::string piece(64 * 1024, 'e');
    while (!Stopped())
      if (!SendAll(c, piece)) return false;
    return true;
  }
  if (t == "/stall") {
    if (!SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")) return false;
    // The client closing ends the stall.
    char byte;
    while (!Stopped())
      if (c.Read(&byte, 1) < 0) return true;
    return true;
  }
  return SendAll(c, Response("404 Not Found", {}, "no route"));
}

}  // namespace nettest
