// A small HTTP/1.1 server on 127.0.0.1 for the HTTP tests: a thread that accepts with a poll
// loop, one thread per connection, and a bounded run time. Its routes record what they were
// sent and answer with fixed, chunked, slow, stalling and endless bodies, redirects and
// malformed answers on purpose.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class HttpTestServer {
 public:
  struct Seen {
    std::string requestLine;  // as sent, without its line end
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

  // What a route hook answers through: bytes sent as given (false once the peer is gone) and
  // waits that end early when the server stops. Returning without sending closes the
  // connection with no answer.
  class Reply {
   public:
    bool Send(const std::string& bytes);
    void Wait(int ms);

   private:
    friend class HttpTestServer;
    Reply(HttpTestServer& server, Connection& connection) : server_(server), c_(connection) {}
    HttpTestServer& server_;
    Connection& c_;
  };
  // A route tried before the fixed ones, on the connection's thread: it answers through the
  // reply and returns true, or returns false to leave the request to the fixed routes.
  using RouteHook = std::function<bool(const Seen& request, Reply& reply)>;
  void SetRouteHook(RouteHook hook);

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
  // Connection threads; finished ones are joined as new connections come, so long runs keep
  // no more threads than connections open at once.
  struct Handler {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Handler> handlers_;
  std::shared_ptr<RouteHook> hook_;
  std::vector<Seen> seen_;
};

}  // namespace nettest
