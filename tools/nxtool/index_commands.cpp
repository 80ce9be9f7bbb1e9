// nxtool add-index, delete-index, dump-index, index-stats and text-params:
// the indexes of a table and its full-text parameters.
// Exit codes: 0 done, 1 an engine error (its message on standard error) or
// an add stopped at a duplicate, 2 a usage error.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_helpers.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// A session and a cursor on one table, freed in order.
struct TableAccess {
  std::unique_ptr<TDataSession> session;
  // Declared after the session because members go in reverse order; the destructor below keeps the
  // same order explicitly.
  std::unique_ptr<TDataCursor> cursor;

  TableAccess(const std::string& directory, const std::string& table, bool exclusive) {
    // The engine is shared by the whole process, so it is started just when nothing has started it
    // yet.
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session = std::make_unique<TDataSession>(DataEngine());
    TDataDirectory* database = OpenToolDatabase(*session, "Tool", directory);
    cursor = std::make_unique<TDataCursor>(database);
    cursor->SetTableName(table);
    // Set before OpenCursor, so that the table is opened in the wanted mode from the start.
    // Commands that change the table pass true, those that just read it pass false.
    cursor->SetExclusive(exclusive);
    cursor->OpenCursor();
  }
  ~TableAccess() {
    cursor.reset();
    session.reset();
  }
  TableAccess(const TableAccess&) = delete;
  TableAccess& operator=(const TableAccess&) = delete;
};

// Names of different length are told apart by size alone; the engine's comparison decides for
// equal lengths.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && OSCompareStrings(0, a, b, 0, true) == 0;
}

// The position of the index called `name`: "Primary" (or the empty name)
// is 0, "Sys Text" the full-text index; none when the table has no such.
std::optional<int32_t> IndexPosition(TDataCursor& cursor, const std::string& name) {
  // The empty name has to be caught here: the primary index is stored without a name, so the
  // search below starts past it.
  if (name.empty() || SameName(name, "Primary")) return kPrimaryIndexPos;
  if (SameName(name, kFullTextIndexName)) return kFullTextIndexPos;
  // Secondary indexes are numbered from 1 up to and including the count, since position 0 belongs
  // to the primary index. With a count of 2 the positions tried are 1 and 2.
  for (int32_t i = 1; i <= cursor.GetIndexCount(); ++i)
    if (SameName(cursor.GetIndexDefinition(i).IndexName, name)) return i;
  return std::nullopt;
}

// Cuts the text at commas and drops empty items, so "a,,b," gives "a" and "b", and an empty text
// gives an empty list. Spaces are kept as part of an item.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // The bound includes the size itself: after a trailing comma start equals the size, find returns
  // npos, nothing is pushed and the loop breaks.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) items.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Options may stand anywhere among the positional arguments, because they are sorted out first and
