#pragma once
// The argument object of one command, decoded key by key with the dispatcher's texts:
// "invalid args `{key}` for command `{cmd}`: {reason}".

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/json_decode.hpp"

namespace quorvel {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CommandArgs {
public:
  using Json = decode::Json;

  CommandArgs(std::string command, Json args);

  const std::string& command() const { return command_; }
  const Json& raw() const { return args_; }

  // Required member: absent -> "command {cmd} missing required key {key}".
  template <class F>
  auto required(std::string_view key, F&& read) const -> decltype(read(std::declval<const Json&>())) {
    const Json* m = member(key);
    if (m == nullptr) missing(key);
    try {
      return read(*m);
    } catch (const decode::DecodeError& e) {
      fail(key, e.what());
    }
  }

  // Optional member: absent or null give none.
  template <class F>
  auto optional(std::string_view key, F&& read) const -> std::optional<decltype(read(std::declval<const Json&>()))> {
    const Json* m = member(key);
    if (m == nullptr || m->is_null()) return std::nullopt;
    try {
      return read(*m);
    } catch (const decode::DecodeError& e) {
      fail(key, e.what());
    }
  }

  std::string text(std::string_view key) const { return required(key, decode::as_string); }
  std::optional<std::string> opt_text(std::string_view key) const { return optional(key, decode::as_string); }
  std::optional<bool> opt_bool(std::string_view key) const { return optional(key, decode::as_bool); }

private:
  const Json* member(std::string_view key) const;
  [[noreturn]] void missing(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

  std::string command_;
  Json args_;
};

}  // namespace quorvel
