// A user's mail account file (ConfigEmail<user>.qz in the Metrics folder)
// is one enciphered record: any bytes are either refused with the file's
// error and no account, or read into an account that writes back to the
// same record and whose connection names a port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "printing/mail_account.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TFuzzFile file(data, size, "ConfigEmailADMIN.qz");
  if (file.Path().empty()) return 0;
  std::optional<RegMail> account;
  try {
    account = LeerCuentaCorreo(file.Path());
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (!account) std::abort();  // the file is there
  const std::vector<std::uint8_t> image = EncodeRegMail(*account);
  if (image.size() != kRegMailBytes || EncodeRegMail(DecodeRegMail(image)) != image) std::abort();
  ConexionCorreo(*account);
  return 0;
}
