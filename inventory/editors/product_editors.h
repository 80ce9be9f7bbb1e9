// The product screen's sub-editors, each reached through one small
// interface holding exactly the calls the product screen makes: the cost and
// price calculator, batches, stock per warehouse, serials, substitutes,
// composite parts, offers, associated codes and supplier links.
//
// Until an editor's window lands a null editor stands in: showing it tells
// the user the option is not available yet (Opción en construcción); never
// shown, it holds nothing and writes nothing.
//
// Invariants every editor keeps:
//  1. Writing (SaveData, RebuildData, …) changes none of the editor's own
//     state, so a save rolled back can be run again and writes the same
//     rows; only CleanForm empties it.
//  2. A row an editor cannot write raises: the product's save fails whole.
//  3. Nothing modal runs while writing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"
#include "inventory/editors/stock_lines.h"

class QWidget;
class TSustitutosForm;
namespace nuxtor {
class TNUXTORTable;
}

// The subsystem whose windows the editors belong to (for the message).
inline constexpr int kProductEditorsSubsystem = 14;

// What the product screen tells an editor before showing it.
struct TEditorContext {
  uint8_t Operation = 0;  // 1 include, 2 modify (the screen's mode)
  std::string Code;       // the product's code (empty while including)
  std::string Referencia;  // FI_REFERENCIA as typed
  std::string Caption;
  bool ReadOnly = false;  // opened from the search window
  int CostKind = 0;       // 0 average, 1 batches, 2 matrix
  uint8_t Compuesto = 0;  // the product's classification (2 composite)
  bool HideCostos = false;
  // The product as the stock and serial editors need it.
  std::string Name;           // FI_DESCRIPCION
  bool Active = true;         // FI_STATUS
  bool Depositos = false;     // the department keeps stock per warehouse
  Currency Capacidad;         // FI_CAPACIDAD
  bool SinDecimales = false;  // whole quantities (FI_EXISTDECIMAL unchecked)
  Currency Existencia;        // FX_EXISTENCIA as loaded
  // The link editor: the record's currency is a foreign one (its controls
  // shown) and its exchange factor.
  bool ActiveMoneda = false;
  Currency SourceFactor;
};

// The offers editor as the cost source windows call it: the rate text it
// holds for tax 0 or 1, and its ChangeExento (a rate or an exemption
// changed). Empty: no offers editor.
struct TOffersHooks {
  std::function<std::string(int tax)> RateText;
  std::function<void()> ChangeExento;
};

class TProductEditor {
 public:
  virtual ~TProductEditor() = default;
  // Shows the editor modally; false when it is not available.
  virtual bool Show(QWidget* owner, const TEditorContext& context) = 0;
  // Shown since the last CleanForm.
  virtual bool Shown() const = 0;
  virtual void CleanForm() = 0;
};

// The product's stock figures: loaded from its running-totals row, edited by
// the stock editor, written back by the save.
struct TStockFigures {
  Currency Minima, Maxima, OrdenCompra, Pedido, Apartado;
  Currency Existencia;     // total stock
  Currency Detallada;      // stock in detail units
  Currency TotalCostoInv;  // cost of the stock the editor lists
  int32_t DiasEntrega = 0, ComprasAno = 0;
  bool NoModify = false;   // documents have moved the product
  bool operator==(const TStockFigures&) const = default;
};

class TStockEditor : public TProductEditor {
 public:
  // The figures the editor shows and edits (the screen's own, set before
  // showing).
  TStockFigures* Figures = nullptr;
  std::vector<std::string> MatrizEjeX, MatrizEjeY, CellTitles;
  std::string DescripMatriz;
  // The editor lists the product's stock lines (their cost is known).
  virtual bool ListEnabled() const = 0;
  // Writes the listed minimum, maximum and location values into SinvDep
  // (new lines included).
  virtual void SaveData(nuxtor::TNUXTORTable& stock, const std::string& code, bool per_warehouse, int cost_kind) = 0;
  // The stock lines listed (the include's rows).
  virtual void CleanLote() = 0;
  // The lines built (the serial editor's limit), or null while none.
  virtual const StockLines* Lines() const { return nullptr; }
};

class TSerialEditor : public TProductEditor {
 public:
  virtual int Count() const = 0;
  virtual void SaveData(nuxtor::TNUXTORTable& serials, const std::string& code) = 0;
  virtual void RebuildData(nuxtor::TNUXTORTable& serials, const std::string& code) = 0;
};

class TLotEditor : public TProductEditor {
 public:
  virtual int Count() const = 0;
  // The product's lots read with its cost record (a product shown).
  virtual void LoadData(const RegCostos& record, const std::string& code, Currency adjusted_cost) {
    (void)record, (void)code, (void)adjusted_cost;
  }
  // The lots listed (the stock editor's lines); none while the list is
  // disabled.
  virtual std::vector<TLotLine> LotLines() const { return {}; }
  // Tax rate text (tax 0 or 1) and exempt check.
  virtual std::string TaxText(int tax) const = 0;
  virtual bool Exempt(int tax) const = 0;
  virtual void SetMargin(Currency value, bool percent) = 0;
  virtual void SetOffersHooks(const TOffersHooks& /*hooks*/) {}
  virtual void SaveData(nuxtor::TNUXTORTable& lots, const std::string& code) = 0;
  // True when batch costs changed meanwhile (message 53 after the save).
  virtual bool RebuildData(nuxtor::TNUXTORTable& lots, const std::string& code) = 0;
};

