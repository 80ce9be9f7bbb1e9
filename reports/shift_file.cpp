/*
 * Decodes the point-of-sale shift file from raw bytes into cut and movement records, and lists the
 * closed shifts of the history folder by the stamp in their names. ReadFile loads the bytes and
 * passes them to Read, which slices them into fixed-size records and calls DecodeRecord on each
 * cut or movement. The field readers signal damage by throwing std::invalid_argument, and Read
 * turns that into a refused result with a warning.
 */
#include "reports/shift_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/path_mapper.h"
#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"

namespace {

constexpr std::size_t kOtrosPagosOffset = 4336;
// The change entries start 3,600 bytes after the payment entries, which leaves 72 bytes for each
// of the 50; a larger entry size would make the two blocks overlap.
constexpr std::size_t kVueltosOffset = 7936;
constexpr std::size_t kOtrosPagosSize = kTamanoRegOtrosPagos;
// Beyond year 9999: no date the point-of-sale program writes.
constexpr double kLastDay = 2958466;

constexpr const char* kRecordName = "Registro del archivo de turnos";

TDateTime ReadDate(std::span<const uint8_t> b, std::size_t offset) {
  const double value = nuxtor::ReadDouble(b, offset);
  // NaN would pass the range comparison, so finiteness is tested first. Negative values are
  // accepted down to the same limit.
  if (!std::isfinite(value) || std::fabs(value) >= kLastDay) {
    throw std::invalid_argument(std::string(kRecordName) + " dañado: fecha fuera de rango en el byte " +
                                std::to_string(offset));
  }
  return value;
}

Currency Amount(std::span<const uint8_t> b, std::size_t offset) { return ReadDoubleAmount(b, offset, kRecordName); }

std::array<Currency, 3> Amounts3(std::span<const uint8_t> b, std::size_t offset) {
  return {Amount(b, offset), Amount(b, offset + 8), Amount(b, offset + 16)};
}

}  // namespace

RegTurnosVentas TShiftFile::DecodeRecord(std::span<const uint8_t> b) {
  // The offsets below are fixed, so this length check has to come before any of them is read.
  if (b.size() < kRecordSize) throw std::invalid_argument(std::string(kRecordName) + " incompleto");
  RegTurnosVentas r;
  r.TipoArqueo = nuxtor::ReadU8(b, 0);
  r.TipoRecord = nuxtor::ReadU8(b, 1);
  r.ActualRandom = nuxtor::ReadI32(b, 4);
  r.ActualTurno = nuxtor::ReadI32(b, 8);
  r.NameTurno = ReadShortText(b, 12, 255);
  r.MachineName = ReadShortText(b, 268, 255);
  r.MachineUsersCode = ReadShortText(b, 524, 255);
  r.MachineUsersName = ReadShortText(b, 780, 255);
  r.FechaInicio = ReadDate(b, 1040);
  r.FechaFinal = ReadDate(b, 1048);
  r.HoraInicio = ReadDate(b, 1056);
  r.HoraFinal = ReadDate(b, 1064);
  r.MontoApertura = Amounts3(b, 1072);
  r.MontoEntradas = Amounts3(b, 1096);
  r.MontoSalidas = Amounts3(b, 1120);
  r.MontoAdelantos = Amounts3(b, 1144);
  r.MontoAbonoApartado = Amounts3(b, 1168);
  // The pointers must stay in file order, because the loop gives each one the next 8 bytes. The 19
  // amounts run from 1192 to 1192 + 19 * 8 = 1344, where NFacturas begins.
  Currency* sums[] = {&r.MontoBruto,     &r.MontoSaldo,     &r.MontoFlete,     &r.MontoDescuentos, &r.MontoGravable1,
                      &r.MontoGravable2, &r.MontoExento1,   &r.MontoExento2,   &r.MontoImpuesto1,  &r.MontoImpuesto2,
                      &r.MontoEfectivo,  &r.MontoCheques,   &r.MontoTDebito,   &r.MontoTCredito,   &r.MontoCesta1,
                      &r.MontoCesta2,    &r.MontoCesta3,    &r.MontoCesta4,    &r.MontoApartados};
  std::size_t offset = 1192;
  for (Currency* sum : sums) {
    *sum = Amount(b, offset);
    offset += 8;
  }
  r.NFacturas = nuxtor::ReadI32(b, 1344);
  r.NDevoluciones = nuxtor::ReadI32(b, 1348);
  r.NProductos = Amount(b, 1352);
  for (std::size_t line = 0; line < r.DetalleVale.size(); ++line) {
    // The 21 lines take 101 bytes each and end at 1360 + 21 * 101 = 3481, the offset of
    // CierreHecho.
    r.DetalleVale[line] = ReadShortText(b, 1360 + line * 101, 100);
  }
  r.CierreHecho = ReadBoolean(b, 3481);
  r.FacturaInicio = nuxtor::ReadI32(b, 4192);
  r.FacturaFinal = nuxtor::ReadI32(b, 4196);
  r.MtoApartados = Amount(b, 4200);
  r.NApartados = nuxtor::ReadI32(b, 4208);
  r.AdelantosEmitidos = Amount(b, 4256);
  r.AdelantosAplicados = Amount(b, 4264);
  r.NAdelantosAplicados = nuxtor::ReadI32(b, 4272);
  r.NAbonoApartados = nuxtor::ReadI32(b, 4276);
  r.NAdelantos = nuxtor::ReadI32(b, 4280);
  r.MontoPagos = Amount(b, 4288);
  r.MtoRetenciones = Amount(b, 4296);
  r.MtoTransfer = Amount(b, 4304);
  r.MtoNetCuracao = Amount(b, 4312);
  r.MontoExcluido1 = Amount(b, 4320);
  r.MontoExcluido2 = Amount(b, 4328);
  r.ArrayOtrosPagos.reserve(kOtrosPagos);
  r.NodoVueltos.reserve(kOtrosPagos);
  for (int i = 0; i < kOtrosPagos; ++i) {
    r.ArrayOtrosPagos.push_back(DecodificarRegOtrosPagos(b.subspan(kOtrosPagosOffset + i * kOtrosPagosSize)));
    r.NodoVueltos.push_back(DecodificarRegOtrosPagos(b.subspan(kVueltosOffset + i * kOtrosPagosSize)));
  }
  return r;
}

