#include "host/download_policy.hpp"

#include <system_error>

namespace quorvel::host {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxNameBytes = 200;

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  unsigned min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  unsigned cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool refused_ascii(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
    case '/':
    case '\\': return true;
    default: return false;
  }
}

std::string trim_blanks_and_dots(std::string s) {
  const auto keep = [](char c) { return c != ' ' && c != '.' && c != '\t'; };
  std::size_t a = 0, b = s.size();
  while (a < b && !keep(s[a])) ++a;
  while (b > a && !keep(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Cuts to at most `limit` bytes without splitting a character.
std::string cut_utf8(const std::string& s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string sanitize_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string out;
  for (std::size_t i = 0; i < suggested.size();) {
    const auto c = static_cast<unsigned char>(suggested[i]);
    if (c < 0x80) {
      out.push_back(refused_ascii(c) ? '_' : static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t n = utf8_length(suggested, i);
    if (n == 0) {
      out.push_back('_');
      ++i;
      continue;
    }
    out.append(suggested.substr(i, n));
    i += n;
  }
  out = trim_blanks_and_dots(out);
  if (out.size() > kMaxNameBytes) {
    const auto dot = out.rfind('.');
    const std::string ext = dot != std::string::npos && out.size() - dot <= 16 ? out.substr(dot) : "";
    out = trim_blanks_and_dots(cut_utf8(out.substr(0, out.size() - ext.size()), kMaxNameBytes - ext.size())) + ext;
  }
  return out.empty() ? "download" : out;
}

fs::path download_dir(const std::optional<fs::path>& xdg_download, const fs::path& home) {
  // GLib answers the home folder itself when no download folder is configured.
  const auto same = [](const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return (a / "").lexically_normal() == (b / "").lexically_normal() || fs::equivalent(a, b, ec);
  };
  if (xdg_download && xdg_download->is_absolute() && !same(*xdg_download, home)) return *xdg_download;
  return home / "Downloads";
}

fs::path unused_path(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path candidate = dir / name;
  if (!fs::exists(candidate, ec)) return candidate;
  const fs::path p(name);
  const std::string stem = p.stem().string(), ext = p.extension().string();
  for (int n = 1; n < 10000; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(candidate, ec)) return candidate;
  }
  return dir / (stem + " (" + std::to_string(10000) + ")" + ext);
}

bool is_page_download(std::string_view uri) {
  constexpr std::string_view blob = "blob:app://localhost/";
  return uri.starts_with(blob) || uri.starts_with("data:");
}

}  // namespace quorvel::host
