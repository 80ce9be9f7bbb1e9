// LotCostsModel: the lot costs and prices editor without its window. It
// keeps the product's lots (one price line each: the first named price
// level), the fields the window shows for the lot being entered, and every
// operation a clerk runs on them: leaving or typing in a field, a rounding
// kind, an exempt box or a rate, including or rewriting a lot, selecting
// one. The arithmetic is the calculator's (inventory/pricing), with the lot
// editor's own differences:
//  - a tax keeps four decimals under "Sin Redondeo" and is cut to the amount
//    decimals under any other rounding kind;
//  - a percent margin on a cost of 0 gives a price of 0;
//  - the label beside the margin shows the margin on the sale price;
//  - a rounding kind always rounds, even a whole total;
//  - leaving a field re-reads its shown text, so hidden decimals go.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/money.h"
#include "inventory/pricing/price_calculator.h"

// One price slot of a lot; only the first is used and stored.
struct RegUnitCosto {
  bool PorcUtilidad = false;  // not used by this editor
  std::string UtilidadImp;    // margin over the imported cost as shown ("%" when a percentage)
  std::string Utilidad;       // margin as shown ("%" when a percentage)
  Currency SinImpuesto;
  Currency MImpuesto1;
  Currency MImpuesto2;
  Currency Total;
  Currency PrecioImp;  // price in the foreign currency
  int TipoRound = 0;   // rounding kind 0..8
};

// One lot of the list.
struct RegCostosLote {
  uint8_t HasChange = 0;  // 1: rewritten, its row must be updated
  bool StatusL = true;    // "Activo"
  bool AddNodo = false;   // added since loading: inserted on save
  std::string Lote;
  std::string FechaVcto;  // short date text, empty when none
  Currency CostoImp;
  Currency CostoImpOrg;
  Currency Costo;
  Currency CostoOrg;
  int32_t RandomPos = 0;
  std::array<RegUnitCosto, 6> Precios{};
};

// A lot row as stored in the lot table, the fields this editor reads.
struct TStoredLotRow {
  std::string Lote;
  int32_t Random = 0;
  Currency Costo;
  std::string Vencimiento;  // short date text, empty when none
  Currency CostoImportado;
  Currency UtilidadImportado;
  bool PorcentUtilidadImp = false;
  Currency PrecioImportado;
  Currency Utilidad;
  bool PorcentUtilidad = false;
  Currency PrecioSinImpuesto;
  Currency MontoImpuesto1;
  Currency MontoImpuesto2;
  Currency Precio;
  int TipoRound = 0;
  bool Visible = true;
  bool Status = true;
};

// The window's number fields.
enum class TLotField : uint8_t {
  Tasa1,          // tax 1 rate, tag 50
  Tasa2,          // tax 2 rate, tag 51
  Costo,          // lot cost, tag 2
  CostoAjustado,  // hidden adjusted cost, tag 2
  Utilidad,       // margin, tag 5
  SinImpuesto,    // price without tax, tag 4
  Impuesto1,
  Impuesto2,
  Total,     // tag 10
  CostoImp,  // imported cost, tag 1
  UtilidadImp,
  PrecioImp,  // imported price, tag 10
};
inline constexpr int kLotFields = 12;

inline constexpr int kMsgLoteSinNumero = 20;  // "Indique un número de lote para registrarlo."
inline constexpr int kMsgLoteRepetido = 21;   // "Ya existe un lote con estas caracteristicas."

class LotCostsModel {
 public:
  LotCostsModel();
  LotCostsModel(const LotCostsModel&) = delete;
  LotCostsModel& operator=(const LotCostsModel&) = delete;

  // --- Switches set by the caller ---
  bool InInfoShow = false;
  bool GoHideCostos = false;
  bool ShowVencimiento = false;
  bool _Importado = false;
  uint8_t _Operation = 0;
  Currency FactorCambio;
  std::string LabelCambio;

  // --- State ---
  bool HaCambiado = false;
  bool LoadFromFile = false;
  bool InsideCombo = false;
  bool ModifyUtilid = false;
  Currency RoundFrac;  // the rounded total the price aims at; 0 none
  bool HasShow = false;
  bool WarningCosto = false;
  int NNodo = -1;
  std::string PageTitle;  // the one price page's title

  // The offers editor's hooks (absent: nothing happens): its rate text for
  // tax 0 or 1, and its ChangeExento.
  std::function<std::string(int tax)> OffersRateText;
  std::function<void()> ChangeExento;