// the rest is counted afterwards. Arguments are checked before the table is opened, so a usage
// error does not touch it. Engine errors other than a duplicate key leave through main, which
// prints them and exits with 1.
int AddIndexCommand(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool primary = false, unique = false, case_insensitive = false, descending = false, remove_duplicates = false;
  for (const std::string& arg : args) {
    if (arg == "--primary") primary = true;
    else if (arg == "--unique") unique = true;
    else if (arg == "--case-insensitive") case_insensitive = true;
    else if (arg == "--descending") descending = true;
    else if (arg == "--remove-duplicates") remove_duplicates = true;
    else if (arg.rfind("--", 0) == 0) {
      std::cerr << "nxtool: add-index does not know " << arg << "\n";
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  // The name is required even with --primary, where it is then ignored; leaving it out would make
  // the field list the third argument and fail this count.
  if (positional.size() != 4) {
    std::cerr << "nxtool: add-index wants <dir> <table> <name> <field>[,<field>...] [options]\n";
    return 2;
  }
  const std::vector<std::string> fields = SplitList(positional[3]);
  // The upper bound also protects the loop below, which writes one entry of KeyFields and
  // KeyDescendingFields for each name given.
  if (fields.empty() || fields.size() > static_cast<size_t>(kMaxKeyFields)) {
    std::cerr << "nxtool: add-index wants 1 to " << kMaxKeyFields << " key fields\n";
    return 2;
  }
  TableAccess access(positional[0], positional[1], true);
  TDataCursor& cursor = *access.cursor;
  TIndexDefinition definition;
  // A primary index carries the empty name and is unique whether or not --unique was given.
  definition.IndexName = primary ? "" : positional[2];
  definition.KeyUnique = unique || primary;
  definition.KeyCaseInsensitive = case_insensitive;
  definition.KeyDescending = descending;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The name typed by the user is resolved to the field's definition first, and the number is
    // then looked up by the name stored there. The key holds field numbers, not names.
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByName(fields[i]);
    definition.KeyFields[i] = static_cast<uint16_t>(cursor.GetPhysicalFieldNumber(field.FieldName));
    // The one --descending option applies to the whole key: the flag is set for each key field as
    // well as for the index.
    definition.KeyDescendingFields[i] = descending;
  }
  // No data-lost callback: unless asked to remove them, the engine refuses
  // the first duplicate and leaves the table as it was.
  const int32_t before = cursor.GetRecordCount();
  try {
    if (primary)
      cursor.AddPrimaryIndex(definition, remove_duplicates);
    else
      cursor.AddSecondaryIndex(definition, remove_duplicates);
  } catch (const ENUXTOREngineError& error) {
    // Just a key violation gets the message about duplicates. Anything else is thrown on
    // unchanged, so that it is not reported as a duplicate.
    if (error.ErrorCode != NUXTOR_KEYVIOL) throw;
    std::cerr << "nxtool: duplicate key, nothing added: " << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
  // Removed duplicates show up as a smaller record count: 100 records before and 97 after means 3
  // were removed. The exclusive open keeps other users from changing the count in between.
  const int32_t removed = before - cursor.GetRecordCount();
  std::cout << "index " << (primary ? std::string("Primary") : definition.IndexName) << " added";
  if (removed > 0) std::cout << ", " << removed << " duplicate record(s) removed";
  std::cout << "\n";
  return 0;
}

int DeleteIndexCommand(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::cerr << "nxtool: delete-index wants <dir> <table> <name>|--all\n";
    return 2;
  }
  TableAccess access(args[0], args[1], true);
  // Compared exactly, unlike the index names, so an index could not be deleted by the literal name
  // "--all".
  if (args[2] == "--all") {
    access.cursor->DeleteAllIndexes();
    std::cout << "every index deleted\n";
  } else {
    // The engine is given the empty name for the primary index, so the word "Primary" is
    // translated here. Other names, the full-text index's included, go through as typed.
    access.cursor->DeleteIndex(SameName(args[2], "Primary") ? std::string() : args[2]);
    std::cout << "index " << args[2] << " deleted\n";
  }
  return 0;
}

// Opens the table shared and finds the index; prints why not.
std::optional<int32_t> FindIndex(TDataCursor& cursor, const std::string& name) {
  const std::optional<int32_t> position = IndexPosition(cursor, name);
  if (!position) std::cerr << "nxtool: the table has no index '" << name << "'\n";
  return position;
}

int DumpIndexCommand(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::cerr << "nxtool: dump-index wants <dir> <table> <name>\n";
    return 2;
  }
  TableAccess access(args[0], args[1], false);
  const std::optional<int32_t> position = FindIndex(*access.cursor, args[2]);
  // FindIndex has already printed the reason, so just the exit code is left to give.
  if (!position) return 1;
  std::cout << access.cursor->DumpIndex(*position);
  return 0;
}

int IndexStatsCommand(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::cerr << "nxtool: index-stats wants <dir> <table> <name>\n";
    return 2;
  }
  TableAccess access(args[0], args[1], false);
  const std::optional<int32_t> position = FindIndex(*access.cursor, args[2]);
  if (!position) return 1;
  // Both calls return the same structure: this one holds the bytes in use, the next one the bytes
  // still free. Key and page counts are printed from the first alone.
  const TDataCursor::TIndexSpaceStats used = access.cursor->GetIndexSpaceStats(*position);
  const TDataCursor::TIndexSpaceStats free = access.cursor->GetIndexFreeSpaceStats(*position);
  std::cout << "keys: " << used.KeyCount << "\n"
            << "branch pages: " << used.BranchPages << "\n"
            << "branch bytes used: " << used.BranchBytes << "\n"
            << "branch bytes free: " << free.BranchBytes << "\n"
            << "leaf pages: " << used.LeafPages << "\n"
            << "leaf bytes used: " << used.LeafBytes << "\n"
            << "leaf bytes free: " << free.LeafBytes << "\n";
  return 0;
}

