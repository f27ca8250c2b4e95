// A small HTTP/1.1 server on 127.0.0.1 for the HTTP tests: a thread that accepts with a poll
// loop, one thread per connection, and a bounded run time. Its routes record what they were
// sent and answer with fixed, chunked, slow, stalling and endless bodies, redirects and
// malformed answers on purpose.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class HttpTestServer {
 public:
  struct Seen {
    std::string method;
    std::string target;
    std::vector<std::string> headerLines;  // as sent, without line ends
    std::string body;
    bool HasHeader(const std::string& line) const;
    // The value of the first header of that name (case-insensitive), or "" when absent.
    std::string Header(const std::string& name) const;
  };

  // Every loop ends by itself after maxRun. With a certificate and key (PEM files) the server
  // speaks TLS.
  explicit HttpTestServer(std::chrono::seconds maxRun = std::chrono::seconds(60),
                          const std::string& certFile = "", const std::string& keyFile = "");
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:port" + path ("https://" for a TLS server).
  std::string Url(const std::string& path) const;
  std::vector<Seen> Requests();
  // Most requests that were being answered at one time.
  int MaxConcurrent() const { return maxConcurrent_.load(); }
  // One plain or TLS connection being served.
  struct Connection;

  // Routes of the delayed answers wait this long (milliseconds).
  void SetSlowMillis(int ms) { slowMillis_ = ms; }

 private:
  void AcceptLoop();
  void Serve(Connection& c);
  bool Answer(Connection& c, const Seen& request);
  bool Stopped() const;

  void* tls_ = nullptr;  // SSL_CTX when the server speaks TLS
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  std::atomic<int> active_{0};
  std::atomic<int> maxConcurrent_{0};
  std::atomic<int> slowMillis_{300};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> handlers_;
  std::vector<Seen> seen_;
};

}  // namespace nettest