  // --- Fields ---
  const TCalcNumber& Number(TLotField field) const { return fields_[static_cast<int>(field)]; }
  static int Tag(TLotField field);
  // A value put in by the program (the text follows).
  void SetValue(TLotField field, Currency value);
  // What the clerk typed; the value follows when the field is left.
  void SetText(TLotField field, std::string text);
  int TipoRedondeo() const { return rounding_; }
  bool Exento(int tax) const { return exempt_[tax]; }
  std::string EditLote;
  std::string EditVencimiento;
  bool Activo = true;

  // --- The list ---
  const std::vector<RegCostosLote>& Lots() const { return lots_; }
  // An enabled list means the product has lots.
  bool ListEnabled() const { return !lots_.empty(); }

  // --- Interfaces of other windows ---
  // The list from the product's stored rows (those with FL_VISIBLE), the
  // rates and exempt boxes from the product's cost record.
  void LoadRows(const RegCostos& record, const std::vector<TStoredLotRow>& rows, Currency adjusted_cost);
  // The product's visible lots read from the lot table (its position and
  // index kept), then as LoadRows. `products` is the product table, kept for
  // the callers' signature.
  void LoadData(const RegCostos& record, nuxtor::TNUXTORTable& products, nuxtor::TNUXTORTable& lots,
                const std::string& code, Currency adjusted_cost);
  // Inserts the rows of the lots added since loading (when the list changed).
  // Changes no state of the editor; a row that cannot be written raises.
  void SaveData(nuxtor::TNUXTORTable& lots, const std::string& code) const;
  // Rewrites the rows of rewritten (or hidden) lots whose stored costs are
  // still those loaded, re-read under the row's lock; a lot whose row
  // changed meanwhile is left and sets WarningCosto. Then SaveData.
  void RebuildData(nuxtor::TNUXTORTable& products, nuxtor::TNUXTORTable& lots, const std::string& code);
  // Cost and price of the lot with the highest cost (the first of equal
  // ones); 0 and 0 when none has a cost above 0.
  void GetPromedio(Currency& cost, Currency& price) const;
  // Cost and price of the lot with this number and random key (the last
  // match); 0 and 0 when none.
  void FindLote(const std::string& lote, int32_t random, Currency& cost, Currency& price) const;
  void CleanForm();
  // The tax on `base`: the rate itself when not a percentage; else base ×
  // rate ÷ 100 at four decimals, cut to the amount decimals when `kind` is
  // above 0. 0 when exempt.
  static Currency ResultImpuesto(Currency base, Currency rate, bool percent, bool exempt, int kind);
  // The stored row of a lot of `code`, as written on save.
  static TStoredLotRow RowOf(const RegCostosLote& lot);

  // --- What the clerk does ---
  void FieldLeft(TLotField field);
  // A key typed in a field, before it reaches the text.
  void KeyPress(TLotField field);
  void RoundingChosen(int kind);
  // An exempt box clicked, or (checked unchanged) the rate of `tax` typed.
  void ExemptClicked(int tax, bool checked);
  void RateChanged(int tax);
  // "&Incluir" (rewrite_index < 0) or "&Grabar" of the lot at rewrite_index.
  // Returns 0 when accepted, else the number of the message refusing it.
  int Incluir(int rewrite_index = -1);
  // The fields from the lot at `index`.
  void SelectLot(int index);
  // Price, taxes and total from the margin (when edited) and the rates.
  void RecalcCostos();
  // The imported-cost panel: opened (the cost remembered), and its
  // "&Aceptar": the cost becomes imported cost × FactorCambio, the price
  // rebuilt from the margin when that changed the cost.
  void ImportadoAbrir();
  void ImportadoAceptar();
  Currency OldCosto;
  // The label beside the margin.
  std::string MarginLabel() const;

 private:
  TCalcNumber& Mutable(TLotField field) { return fields_[static_cast<int>(field)]; }
  std::string Display(TLotField field, Currency value, bool percent) const;
  TTaxRate Tax(int tax) const;
  Currency TaxOf(int tax, Currency base, int kind) const;
  void RecalcPrecios();
  void RoundingChange(int kind);
  void ExemptHandler();
  void LoadRate(int tax, Currency rate, bool percent);
  void ImportadoLeft(TLotField field);

  std::array<TCalcNumber, kLotFields> fields_{};
  int rounding_ = 0;
  std::array<bool, 2> exempt_{};
  std::vector<RegCostosLote> lots_;
};
