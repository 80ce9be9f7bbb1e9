// The point-of-sale program's shift file, as the cash count reads it: the X
// cuts of a station's shift, each followed by the drawer movements entered
// after it, in records of 11,904 bytes with no header. This program never
// writes the file; it belongs to the point-of-sale program, so whatever it
// holds is read defensively: a partial last record is that program still
// writing (it is left out with one warning), and any other damage refuses
// the whole file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "fiscal/point_of_sale_records.h"

inline constexpr int kOtrosPagos = 50;

// RegOtrosPagos (fiscal/point_of_sale_records.h) is one entry of the
// additional payment forms or of the change given.

// A cut (TipoRecord 0) or a drawer movement (TipoRecord 1). Amounts are
// read into fixed point, so sums of them are exact; currencies are indexed
// 0 national, 1 first foreign, 2 second foreign.
struct RegTurnosVentas {
  uint8_t TipoArqueo = 0;
  uint8_t TipoRecord = 0;
  int32_t ActualRandom = 0;
  int32_t ActualTurno = 0;
  std::string NameTurno;
  std::string MachineName;
  std::string MachineUsersCode;
  std::string MachineUsersName;
  TDateTime FechaInicio = 0;
  TDateTime FechaFinal = 0;
  TDateTime HoraInicio = 0;
  TDateTime HoraFinal = 0;
  std::array<Currency, 3> MontoApertura{};
  std::array<Currency, 3> MontoEntradas{};
  std::array<Currency, 3> MontoSalidas{};
  std::array<Currency, 3> MontoAdelantos{};
  std::array<Currency, 3> MontoAbonoApartado{};
  // MontoBruto … MontoApartados, in file order.
  Currency MontoBruto, MontoSaldo, MontoFlete, MontoDescuentos, MontoGravable1, MontoGravable2, MontoExento1,
      MontoExento2, MontoImpuesto1, MontoImpuesto2, MontoEfectivo, MontoCheques, MontoTDebito, MontoTCredito,
      MontoCesta1, MontoCesta2, MontoCesta3, MontoCesta4, MontoApartados;
  int32_t NFacturas = 0;
  int32_t NDevoluciones = 0;
  Currency NProductos;
  std::array<std::string, 21> DetalleVale;  // a movement's description is line 0
  bool CierreHecho = false;
  int32_t FacturaInicio = 0;
  int32_t FacturaFinal = 0;
  Currency MtoApartados;
  int32_t NApartados = 0;
  Currency AdelantosEmitidos;
  Currency AdelantosAplicados;
  int32_t NAdelantosAplicados = 0;
  int32_t NAbonoApartados = 0;
  int32_t NAdelantos = 0;
  Currency MontoPagos, MtoRetenciones, MtoTransfer, MtoNetCuracao, MontoExcluido1, MontoExcluido2;
  // Entries 1 to 50 of a record are elements 0 to 49; a consolidation of
  // cuts keeps every code it meets, so it may hold more.
  std::vector<RegOtrosPagos> ArrayOtrosPagos;
  std::vector<RegOtrosPagos> NodoVueltos;
};

// A cut or movement record and its position in the file (from 0).
struct TShiftRecord {
  int Number = 0;
  RegTurnosVentas Data;
};

// What reading a shift file gave: its cut and movement records in file
// order (records of any other kind are skipped), or none when the file was
// refused. `Warning` says, in Spanish, why records were left out or why the
// file was refused; empty when every record was read.
struct TShiftContents {
  std::vector<TShiftRecord> Records;
  bool Refused = false;
  std::string Warning;
};

class TShiftFile {
 public:
  static constexpr std::size_t kRecordSize = 11904;

  // The record at the start of `bytes` (kRecordSize of them). A damaged
  // amount raises std::invalid_argument.
  static RegTurnosVentas DecodeRecord(std::span<const uint8_t> bytes);
  // Every whole record of `bytes`; `file_name` names the file in warnings.
  static TShiftContents Read(std::span<const uint8_t> bytes, const std::string& file_name);
  // The file at the stored path (found without regard to case). A file that
  // cannot be read is refused with its message.
  static TShiftContents ReadFile(const std::string& stored_path);

  // "VUZAZU\SPTOTURNO" + machine + extension (".CFG" the current shift,
  // ".BAK" the previous Z), behind `prefix`.
  static std::string ShiftFileName(const std::string& prefix, const std::string& machine, const std::string& extension);
};

// One closed shift of the history folder "QZHistoria\": its file name and
// the closing stamp YYYYMMDDhhmm taken from the twelve characters before
// ".CFG".
struct THistoryShift {
  std::string FileName;
  std::string Stamp;
  // The list's text: "dd/mm/yyyy", 100 blanks, "hhmm".
  std::string Text(char date_separator = '/') const;
};

// The history files of `folder` ("QZHistoria\" by default), newest first
// (each later file found goes to the top, as the list was filled). Names
// too short for a stamp are left out.
std::vector<THistoryShift> ListHistoryShifts(const std::string& folder = "QZHistoria\\");
