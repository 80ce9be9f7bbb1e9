// PurchaseTotalsCalculator: what the supplier documents' totals window
// computes, with no widget. The window hands it a snapshot of its edits
// (text, value, visible, read-only) and takes back their values, maxima and
// companion labels. From the gross of the lines it computes the two chained
// discounts, the freight, the taxable bases, both taxes and the net; an
// edit whose text holds "%" is a percentage, else an amount.
//
// Bases and taxes: base 1 loses the share of each amount discount that
// falls on it (the whole amount when base 1 is the gross) and gains the
// freight when freight pays tax 1; tax 1 is the lines' own rate over base
// 1, except that freight is taxed at the configured rate. A base or tax the
// clerk typed stays until a discount or the freight changes.
//
// A discount or freight percentage above 100 (or below 0) is reset to 0
// before any base is taken from it.
//
// Descendants (the purchase's payment window) adjust the taxes through
// ValidarImpuesto, run by every computation before the net is formed.
#pragma once

#include <functional>
#include <string>

#include "core/date_time.h"
#include "core/money.h"
#include "documents/purchases/total_compras_register.h"

// One amount edit of the window, with its companion label (DetalleXxx).
struct TPurchaseEdit {
  std::string Name;  // the control's name ("Edit_Descuento1")
  std::string Text;  // as typed or shown
  Currency Value;    // the number in the text (the percentage when it holds "%")
  Currency MaxValor;
  bool Visible = true, ReadOnly = false;
  std::string Label = "0.00%";  // the complementary value
  bool LabelVisible = false;

  bool IsPercent() const { return Text.find('%') != std::string::npos; }
};

// The date fields of the window: 0 is an empty date.
struct TPurchaseDates {
  TDateTime FEmision = 0, FVencimiento = 0, Libro = 0;
  int32_t Dias = 0;
  bool InsideFecha = false;  // a date exit is being processed
};

class PurchaseTotalsCalculator {
 public:
  PurchaseTotalsCalculator();
  virtual ~PurchaseTotalsCalculator() = default;
  PurchaseTotalsCalculator(const PurchaseTotalsCalculator&) = delete;
  PurchaseTotalsCalculator& operator=(const PurchaseTotalsCalculator&) = delete;

  TKelvoTotalComprasRegister Reg;

  TPurchaseEdit Edit_Bruto, Edit_Descuento1, Edit_Descuento2, Edit_Flete, Edit_BaseImponible, Edit_Impuesto1,
      Edit_Impuesto2, Edit_TotalNeto;
  // "Descuento de I.V.A.": ticked, and the scale's points kept in its hint.
  bool CheckDescuento = false;
  std::string CheckDescuentoHint;
  TPurchaseDates Fechas;

  // Working state of the computation.
  Currency LocalFleteImponible, InitIva1, InitIva2, BaseImponible2;
  bool BaseHasChanged = false, Iva1HasChanged = false, Iva2HasChanged = false;

  // The VAT scale's points for a base on a date (TSistemaFiles::
  // GetValueDescuentoIVA with true and 1); 0 or unset: none.
  std::function<Currency(Currency base, TDateTime date)> EscalaIVA;

  // The amount edits in tab order; null for a name that is none.
  TPurchaseEdit* EditNamed(const std::string& name);

  // ---- Edits.
  // Puts `text` into an edit as a clerk types it (separators and blanks
  // ignored, "%" kept).
  static void Type(TPurchaseEdit& edit, const std::string& text);
  // An amount, shown with the amount decimals.
  static void SetValue(TPurchaseEdit& edit, Currency value);
  // The maximum; a larger value is pulled down to it.
  static void SetValorMax(TPurchaseEdit& edit, Currency max);
  // The maximum becomes `max` when it is 100 or more, else 100.
  static void CheckValoresMaximos(TPurchaseEdit& edit, Currency max);
  // "%20.<d>N", trimmed.
  static std::string FormatMonto(Currency value);
  // Rounded to the amount decimals.
  static Currency Round(Currency value);

  // ---- The Part's operations.
  // The number the edit's companion label shows (an amount or a percentage).
  static Currency LabelValue(const TPurchaseEdit& edit);
  // 0 when hidden; the label's amount for a percentage; else the value.
  Currency GetMonto(const TPurchaseEdit& edit) const;
  Currency CalcPorcent(Currency source_monto, TPurchaseEdit& edit, Currency tot_porcent);
  Currency ReturnPorcentDescuento(bool compara_monto, Currency source_monto, Currency source_operacion,
                                  const TPurchaseEdit& edit, bool es_flete) const;
  Currency GetAlicuotaRealIVA(Currency default_alicuota) const;
  Currency GetIVASobreBase(int tipo) const;
  bool OkFechaDescuentoIVA();
  void RecalcularIVAOperacion();
  // 0 base, 1 tax 1, 2 tax 2; a discount or the freight clears the typed
  // flags; -1 otherwise.
  int FindRecalcControl(const std::string& name);
  void CalcularTotalForma(int source_recalc, bool make_recalc);
  virtual void ValidarImpuesto() {}
  // Hook of the descendants, run when an amount edit is left.
  virtual void AnularHintDescuento(TPurchaseEdit& edit) { (void)edit; }

  // The amounts of InitFields: gross, maxima, taxes and bases of the
  // register, and the lines' effective rates.
  void InitFields();
  // The first computation of a show, then the taxes as first shown.
  void FirstCompute();
  // Leaving the amount edit `name`: the typed-gross rule, then the computation.
  void EditExit(const std::string& name);
  // A click on "Descuento de I.V.A." (after it changed).
  void CheckDescuentoClick();

  // ---- Dates.
  // Leaving the emission date (copied into the book date).
  void FEmisionExit();
  // Leaving the due date, or the book date with `libro`.
  void FVencimientoExit(bool libro);
  // The due days typed.
  void DiasVencimientoChange(int32_t days);

 private:
  Currency ImpuestoSFlete(int tipo, Currency mto_flete) const;
  void ResetOutOfRange();
};
