/*
 * Turns manifest text into the package to offer, "no update" or an error. select_update compares
 * versions first and reads the package entry only for a newer one, using two small readers that
 * tell absent text from text of the wrong type. The Result carries errors while the optional
 * inside it carries absence, so callers have to test both layers.
 */
#include "update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "semver.hpp"

namespace quorvel::host::updater {
namespace {

using nlohmann::json;

Result<std::optional<std::string>> optional_text(const json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return err(std::string("invalid update manifest: `") + key + "` is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const json& obj, const char* key, const std::string& where) {
  auto v = optional_text(obj, key);
  if (!v) return err(v.error());
  // The line above tests the Result, this one the optional inside it. An empty string counts as
  // missing too.
  if (!*v || (*v)->empty()) return err("invalid update manifest: missing `" + std::string(key) + "`" + where);
  return std::move(**v);
}

}  // namespace

Result<std::optional<AvailableUpdate>> select_update(std::string_view manifest_json, std::string_view current_version,
                                                     std::string_view platform) {
  const auto current = parse_semver(current_version);
  if (!current) return err("current version \"" + std::string(current_version) + "\" is not a semantic version");
  // The last argument turns exceptions off, so malformed text gives a discarded value, which the
  // next line tests.
  const json doc = json::parse(manifest_json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return err("invalid update manifest: not a JSON object");

  auto version = required_text(doc, "version", "");
  if (!version) return err(version.error());
  const auto offered = parse_semver(*version);
  if (!offered) return err("invalid update manifest: version \"" + *version + "\" is not a semantic version");
  // Equal or older ends here, before the other members are looked at: 0.1.0 against 0.2.0 is no
  // update even if platforms is absent.
  if (compare_semver(*offered, *current) <= 0) return std::optional<AvailableUpdate>();

  AvailableUpdate update;
  update.version = std::string(strip_v(*version));
  auto notes = optional_text(doc, "notes");
  if (!notes) return err(notes.error());
  update.notes = std::move(*notes);
  auto date = optional_text(doc, "pub_date");
  if (!date) return err(date.error());
  update.pub_date = std::move(*date);

  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return err("invalid update manifest: missing `platforms`");
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return err("the update " + update.version + " has no package for " + std::string(platform));
  const std::string where = " for " + std::string(platform);
  auto url = required_text(*entry, "url", where);
  if (!url) return err(url.error());
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return err(signature.error());
  update.url = std::move(*url);
  update.signature = std::move(*signature);
  return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace quorvel::host::updater
