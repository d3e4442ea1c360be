#include "proxy_choice.h"

#include <charconv>

#include "ascii_case.h"

namespace tcphost {

namespace {

constexpr char kDefaultProxyPort[] = "1080";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> variable(const Environment& environment, const char* lower, const char* upper) {
  std::optional<std::string> value = environment(lower);
  if ((!value || value->empty()) && upper) value = environment(upper);
  if (value && value->empty()) value.reset();
  return value;
}

// "http://user:password@host:port/" and the like, as setproxy takes it.
std::optional<std::string> setproxyText(std::string_view proxy, std::string& problem) {
  const std::size_t scheme = proxy.find("://");
  if (scheme != std::string_view::npos) {
    if (AsciiLower(proxy.substr(0, scheme)) != "http") {
      problem = "only http:// proxies are supported: " + std::string(proxy);
      return std::nullopt;
    }
    proxy.remove_prefix(scheme + 3);
  }
  proxy = proxy.substr(0, proxy.find('/'));
  const std::size_t at = proxy.rfind('@');
  const std::string_view hostPort = at == std::string_view::npos ? proxy : proxy.substr(at + 1);
  const std::size_t bracket = hostPort.rfind(']');
  const std::size_t colon = hostPort.rfind(':');
  const bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  const std::string_view host = hasPort ? hostPort.substr(0, colon) : hostPort;
  if (host.empty() || host == "[]") {
    problem = "the proxy has no host: " + std::string(proxy);
    return std::nullopt;
  }
  std::string text(proxy);
  if (!hasPort) text += std::string(":") + kDefaultProxyPort;
  return text;
}

}  // namespace

bool BypassesProxy(std::string_view noProxy, std::string_view host) {
  const std::string name = AsciiLower(host);
  while (!noProxy.empty()) {
    const std::size_t comma = std::min(noProxy.find(','), noProxy.size());
    std::string entry = AsciiLower(trimmed(noProxy.substr(0, comma)));
    noProxy.remove_prefix(std::min(comma + 1, noProxy.size()));
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
    if (entry.empty()) continue;
    if (name == entry) return true;
    if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
        name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

std::optional<std::string> ProxyFor(const Url& url, const std::string& option, const Environment& environment,
                                    std::string& problem) {
  std::optional<std::string> proxy = option.empty() ? std::nullopt : std::optional<std::string>(option);
  if (!proxy) {
    if (const std::optional<std::string> noProxy = variable(environment, "no_proxy", "NO_PROXY"))
      if (BypassesProxy(*noProxy, url.host)) return std::string();
    proxy = url.https ? variable(environment, "https_proxy", "HTTPS_PROXY") : variable(environment, "http_proxy", nullptr);
    if (!proxy) proxy = variable(environment, "all_proxy", "ALL_PROXY");
  }
  if (!proxy) return std::string();
  return setproxyText(*proxy, problem);
}

}  // namespace tcphost
