#include "lib/run.hpp"

#include <memory>

#include "lib/application.hpp"

namespace quorvel {

int run(int argc, char** argv) {
  return run_with_setup(argc, argv, [](const std::filesystem::path& data_dir) {
    std::shared_ptr<Application> app = setup_app(data_dir);
    return host::Backend{app->dispatcher.get(), &app->events, app};
  });
}

}  // namespace quorvel
