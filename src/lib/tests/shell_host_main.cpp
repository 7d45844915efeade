// The program without its store: the real host, start-up and commands that need no
// store (get_provider_health). The browser and window tests use it when the full
// program is not built.
#include <memory>

#include "commands/register_all.hpp"
#include "lib/run.hpp"
#include "lib/tests/test_app.hpp"

int main(int argc, char** argv) {
  return quorvel::run_with_setup(argc, argv, [](const std::filesystem::path&) {
    auto app = std::make_shared<quorvel::testing::TestApp>();
    quorvel::register_all_commands(app->dispatcher);
    return quorvel::host::Backend{&app->dispatcher, &app->events, app};
  });
}
