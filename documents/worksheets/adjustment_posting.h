// TAdjustmentPosting: a stock count's working table (or a serial
// adjustment's) posted as one inventory adjustment document (kind 4): the
// numbered header in SOperacionInv, one line in SDetalleInv per changed
// row, the stock row of the product's warehouse and lot set to the count,
// the product's stock moved by the difference and, in serial mode, the
// product's serials brought in line with the counted ones.
//
// Invariants:
//  1. Everything is written inside one engine transaction, over the
//     document tables, SinvDep, SFixed, Sseriales, the audit table when
//     present and SSistema, on local tables as with a server: a failure or
//     a killed process leaves nothing, the counter included.
//  2. The number is drawn from NO_AJUSTESINV inside that transaction, so a
//     failure gives it back; the header copied back after a failure carries
//     no number.
//  3. Run posts once; later calls do nothing.
//  4. In training mode nothing is written, the counter is left alone and
//     the posting reports success.
//  5. Only rows with FA_HASUPDATE are posted; a sheet without one still
//     posts an empty document and spends a number.
//
// States: created → Run → posted (OkUpdate) | failed (rolled back, the
// error raised to the caller, OkUpdate false).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TAdjustmentPosting {
 public:
  // `modules` and `file_ajustes` (the open working table) outlive the run.
  TAdjustmentPosting(TKelvoDataModules& modules, nuxtor::TNUXTORTable& file_ajustes);
  TAdjustmentPosting(const TAdjustmentPosting&) = delete;
  TAdjustmentPosting& operator=(const TAdjustmentPosting&) = delete;

  // ---- Inputs.
  // Kept for the callers that set it; the transaction is taken always.
  bool ActiveTransacction = true;
  bool UpdateDetallado = false;  // detail units are counted (ManageDetallado)
  int32_t Dep_Source = 0;
  int32_t TipoOperacion = 4;
  bool AjusteDeSeriales = false;
  // The counted serials (serial mode); none: serials are left alone.
  const std::vector<TNodosSeriales>* ListSerialesUpdate = nullptr;
  RegEncOperacion EncabezadoOperacion;
  // Called as the rows are walked: position, maximum.
  std::function<void(int32_t, int32_t)> OnProgress;

  // ---- Outputs.
  bool OkUpdate = false;

  // Posts the sheet (invariants 1 to 5); answers OkUpdate. Raises the
  // engine's or the counter's error after rolling back.
  bool Run();
  // Whether the posting takes an engine transaction: always.
  bool OkBloqueoTransaccion(bool) const { return true; }

 private:
  void InitEncabezadoOperacion();
  void GoUpdateEncabezado();
  void GoUpdateItems();
  void GetCostos();
  void ReadCostos(const std::string& code);
  void IncrementaDeposito();
  void UpdateProductos();
  void GoUpdateSeriales();
  void ReviewAndDeleteSeriales();
  void GoAndUpdateCostosEncabezados();
  void Advance();
  // The row's warehouse: FA_DEPOSITOSOURCE, or -1 when 0.
  int32_t Warehouse() const;
  bool DetailRow() const;

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& file_;
  bool ran_ = false;
  int32_t position_ = 0;
  int32_t maximum_ = 0;
  // The row being posted.
  Currency CostoReal;
  Currency CapacidadReal = Currency::FromInteger(1);
  Currency OldExist;
  Currency OldExistDetallada;
  bool TieneLotes = false;
  // (product, serial) of every counted serial, joined by a NUL.
  std::unordered_set<std::string> counted_;
  // CostoReal and CapacidadReal by product, lot and lot number.
  std::unordered_map<std::string, std::pair<Currency, Currency>> costs_;
};
