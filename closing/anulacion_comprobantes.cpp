/*
 * Gathers the first record of each voucher file in a folder and answers whether a document's date
 * is already covered by one. LeerComprobantes picks and sorts the paths, reads at most one
 * record's worth of bytes from each and passes them to LeerComprobante, turning a refused record
 * into an exception. The resulting list goes to FueraDeComprobantes, which touches no files.
 */
#include "closing/anulacion_comprobantes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTipoOffset = 1;
// The date takes the record's last 8 bytes: 2392 + 8 = 2400, so the size check in LeerComprobante
// also covers this read.
constexpr std::size_t kFechaOffset = 2392;

bool IsVoucherFile(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == ".CON";
}

}  // namespace

std::optional<TNodoContabilizado> LeerComprobante(std::span<const uint8_t> bytes) {
  if (bytes.size() < kRegComprobanteSize) return std::nullopt;
  TNodoContabilizado node;
  node.TipoNodo = bytes[kTipoOffset];
  double date = 0;
  static_assert(sizeof(date) == 8);
  std::memcpy(&date, bytes.data() + kFechaOffset, sizeof(date));  // little-endian, as stored
  if (!std::isfinite(date)) return std::nullopt;
  node.LastUpdate = date;
  return node;
}

std::vector<TNodoContabilizado> LeerComprobantes(const std::string& folder) {
  std::vector<TNodoContabilizado> vouchers;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return vouchers;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && IsVoucherFile(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(kRegComprobanteSize);
    if (in) in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read sets the fail state, and gcount then tells how many bytes came; a file that did
    // not open gives 0. Either way LeerComprobante gets fewer than 2400 bytes and refuses.
    const std::size_t got = in ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount()));
    bytes.resize(got);
    const std::optional<TNodoContabilizado> node = LeerComprobante(bytes);
    if (!node) throw EComprobanteIlegible("No se puede leer el comprobante contable " + file.filename().string());
    vouchers.push_back(*node);
  }
  return vouchers;
}

bool FueraDeComprobantes(const std::vector<TNodoContabilizado>& vouchers, int lado, TDateTime emision) {
  int type = 0;
  if (lado == 0) type = 2;
  if (lado == 2) type = 1;
  if (type == 0) return true;
  // Both dates lose their time of day, so a sale at 45000.75 against a sales voucher at 45000.25
  // compares 45000 with 45000 and counts as covered.
  const TDateTime day = std::floor(emision);
  for (const TNodoContabilizado& v : vouchers) {
    if (v.TipoNodo != type || !(v.LastUpdate > 0)) continue;
    if (std::floor(v.LastUpdate) >= day) return false;
  }
  return true;
}
