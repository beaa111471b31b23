/*
 * Passes the arguments after the program name to the engine; failure prints its message and exits
 * with 1.
 */
#include <iostream>
#include <string>
#include <vector>

#include "engine/mod.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto result = duskmoor::engine::run(args);
  if (!result) {
    std::cerr << "Duskmoor: " << result.message() << '\n';
    return 1;
  }
  return 0;
}
