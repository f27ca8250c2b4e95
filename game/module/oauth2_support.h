// Plain C++ behind the OAuth2 client's scripts: URL text (percent-encoding and decoding), the
// PKCE pair (RFC 7636, S256), random text from the system's random source, a comparison whose
// time does not depend on where two texts differ, wiping secrets, and the parser of the
// browser's redirect request that reaches the loopback listener. Nothing here touches script
// values, so the parser can be fed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::oauth2 {

// --- URL text ----------------------------------------------------------------------------------

// One name or value of a URL query or a form body: letters, digits and - . _ ~ stay, every other
// byte becomes %XX (upper-case hexadecimal). So outside text can add no parameter, no path step
// and no line.
std::string PercentEncode(std::string_view text);
// %XX decoding of one query component; '+' stays a plus sign (a redirect's query is a URL, not a
// form body). False, with `out` unspecified, for a '%' that two hexadecimal digits do not follow.
bool PercentDecode(std::string_view text, std::string* out);
// Base64 with the URL alphabet ('-' and '_') and no padding (RFC 4648 §5).
std::string Base64Url(const void* bytes, size_t length);

// --- Secrets -------------------------------------------------------------------------------------

// The alphabet of random texts (the state nonce): digits, lower-case, upper-case letters.
inline constexpr std::string_view kRandomAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// `length` characters drawn uniformly from kRandomAlphabet with the system's random source
// (rejection sampling, so no character is likelier than another). False when the source fails.
bool RandomText(size_t length, std::string* out);

// A PKCE code verifier: 32 random bytes as base64url, 43 characters. False when the random
// source fails.
bool PkceVerifier(std::string* out);
// Its S256 challenge: base64url of the SHA-256 of the verifier's characters, 43 characters.
std::string PkceChallenge(std::string_view verifier);

// a == b in time that depends only on the length of `expected`, never on where the texts differ.
bool SameSecret(std::string_view given, std::string_view expected);
// Overwrites the text's bytes before emptying it, so the secret does not linger in freed memory.
void Wipe(std::string& secret);

// --- The redirect request --------------------------------------------------------------------

// The most bytes one connection to the listener may send before its request head is complete
// (request line, header lines and the empty line).
inline constexpr size_t kMaxRedirectHead = 8192;

enum class RedirectVerdict : int32_t {
  kIncomplete,  // no "\r\n\r\n" yet and under the limit: wait for more bytes
  kTooLarge,    // the head passes kMaxRedirectHead
  kBadRequest,  // not "GET /?… HTTP/1.x", a NUL, a bad escape, a parameter given twice
  kNotFound,    // a GET of another path
  kRequest,     // a well-formed GET of "/" whose query is in the parameters
};

// The three parameters the listener acts on, percent-decoded; absent when not in the query.
// Other parameters are read (each at most once) and dropped.
struct RedirectParameters {
  std::optional<std::string> code, state, error;
};

// Judges the bytes one connection has sent so far. Only the request line is parsed: "GET",
// one blank, a target that starts with "/", one blank and "HTTP/1." with one digit. The target's
// query is split at '&' and at each pair's first '=' and both sides are percent-decoded.
RedirectVerdict ParseRedirect(std::string_view received, RedirectParameters* out);

}  // namespace tarnwick::oauth2
