// TSalesVoid: voiding an open sales document (status 4: an order, a
// delivery note or a layaway waiting to be converted) without a display.
// The header and its items get status 5; what the open document held is
// undone: an order's committed quantities, a delivery note's delivered
// quantities (its serials and, for composites, their parts) and a layaway's
// reserved quantities and its deposits in the customer's account. The
// composites of a delivery note are recorded by a discharge of the
// composites and a charge of their parts (records only, no stock moved).
//
// Invariants:
//  1. Everything is written in one TDataTransaction on the data database:
//     the void lands whole or not at all; the numbers of the discharge and
//     the charge are drawn inside it, so a failed void gives them back.
//  2. The header is locked and read again inside the transaction; unless it
//     is still visible with status 4 (and a layaway's deposits are still
//     the ones the user agreed to), nothing changes (TAnulacion::Cambiada).
//     A header already gone changes nothing (TAnulacion::NoEncontrada).
//  3. The question about a layaway's deposits is asked before the
//     transaction starts; nothing modal runs inside it.
//  4. Committed and reserved quantities never go below 0.
//  5. For a composite whose parts are found, the parts go back to stock by
//     their own codes (never the line's lot) and the composite's own line
//     (a kind that keeps no stock) does not.
//  6. Only a layaway's deposits are cancelled: the receivables of another
//     kind's document are never touched.
//  7. A void gives back only what the posting took: an order's and a
//     layaway's committed quantities on both the product's totals and its
//     warehouse row; a delivery note's units on the warehouse rows alone,
//     as its posting moved no total stock (FX_EXISTENCIA is not touched).
//     No product statistics (these kinds post none); the warehouse
//     statistics their posting counted stay as counted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/sales_browser_rules.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// What the records of a void take from the session.
struct TAnulacionContexto {
  TDateTime Fecha = 0;            // the working date
  TDateTime Hora = 0;             // the time of day
  int32_t Usuario = 0;            // the user's code
  std::string NombreUsuario;      // the user's name
  std::string NotasDeEntrega;     // the delivery-notes menu caption without "&"
  std::string CodigoMonedaLocal;  // the local currency's code
  std::string Maquina;            // the computer's name; empty when unknown
  int DecimalesMonto = 2;
  // The deposits question (warning, Yes/No/Cancel): true for Yes only.
  std::function<bool(const std::string& question)> Confirmar;
  // The progress of the items: started with their number, advanced.
  std::function<void(int maximum)> ProgressStart;
  std::function<void(int position)> ProgressStep;
};

enum class TAnulacion {
  Anulada,       // voided
  NoEncontrada,  // the header is gone: nothing changed, nothing said
  Declinada,     // the deposits question was not answered Yes
  Cambiada,      // no longer open, or its deposits changed: system message 44
};

// Items of a void above which the progress panel is shown.
inline constexpr int kItemsSinProgreso = 5;

class TSalesVoid {
 public:
  // Opens the void's own cursors on the company's tables. `modules` must
  // outlive the object.
  TSalesVoid(TKelvoDataModules& modules, TAnulacionContexto context);
  ~TSalesVoid();
  TSalesVoid(const TSalesVoid&) = delete;
  TSalesVoid& operator=(const TSalesVoid&) = delete;

  // AnularTransaccion: voids the header whose key is `row` (invariants 1-3).
  // A write failure rolls everything back and passes on.
  TAnulacion AnularTransaccion(int32_t row);

  // The deposits question's text.
  static std::string PreguntaAbonos(Currency amount, int decimals);
  // UpdateRealCancelado: the payments made to equal `deposits` (rounded to
  // `decimals`): the difference goes to the last cash record with an
  // amount, else to the record after the last one used, else to the first.
  static void UpdateRealCancelado(AFormadePago& pagos, Currency deposits, int decimals);

  // Every table a void writes (the counters' table included).
  std::vector<nuxtor::TNUXTORTable*> WrittenTables();

  // The lists of the last void (composites delivered and their parts).
  const std::vector<TNodoCompuestoAnular>& ListaCompuesto() const { return lista_compuesto_; }
  const std::vector<TNodoCompuestoAnular>& ListaPartes() const { return lista_partes_; }

 private:
  struct TTables;

  // The deposits of a layaway (−1 when partly delivered; 0 for other kinds).
  Currency DepositosDe(nuxtor::TNUXTORTable& header);
  // Σ FCC_SALDODOCUMENTO of the layaway's deposits; with `nullify` they
  // and the layaway's own entry are set to 0 instead (result 0).
  Currency AnulaApartadosCuentasXCobrar(nuxtor::TNUXTORTable& header, bool nullify);
  void NullTransaccion(nuxtor::TNUXTORTable& cuentas);
  void AnularItems(int32_t row);
  // The line's pending quantity in units: FDI_CANTIDADPENDIENTE × FDI_UNDDESCARGA.
  static Currency GetRealCantidad(nuxtor::TNUXTORTable& items);
  // `fixed_field` empty: only the warehouse row; `part` false: the line's
  // own product row (with its lot).
  void UpdateProducto(bool subtract, const std::string& code, const std::string& fixed_field, Currency q,
                      const std::string& stock_field, bool part);
  void DecreaseDepositos(bool subtract, const std::string& code, const std::string& field, Currency q, bool part);
  static void UpdateField(nuxtor::TNUXTORTable& table, const std::string& field, Currency q, bool subtract);
  bool EsCompuesto(const std::string& code, int32_t document_key, int32_t serial_key, Currency q,
                   const std::string& stock_field);
  void IncluirSerialesAsociados(const std::string& code);
  void GenerarCargoXAnulacion(const std::string& counter, int kind, const std::vector<TNodoCompuestoAnular>& lista);

  TKelvoDataModules& modules_;
  TAnulacionContexto context_;
  std::unique_ptr<TTables> tables_;
  std::vector<TNodoCompuestoAnular> lista_compuesto_;
  std::vector<TNodoCompuestoAnular> lista_partes_;
  // Remembered from the voided header.
  int32_t ne_deposito_origen_ = 0;
  int32_t ne_clasificacion_ = 0;
  std::string ne_documento_origen_;
  std::string ne_descripcion_c_;
  std::string ne_cto_costo_;
};
