// nxtool count <dir> <table> "<filter>": the number of records that satisfy
// a filter expression on its first line, and how far indexes answered the
// filter ("optimization: full", "partial" or "none") on its second.
// Exit codes: 0 done, 2 a usage error; engine errors as the tool's main
// decides.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

const char* LevelName(TOptimizeLevel level) {
  switch (level) {
    case olFull:
      return "full";
    case olPartial:
      return "partial";
    case olNone:
      break;
  }
  return "none";
}

int CountCommand(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::cerr << "nxtool: count wants <dir> <table> \"<filter>\"\n";
    return 2;
  }
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  auto session = std::make_unique<TDataSession>(DataEngine());
  TDataDirectory* database = nxtool::OpenToolDatabase(*session, "Tool", args[0]);
  auto cursor = std::make_unique<TDataCursor>(database);
  cursor->SetTableName(args[1]);
  cursor->OpenCursor();
  cursor->ActivateFilter(cursor->AddFilter(args[2]));
  const int32_t count = cursor->GetRecordCount();
  const TOptimizeLevel level = cursor->GetFilterOptimizeLevel();
  cursor.reset();
  session.reset();
  std::cout << count << "\n" << "optimization: " << LevelName(level) << "\n";
  return 0;
}

}  // namespace

NXTOOL_COMMAND("count", "<dir> <table> \"<filter>\"  (records passing the filter, then its optimization level)",
               CountCommand);

}  // namespace nxtool
