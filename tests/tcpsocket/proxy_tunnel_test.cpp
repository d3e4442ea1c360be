// The CONNECT exchange with a proxy: its request, and its answer fed whole,
// cut at every position and byte by byte.
#include "tcpsocket/proxy_tunnel.h"

#include <gtest/gtest.h>

#include <string>

namespace tcp {
namespace {

using State = ProxyTunnel::State;

struct Fed {
  State state;
  std::int32_t failure;
  std::string beyond;
};

// Feeds the answer in two pieces, cut at `cut`, or one byte a call.
Fed feed(const std::string& answer, std::size_t cut, bool byteByByte) {
  ProxyTunnel tunnel("example.org:443", "");
  LayerOutput out;
  if (byteByByte) {
    for (char c : answer) tunnel.receive(std::string_view(&c, 1), out);
  } else {
    tunnel.receive(std::string_view(answer).substr(0, cut), out);
    tunnel.receive(std::string_view(answer).substr(cut), out);
  }
  return {tunnel.state(), tunnel.failure(), out.delivered};
}

TEST(ProxySetting, ReadsHostPortAndCredentials) {
  struct Case {
    std::string text;
    bool valid;
    const char* host;
    int port;
    const char* credentials;
  };
  const Case cases[] = {
      {"proxy.corp:3128", true, "proxy.corp", 3128, ""},
      {"127.0.0.1:8080", true, "127.0.0.1", 8080, ""},
      {"[::1]:8080", true, "::1", 8080, ""},
      {"user:p@ss:word@proxy:1", true, "proxy", 1, "user:p@ss:word"},
      {"proxy", false, "", 0, ""},
      {"proxy:", false, "", 0, ""},
      {":3128", false, "", 0, ""},
      {"proxy:0", false, "", 0, ""},
      {"proxy:65536", false, "", 0, ""},
      {"proxy:80x", false, "", 0, ""},
      {"::1:8080", false, "", 0, ""},
      {"[]:80", false, "", 0, ""},
      {"pro xy:80", false, "", 0, ""},
      {std::string("proxy\0:80", 9), false, "", 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<ProxySetting> proxy = ParseProxySetting(c.text);
    ASSERT_EQ(proxy.has_value(), c.valid) << c.text;
    if (!proxy) continue;
    EXPECT_EQ(proxy->host, c.host) << c.text;
    EXPECT_EQ(proxy->port, c.port) << c.text;
    EXPECT_EQ(proxy->credentials, c.credentials) << c.text;
  }
}

TEST(ProxyTunnel, AsksForTheTargetWithItsCredentials) {
  EXPECT_EQ(ProxyTunnel("example.org:443", "").request(),
            "CONNECT example.org:443 HTTP/1.1\r\nHost: example.org:443\r\n\r\n");
  EXPECT_EQ(ProxyTunnel("[::1]:8080", "user:password").request(),
            "CONNECT [::1]:8080 HTTP/1.1\r\nHost: [::1]:8080\r\nProxy-Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n\r\n");
}

TEST(ProxyTunnel, OpensOnAnyTwoHundredAndKeepsTheProxysBytesToItself) {
  struct Case {
    const char* name;
    std::string answer;
    State state;
    std::int32_t failure;
    std::string beyond;
  };
  const Case cases[] = {
      {"established, then the target's first bytes", "HTTP/1.1 200 Connection established\r\n\r\n\x16\x03\x01",
       State::Open, 0, "\x16\x03\x01"},
      {"a 2xx with fields", "HTTP/1.0 204 OK\r\nVia: proxy\r\nContent-Length: 5\r\n\r\n", State::Open, 0, ""},
      {"authentication required", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\nx",
       State::Failed, 407, ""},
      {"forbidden", "HTTP/1.1 403 Forbidden\r\n\r\n", State::Failed, 403, ""},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", State::Failed, kProxyBadResponse, ""},
      {"still asking", "HTTP/1.1 200 OK\r\nVia: x\r\n", State::Asking, 0, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.answer.size(); ++cut) {
      const Fed fed = feed(c.answer, cut, false);
      ASSERT_EQ(fed.state, c.state) << c.name << " cut at " << cut;
      ASSERT_EQ(fed.failure, c.failure) << c.name << " cut at " << cut;
      ASSERT_EQ(fed.beyond, c.beyond) << c.name << " cut at " << cut;
    }
    const Fed bytewise = feed(c.answer, 0, true);
    EXPECT_EQ(bytewise.state, c.state) << c.name;
    EXPECT_EQ(bytewise.beyond, c.beyond) << c.name;
  }
}

TEST(ProxyTunnel, AnEndlessHeaderBlockOrAnEarlyCloseFails) {
  ProxyTunnel endless("t:1", "");
  LayerOutput out;
  const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
  endless.receive("HTTP/1.1 200 OK\r\n", out);
  for (int i = 0; i < 100 && endless.state() == State::Asking; ++i) endless.receive(line, out);
  EXPECT_EQ(endless.state(), State::Failed);
  EXPECT_EQ(endless.failure(), kProxyHeaderTooLarge);
  endless.receive("\r\n\r\n", out);
  EXPECT_EQ(out.delivered, "") << "nothing after a failure";

  ProxyTunnel closed("t:1", "");
  closed.receive("HTTP/1.1 20", out);
  closed.endOfStream(out);
  EXPECT_EQ(closed.failure(), kProxyClosed);
  EXPECT_EQ(ProxyStatusName(407), "TCP_E_PROXY_407");
}

// The host's text must not reach the proxy as a request of its own: it goes
// out when the tunnel opens, ahead of anything sent later, and never after a
// refusal.
TEST(ProxyTunnel, TextSentBeforeTheTunnelOpensGoesOutOnlyOnceItIs) {
  ProxyTunnel tunnel("t:1", "");
  LayerOutput out;
  tunnel.start(out);
  EXPECT_EQ(out.toSend, tunnel.request());
  out = {};
  tunnel.send("GET / HTTP/1.1\r\n", out);
  tunnel.send("\r\n", out);
  EXPECT_EQ(out.toSend, "");
  tunnel.receive("HTTP/1.1 200 OK\r\n\r\nfirst", out);
  EXPECT_TRUE(out.opened);
  EXPECT_EQ(out.toSend, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(out.delivered, "first");
  tunnel.send("later", out);
  EXPECT_EQ(out.toSend, "GET / HTTP/1.1\r\n\r\nlater");

  ProxyTunnel refused("t:1", "");
  LayerOutput none;
  refused.send("secret", none);
  refused.receive("HTTP/1.1 407 No\r\n\r\n", none);
  refused.send("more", none);
  EXPECT_EQ(none.toSend, "");
  EXPECT_FALSE(none.opened);
}

}  // namespace
}  // namespace tcp
