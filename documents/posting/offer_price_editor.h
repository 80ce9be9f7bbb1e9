// OfferPriceEditorModel: the price editor a buyer opens from the cost
// calculator while entering a purchase, without its window. It lists the
// offers, the presentations or the composites that hang on the purchased
// product, lets one price at a time be changed (without tax or as a total)
// with its margin shown, and keeps every changed price as a node of
// ListaPreciosVarios, which the posting of the purchase writes.
//
// Invariants:
//  1. The nodes of ListaPreciosVarios have NewPrecio false, and a composite
//     is held once whatever part led to it.
//  2. A node shown again (the purchase already changed it) is a full copy:
//     a composite keeps its whole cost record, so taxes and margins of a new
//     price are worked on the real settings.
//  3. Leaving a tab stores the edits only while an entry is in progress: a
//     saved or discarded entry never turns the level into zeros.
//  4. Every amount is a four-decimal Currency; nothing goes through binary
//     floating point.
//
// No Qt: TqzEditarOfertasForm shows it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"
#include "inventory/pricing/price_arithmetic.h"

class TKelvoDataModules;
class PriceCalculatorModel;

// The kinds the editor lists.
enum TTipoListaPrecios : uint8_t { kListaOfertas = 0, kListaPresentaciones = 1, kListaCompuestos = 2 };

inline constexpr const char* kDescripcionNoDisponible = "DESCRIPCION NO DISPONIBLE";

// A price the editor shows or keeps.
struct TNodoPrecio {
  virtual ~TNodoPrecio() = default;
  uint8_t OrigenNodo = 0;   // 0 offer, 1 presentation, 2 composite
  int32_t CodeAuto = 0;     // FO_CODE of the offers row (0 for a composite)
  std::string Descripcion;
  std::string CodeProducto;  // the purchased product (a composite's part)
  Currency UndDescarga;
  bool EsDetalle = false;    // a detailed presentation
  bool NewPrecio = false;    // the price was changed in the editor
  virtual std::shared_ptr<TNodoPrecio> Clone() const = 0;
};

// An offer or presentation (a row of SInvOferta).
struct TNodoComprasOferta : TNodoPrecio {
  Currency PrecioSinIva, Impuesto1, Impuesto2, TotalPrecio;
  std::shared_ptr<TNodoPrecio> Clone() const override { return std::make_shared<TNodoComprasOferta>(*this); }
};

// A composite holding the purchased product; its prices are the six levels
// of its cost record.
struct TNodoComprasCompuesto : TNodoPrecio {
  std::string CodeCompuesto;
  RegCostos CostoProducto;
  std::shared_ptr<TNodoPrecio> Clone() const override { return std::make_shared<TNodoComprasCompuesto>(*this); }
};

using TNodoPtr = std::shared_ptr<TNodoPrecio>;

// One of the three display lists: disabled and blank until loaded.
struct TListaPrecios {
  bool Enabled = false;
  std::vector<TNodoPtr> Rows;
  int ItemIndex = -1;
  TNodoPrecio* Selected() const {
    return ItemIndex >= 0 && ItemIndex < static_cast<int>(Rows.size()) ? Rows[ItemIndex].get() : nullptr;
  }
};

// A number edit of the entry panel.
struct TPrecioEdit {
  Currency Value;
  bool Visible = true;
  bool Enabled = false;
};

class OfferPriceEditorModel {
 public:
  OfferPriceEditorModel() = default;
  OfferPriceEditorModel(const OfferPriceEditorModel&) = delete;
  OfferPriceEditorModel& operator=(const OfferPriceEditorModel&) = delete;

