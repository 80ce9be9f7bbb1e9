// TOfferSources: the customer's price agreements (Sconvenios), the
// product's active offers and its sale presentations (SInvOferta) as price
// options of the entry row, with the rules that decide whether each
// applies: the agreement's search order and expiry, an offer's limit,
// dates, weekdays and hours, exclusive rows, presentation prices from a
// level, the unique offer code typed by the user and the quantity still
// sellable under an offer's limit. Rows come through TOfferRows, so the
// rules run without tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/price_sources.h"

class TKelvoDataModules;
struct TRegDetallePrecios;

// One agreement row (Sconvenios).
struct TConvenioRow {
  int32_t Tipo = 0;           // 2 general, 1 product, 0 department
  std::string DptoProducto;   // "0", product or department code
  bool Visible = false;
  TDateTime FechaFin = 0;
  int32_t PrecioDescuento = 0;  // 0 price agreement, else discount agreement
  Currency PorcPrecio1;
  bool EsPorcent = false;
};

// One offer or presentation row (SInvOferta).
struct TOfertaRow {
  int32_t Id = 0;  // BASE_AUTOINCREMENT
  std::string Producto;
  bool Visible = false, Status = false;
  int32_t TipoPrecio = 0;  // 0 offer, 1 presentation
  int32_t TipoOferta = 0;
  std::string Descripcion;
  int32_t Code = 0;
  Currency PrecioDesc;
  bool PorcentChar = false;
  double FactorPrecio = 0;
  Currency UndDescarga;
  int32_t TipoRound = 0;
  Currency CantidadLimitada, CantidadVendida;
  TDateTime FechaInicio = 0, FechaFinal = 0;
  int32_t DiasSemana = 0;
  TDateTime HoraInicio = 0, HoraFinal = 0;
  bool InicioPM = false, FinalPM = false;
  Currency Comision;
  bool ComisionPorcent = false;
  bool Unica = false;  // FO_UNICAOFERTAPRESENTACION
};

class TOfferRows {
 public:
  virtual ~TOfferRows() = default;
  // The agreement (kind, customer, key); nothing when absent.
  virtual std::optional<TConvenioRow> FindConvenio(int32_t tipo, const std::string& cliente,
                                                   const std::string& key) = 0;
  // The rows of `product` in the order of its index; `visit` answers
  // false to stop.
  virtual void ForEachOferta(const std::string& product, const std::function<bool(const TOfertaRow&)>& visit) = 0;
  // The row with id `id`; nothing when absent.
  virtual std::optional<TOfertaRow> FindOferta(int32_t id) = 0;
  // SSistema's TIPO_CONVENIOVALIDA; 0 when the field does not exist.
  virtual int32_t TipoConvenioValida() = 0;
  // The loose stock of the product in the warehouse (FindFixedDetalle).
  virtual Currency DetalleStock(const std::string& code, int32_t warehouse) = 0;
};

// The rows from the data modules' tables (agreements, offers, system table,
// stock per warehouse), each table put back as it was found.
class TOfferTables final : public TOfferRows {
 public:
  explicit TOfferTables(TKelvoDataModules& modules) : modules_(modules) {}
  // The loose stock comes from the window's stock rule (FindFixedDetalle);
  // without one it is 0.
  std::function<Currency(const std::string& code, int32_t warehouse)> DetalleStockOf;
  std::optional<TConvenioRow> FindConvenio(int32_t tipo, const std::string& cliente, const std::string& key) override;
  void ForEachOferta(const std::string& product, const std::function<bool(const TOfertaRow&)>& visit) override;
  std::optional<TOfertaRow> FindOferta(int32_t id) override;
  int32_t TipoConvenioValida() override;
  Currency DetalleStock(const std::string& code, int32_t warehouse) override;

 private:
  TKelvoDataModules& modules_;
  std::optional<int32_t> tipo_convenio_;  // read once
};

// Whether an agreement expiring on `expiry` is in force on `working`
// (OkConvenioDate) under TIPO_CONVENIOVALIDA `tipo`.
bool OkConvenioDate(int32_t tipo, TDateTime expiry, TDateTime working);
// Whether the weekday set admits weekday `dow` (1 Sunday … 7 Saturday).
bool DiaDeOferta(int32_t set, int dow);
// The quantity still sellable under an offer's limit:
// Int((limit − sold) ÷ units), 0 when the units are 0.
Currency MaxCantidadOferta(const TOfertaRow& row);
// The warning of a line whose offer limit is used up by the lines of the
// same product and offer (SameNodo left out); nothing when it fits.
std::optional<std::string> OfertaAgotada(const RegItemsProducto& line, const TDocumentEntries& entries);
// An agreement applied to a stored line: discount or price, then the
// line's taxes and final price from the discounted price.
void CalcularConvenio(const TConvenioRow& row, RegItemsProducto& line, bool display_iva);
// An offer or presentation copied into a template line (only for an id
// above 0): its code, name, commission, origin, units and, `with_price`,
// its price and taxes from the product's cost record `costs` at `level`
// (1 to 6). `cost_factor` gets the line's cost factor. False when the row
// is not found.
bool BuscarOfertasYPresentaciones(TOfferRows& rows, int32_t id, bool with_price, Currency capacity,
                                  const RegCostos& costs, int32_t level, bool tax1_active, bool tax2_active,
                                  RegItemsProducto& line, Currency& cost_factor);

class TOfferSources final : public TPriceSources {
 public:
  // `rows` must outlive the sources.
  explicit TOfferSources(TOfferRows& rows) : rows_(rows) {}

  // The window's state the rules read.
  std::string KeyCliente;
  bool AllowConvenioDolares = false;
  TDateTime FechaSistema = 0;
  // Receives an option's description as line 1 of the entry row's memo.
  std::function<void(const std::string&)> MemoLinea1;

  bool AddConvenio(TPriceEngine& engine) override;
  // The customer's agreement for a product: general ("0"), then the
  // product `code`, then its department `category`; the first visible one
  // in force. Nothing without a customer or an agreement.
  std::optional<TConvenioRow> BuscarConvenio(const std::string& code, const std::string& category);
  bool AddOfertas(TPriceEngine& engine) override;
  void AddPresentaciones(TPriceEngine& engine) override;

  // Whether the row qualifies (OkOfertas): the kind, and for offers with
  // `checks` the limit, dates, weekday and hours, in that order.
  bool OkOfertas(const TOfertaRow& row, int32_t kind, bool checks) const;
  // The price of a presentation from the level options of `engine`.
  static Currency GetPreciofactor(const TPriceEngine& engine, int32_t tipo_precio, double factor, Currency price);
  // ExisteOfertasActivas; see the header of this file.
  bool ExisteOfertasActivas(TPriceEngine& engine, int32_t kind, uint8_t origin, int32_t kind_a, bool no_detail,
                            bool select, int32_t kind_b);

 private:
  // FillConvenio on the engine's NodoDetallePrecio, then adds and selects it.
  void FillConvenio(TPriceEngine& engine, const TConvenioRow& row);
  // EditPrecio from an option (through the discount panel when it has a
  // discount) and the total.
  static void TakeOption(TPriceEngine& engine, const TRegDetallePrecios& option);

  TOfferRows& rows_;
};
