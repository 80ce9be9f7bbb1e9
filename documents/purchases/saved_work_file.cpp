/*
 * Turns the edited lines of a pending document into fixed-size binary records and back, and keeps
 * the list on disk. On the way out, StoreSavedWork has SavedWorkBytes join one
 * SavedWorkRecordImage per node and hands the result over as one write. On the way in,
 * LoadSavedWork reads the whole file and ReadSavedWork cuts it into records for
 * SavedWorkRecordFromImage. The two record functions each spell out the same offsets, so a change
 * in one must be made in the other, or files already stored read back wrongly.
 */
#include "documents/purchases/saved_work_file.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/company_folder.h"
#include "core/record_bytes.h"
#include "core/settings.h"

namespace {

constexpr std::size_t kText = 255;

// An amount kept as a double; one no amount can have reads as 0.
Currency ReadAmount(std::span<const uint8_t> b, std::size_t offset) {
  // The finite test comes before the conversion, and a refusal by FromDouble also ends as an empty
  // amount, so one damaged value does not stop the rest of the record from loading.
  const double value = nuxtor::ReadDouble(b, offset);
  if (!std::isfinite(value)) return {};
  try {
    return Currency::FromDouble(value);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::array<uint8_t, kSavedWorkRecordSize> SavedWorkRecordImage(const RRNodoSolicitudes& n) {
  // Zero-filled first because no field covers byte 1847, which would otherwise hold garbage.
  std::array<uint8_t, kSavedWorkRecordSize> image{};
  std::span<uint8_t> b(image);
  WriteShortText(b, 0, kText, n.Numero);
  WriteShortText(b, 256, kText, n.Responsable);
  // The reader repeats this test. A NaN date would also make a node compare unequal to itself
  // under the defaulted operator==.
  nuxtor::WriteDouble(b, 512, std::isfinite(n.FechaOp) ? n.FechaOp : 0);
  WriteDoubleAmount(b, 520, n.CantidadOrg);
  WriteDoubleAmount(b, 528, n.Cantidad);
  WriteDoubleAmount(b, 536, n.Disponible);
  WriteDoubleAmount(b, 544, n.Costo);
  nuxtor::WriteI32(b, 552, n.NAutoInc);
  nuxtor::WriteI32(b, 556, n.NAutoIncDetalle);
  nuxtor::WriteI32(b, 560, n.NDiasEntrega);
  WriteShortText(b, 564, kText, n.StringProveedores);
  nuxtor::WriteU8(b, 820, n.TipoProducto);
  WriteBoolean(b, 821, n.ManejaDecimales);
  WriteBoolean(b, 822, n.DatosChanged);
  WriteShortText(b, 823, kText, n.NDocumentoOrigen);
  WriteShortText(b, 1079, kText, n.Documento);
  WriteShortText(b, 1335, kText, n.NumeroProveedor);
  WriteShortText(b, 1591, kText, n.NTallaProducto);
  // The last text starts at 1591 and takes 256 bytes, up to 1846. Byte 1847 is skipped so that the
  // amounts start at a multiple of 8, and the last one ends at 1888 + 8 = 1896, the record size.
  WriteDoubleAmount(b, 1848, n.BaseImponible1);
  WriteDoubleAmount(b, 1856, n.BaseImponible2);
  WriteDoubleAmount(b, 1864, n.MtoIva1);
  WriteDoubleAmount(b, 1872, n.MtoIva2);
  WriteDoubleAmount(b, 1880, n.PorcentajeIva1);
  WriteDoubleAmount(b, 1888, n.PorcentajeIva2);
  return image;
}

RRNodoSolicitudes SavedWorkRecordFromImage(std::span<const uint8_t> b) {
  RRNodoSolicitudes n;
  n.Numero = ReadShortText(b, 0, kText);
  n.Responsable = ReadShortText(b, 256, kText);
  const double date = nuxtor::ReadDouble(b, 512);
  n.FechaOp = std::isfinite(date) ? date : 0;
  n.CantidadOrg = ReadAmount(b, 520);
  n.Cantidad = ReadAmount(b, 528);
  n.Disponible = ReadAmount(b, 536);
  n.Costo = ReadAmount(b, 544);
  n.NAutoInc = nuxtor::ReadI32(b, 552);
  n.NAutoIncDetalle = nuxtor::ReadI32(b, 556);
  n.NDiasEntrega = nuxtor::ReadI32(b, 560);
  n.StringProveedores = ReadShortText(b, 564, kText);
  n.TipoProducto = nuxtor::ReadU8(b, 820);
  n.ManejaDecimales = ReadBoolean(b, 821);
  n.DatosChanged = ReadBoolean(b, 822);
  n.NDocumentoOrigen = ReadShortText(b, 823, kText);
  n.Documento = ReadShortText(b, 1079, kText);
  n.NumeroProveedor = ReadShortText(b, 1335, kText);
  n.NTallaProducto = ReadShortText(b, 1591, kText);
  n.BaseImponible1 = ReadAmount(b, 1848);
  n.BaseImponible2 = ReadAmount(b, 1856);
  n.MtoIva1 = ReadAmount(b, 1864);
  n.MtoIva2 = ReadAmount(b, 1872);
  n.PorcentajeIva1 = ReadAmount(b, 1880);
  n.PorcentajeIva2 = ReadAmount(b, 1888);
  return n;
}

std::vector<RRNodoSolicitudes> ReadSavedWork(std::span<const uint8_t> bytes) {
  std::vector<RRNodoSolicitudes> nodes;
  // The bound admits only full records: 4,000 bytes give records at 0 and 1896, and the last 208
  // bytes are left out because 3792 + 1896 is past the end.
  for (std::size_t at = 0; at + kSavedWorkRecordSize <= bytes.size(); at += kSavedWorkRecordSize)
    nodes.push_back(SavedWorkRecordFromImage(bytes.subspan(at, kSavedWorkRecordSize)));
  return nodes;
}

std::vector<uint8_t> SavedWorkBytes(const std::vector<RRNodoSolicitudes>& nodes) {
  std::vector<uint8_t> bytes;
  bytes.reserve(nodes.size() * kSavedWorkRecordSize);
  for (const RRNodoSolicitudes& node : nodes) {
    const auto image = SavedWorkRecordImage(node);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

std::string SavedWorkFileName(const std::string& user) {
  const TKelvoSettings& s = Settings();
  return CompanyFolder(s.TMPPATH) + "FTMPSOLICITUD" + user + s.EXTDATOS;
}

std::vector<RRNodoSolicitudes> LoadSavedWork(const std::string& path) {
  // A read error ends the reading: what was read so far stays.
  std::ifstream input(path, std::ios::binary);
  if (!input) return {};
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
  }
  return ReadSavedWork(bytes);
}

std::string StoreSavedWork(const std::string& path, const std::vector<RRNodoSolicitudes>& nodes) {
  // An empty list is still written, as zero bytes, and loads back as an empty list.
  const std::vector<uint8_t> bytes = SavedWorkBytes(nodes);
  return WriteFileReplacing(path, bytes);
}