  // ---- State set by the calculator when it opens the editor.
  std::string OrigenCode;
  uint8_t LocalTipoOperacion = kListaOfertas;
  Currency FactorAplicadoCompra = Currency::FromInteger(1);
  const TDocumentEntries* ListaItemsActual = nullptr;  // the purchase's lines, or none
  bool ActiveIVA1 = false, ActiveIVA2 = false;
  Currency CostoProductoOrigen;
  Currency CapacidadOrigen;
  // The calculator's two taxes as an offer's price sees them, with the rate
  // texts ("12%" or "5").
  std::array<TTaxRate, 2> TaxOrigen{};
  std::array<std::string, 2> TaxText{};
  // Takes the taxes, the average cost and their visibility from the
  // calculator (step 4 of opening, but for the purchase list and factor).
  void SetOrigen(const PriceCalculatorModel& calculator, Currency capacity);

  // ---- Lists.
  TListaPrecios ListaOfertas, ListaPresentaciones, ListaCompuestos;
  std::vector<TNodoPtr> ListaPreciosVarios;
  TListaPrecios& ActualLista() { return Lista(LocalTipoOperacion); }
  const TListaPrecios& ActualLista() const { return const_cast<OfferPriceEditorModel*>(this)->ActualLista(); }
  TListaPrecios& Lista(uint8_t kind);

  // ---- Entry panel.
  TPrecioEdit EditSinIva, EditIva1, EditIva2, EditTotal;
  std::string LabelUtilidad;
  bool CheckCostos = false, CheckCostosVisible = false;
  bool AceptarEnabled = false;
  std::vector<int> Tabs;  // price level (1 to 6) of each tab
  int TabIndex = 0;       // the current tab; it edits level TabIndex + 1

  // ---- Operations.
  // Selects the kind; true when its list is loaded already.
  bool InitListaItems(uint8_t kind);
  // Loads the list of `kind` for `code` from the tables; true when it holds
  // rows. The table's index and range are put back also after an error.
  bool OkLoadNodosDeCompra(TKelvoDataModules& modules, uint8_t kind, const std::string& code);
  void InitTabPrecios(uint8_t kind);
  // Which edits show: the price, each active tax, the total with either.
  void ArrangeComponentes();
  void EnabledControles(bool on);
  // A row was chosen (ItemIndex of the shown list).
  void EditItems(TKelvoDataModules* modules);
  void EditandoPrecioCompuesto(bool adjust, TKelvoDataModules* modules);
  Currency GetCostoActualCompuesto(TKelvoDataModules& modules, const std::string& composite);
  void PutUtilidad(const TNodoPrecio& row, Currency price, Currency cost);
  // Source 0: the price without tax was left; 1: the total.
  void CalcularPrecio(int source);
  void RecalculaPrecioSinIva(const std::string& setting_text, Currency setting_value, TPrecioEdit& tax);
  void GrabarCambios();
  void Cancelar();
  // The tab at `index` becomes current (the entry in progress is stored in
  // the level being left first).
  void ChangeTab(int index, TKelvoDataModules* modules);
  // A line accepted: the changed rows of the loaded lists go into
  // ListaPreciosVarios, over their twin when it is there.
  void InsertarPresentacionesYCompuestos();
  // A line removed: the offer nodes (`offers`) and the composite nodes
  // (`composites`) reached through `product`; other products' stay.
  void DeleteNodos(bool offers, bool composites, const std::string& product);
  // Empties the shown list, or (`all`) the three.
  void DisposeLista(bool all);
  // The document cleared: every changed price is dropped.
  void DisposeNodosCompra();

  // The level the current tab edits in a composite node.
  RegUnPrecio& Nivel(TNodoComprasCompuesto& node) { return node.CostoProducto.Precios.at(TabIndex); }

  static std::string IvaEnPorcentaje(bool percent, Currency value);
  static std::string UtilidadText(Currency margin);

 private:
  void UpdateCambiosCompuesto(TNodoComprasCompuesto& node);
  TNodoPtr ExisteNodoCreado(uint8_t kind, int32_t code, const std::string& composite) const;
  TNodoPtr NodoDePrecioExiste(const TNodoPrecio& node) const;
  Currency ImpuestoCompuesto(const RegCostos& record, int tax, Currency price) const;
  bool EntryInProgress() const { return AceptarEnabled; }
};
