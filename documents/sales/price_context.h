// What the sales price engine works over: the price options of the entry
// row (TRegDetallePrecios), the document's price-level selector, the lot
// selector, and the context a run reads (switches, currency, taxes,
// warehouses and the line being re-edited). The framework's fields the
// engine shares with the stock look-up (cost record, product tax rates,
// customer exemption, display switches, source warehouse) stay in the
// window's TTransaccionData, which the context refers to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/stock_lookup.h"
#include "documents/framework/transaccion_data.h"
#include "documents/sales/sales_currency.h"

inline constexpr int kNiveles = 6;

// Price origins of an option and of a line (OrigenPrice).
enum : uint8_t {
  OrigenConvenioPrecio = 1,
  OrigenConvenioDescuento = 2,
  OrigenNivel = 3,
  OrigenNivelDepartamento = 4,
  OrigenOferta = 5,
  OrigenPresentacion = 6,
};

// One price option of the entry row.
struct TRegDetallePrecios {
  std::string Descripcion;    // level name, agreement's or offer's description
  Currency Descuento;         // percentage or amount, see PorcentD
  Currency Precio;            // unit price without tax
  Currency Tax1, Tax2;        // tax amounts of one unit
  Currency Precio_Taxes;      // Precio + Tax1 + Tax2
  bool PorcentD = false;      // Descuento is a percentage
  uint8_t Origen = 0;         // where the price comes from (enum above)
  int32_t IndexPrices = 0;    // level 1-6 of a level option, else 0
  std::string Code;           // offer or presentation code (FO_CODE)
  Currency UndCapacidad;      // units contained in one unit sold
  Currency UndDescarga;       // stock units discharged by one unit sold
  int32_t TRound = 0;         // rounding kind carried by an offer or presentation
  uint8_t TipoComision = 0;   // 0 level, 8 agreement, 9 offer or presentation
  Currency ComisionFija;      // commission of the product or offer
  bool ComisionFijaP = false; // that commission is a percentage
  bool EsDetallada = false;   // sells in detail units
  Currency ExistDetalle;      // stock of a detailed presentation
  Currency ExistNormal;       // available stock in the source warehouse
  bool ManageExist = false;   // the product keeps stock (kind 0 or 3)
  std::string DescriptOferta; // offer or presentation name (the line's NombreOferta)
  int32_t PriceForComision = 0;  // level used for commissions; 0 for non-level options
  std::string CategoriaProducto; // the product's department
  Currency MaxCantidad;       // quantity still sellable under an offer's limit; 0 none
};

// MasterPrices: the document's price-level selector. Its items are the set
// level names in level order; each item remembers the level it stands for,
// so with a gap in the names ("Detal", "", "Mayor") position 1 is level 3.
struct TMasterPrices {
  std::vector<std::string> Items;
  std::vector<int32_t> Levels;  // level (1-6) of each item
  int32_t ItemIndex = -1;       // selected position; -1 none
  bool Enabled = false;

  bool HasSelection() const { return ItemIndex >= 0 && ItemIndex < static_cast<int32_t>(Items.size()); }
  // The level of the selection; 0 with none.
  int32_t Level() const { return HasSelection() ? Levels[ItemIndex] : 0; }
  // The header's Total_IndexPrice: the selected level − 1 (−1 with none).
  int32_t TotalIndexPrice() const { return Level() - 1; }
};

// SelectDescripcion: the lot selector of the entry row, over the
// framework's picker entries (the empty first entry has no node).
struct TLotSelector {
  bool Visible = false;
  TItemPicker Items;
  int32_t ItemIndex = -1;

  // The selected entry's node; nullptr with no selection or an entry
  // without one.
  const RegItemCombo* Selected() const {
    const std::vector<TPickerEntry>& entries = Items.Entries();
    if (ItemIndex < 0 || ItemIndex >= static_cast<int32_t>(entries.size())) return nullptr;
    const std::optional<RegItemCombo>& node = entries[ItemIndex].Node;
    return node ? &*node : nullptr;
  }
  void Clear() {
    Items.Clear();
    ItemIndex = -1;
  }
};

// The product data a run reads from the product row (step 1.1).
struct TPriceProduct {
  std::string KeyValue;        // value of the kind's key field (PrimaryKey)
  std::string Codigo;          // FI_CODIGO
  std::string Categoria;       // FI_CATEGORIA
  int32_t Clasificacion = 0;   // FI_CLASIFICACION
  int32_t ManejoInventario = 0;  // 0 average cost, 1 lots, 2 sizes and colours
  Currency Capacidad;          // FI_CAPACIDAD
  Currency Comision;           // FI_MONTOCOMISION when FI_SUJETOACOMISION, else 0
  bool ComisionPorcent = false;  // FI_MONTOCOMISIONP when FI_SUJETOACOMISION
  int32_t Moneda = 0;          // FI_MONEDA as CodigoMoneda reads it; 0 when it cannot be read
};

struct TPriceContext {
  // `data` (the window's framework fields) must outlive the context.
  explicit TPriceContext(TTransaccionData& data);

  TTransaccionData& Data;

  std::array<std::string, kNiveles> PreciosInv{};  // level names; empty = level not used
  TMasterPrices MasterPrices;
  bool ModifyPrecio = false;  // list every level
  bool SelectPrices = false;  // the level selector may be changed
  TLotSelector SelectDescripcion;
  TSaleCurrency Moneda;
  bool Impuesto1 = false, Impuesto2 = false;  // taxes active in the company
  int32_t DepSource = 0;  // the document's source warehouse
  int32_t DepPresentacion = 0;  // warehouse of the stock of detailed presentations
  // The grid's current line; a run re-edits it when it is being modified
  // and holds the entered product.
  std::shared_ptr<RegItemsProducto> LineaActual;

  bool LaVentaEsImportada() const { return Moneda.LaVentaEsImportada(); }
  // The per-option tax rule: tax `tax` (1 or 2) of `price` when the
  // product's rate is above 0, the customer is not exempt and (unless
  // `ignore_company`) the tax is active: cut(price × rate ÷ 100) for a
  // percentage rate, else the rate as a fixed amount; otherwise 0.
  Currency OptionTax(int tax, Currency price, bool ignore_company = false) const;
  // The product's rate and its percentage flag for tax 1 or 2.
  Currency ProductRate(int tax) const { return tax == 1 ? Data.MtoImpuesto1Prd : Data.MtoImpuesto2Prd; }
  bool ProductRatePercent(int tax) const { return tax == 1 ? Data.MtoImpuesto1Porcent : Data.MtoImpuesto2Porcent; }
  bool TaxActive(int tax) const { return tax == 1 ? Impuesto1 : Impuesto2; }
  // A stored tax amount as an option takes it: 0 when the customer is
  // exempt or the tax inactive.
  Currency StoredTax(int tax, Currency amount) const {
    return Data.ExcentoImpuestos || !TaxActive(tax) ? Currency() : amount;
  }
};
