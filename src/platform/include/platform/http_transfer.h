// One HTTP transfer over libcurl: a URL cracked into parts, a verb, header lines and a body in;
// the response's header lines and body bytes out through callbacks; a result with an error
// name and text. Certificate checks are always on; time-outs are finite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A URL's parts. The path is the path and the query (the fragment is never sent).
struct HttpUrlParts {
  std::string scheme;  // "http" or "https"
  std::string host;
  std::string user;
  std::string password;
  std::string path;
  uint16_t port = 0;
  bool secure = false;  // https, or port 443
};
// Cracks an absolute http or https URL; false with a reason for anything else.
bool Http_CrackUrl(const char* url, HttpUrlParts* parts, std::string* error);

// Process-wide transfer settings (tests shorten the time-outs and add their own CA).
struct HttpTransferSettings {
  std::string extraCaFile;         // a PEM file trusted besides the system's CAs
  long connectTimeoutSeconds = 30;
  long lowSpeedSeconds = 60;       // a transfer below 1 byte/s this long fails
  size_t maxHeaderBytes = 256 * 1024;
};
HttpTransferSettings& HttpTransfer_Settings();

// libcurl's global set-up, once (main thread); false with libcurl's reason.
bool HttpTransfer_GlobalInit(std::string* error);
// Releases the shared cookies, DNS, sessions and connections and libcurl itself; the next
// transfer needs HttpTransfer_GlobalInit again. Only while no transfer runs.
void HttpTransfer_GlobalCleanup();

enum class HttpVerbKind { kGet, kHead, kFormPost, kOther };

// What the transfer calls on its own thread. A false answer stops the transfer.
class HttpTransferSink {
 public:
  virtual ~HttpTransferSink() = default;
  // One response header line without its line end; an empty line ends a block. A status line
  // starts every block (redirects and 1xx answers included).
  virtual bool HeaderLine(const char* line, size_t length) = 0;
  virtual bool Body(const uint8_t* bytes, size_t length) = 0;
  // True stops the transfer (checked regularly, also while nothing arrives).
  virtual bool Aborted() = 0;
};

struct HttpTransfer {
  const HttpUrlParts* url = nullptr;
  std::string verb;            // sent as is for kOther
  HttpVerbKind kind = HttpVerbKind::kGet;
  std::vector<std::string> headerLines;  // "Name: value", no line ends
  bool keepDefaultAccept = true;  // false drops the library's "Accept: */*"
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
};

struct HttpTransferResult {
  bool ok = false;
  std::string errorText;  // libcurl's message when not ok
  bool stoppedBySink = false;
  bool malformedReply = false;  // the server's answer was not HTTP
};
HttpTransferResult HttpTransfer_Run(const HttpTransfer& transfer, HttpTransferSink* sink);
