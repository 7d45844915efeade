#pragma once
// Where the window saves what the page downloads (the chart screenshot, exported tables):
// the user's download folder, under a file name cleaned of anything that could make it a
// path, a hidden file or an unreadable name. The page only suggests the name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::host {

// The last path component of `suggested` without control characters, characters that
// some file systems refuse (< > : " | ? * and both slashes), invalid UTF-8 (each bad byte
// becomes "_"), leading or trailing blanks and dots; at most 200 bytes, keeping the
// extension. "download" when nothing is left.
std::string sanitize_download_name(std::string_view suggested);

// The XDG download folder when it is set, absolute and not the home folder itself; else
// ~/Downloads.
std::filesystem::path download_dir(const std::optional<std::filesystem::path>& xdg_download,
                                   const std::filesystem::path& home);

// dir/name, or "stem (n).ext" for the first n from 1 whose name is free.
std::filesystem::path unused_path(const std::filesystem::path& dir, const std::string& name);

// Only the page's own data may be saved: blob: URLs of the app origin and data: URLs.
bool is_page_download(std::string_view uri);

}  // namespace quorvel::host
