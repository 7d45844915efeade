#include "host/processor_painting.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace quorvel::host {
namespace {

std::atomic<bool> ours{false};

}  // namespace

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dri, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

bool paint_on_processor_without_gpu(const std::filesystem::path& dri) {
  ours = !std::getenv(kProcessorPaintingVar) && !has_render_node(dri) && ::setenv(kProcessorPaintingVar, "1", 0) == 0;
  return ours;
}

bool processor_painting_is_ours() { return ours; }

std::vector<char*> environment_for_children(char** env) {
  const std::string_view prefix = std::string_view(kProcessorPaintingVar);
  std::vector<char*> out;
  for (char** e = env; e && *e; ++e) {
    const std::string_view entry(*e);
    if (ours && entry.starts_with(prefix) && entry.size() > prefix.size() && entry[prefix.size()] == '=') continue;
    out.push_back(*e);
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace quorvel::host
