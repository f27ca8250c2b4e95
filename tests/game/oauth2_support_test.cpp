// The OAuth2 client's plain C++: URL text, the PKCE pair against RFC 7636's own example, random
// text, the secret comparison, and the redirect parser on a table of requests and on 100,000
// seeded random and mutated ones.
#include "oauth2_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using namespace tarnwick::oauth2;

TEST(OAuth2Support, PercentEncodingAndDecoding) {
  const struct {
    std::string text, encoded;
  } encodings[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"me leaderboards", "me%20leaderboards"},
      {"a+b/c", "a%2Bb%2Fc"},
      {"http://127.0.0.1:8888/", "http%3A%2F%2F127.0.0.1%3A8888%2F"},
      {"&=?#%", "%26%3D%3F%23%25"},
      {std::string("\0\xff\r\n", 4), "%00%FF%0D%0A"},
      {"\xC3\xA9", "%C3%A9"},
  };
  for (const auto& e : encodings) {
    EXPECT_EQ(PercentEncode(e.text), e.encoded) << e.text;
    std::string back;
    ASSERT_TRUE(PercentDecode(e.encoded, &back)) << e.encoded;
    EXPECT_EQ(back, e.text);
  }
  const struct {
    const char* text;
    bool ok;
    std::string decoded;
  } decodings[] = {
      {"a+b%2fc", true, "a+b/c"},  // '+' is a plus sign in a URL, escapes in either case
      {"%", false, ""},           {"%4", false, ""},  {"abc%", false, ""},
      {"%G1", false, ""},         {"%1g", false, ""}, {"100%25", true, "100%"},
  };
  for (const auto& d : decodings) {
    std::string out;
    EXPECT_EQ(PercentDecode(d.text, &out), d.ok) << d.text;
    if (d.ok) {
      EXPECT_EQ(out, d.decoded) << d.text;
    }
  }
}

