#pragma once
// A failed provider call, classified from its failure text by keywords.

#include <string>
#include <utility>
#include <variant>

#include "market/candle.hpp"
#include "util/result.hpp"

namespace quorvel {

enum class ProviderErrorKind { Unsupported, NotFound, Timeout, RateLimited, Upstream };

struct ProviderError {
  ProviderErrorKind kind = ProviderErrorKind::Upstream;
  std::string message;  // the failure text as the provider built it

  bool operator==(const ProviderError&) const = default;
};

// "not supported: {}", "not found: {}", "timeout: {}", "rate limited: {}",
// "upstream error: {}".
std::string fmt_provider_error(const ProviderError& e);

// Keyword groups tried in order on the lower-cased text: not found / empty,
// time-outs, rate limits, unsupported; anything else is Upstream.
ProviderError classify_provider_error(std::string message);

// Timeout, RateLimited and Upstream count against a provider's health.
bool counts_against_health(ProviderErrorKind kind);

// A value or a ProviderError.
template <class T>
class [[nodiscard]] ProviderResult {
public:
  ProviderResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  ProviderResult(ProviderError e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const ProviderError& error() const { return std::get<1>(v_); }

private:
  std::variant<T, ProviderError> v_;
};

// Success passes through; a failure text becomes classify_provider_error(text).
ProviderResult<CandleList> classify_provider_result(Result<CandleList> r);

}  // namespace quorvel
