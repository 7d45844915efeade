#pragma once
// HTTPS transfers of the updater with libcurl: TLS peers are always verified, only https
// is spoken (http only to 127.0.0.1 when a test allows it), and failures are our own texts
// that never carry the address.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quorvel::host::updater {

struct TransferPolicy {
  std::string ca_file;               // extra trusted roots (PEM file); empty: the system store
  bool allow_loopback_http = false;  // plain http to 127.0.0.1 (tests)
  std::uint64_t max_bytes = 0;       // larger bodies are refused
  std::string user_agent;
  const std::atomic<bool>* cancel = nullptr;  // set: the transfer stops soon after
};

struct TransferSink {
  // Once, before the first byte, with the announced length when the server gave one.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Each received piece in order; false stops the transfer with `write_error`.
  std::function<bool(const char* data, std::size_t size)> on_data;
  std::string write_error = "cannot store the downloaded data";
};

// Refuses addresses other than https (or http to 127.0.0.1 when allowed).
Result<void> check_transfer_url(const std::string& url, bool allow_loopback_http);

// GET `url` into `sink`; answers the number of bytes received. A body shorter than its
// Content-Length is an error.
Result<std::uint64_t> transfer(const std::string& url, const TransferPolicy& policy, TransferSink& sink);

// GET `url` into a string.
Result<std::string> fetch_text(const std::string& url, const TransferPolicy& policy);

}  // namespace quorvel::host::updater
