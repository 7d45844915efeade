#pragma once
// The page's files as linked into the binary: gzip bytes per path, with lookup, content
// types and decompression for the shells.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::host {

struct EmbeddedAsset {
  const char* path;  // absolute, "/index.html", "/assets/index-x.js"
  const unsigned char* gzip_data;
  std::size_t gzip_size;
  std::size_t raw_size;

  std::string_view gzip_bytes() const { return {reinterpret_cast<const char*>(gzip_data), gzip_size}; }
};

// Defined by the code quorvel_embed_assets() generates for the binary.
std::span<const EmbeddedAsset> embedded_assets();

class AssetTable {
public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // The entry serving a request path: "/" is "/index.html"; query and fragment are
  // ignored; no entry for anything else not in the table.
  const EmbeddedAsset* find(std::string_view request_path) const;
  std::span<const EmbeddedAsset> entries() const { return assets_; }

private:
  std::span<const EmbeddedAsset> assets_;
};

// Content type by file extension ("text/html; charset=utf-8" for .html, ...);
// "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// The unpacked bytes; nullopt when the stream is not valid gzip.
std::optional<std::string> gunzip(std::string_view gzip_bytes);

// True when an Accept-Encoding header value accepts gzip (a "gzip" or "*" token whose
// q is not 0).
bool accepts_gzip(std::string_view accept_encoding);

}  // namespace quorvel::host