TEST(OAuth2Support, PkcePairAndRandomText) {
  // RFC 7636, appendix B.
  EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const unsigned char bytes[] = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(Base64Url(bytes, 3), "-_-_");
  EXPECT_EQ(Base64Url(bytes, 2), "-_8");

  std::string a, b;
  ASSERT_TRUE(PkceVerifier(&a));
  ASSERT_TRUE(PkceVerifier(&b));
  EXPECT_NE(a, b);
  for (const std::string& v : {a, b}) {
    EXPECT_EQ(v.size(), 43u);
    EXPECT_EQ(
        v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << v;
    EXPECT_EQ(PkceChallenge(v).size(), 43u);
  }

  // Random text: the alphabet only, and over many draws every character of it turns up.
  std::set<char> seen;
  std::string previous;
  for (int i = 0; i < 64; ++i) {
    std::string text;
    ASSERT_TRUE(RandomText(62, &text));
    ASSERT_EQ(text.size(), 62u);
    EXPECT_EQ(text.find_first_not_of(std::string(kRandomAlphabet)), std::string::npos) << text;
    EXPECT_NE(text, previous);
    seen.insert(text.begin(), text.end());
    previous = text;
  }
  EXPECT_EQ(seen.size(), 62u);

  std::string secret = "secret";
  Wipe(secret);
  EXPECT_TRUE(secret.empty());
}

TEST(OAuth2Support, SameSecret) {
  const struct {
    const char *given, *expected;
    bool same;
  } cases[] = {
      {"abc", "abc", true},   {"", "", true},     {"abd", "abc", false}, {"ab", "abc", false},
      {"abcd", "abc", false}, {"", "abc", false}, {"abc", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameSecret(c.given, c.expected), c.same) << c.given << " / " << c.expected;
}

TEST(OAuth2Support, RedirectParser) {
  const std::string end = " HTTP/1.1\r\nHost: 127.0.0.1:8888\r\n\r\n";
  using V = RedirectVerdict;
  const struct {
    std::string received;
    V verdict;
    const char *code, *state, *error;  // null: absent
  } cases[] = {
      {"GET /?code=abc&state=xyz" + end, V::kRequest, "abc", "xyz", nullptr},
      {"GET /?state=xyz&code=abc&scope=me" + end, V::kRequest, "abc", "xyz", nullptr},
      {"GET /?code=a+b%2Fc&state=%41" + end, V::kRequest, "a+b/c", "A", nullptr},
      {"GET /?error=access_denied&state=s" + end, V::kRequest, nullptr, "s", "access_denied"},
      {"GET /?code=&state=" + end, V::kRequest, "", "", nullptr},
      {"GET /?code" + end, V::kRequest, "", nullptr, nullptr},
      {"GET /?&&code=1&&" + end, V::kRequest, "1", nullptr, nullptr},
      {"GET /?code=1#frag&state=2" + end, V::kRequest, "1", nullptr, nullptr},
      {"GET /?code=1 HTTP/1.0\r\n\r\n", V::kRequest, "1", nullptr, nullptr},
      {"GET /?code=1&state=2", V::kIncomplete, nullptr, nullptr, nullptr},
      {"", V::kIncomplete, nullptr, nullptr, nullptr},
      {"GET /favicon.ico" + end, V::kNotFound, nullptr, nullptr, nullptr},
      {"GET /x?code=1" + end, V::kNotFound, nullptr, nullptr, nullptr},
      {"GET /" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"POST /?code=1" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"get /?code=1" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=1 HTTP/2.0\r\n\r\n", V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=1 HTTP/1.1x\r\n\r\n", V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET  /?code=1" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=1\r\n\r\n", V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET http://x/?code=1" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=1&code=2" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?state=1&state=1" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?x=1&%78=2" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=%zz" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=%2" + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {std::string("GET /?code=\0x", 13) + end, V::kBadRequest, nullptr, nullptr, nullptr},
      {"GET /?code=1" + std::string(" HTTP/1.1\r\nX: \0\r\n\r\n", 19), V::kBadRequest, nullptr,
       nullptr, nullptr},
      {"GET /?code=1" + end + std::string(9000, 'x'), V::kRequest, "1", nullptr, nullptr},
      {"GET /?code=1 HTTP/1.1\r\nX: " + std::string(8200, 'a') + "\r\n\r\n", V::kTooLarge, nullptr,
       nullptr, nullptr},
      {std::string(8192, 'a'), V::kTooLarge, nullptr, nullptr, nullptr},
      {std::string(8191, 'a'), V::kIncomplete, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received.substr(0, 60));
    RedirectParameters p;
    ASSERT_EQ(ParseRedirect(c.received, &p), c.verdict);
    if (c.verdict != V::kRequest) continue;
    auto expect = [](const std::optional<std::string>& got, const char* want) {
      if (want == nullptr) {
        EXPECT_FALSE(got.has_value()) << *got;
      } else {
        ASSERT_TRUE(got.has_value()) << want;
        EXPECT_EQ(*got, want);
      }
    };
    expect(p.code, c.code);
    expect(p.state, c.state);
    expect(p.error, c.error);
  }
}

// Seeded random bytes and mutations of a good request: every input gets a verdict, no decoded
// value is longer than the input, and nothing reads or grows out of bounds (the ASan build).
TEST(OAuth2Support, RedirectParserOnRandomAndMutatedInput) {
  const std::string good =
      "GET /?code=Ab3%2Fx+y&state=0123456789abcdefghij HTTP/1.1\r\nHost: 127.0.0.1:8888\r\n"
      "Accept: text/html\r\n\r\n";
  const std::string pieces[] = {
      "%",        "%2", "&", "=",     "?",      " ",      "\r\n",
      "\r\n\r\n", "#",  "/", "code=", "state=", "error=", std::string(1, '\0'),
      "HTTP/1.1"};
  std::mt19937 rng(20261214);
  for (int i = 0; i < 100000; ++i) {
    std::string input;
    if (i % 4 == 0) {
      input.resize(rng() % 300);
      for (char& c : input)
        c = static_cast<char>(rng());
      if (rng() % 2 == 0) input += "\r\n\r\n";
    } else {
      input = good;
      const int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits && !input.empty(); ++e) {
        const size_t at = rng() % (input.size() + 1);
        switch (rng() % 4) {
          case 0:
            if (at < input.size()) input[at] = static_cast<char>(rng());
            break;
          case 1:
            input.insert(at, pieces[rng() % std::size(pieces)]);
            break;
          case 2:
            input.erase(at, 1 + rng() % 8);
            break;
          case 3:
            input.insert(at, std::string(rng() % (rng() % 16 == 0 ? 9000 : 40),
                                         static_cast<char>('a' + rng() % 26)));
            break;
        }
      }
    }
    RedirectParameters p;
    const RedirectVerdict v = ParseRedirect(input, &p);
    ASSERT_GE(static_cast<int>(v), 0);
    ASSERT_LE(static_cast<int>(v), static_cast<int>(RedirectVerdict::kRequest));
    for (const auto* value : {&p.code, &p.state, &p.error})
      if (value->has_value()) {
        ASSERT_LE((*value)->size(), input.size());
      }
    if (v != RedirectVerdict::kRequest) {
      ASSERT_FALSE(p.code || p.state || p.error);
    }
  }
}

}  // namespace
