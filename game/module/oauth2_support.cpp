// The OAuth2 client's plain C++ (see oauth2_support.h).
#include "oauth2_support.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>
#include <set>
#include <vector>

#include "data/digest.h"
#include "platform/socket.h"

namespace tarnwick::oauth2 {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool PercentDecode(std::string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string Base64Url(const void* bytes, size_t length) {
  std::vector<char> text(static_cast<size_t>(Base64_EncodedSize(static_cast<int64_t>(length))));
  Base64_Encode(text.data(), bytes, static_cast<int64_t>(length));
  std::string out(text.data());
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=')
    out.pop_back();
  return out;
}

bool RandomText(size_t length, std::string* out) {
  // 248 = 4 × 62: bytes from 248 up are drawn again, so every character has the same chance.
  constexpr unsigned kLimit = 4 * kRandomAlphabet.size();
  out->clear();
  out->reserve(length);
  unsigned char pool[64];
  while (out->size() < length) {
    if (!Socket_RandomBytes(pool, sizeof pool)) {
      OPENSSL_cleanse(pool, sizeof pool);
      Wipe(*out);
      return false;
    }
    for (const unsigned char b : pool) {
      if (b >= kLimit) continue;
      *out += kRandomAlphabet[b % kRandomAlphabet.size()];
      if (out->size() == length) break;
    }
  }
  OPENSSL_cleanse(pool, sizeof pool);
  return true;
}

bool PkceVerifier(std::string* out) {
  unsigned char bytes[32];
  if (!Socket_RandomBytes(bytes, sizeof bytes)) return false;
  *out = Base64Url(bytes, sizeof bytes);
  OPENSSL_cleanse(bytes, sizeof bytes);
  return true;
}

std::string PkceChallenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return Base64Url(digest, sizeof digest);
}

bool SameSecret(std::string_view given, std::string_view expected) {
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= g ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0;
}

void Wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

RedirectVerdict ParseRedirect(std::string_view received, RedirectParameters* out) {
  *out = RedirectParameters{};
  const size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos)
    return received.size() >= kMaxRedirectHead ? RedirectVerdict::kTooLarge
                                               : RedirectVerdict::kIncomplete;
  const std::string_view head = received.substr(0, end + 4);
  if (head.size() > kMaxRedirectHead) return RedirectVerdict::kTooLarge;
  if (head.find('\0') != std::string_view::npos) return RedirectVerdict::kBadRequest;

  // The request line: method, target and version, each blank-free, one blank between them.
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const size_t firstBlank = line.find(' ');
  if (firstBlank == std::string_view::npos) return RedirectVerdict::kBadRequest;
  const size_t secondBlank = line.find(' ', firstBlank + 1);
  if (secondBlank == std::string_view::npos) return RedirectVerdict::kBadRequest;
  const std::string_view method = line.substr(0, firstBlank);
  const std::string_view target = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  const std::string_view version = line.substr(secondBlank + 1);
  if (method != "GET") return RedirectVerdict::kBadRequest;
  if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' ||
      version[7] > '9')
    return RedirectVerdict::kBadRequest;
  if (target.empty() || target[0] != '/') return RedirectVerdict::kBadRequest;
  for (const char c : target)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return RedirectVerdict::kBadRequest;

  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  if (path != "/") return RedirectVerdict::kNotFound;
  if (question == std::string_view::npos) return RedirectVerdict::kBadRequest;
  std::string_view query = target.substr(question + 1);
  const size_t fragment = query.find('#');
  if (fragment != std::string_view::npos) query = query.substr(0, fragment);

  RedirectParameters found;
  std::set<std::string> seen;
  size_t at = 0;
  while (at <= query.size()) {
    size_t stop = query.find('&', at);
    if (stop == std::string_view::npos) stop = query.size();
    const std::string_view pair = query.substr(at, stop - at);
    at = stop + 1;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    std::string name, value;
    if (!PercentDecode(pair.substr(0, eq), &name)) return RedirectVerdict::kBadRequest;
    if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), &value))
      return RedirectVerdict::kBadRequest;
    if (!seen.insert(name).second) return RedirectVerdict::kBadRequest;
    if (name == "code")
      found.code = std::move(value);
    else if (name == "state")
      found.state = std::move(value);
    else if (name == "error")
      found.error = std::move(value);
  }
  *out = std::move(found);
  return RedirectVerdict::kRequest;
}

}  // namespace tarnwick::oauth2
