#pragma once
// The program's start-up: plugins, the host's context, the start-up hook, the loop.

namespace quorvel {

// Runs the program with its flags (--browser, --port N); returns the exit code.
int run(int argc, char** argv);

}  // namespace quorvel
