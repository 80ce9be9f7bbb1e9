#include <exception>
#include <iostream>
#include <map>

#include "engine/storage/engine_error.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

struct Command {
  const char* usage;
  CommandFunction function;
};

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

int Usage() {
  std::cerr << "usage: nxtool <command> [arguments]\n";
  for (const auto& [name, command] : Commands()) std::cerr << "  " << name << " " << command.usage << "\n";
  return 2;
}

}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, CommandFunction function) {
  Commands()[name] = Command{usage, function};
}

}  // namespace nxtool

int main(int argc, char** argv) {
  if (argc < 2) return nxtool::Usage();
  auto found = nxtool::Commands().find(argv[1]);
  if (found == nxtool::Commands().end()) return nxtool::Usage();
  try {
    return found->second.function(std::vector<std::string>(argv + 2, argv + argc));
  } catch (const nuxtor::ENUXTOREngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "nxtool: " << error.what() << "\n";
    return 1;
  }
}