class TOffersEditor : public TProductEditor {
 public:
  // The product's entries listed again (a product shown); `cost_kind` is
  // its inventory handling (1 batches: the lot editor gives the rates).
  virtual void LoadData(const std::string& /*code*/, int /*cost_kind*/) {}
  virtual void SaveData(const std::string& code) = 0;
  virtual void ReloadData(const std::string& code) = 0;
};

class TCodesEditor : public TProductEditor {
 public:
  // The product's code, reference and inventory handling, before showing
  // and before writing.
  virtual void Prepare(const TEditorContext& context) { (void)context; }
  // Whether `code` may be associated to the product as last prepared (the
  // warning shown when refused and `show_message`), with the offers
  // editor's check when `check_offers`. Without the editor any code is
  // free here.
  virtual bool OkCodigoUnico(bool /*show_message*/, const std::string& /*code*/, bool /*check_offers*/) {
    return true;
  }
  // The offers editor's check that no listed entry uses a code.
  virtual void SetOffersCheck(std::function<bool(const std::string& code)> /*check*/) {}
  virtual void SaveData(const std::string& code) = 0;
  virtual void ReloadData(const std::string& code) = 0;
};

class TLinksEditor : public TProductEditor {
 public:
  // Inserts the listed supplier links with the product's code and currency.
  virtual void SaveData(nuxtor::TNUXTORTable& links, const std::string& code, int currency) = 0;
};

class TSubstitutesEditor : public TProductEditor {
 public:
  // FI_SUSTITUTO1.. of the product row, in list order.
  virtual void LoadDataSustitutos(nuxtor::TNUXTORTable& product) = 0;
  virtual void SaveDataSustitutos(nuxtor::TNUXTORTable& product) = 0;
};

class TPartsEditor : public TProductEditor {
 public:
  virtual bool AnyPartUsesSerials() const = 0;
  // The parts of composite `code` listed again (the list emptied first).
  virtual void LoadData(const std::string& /*code*/) {}
  // The window the calculator's "&Partes" shows; null while none.
  virtual TSustitutosForm* Window() { return nullptr; }
  // New product: inserts the parts; edited product: rebuilds them.
  virtual void SaveData(nuxtor::TNUXTORTable& parts, const std::string& code, bool including) = 0;
};

// The cost and price calculator as the product screen uses it.
class TCostEditor : public TProductEditor {
 public:
  virtual void LoadData(const RegCostos& record) = 0;
  // The record written from the calculator (a copy of the loaded one when
  // the calculator holds nothing of its own).
  virtual void SaveData(RegCostos& record, double& adjusted_cost) const = 0;
  // Price k (0 to 5) has a page.
  virtual bool HasPage(int price) const = 0;
  virtual void SetMargin(int price, Currency value, bool percent) = 0;
  virtual Currency CostoPromedio() const = 0;
  virtual Currency SinImpuesto(int price) const = 0;
  virtual Currency TaxAmount(int tax) const = 0;
  virtual bool Exempt(int tax) const = 0;
  virtual std::string TaxText(int tax) const = 0;
  // Whether a composite's prices can be rebuilt from a record (the
  // calculator's model is there).
  virtual bool CanRecalc() const = 0;
  // The parts window "&Partes" opens (null: not available).
  virtual void SetParts(TSustitutosForm* /*parts*/) {}
  virtual void SetOffersHooks(const TOffersHooks& /*hooks*/) {}
};

// The nine editors of one product screen.
struct TProductEditors {
  std::unique_ptr<TCostEditor> Costos;
  std::unique_ptr<TLotEditor> Lotes;
  std::unique_ptr<TStockEditor> Existencias;
  std::unique_ptr<TSerialEditor> Seriales;
  std::unique_ptr<TSubstitutesEditor> Sustitutos;
  std::unique_ptr<TPartsEditor> Partes;
  std::unique_ptr<TOffersEditor> Ofertas;
  std::unique_ptr<TCodesEditor> Codigos;
  std::unique_ptr<TLinksEditor> Proveedores;

  // Every editor emptied.
  void CleanAll();
};

// The editors available now: the calculator window, null editors for the
// rest.
TProductEditors DefaultProductEditors();
// Null editors of each kind (the calculator's holds the loaded record and
// gives it back unchanged).
std::unique_ptr<TCostEditor> NullCostEditor();
std::unique_ptr<TLotEditor> NullLotEditor();
std::unique_ptr<TStockEditor> NullStockEditor();
std::unique_ptr<TSerialEditor> NullSerialEditor();
std::unique_ptr<TSubstitutesEditor> NullSubstitutesEditor();
std::unique_ptr<TPartsEditor> NullPartsEditor();
std::unique_ptr<TOffersEditor> NullOffersEditor();
std::unique_ptr<TCodesEditor> NullCodesEditor();
std::unique_ptr<TLinksEditor> NullLinksEditor();
// The calculator window TKelvoCostosForm behind the interface.
std::unique_ptr<TCostEditor> CalculatorCostEditor();
