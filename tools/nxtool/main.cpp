#include <exception>
#include <iostream>
#include <map>
#include <streambuf>

#include "engine/storage/ansi_codec.h"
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

// The engine's text is Windows-1252 and the terminal's UTF-8: everything the
// commands print passes through this buffer, byte by byte (the code page is
// single-byte, so no state is needed).
class Utf8OutputBuffer : public std::streambuf {
 public:
  explicit Utf8OutputBuffer(std::streambuf* target) : target_(target) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = static_cast<char>(c);
    const std::string text = nuxtor::AnsiToUtf8(std::string_view(&byte, 1));
    return target_->sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
                   static_cast<std::streamsize>(text.size())
               ? c
               : traits_type::eof();
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
};

}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, CommandFunction function) {
  Commands()[name] = Command{usage, function};
}

}  // namespace nxtool

int main(int argc, char** argv) {
  if (argc < 2) return nxtool::Usage();
  auto found = nxtool::Commands().find(argv[1]);
  if (found == nxtool::Commands().end()) return nxtool::Usage();
  nxtool::Utf8OutputBuffer out(std::cout.rdbuf());
  nxtool::Utf8OutputBuffer err(std::cerr.rdbuf());
  std::streambuf* const original_out = std::cout.rdbuf(&out);
  std::streambuf* const original_err = std::cerr.rdbuf(&err);
  struct RestoreStreams {
    std::streambuf* out;
    std::streambuf* err;
    ~RestoreStreams() {
      std::cout.flush();
      std::cerr.flush();
      std::cout.rdbuf(out);
      std::cerr.rdbuf(err);
    }
  } restore{original_out, original_err};
  // Arguments arrive in UTF-8; the engine works in Windows-1252.
  std::vector<std::string> arguments;
  for (int i = 2; i < argc; ++i) arguments.push_back(nuxtor::Utf8ToAnsi(argv[i]));
  try {
    return found->second.function(arguments);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "nxtool: " << error.what() << "\n";
    return 1;
  }
}
