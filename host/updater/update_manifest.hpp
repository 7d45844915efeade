#pragma once
// The update manifest served at the update endpoint:
//   {"version": "0.3.0", "notes": "...", "pub_date": "2025-05-01T08:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 .minisig>"}}}
// "notes" and "pub_date" are optional.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::host::updater {

struct AvailableUpdate {
  std::string version;  // without a leading "v"
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// Nullopt when the manifest's version is not newer than `current_version`; an error when
// the manifest is malformed or names no package for `platform`.
Result<std::optional<AvailableUpdate>> select_update(std::string_view manifest_json, std::string_view current_version,
                                                     std::string_view platform);

}  // namespace quorvel::host::updater
