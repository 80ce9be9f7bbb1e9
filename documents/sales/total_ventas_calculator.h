// TTotalVentasCalculator: what the sales totals window computes, with no
// widget. It holds the register a document window hands over, the amount
// edits as values and texts (a "%" anywhere in a text makes it a
// percentage), their companion labels, the dates and the customer's
// fields, and turns the gross of the lines into discounts, freight, the two
// taxable bases and taxes, the whole-unit rounding discount and the net.
//
// Taxes: the register keeps the lines' effective rate rounded to the amount
// decimals for its labels, but a tax recomputed from a changed base uses the
// exact ratio of the lines' tax to their base, rounded once, so a base that
// did not change gives back the lines' own tax. With the VAT-reduction box
// ticked the configured rate less the scale's points applies instead.
//
// A percentage above 100 is reset to 0 before anything is computed from it,
// so no base or tax is ever taken from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/payments/document_currencies.h"

class TKelvoDataModules;
class ClassicPaymentModel;

struct TKelvoTotalVentasRegister {
  bool T_ClienteEspecial = false;
  std::string T_KeyCliente, T_NameCliente, T_RifCliente, T_NitCliente, T_TelefonoCliente, T_DireccionDespacho;
  bool T_ConsumidorFinal = false;
  Currency T_LimiteCredito;
  Currency T_Neto, T_Impuesto1, PorcentImpuesto1, T_Impuesto2, PorcentImpuesto2;
  Currency T_Descuento1, T_Descuento2, T_Flete;
  Currency T_BaseImponible, T_BaseImponible2;
  // The one percentage of the lines' taxes (0: mixed, then the effective rate).
  Currency T_TasaImpuesto1, T_TasaImpuesto2;
  bool T_FleteSImpuesto1 = false, T_FleteSImpuesto2 = false;
  Currency T_MaxDescuentoAllow;
  int32_t T_DiasVencimiento = 0;
  Currency T_CostoDeVentas, T_MinimaInicial, T_VienenApartados;
  bool T_RecordCuenta = false;
  std::string T_ZonaActiva, T_PhoneMensajes;
  Currency T_VienenGarantias;
  std::string T_CodeRetencion, T_MonedaCliente;
};

// An amount edit of the window and its companion label.
struct TAmountEdit {
  std::string Name;       // the control's name ("Edit_Descuento1")
  std::string Text;       // as typed or shown
  Currency Value;         // the number in the text (a percentage with "%")
  Currency MaxValor;
  bool Visible = true, ReadOnly = false;
  bool HasLabel = false;
  std::string Label = "0.00%";
  Currency LabelValue;  // the number the label shows (an amount or a percentage)
  bool LabelVisible = false;
  std::string Hint;  // the text it held on entering (discounts and freight)

  bool IsPercent() const { return Text.find('%') != std::string::npos; }
  bool Editable() const { return Visible && !ReadOnly; }
};

// The company settings row (SSistema) values the totals read.
struct TSistemaTotales {
  int32_t ModoIva = 0;                  // MODO_IVA: tax 2 counts as VAT when 1 or 2
  Currency PorcentEspecial;             // PORCENT_ESPECIAL: VAT withheld from special taxpayers
  int32_t ModoRetencionVenta = 0;       // MODORETENCIONVENTA: withholding offered on returns only
  std::string UtilizaFactor, UtilizaFactor2;  // the payment currencies' codes
  int32_t ClasificacionRetencionClient = 0;
  // Reads them from the company's settings row (absent fields stay 0).
  void Load(TKelvoDataModules& modules);
};

// Display indexes and recalc indexes of CalcularTotalForma.
inline constexpr uint8_t kNinguno = 255;

class TTotalVentasCalculator {
 public:
  TTotalVentasCalculator();

  TKelvoTotalVentasRegister Reg;
  TRegMonedas MonedasReg;
  TOpInventario TipoOperacion = _Ventas;
  TSistemaTotales Sistema;

  TAmountEdit Edit_Bruto, Edit_Descuento1, Edit_Descuento2, Edit_Flete, Edit_BaseImponible, Edit_Impuesto1,
      Edit_Impuesto2, Edit_DescuentoCuadre, Edit_TotalNeto, Edit_TotalCancelado, Edit_Vuelto, Edit_Saldo;
  // Every amount edit, in tab order.
  std::vector<TAmountEdit*> Edits();
  TAmountEdit* EditNamed(const std::string& name);

  // The boxes: "Aplicar Impuesto" beside each tax, "Descuento de I.V.A.".
  bool ActivarImpuesto1 = true, ActivarImpuesto2 = true;
  bool CheckDescuento = false, CheckDescuentoVisible = false, CheckDescuentoEnabled = true;
  std::string CheckDescuentoHint;  // the cached points of the scale
  bool TIvaCalculoSobreBase = false;

