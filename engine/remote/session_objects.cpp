/*
 * Keeps four handle tables, for databases, cursors, statements and filters, and builds two texts:
 * a folder name and an SQL text fit for the log. Adding an entry draws a handle that is free in
 * all four tables and stores the entry in the table of its kind; lookups search that table alone,
 * so a handle of another kind is not found. The entries hold plain pointers, and removal drops
 * entries without freeing the engine objects. Nothing here locks, so callers must hold the
 * session's busy mark.
 */
#include "engine/remote/session_objects.h"

#include <cctype>
#include <random>

namespace nuxtor {

TSessionObjects::TSessionObjects() {
  // The engine is captured by value and the lambda is mutable, so its state advances from call to
  // call. The cast means a handle can be negative.
  FGenerator = [engine = std::mt19937(std::random_device{}())]() mutable {
    return static_cast<int32_t>(engine());
  };
}

namespace {

template <typename Entry>
int32_t Added(std::map<int32_t, Entry>& entries, int32_t handle, Entry entry) {
  // emplace would leave an existing entry in place, so the handle must be a new one.
  entries.emplace(handle, std::move(entry));
  return handle;
}

template <typename Entry>
Entry* Found(std::map<int32_t, Entry>& entries, int32_t handle) {
  auto it = entries.find(handle);
  // The pointer stays valid while other entries come and go, until this entry itself is erased.
  return it == entries.end() ? nullptr : &it->second;
}

}  // namespace

// Draws until a candidate is free, so an installed generator must sooner or later yield an unused
// non-zero value, or this never returns.
int32_t TSessionObjects::NewHandle() {
  for (;;) {
    const int32_t handle = FGenerator();
    if (handle != 0 && FDatabases.count(handle) == 0 && FCursors.count(handle) == 0 &&
        FStatements.count(handle) == 0 && FFilters.count(handle) == 0) {
      return handle;
    }
  }
}

int32_t TSessionObjects::AddDatabase(TServerDatabase entry) { return Added(FDatabases, NewHandle(), std::move(entry)); }

int32_t TSessionObjects::AddCursor(TServerCursor entry) { return Added(FCursors, NewHandle(), std::move(entry)); }

int32_t TSessionObjects::AddStatement(TServerStatement entry) {
  return Added(FStatements, NewHandle(), std::move(entry));
}

int32_t TSessionObjects::AddFilter(TServerFilter entry) { return Added(FFilters, NewHandle(), std::move(entry)); }

TServerFilter* TSessionObjects::FindFilter(int32_t handle) { return Found(FFilters, handle); }

void TSessionObjects::RemoveCursor(int32_t handle) {
  // A filter belongs to its cursor, so its entry must not outlast the cursor's.
  ForgetFiltersOf(handle);
  FCursors.erase(handle);
}

void TSessionObjects::ForgetFiltersOf(int32_t cursor_handle) {
  std::erase_if(FFilters, [&](const auto& item) { return item.second.CursorHandle == cursor_handle; });
}

TServerStatement* TSessionObjects::FindStatement(int32_t handle) { return Found(FStatements, handle); }

TServerDatabase* TSessionObjects::FindDatabase(int32_t handle) { return Found(FDatabases, handle); }

TServerCursor* TSessionObjects::FindCursor(int32_t handle) { return Found(FCursors, handle); }

// Only compares the pointer and never follows it, so a directory already freed does no harm. The
// database's own entry stays until RemoveDatabase.
void TSessionObjects::ForgetCursorsOf(const TDataDirectory* database) {
  for (auto it = FCursors.begin(); it != FCursors.end();) {
    if (it->second.Database == database) {
      // Must come before the erase, which invalidates the iterator that supplies the handle.
      ForgetFiltersOf(it->first);
      it = FCursors.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = FStatements.begin(); it != FStatements.end();) {
    if (it->second.Database == database) {
      it = FStatements.erase(it);
    } else {
      ++it;
    }
  }
}

TServerDatabase* TSessionObjects::EntryOf(const TDataDirectory* database) {
  for (auto& [handle, entry] : FDatabases)
    if (entry.Database == database) return &entry;
  return nullptr;
}

// Returns a copy of the handles, so a caller can remove entries while walking the list.
std::vector<int32_t> TSessionObjects::StatementsOf(const TDataDirectory* database) const {
  std::vector<int32_t> handles;
  for (const auto& [handle, entry] : FStatements)
    if (entry.Database == database) handles.push_back(handle);
  return handles;
}

std::vector<int32_t> TSessionObjects::CursorsOf(const TDataDirectory* database) const {
  std::vector<int32_t> handles;
  for (const auto& [handle, entry] : FCursors)
    if (entry.Database == database) handles.push_back(handle);
  return handles;
}

// Process "My App:7" gives "My_App_7@" followed by the address, which is appended unchanged.
std::string MemoryFolderName(std::string_view process, std::string_view address) {
  std::string name;
  name.reserve(process.size() + 1 + address.size());
  for (const char c : process) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    name += kept ? c : '_';
  }
  name += '@';
  name += address;
  return name;
}

std::string MaskStatementPasswords(std::string_view sql_text) {
  const auto upper = [](std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
  };
  // Folding keeps the length, so offsets found here also cut the original text.
  const std::string folded = upper(sql_text);
  const auto skip_blanks = [&](size_t at) {
    while (at < folded.size() && std::isspace(static_cast<unsigned char>(folded[at]))) ++at;
    return at;
  };
  std::string masked;
  size_t copied = 0;
  for (size_t at = folded.find("ENCRYPTED"); at != std::string::npos; at = folded.find("ENCRYPTED", at + 1)) {
    size_t next = skip_blanks(at + 9);
    if (folded.compare(next, 4, "WITH") != 0) continue;
    next = skip_blanks(next + 4);
    if (next >= folded.size()) break;
    const char quote = folded[next];
    size_t end = next + 1;
    // An unclosed literal is masked to the end of the text.
    if (quote == '\'' || quote == '"') {
      // A doubled quote stands for one inside the literal.
      while (end < folded.size()) {
        if (folded[end] == quote) {
          if (end + 1 < folded.size() && folded[end + 1] == quote) {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
    } else {
      while (end < folded.size() && !std::isspace(static_cast<unsigned char>(folded[end])) && folded[end] != ';') ++end;
    }
    masked.append(sql_text.substr(copied, next - copied));
    masked += "***";
    copied = end;
    // The search resumes at `end`, so the keyword inside a password is not matched. For "ENCRYPTED
    // WITH 'a''b' X", next is 15 and end is 21, giving "ENCRYPTED WITH *** X".
    at = end - 1;
  }
  masked.append(sql_text.substr(copied));
  return masked;
}

}  // namespace nuxtor
