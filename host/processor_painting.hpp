#pragma once
// WebKit paints the page's layers through GL. Without a GPU (no render node), GL itself runs
// on the processor, compiling its shaders on the spot, and the page's first frames wait for
// it; WebKit's own painting on the processor is quicker then. The choice reaches a web
// process only through its environment, so it is set while a view starts one and taken
// back afterwards: a user's own setting is kept, and nothing started later (a browser, the
// restarted program) inherits ours.

#include <filesystem>

namespace quorvel::host {

inline constexpr const char* kProcessorPaintingVar = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

bool has_render_node(const std::filesystem::path& dri);

class ProcessorPaintingWhileStarting {
public:
  explicit ProcessorPaintingWhileStarting(const std::filesystem::path& dri = "/dev/dri");
  ~ProcessorPaintingWhileStarting();
  ProcessorPaintingWhileStarting(const ProcessorPaintingWhileStarting&) = delete;
  ProcessorPaintingWhileStarting& operator=(const ProcessorPaintingWhileStarting&) = delete;

private:
  bool ours_;
};

}  // namespace quorvel::host
