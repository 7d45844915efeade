#include "host/processor_painting.hpp"

#include <cstdlib>
#include <system_error>

namespace quorvel::host {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dri, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

ProcessorPaintingWhileStarting::ProcessorPaintingWhileStarting(const std::filesystem::path& dri)
    : ours_(std::getenv(kProcessorPaintingVar) == nullptr && !has_render_node(dri)) {
  if (ours_) ::setenv(kProcessorPaintingVar, "1", 0);
}

ProcessorPaintingWhileStarting::~ProcessorPaintingWhileStarting() {
  if (ours_) ::unsetenv(kProcessorPaintingVar);
}

}  // namespace quorvel::host
