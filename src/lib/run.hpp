#pragma once
// The program's start-up: plugins, the host's context, the start-up hook, the loop.

#include "host/host_app.hpp"

namespace quorvel {

// Runs the program with its flags (--browser, --port N); returns the exit code.
int run(int argc, char** argv);

// The same start-up with another start-up hook: the shell tests run it without a store.
int run_with_setup(int argc, char** argv, host::SetupHook setup);

}  // namespace quorvel
