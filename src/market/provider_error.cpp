/*
 * Sorts error messages into kinds by searching them for English and Chinese key words, and turns a
 * kind and message back into prefixed text. The kind also decides whether a failure counts against
 * a provider's health.
 */
#include "market/provider_error.hpp"

#include <initializer_list>
#include <string_view>

#include "util/text.hpp"

namespace quorvel {

namespace {

bool contains_any(const std::string& s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string fmt_provider_error(const ProviderError& e) {
  // Indexed by the kind's value, so the order must match ProviderErrorKind.
  static constexpr std::string_view prefixes[] = {
      "not supported: ", "not found: ", "timeout: ", "rate limited: ", "upstream error: "};
  std::string out(prefixes[static_cast<int>(e.kind)]);
  out += e.message;
  return out;
}

ProviderError classify_provider_error(std::string message) {
  // Only the search uses the lower-cased copy; the result keeps the message as it came.
  const std::string t = ascii_lower(message);
  ProviderErrorKind kind = ProviderErrorKind::Upstream;
  // The first match wins, so the order matters: "429: empty reply" becomes NotFound, not
  // RateLimited. A message without a key word stays Upstream.
  if (contains_any(t, {"not found", "404", "未返回有效数据", "空数据", "无数据", "empty"}))
    kind = ProviderErrorKind::NotFound;
  else if (contains_any(t, {"timed out", "timeout", "超时"})) kind = ProviderErrorKind::Timeout;
  else if (contains_any(t, {"429", "rate limit", "频繁"})) kind = ProviderErrorKind::RateLimited;
  else if (contains_any(t, {"不支持", "unsupported"})) kind = ProviderErrorKind::Unsupported;
  return {kind, std::move(message)};
}

bool counts_against_health(ProviderErrorKind kind) {
  // NotFound and Unsupported do not count.
  return kind == ProviderErrorKind::Timeout || kind == ProviderErrorKind::RateLimited ||
         kind == ProviderErrorKind::Upstream;
}

ProviderResult<CandleList> classify_provider_result(Result<CandleList> r) {
  // A success passes through with its candles moved, not copied.
  if (r.ok()) return std::move(r).value();
  return classify_provider_error(r.error());
}

}  // namespace quorvel