  // Non-amount fields.
  std::string Edit_Contacto, Edit_Fiscal1, Edit_Fiscal2, Edit_Telefono, Edit_Condiciones = "Crédito";
  std::vector<std::string> Memo_Despacho;
  int32_t MaxLineasDespacho = 2;
  TDateTime Edit_FEmision = 0, Edit_FVencimiento = 0;
  int32_t Edit_DiasVencimiento = 0;

  // Working fields.
  Currency LocalFleteImponible, InitIva1, InitIva2, BaseImponible2, _NetoNacional;
  bool BaseHasChanged = false, Iva1HasChanged = false, Iva2HasChanged = false, DisplayIVA = false;
  Currency ParamSaldoCliente;
  Currency TBolivaresFuertes, TBolivaresNormales;

  // The VAT scale: points for (final consumer, base, issue date); unset or
  // 0 when no step applies.
  std::function<Currency(bool final_consumer, Currency base, TDateTime date)> EscalaIVA;
  // The customer-display lines of a computation (display index).
  std::function<void(uint8_t display)> DisplayVisor;

  // ---- Edits.
  // Puts `text` into an edit as a clerk types it (thousands separators and
  // blanks ignored; "%" kept).
  static void Type(TAmountEdit& edit, const std::string& text);
  // The same with the number already read: a percentage when `percent`.
  static void Put(TAmountEdit& edit, Currency value, bool percent);
  // Stores an amount and shows it with the amount decimals.
  static void SetValue(TAmountEdit& edit, Currency value);
  static std::string FormatMonto(Currency value);  // "%20.<d>N", trimmed

  // ---- Algorithm 1.
  Currency GetMonto(const TAmountEdit& edit) const;
  Currency GetTot(const TAmountEdit& edit) const { return GetMonto(edit); }
  Currency CalcPorcent(TAmountEdit& edit, Currency base, Currency preset);
  Currency ReturnPorcentDescuento(bool whole_if_equal, const TAmountEdit& edit, bool fixed, Currency gross,
                                  Currency base) const;

  // ---- The computation.
  void InitFields();
  void CalcularTotalForma(uint8_t display, uint8_t recalc, bool recalc_flag);
  uint8_t FindActiveControl(const std::string& name) const;
  uint8_t FindRecalcControl(const std::string& name);
  void ValidarImpuesto();
  Currency GetIVASobreBase(int tax);
  // Tax `tax` (1 or 2) of `base`: base × the lines' rate, rounded once;
  // with mixed rates the lines' tax in proportion to their base.
  Currency TaxOfBase(int tax, Currency base) const;
  Currency GetMontoIVA() const;
  Currency GetBaseRetencion() const;
  void GetOtrosMontos();
  static void CheckValoresMaximos(TAmountEdit& edit, Currency value);

  // ---- VAT reduction.
  Currency GetAlicuotaRealIVA(Currency rate);
  bool OkFechaDescuentoIVA();
  void VerifyContribuyenteDctoIVA();
  void RecalcularIVAOperacion();
  void AnularHintDescuento(TAmountEdit& edit);
  // A click on the box (after it changed).
  void CheckDescuentoClick();

  // ---- Edit handlers.
  void EditEnter(TAmountEdit& edit);
  // Leaving an amount edit: the Edit_Bruto rule, then the computation.
  void EditExit(TAmountEdit& edit);
  // A click on "Aplicar Impuesto" 1 or 2 (after it changed).
  void ActivarImpuestoClick();
  // Leaving the issue date or the due date, changing the days.
  void FEmisionExit();
  void FVencimientoExit();
  void DiasVencimientoChange(int32_t days);

  // ---- Customer and balance.
  // Loads customer `code` into the register; false when it is not found.
  bool InitDetalleTotales(TKelvoDataModules& modules, const std::string& code, Currency& limit);
  void CalcularSaldosCliente(TKelvoDataModules& modules, const std::string& code);
  Currency GetSaldoCliente(TKelvoDataModules* modules);

  // ---- Cash split by currency (the window's close).
  void UpdateTotalesBolivaresFuertes(const ClassicPaymentModel* classic);

  Currency Round(Currency value) const;

 private:
  Currency ImpuestoSFlete(int tax, Currency share);
  // tax × base ÷ lines' base, rounded once.
  Currency ExactTax(Currency lines_tax, Currency base, Currency lines_base) const;
  Currency Escala(Currency base);
  // Percentages outside 0 to 100, and discount or freight amounts below 0,
  // back to 0.
  void ResetOutOfRangeValues();
  int Decimals() const;
};
