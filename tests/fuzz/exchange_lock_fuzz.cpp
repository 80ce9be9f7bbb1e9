// The exchange marker "InitImport.Dat" is written by whichever station holds
// the exchange, on a shared folder: whatever it holds, taking the marker
// either shows the holder's message and leaves the marker as it was (the
// clerk keeps it), or finds its holder gone and takes it; the marker taken
// names this station and goes with the lock.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/prompt_service.h"
#include "exchange/exchange_lock.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TFuzzFile file(data, size, kExchangeLockName);
  if (file.Path().empty()) return 0;
  int asked = 0;
  SetMessageDlgHandler([&](const std::string&, TMsgDlgType, TMsgDlgButtons) {
    ++asked;
    return mrNo;  // the marker is kept
  });
  const std::string before(reinterpret_cast<const char*>(data), size);
  TExchangeLock::HolderMessage(before);
  {
    std::optional<TExchangeLock> lock = TExchangeLock::Take(file.Path(), "ADMIN");
    if (!lock) {
      if (asked == 0 || Contents(file.Path()) != before) std::abort();
    } else {
      char host[256] = {};
      ::gethostname(host, sizeof host - 1);
      if (Contents(file.Path()).rfind(std::string(host) + "\n", 0) != 0) std::abort();
    }
  }
  if (::access(file.Path().c_str(), F_OK) != 0 && asked != 0) {
    // Kept by the clerk: still there.
    std::abort();
  }
  SetMessageDlgHandler({});
  return 0;
}
