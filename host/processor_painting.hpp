#pragma once
// WebKit paints the page's layers through GL. Without a GPU (no render node), GL itself runs
// on the processor, compiling its shaders on the spot, and the page's first frames wait for
// it; WebKit's own painting on the processor is quicker then. The choice reaches the web
// process only through its environment, so it is made once, before any thread runs (the
// environment is not safe to change later), and taken out again for the programs we start
// (a browser, the restarted program). A user's own setting is kept.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::host {

inline constexpr const char* kProcessorPaintingVar = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

bool has_render_node(const std::filesystem::path& dri);

// Sets the variable when there is no GPU and the user set nothing, and answers whether it
// did. Only while the process has a single thread.
bool paint_on_processor_without_gpu(const std::filesystem::path& dri = "/dev/dri");

// Whether the variable in the environment is ours rather than the user's.
bool processor_painting_is_ours();

// `env` (a NULL-ended list) without our variable, for a program we start.
std::vector<char*> environment_for_children(char** env);

}  // namespace quorvel::host
