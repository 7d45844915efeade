/*
 * Hands the command line to quorvel::run and returns its exit code.
 */
#include "startup/run.hpp"

int main(int argc, char** argv) { return quorvel::run(argc, argv); }
