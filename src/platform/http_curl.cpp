// The HTTP transfer layer over libcurl: one easy handle per transfer, one share handle for
// cookies (in memory), DNS, TLS sessions and connections.
#include <curl/curl.h>
#include <signal.h>

#include <cstring>
#include <mutex>

#include "platform/http_transfer.h"

namespace {

constexpr const char* kUserAgent = "Tarnwick HTTP";
constexpr long kMaxRedirects = 10;

bool g_initialised = false;
CURLSH* g_share = nullptr;
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];
HttpTransferSettings g_settings;

void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_shareLocks[data].lock();
}
void ShareUnlock(CURL*, curl_lock_data data, void*) {
  g_shareLocks[data].unlock();
}

struct Context {
  HttpTransferSink* sink;
  bool stopped = false;
};

size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
  auto* c = static_cast<Context*>(user);
  size_t length = size * count;
  size_t text = length;
  while (text > 0 && (bytes[text - 1] == '\n' || bytes[text - 1] == '\r'))
    --text;
  if (!c->sink->HeaderLine(bytes, text)) {
    c->stopped = true;
    return 0;
  }
  return length;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
  auto* c = static_cast<Context*>(user);
  const size_t length = size * count;
  if (!c->sink->Body(reinterpret_cast<const uint8_t*>(bytes), length)) {
    c->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* c = static_cast<Context*>(user);
  if (!c->sink->Aborted()) return 0;
  c->stopped = true;
  return 1;
}

std::string PartOf(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

HttpTransferSettings& HttpTransfer_Settings() {
  return g_settings;
}

bool Http_CrackUrl(const char* url, HttpUrlParts* parts, std::string* error) {
  *parts = HttpUrlParts{};
  CURLU* u = curl_url();
  if (u == nullptr) {
    *error = "out of memory";
    return false;
  }
  const CURLUcode code = curl_url_set(u, CURLUPART_URL, url, 0);
  if (code != CURLUE_OK) {
    *error = curl_url_strerror(code);
    curl_url_cleanup(u);
    return false;
  }
  parts->scheme = PartOf(u, CURLUPART_SCHEME);
  parts->host = PartOf(u, CURLUPART_HOST);
  parts->user = PartOf(u, CURLUPART_USER);
  parts->password = PartOf(u, CURLUPART_PASSWORD);
  parts->path = PartOf(u, CURLUPART_PATH);
  const std::string query = PartOf(u, CURLUPART_QUERY);
  if (!query.empty()) parts->path += "?" + query;
  char* port = nullptr;
  if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port != nullptr) {
    parts->port = static_cast<uint16_t>(strtoul(port, nullptr, 10));
    curl_free(port);
  }
  curl_url_cleanup(u);
  if (parts->scheme != "http" && parts->scheme != "https") {
    *error = "unsupported scheme";
    return false;
  }
  if (parts->host.empty()) {
    *error = "no host";
    return false;
  }
  parts->secure = parts->scheme == "https" || parts->port == 443;
  return true;
}

bool HttpTransfer_GlobalInit(std::string* error) {
  if (g_initialised) return true;
  // A peer that closes a connection must not end the process.
  signal(SIGPIPE, SIG_IGN);
  const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    *error = curl_easy_strerror(code);
    return false;
  }
  g_share = curl_share_init();
  if (g_share != nullptr) {
    curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, ShareLock);
    curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
    for (curl_lock_data d : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS,
                             CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT})
      curl_share_setopt(g_share, CURLSHOPT_SHARE, d);
  }
  g_initialised = true;
  return true;
}

void HttpTransfer_GlobalCleanup() {
  if (!g_initialised) return;
  if (g_share != nullptr) curl_share_cleanup(g_share);
  g_share = nullptr;
  curl_global_cleanup();
  g_initialised = false;
}

HttpTransferResult HttpTransfer_Run(const HttpTransfer& t, HttpTransferSink* sink) {
  HttpTransferResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.errorText = "cannot make a transfer handle";
    return result;
  }
  const HttpUrlParts& u = *t.url;
  // The URL is rebuilt from its parts, so what was checked is what is fetched.
  CURLU* url = curl_url();
  // An http URL on port 443 is secure too.
  curl_url_set(url, CURLUPART_SCHEME, u.secure ? "https" : "http", 0);
  curl_url_set(url, CURLUPART_HOST, u.host.c_str(), 0);
  curl_url_set(url, CURLUPART_PORT, std::to_string(u.port).c_str(), 0);
  curl_url_set(url, CURLUPART_PATH, u.path.c_str(), CURLU_PATH_AS_IS);
  Context context{sink};
  curl_easy_setopt(curl, CURLOPT_CURLU, url);
  if (g_share != nullptr) curl_easy_setopt(curl, CURLOPT_SHARE, g_share);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Never from https down to http.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, u.secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (!u.user.empty() || !u.password.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, u.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, u.password.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  if (!g_settings.extraCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_settings.extraCaFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, g_settings.connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_settings.lowSpeedSeconds);
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  if (!t.keepDefaultAccept) headers = curl_slist_append(headers, "Accept:");
  for (const std::string& line : t.headerLines)
    headers = curl_slist_append(headers, line.c_str());
  switch (t.kind) {
    case HttpVerbKind::kGet:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
    case HttpVerbKind::kHead:
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      break;
    case HttpVerbKind::kFormPost:
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
      [[fallthrough]];
    case HttpVerbKind::kOther:
      if (t.kind == HttpVerbKind::kOther) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, t.verb.c_str());
      if (t.body != nullptr || t.kind == HttpVerbKind::kFormPost) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t.body != nullptr ? reinterpret_cast<const char*>(t.body) : "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.bodyLength));
      }
      break;
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  result.ok = code == CURLE_OK;
  if (!result.ok) result.errorText = curl_easy_strerror(code);
  result.stoppedBySink = context.stopped;
  result.malformedReply = code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_url_cleanup(url);
  return result;
}