TShiftContents TShiftFile::Read(std::span<const uint8_t> bytes, const std::string& file_name) {
  TShiftContents contents;
  // The division drops an unfinished tail: 30,000 bytes give 2 whole records and leave 6,192 bytes
  // for the warning after the loop.
  const std::size_t whole = bytes.size() / kRecordSize;
  for (std::size_t n = 0; n < whole; ++n) {
    const auto record = bytes.subspan(n * kRecordSize, kRecordSize);
    const uint8_t kind = record[1];
    // Other kinds are skipped before decoding, so damage inside them does not refuse the file.
    // They still count in n, so the Numbers kept can have gaps.
    if (kind > 1) continue;
    try {
      contents.Records.push_back({static_cast<int>(n), DecodeRecord(record)});
    } catch (const std::invalid_argument&) {
      // Cuts already decoded are dropped too, so a caller cannot add up part of a damaged file.
      // The message counts records from 1, while Number counts from 0.
      contents.Records.clear();
      contents.Refused = true;
      contents.Warning = "El archivo " + file_name + " está dañado en el registro " + std::to_string(n + 1) +
                         ": no se muestra ningún corte.";
      return contents;
    }
  }
  if (bytes.size() % kRecordSize != 0) {
    contents.Warning = "El archivo " + file_name + " termina en un registro incompleto (" +
                       std::to_string(bytes.size() % kRecordSize) +
                       " bytes), que no se lee: el punto de venta puede estar escribiéndolo.";
  }
  return contents;
}

TShiftContents TShiftFile::ReadFile(const std::string& stored_path) {
  std::ifstream in(ResolvePath(stored_path), std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A failed open sets the fail state without end of file and is refused here. A file that opens
  // but is empty goes on to Read, which returns no records and no warning.
  if (!in && !in.eof()) {
    TShiftContents refused;
    refused.Refused = true;
    refused.Warning = "No es posible leer el archivo " + stored_path + ".";
    return refused;
  }
  return Read(bytes, stored_path);
}

std::string TShiftFile::ShiftFileName(const std::string& prefix, const std::string& machine,
                                      const std::string& extension) {
  // Nothing is put between the parts, so the prefix must bring its own trailing separator: machine
  // "01" with ".CFG" ends in "SPTOTURNO01.CFG".
  return prefix + "VUZAZU\\SPTOTURNO" + machine + extension;
}

std::string THistoryShift::Text(char date_separator) const {
  // Year, month, day and time sit at positions 0, 4, 6 and 8 of the stamp. ListHistoryShifts
  // supplies twelve digits; with fewer than eight characters substr would throw.
  const std::string d = Stamp.substr(6, 2), m = Stamp.substr(4, 2), y = Stamp.substr(0, 4);
  return d + date_separator + m + date_separator + y + std::string(100, ' ') + Stamp.substr(8, 4);
}

std::vector<THistoryShift> ListHistoryShifts(const std::string& folder) {
  std::vector<THistoryShift> shifts;
  for (const std::string& name : FindFiles(folder, "*.CFG")) {
    // 16 is the twelve stamp digits plus the four characters of ".CFG". A shorter name would make
    // the unsigned subtraction below wrap round.
    if (name.size() < 16) continue;
    const std::string stamp = name.substr(name.size() - 16, 12);
    // With digits alone and a fixed width, comparing stamps as text in the sort below is comparing
    // them by time, since the year comes first.
    if (!std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    shifts.push_back({name, stamp});
  }
  // Each file found went to the top of the list: the newest stands first.
  std::stable_sort(shifts.begin(), shifts.end(),
                   [](const THistoryShift& a, const THistoryShift& b) { return a.Stamp > b.Stamp; });
  return shifts;
}