// A character set as the codes of its members, ranges joined ("1-32,42").
std::string SetCodes(const TCharSet& set) {
  std::string text;
  // Walks the 256 codes and extends each member to the end of its run. With 65, 66, 67 and 90 set,
  // c stops at 65, last reaches 67 and "65-67" is written; 90 has no neighbour and is written
  // alone, giving "65-67,90". An empty set gives an empty text.
  for (int c = 0; c < 256; ++c) {
    if (!set.test(static_cast<size_t>(c))) continue;
    int last = c;
    while (last + 1 < 256 && set.test(static_cast<size_t>(last + 1))) ++last;
    if (!text.empty()) text += ",";
    text += std::to_string(c);
    if (last > c) {
      text += '-';
      text += std::to_string(last);
    }
    // Continues after the run just written; without this its other members would be listed again
    // as runs of their own.
    c = last;
  }
  return text;
}

int TextParamsCommand(const std::vector<std::string>& args) {
  // The same command shows or sets, depending on the argument count. A third argument without a
  // word list matches neither form and ends as a usage error.
  const bool set = args.size() == 4 && args[2] == "--stop-words";
  if (args.size() != 2 && !set) {
    std::cerr << "nxtool: text-params wants <dir> <table> [--stop-words <word>[,<word>...]]\n";
    return 2;
  }
  // Exclusive access is asked for just when the stop words are to be changed.
  TableAccess access(args[0], args[1], set);
  TDataCursor& cursor = *access.cursor;
  if (set) {
    const TTextIndexParams& current = cursor.GetTextIndexParams();
    const std::vector<std::string> words = SplitList(args[3]);
    // Setting the parameters replaces the character sets too, so the present ones are copied out
    // and handed back unchanged. The copies do not depend on `current`, which may refer to the
    // parameters being replaced. The new word list replaces the old one and is not added to it.
    const TCharSet space = current.SpaceChars;
    const TCharSet include = current.IncludeChars;
    cursor.SetTextIndexParams(&words, space, include);
    // Written when the cursor closes: closed here, so that a failure is
    // this command's.
    cursor.CloseCursor();
    std::cout << words.size() << " stop word(s) stored\n";
    return 0;
  }
  const TTextIndexParams& params = cursor.GetTextIndexParams();
  std::cout << "stop words:";
  for (int32_t i = 0; i < params.StopWords.Count(); ++i) std::cout << (i == 0 ? " " : ", ") << params.StopWords.Strings(i);
  std::cout << "\nspace characters: " << SetCodes(params.SpaceChars) << "\n"
            << "include characters: " << SetCodes(params.IncludeChars) << "\n";
  return 0;
}

}  // namespace

// The commands registered here are also listed in main.cpp's ServerCommands, which is what lets
// them run with --server. A command renamed here has to be renamed there too.
NXTOOL_COMMAND("add-index",
               "<dir> <table> <name> <field>[,<field>...] [--primary] [--unique] [--case-insensitive] [--descending] "
               "[--remove-duplicates]  (builds the index over the records; a unique index over a key that repeats "
               "fails at the first duplicate and leaves the table unchanged, unless --remove-duplicates is given: "
               "then every record after the first with the same key is deleted from the table and the count "
               "reported. Exit 0 done, 1 an engine error or a duplicate, 2 usage; "
               "the same for the index commands below)",
               AddIndexCommand);
NXTOOL_COMMAND("delete-index", "<dir> <table> <name>|--all  (the primary index falls back to record-ID order)",
               DeleteIndexCommand);
NXTOOL_COMMAND("dump-index", "<dir> <table> <name>  (the index's pages, keys and pointers; Primary, Sys Text or a name)",
               DumpIndexCommand);
NXTOOL_COMMAND("index-stats", "<dir> <table> <name>  (keys, pages and used and free bytes of the index)",
               IndexStatsCommand);
NXTOOL_COMMAND("text-params", "<dir> <table> [--stop-words <word>[,<word>...]]  (shows or sets the full-text stop words)",
               TextParamsCommand);

}  // namespace nxtool
