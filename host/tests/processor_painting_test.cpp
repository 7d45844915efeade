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

// The web process paints on the processor exactly when there is no GPU and the user chose
// nothing; the programs we start see the user's environment, never our choice.
TEST(ProcessorPainting, OnlyWithoutAGpuAndNeverForTheProgramsWeStart) {
  const fs::path root = fs::temp_directory_path() / ("quorvel-dri-" + std::to_string(::getpid()));
  const struct {
    const char* name;
    std::vector<std::string> dri;  // device names; none: no folder at all
    std::optional<std::string> user;
    std::optional<std::string> ours;
  } cases[] = {
      {"no device folder", {}, std::nullopt, "1"},
      {"only a primary node", {"card0"}, std::nullopt, "1"},
      {"a render node", {"card0", "renderD128"}, std::nullopt, std::nullopt},
      {"the user's choice, no GPU", {}, "0", std::nullopt},
      {"the user's choice, a GPU", {"renderD128"}, "1", std::nullopt},
  };
  const std::string other = std::string(kProcessorPaintingVar) + "_NOT=1";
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
    EXPECT_EQ(paint_on_processor_without_gpu(root), c.ours.has_value());
    EXPECT_EQ(processor_painting_is_ours(), c.ours.has_value());
    EXPECT_EQ(painting_var(), c.user ? c.user : c.ours);

    std::string mine = std::string(kProcessorPaintingVar) + "=" + painting_var().value_or("");
    std::vector<char*> env{mine.data(), const_cast<char*>(other.c_str()), nullptr};
    if (!painting_var()) env.erase(env.begin());
    const std::vector<char*> children = environment_for_children(env.data());
    std::vector<std::string> seen;
    for (char* const* e = children.data(); *e; ++e) seen.emplace_back(*e);
    std::vector<std::string> expected{other};
    if (c.user) expected.insert(expected.begin(), mine);
    EXPECT_EQ(seen, expected);
  }
  ::unsetenv(kProcessorPaintingVar);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorvel::host
