// The values of the sales documents on their layouts (quote, order,
// invoice, return, delivery note, layaway, batch invoice, and the dispatch
// guide over its invoice's header): header variables 0–110 and line
// variables 0–51, with the payment sums, withholding lines, per-rate tax
// sums, bill and withholding memos and the currency conversion of printed
// amounts they need.
//
// Amounts are Currency. "Rounded" is: to four decimals (ties to even), then
// half up to the amount decimals (TruncDecimalAllow). Every division goes
// through DivCero, so a zero divisor gives 0.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "printing/variable_registry.h"

class TPrintJob;

// One bill (instalment) of a document being financed.
struct TFinancingBill {
  TDateTime Vencimiento = 0;
  Currency MontoCuota;
  QString Documento;
};

// The bills the financing window holds for the document being entered: its
// regular bills, then the special ones, each list only when enabled.
class TFinancingBills {
 public:
  virtual ~TFinancingBills() = default;
  virtual std::vector<TFinancingBill> Bills() const = 0;

  // The open financing window's bills (nullptr: none open). The caller
  // keeps ownership.
  static void Install(TFinancingBills* bills);
  static TFinancingBills* Installed();
};

// Each operation reads the job's state; `header` is the document header the
// variables print (FormatEnc, or FacturaEncabezado for the dispatch guide).
class TSalesVariables {
 public:
  // A company setting of the settings table as text (nullopt: none).
  using SettingsReader = std::function<std::optional<std::string>(const std::string& field)>;

  TSalesVariables(TPrintJob& job, const RegEncOperacion& header, SettingsReader settings = {});

  // Header variable `index` (0–110); other indexes write nothing.
  void AssignVariablesOperacionesVenta(int index, LayoutComponent& component);
  // Line variable `index` (0–51) of the line at `position` (1-based); nothing
  // for an empty list, position 0 or beyond the last line, or index > 51.
  void AssignVariablesDetalleVentas(int position, int index, LayoutComponent& component);

  // Payment sums by mode (0–19) over the header's slots; see the source for
  // the modes. Writes to `component` (and answers 0), or answers the value
  // when there is none.
  Currency GetCancelado(int mode, int kind_code, bool review_factor, bool apply_factor, bool es_numero,
                        LayoutComponent* component);
  // User payment forms: 1 the form's name, 2 the sum, 3 the last detail; the
  // hint names the form and must be a whole number.
  void GetCanceladoOtroMontos(int mode, LayoutComponent& component, bool review_factor, bool apply_factor);
  // One field of the current withholding (1 percentage, 2 classification,
  // 3 detail, 4 amount); `advance` moves to the next withholding.
  void GetDetalleRetencion(LayoutComponent& component, int what, int advance);
  // Base, exempt amount or tax of the lines at the rate of the label's
  // hint (modes 0–11); `fallback` for anything else.
  Currency GetIndexIVA(bool apply_flete, int mode, Currency fallback, const LayoutComponent& component);
  Currency AplicarLosDescuentos(Currency amount) const;
  Currency GetTotalPeso(bool one_line, int line_index) const;
  Currency GetDescuentoParcial(int kind) const;
  Currency GetTotalProductos() const;
  Currency GetMontoExento();
  Currency GetMtoDctoIVA() const;
  void PrepararDetalleGiros(LayoutComponent& memo);
  void PrepararDetalleRetenciones(LayoutComponent& memo);
  Currency ConvertCambio(LayoutComponent& component, Currency amount) const;
  Currency ConvertCambioInteres(LayoutComponent& component, Currency amount) const;
  QString FindMonedas(int32_t code) const;
  // 0 banks or institutions, 1 cards ("name:detail "), 2 classifications.
  QString FindInstitucion(int selector, const QString& code, const QString& detail) const;
  Currency FindCapacidad() const;

 private:
  const RegItemsProducto* Line(int position) const;
  Currency ReviewFactor(Currency value, bool apply_factor, Currency& g) const;
  std::optional<std::string> Setting(const std::string& field) const;
  bool AlwaysNacional() const;
  Currency SubTotal(int code, const LayoutComponent& component, Currency amount) const;
  void Amount(LayoutComponent& component, Currency value, bool es_moneda = true, QChar suffix = u' ');
  void Text(LayoutComponent& component, const QString& text);
  void Payment(int mode, int kind_code, LayoutComponent& component, bool review = true, bool apply = true,
               bool number = true);
  void Quantity(LayoutComponent& component, Currency value, bool decimal);

  TPrintJob& job_;
  const RegEncOperacion& enc_;
  SettingsReader settings_;
};

// "Rounded": four decimals ties to even, then half up to DecimalAllowMto.
Currency RoundedAmount(Currency value);

// Adds the label's printed number to the charge total of its hint (30
// charges at most; a caption that is no number adds nothing but still
// takes a free entry).
void InsertMontoTotal(TPrintJob& job, const LayoutComponent& component);

// The header and line routines of the sales kinds (9–15) and the dispatch
// guide's header (27, over FacturaEncabezado), with the charges matrix.
void RegisterSalesVariables();
