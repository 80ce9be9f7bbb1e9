// nxtool commands for the engine's stream image of a table:
//   save-stream <dir> <table> <file> [--mode 0|1]
//   load-stream <dir> <table> <file> [--mode 0|1]
// Mode 1 carries each record's number, ID and hash. Both print the record
// count of the table afterwards. Exit codes: 0 done, 1 an engine or file
// error, 2 a usage error.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// Reads "--mode n" after the three positional arguments; -1 on misuse.
int ModeOf(const std::vector<std::string>& args, const char* command) {
  if (args.size() == 3) return 0;
  if (args.size() == 5 && args[3] == "--mode" && (args[4] == "0" || args[4] == "1")) return args[4][0] - '0';
  std::cerr << "nxtool: " << command << " wants <dir> <table> <file> [--mode 0|1]\n";
  return -1;
}

int RunStream(const std::vector<std::string>& args, bool save) {
  const int mode = ModeOf(args, save ? "save-stream" : "load-stream");
  if (mode < 0) return 2;
  try {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    auto session = std::make_unique<TDataSession>(DataEngine());
    TDataDirectory* database = OpenToolDatabase(*session, "Tool", args[0]);
    auto cursor = std::make_unique<TDataCursor>(database);
    cursor->SetTableName(args[1]);
    cursor->OpenCursor();
    if (save) {
      std::vector<uint8_t> image;
      cursor->SaveToStream(image, static_cast<uint8_t>(mode), false);
      std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      out.close();
      if (!out) {
        std::cerr << "nxtool: cannot write " << args[2] << "\n";
        return 1;
      }
    } else {
      std::ifstream in(args[2], std::ios::binary);
      if (!in) {
        std::cerr << "nxtool: cannot read " << args[2] << "\n";
        return 1;
      }
      const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      cursor->LoadFromStream(image.data(), static_cast<int64_t>(image.size()), static_cast<uint8_t>(mode), false);
    }
    std::cout << cursor->GetRecordCount() << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}

int SaveStream(const std::vector<std::string>& args) { return RunStream(args, true); }
int LoadStream(const std::vector<std::string>& args) { return RunStream(args, false); }

}  // namespace

NXTOOL_COMMAND("save-stream", "<dir> <table> <file> [--mode 0|1]  (writes the table's stream image)", SaveStream);
NXTOOL_COMMAND("load-stream", "<dir> <table> <file> [--mode 0|1]  (appends the image's records)", LoadStream);

}  // namespace nxtool
