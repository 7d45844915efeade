#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/processor_painting.hpp"

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> painting_var() {
  const char* v = std::getenv(kProcessorPaintingVar);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// The web process a view starts paints on the processor exactly when there is no GPU and
// the user chose nothing; afterwards the environment is as it was.
TEST(ProcessorPainting, OnlyWithoutAGpuAndOnlyWhileTheViewStarts) {
  const fs::path root = fs::temp_directory_path() / ("quorvel-dri-" + std::to_string(::getpid()));
  const struct {
    const char* name;
    std::vector<std::string> dri;  // device names; none: no folder at all
    std::optional<std::string> user;
    std::optional<std::string> during;
  } cases[] = {
      {"no device folder", {}, std::nullopt, "1"},
      {"only a primary node", {"card0"}, std::nullopt, "1"},
      {"a render node", {"card0", "renderD128"}, std::nullopt, std::nullopt},
      {"the user's choice, no GPU", {}, "0", "0"},
      {"the user's choice, a GPU", {"renderD128"}, "1", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    for (const auto& d : c.dri) {
      fs::create_directories(root);
      std::ofstream(root / d).put('x');
    }
    if (c.user) ::setenv(kProcessorPaintingVar, c.user->c_str(), 1);
    else ::unsetenv(kProcessorPaintingVar);
    EXPECT_EQ(has_render_node(root), c.dri.size() > 1 || (c.dri.size() == 1 && c.dri[0].starts_with("renderD")));
    {
      const ProcessorPaintingWhileStarting painting(root);
      EXPECT_EQ(painting_var(), c.during);
    }
    EXPECT_EQ(painting_var(), c.user);
  }
  ::unsetenv(kProcessorPaintingVar);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorvel::host
