#include "engine/remote/session_objects.h"

#include <random>

namespace nuxtor {

TSessionObjects::TSessionObjects() {
  FGenerator = [engine = std::mt19937(std::random_device{}())]() mutable {
    return static_cast<int32_t>(engine());
  };
}

int32_t TSessionObjects::NewHandle() {
  for (;;) {
    const int32_t handle = FGenerator();
    if (handle != 0 && FDatabases.count(handle) == 0 && FCursors.count(handle) == 0) return handle;
  }
}

int32_t TSessionObjects::AddDatabase(TServerDatabase entry) {
  const int32_t handle = NewHandle();
  FDatabases.emplace(handle, std::move(entry));
  return handle;
}

int32_t TSessionObjects::AddCursor(TServerCursor entry) {
  const int32_t handle = NewHandle();
  FCursors.emplace(handle, entry);
  return handle;
}

TServerDatabase* TSessionObjects::FindDatabase(int32_t handle) {
  auto it = FDatabases.find(handle);
  return it == FDatabases.end() ? nullptr : &it->second;
}

TServerCursor* TSessionObjects::FindCursor(int32_t handle) {
  auto it = FCursors.find(handle);
  return it == FCursors.end() ? nullptr : &it->second;
}

void TSessionObjects::ForgetCursorsOf(const TDataDirectory* database) {
  for (auto it = FCursors.begin(); it != FCursors.end();) {
    if (it->second.Database == database) {
      it = FCursors.erase(it);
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

bool InsideDatabaseFolder(std::string_view file_name) {
  if (file_name.empty() || file_name.front() == '/' || file_name.front() == '\\') return false;
  if (file_name.size() >= 2 && file_name[1] == ':') return false;  // a drive letter
  size_t start = 0;
  for (;;) {
    const size_t end = file_name.find_first_of("/\\", start);
    const std::string_view part = file_name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace nuxtor
