// An instalment plan for the unpaid balance of a sales document: down
// payment, number of instalments, simple interest or an annuity, handling,
// tax on the interest, an extra per instalment, extraordinary instalments on
// chosen dates and the bills ("giros") with their due dates and amounts.
// No widgets: the financing window mirrors these fields and calls these
// operations; warnings and questions go through MessageDlg.
//
// The number fields hold what their edits show, at the amount decimals
// (rates too); the label texts are the amounts formatted with FormatNumeros
// and trimmed, and each label getter returns the amount the label shows.
// Dates are "dd/mm/yyyy" texts as typed; an empty or impossible text is no
// date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "documents/payments/financing_defaults.h"

// One instalment of either list.
struct TDataExtra {
  uint8_t TipoCuota = 0;  // 0 bill, 1 extraordinary instalment
  TDateTime Vencimiento = 0;
  Currency MontoCuota;
  Currency MontoPresente;   // extraordinary: present value
  Currency MontoIntereses;  // extraordinary: amount − present value
  std::string Documento;
  std::string Detalle;
};

class FinancingPlan {
 public:
  enum class TPage { Main, Extras, Bills };

  FinancingPlan();

  // --- Set by the caller before LoadConfig ---
  Currency MtoInicial;           // down payment received
  Currency SaldoFinanciar;       // balance to finance
  TDateTime FechaActual = 0;     // document date
  Currency FactorLocal = Currency::FromInteger(1);
  Currency SourceBaseImponible;  // tax on interest only when above 0
  bool LoadDevolucion = false;   // view-only reload of a stored plan
  bool ActivarManual = false;    // edits do not recalculate

  // --- Results ---
  Currency TotalInteres;
  Currency TotalManejo;
  Currency TotalIVA;
  Currency TotalCuota;
  Currency TotalFinanciamiento;
  bool OkFinanciamiento = false;

  RegConfigGiros RegGiros;
  std::string LastDetalle;
  std::string FormatNumeros;  // "%18." + amount decimals + "N"
  TPage Page = TPage::Main;
  bool PanelBackVisible() const { return Page == TPage::Main; }

  // --- Main page ---
  struct TRow {
    bool Visible = true;
    bool Editable = false;
  };
  TRow RowIntereses, RowManejo, RowCuotas, RowExtra, RowExtraOrdinaria;
  bool IvaVisible = false;
  std::string NameExtras;  // caption of the extra row and of LabelExtra
  Currency EditInicial, EditSaldo, EditIntereses, EditManejo, EditExtra;
  int32_t EditCuotas = 0;
  Currency EditSubTotal, EditExtraOrdinaria, EditIntExtras, EditTotal;
  std::string EditFirstCuota;
  bool ComboVisible = false;
  std::vector<int32_t> Periodos;  // the entries of ComboPeriodos
  int32_t PeriodoIndex = -1;      // selected entry, -1 none
  std::string LabelInteres, LabelManejo, LabelCuota, LabelExtra, LabelMtoIntIVA;

  // --- Extraordinary instalments page ---
  std::vector<TDataExtra> ListaEspeciales;  // sorted by due date; empty = disabled
  std::string EVencimiento;
  Currency EMonto;
  std::string EDocumento, EDetalle;
  bool IncluirExtraEnabled = true;
  bool BorrarExtraEnabled = false;

  // --- Bills page ---
  std::vector<TDataExtra> ListaGiros;  // in the order included; empty = disabled
  std::string EVenceGiros;
  Currency EMontoGiros;
  std::string EDocumentoGiro, EDetalleGiro;
  std::string Label7, Label9;  // "Monto a Financiar :", "Resta :"
  bool IncluirGiroEnabled = true;
  bool IncluirTodasEnabled = true;
  bool BorrarGiroEnabled = false;

  // --- Operations ---
  // Reads the company's defaults (InitValoresDefecto when it has none; a
  // file error propagates) and lays out and computes the main page.
  void LoadConfig();
  // The same with a record already read.
  void LoadConfig(const RegConfigGiros& record);
  void InitInteresSimple();
  void MakeCalculoInteres();
  void CalcularInteresSimple();
  void CalcularValorFuturo();
  // An edit of a rate, the instalments or the extra changed.
  void EditChangeRecalc();
  int32_t GetRealCuotas() const;

  // Level monthly payments that repay `capital` at the annual `rate` (%).
  static Currency ValorFuturo(Currency capital, Currency rate, int32_t periods);
  // `amount` due on `due` brought back to FechaActual at EditIntereses.
  Currency ValorPresente(Currency amount, TDateTime due) const;

  // Extraordinary instalments.
  void ShowCuotasExtras();  // "Incluir cuota"
  void ClearCuotasExtras();
  bool CheckCapital(Currency amount) const;
  bool IncluirCuotaExtra();  // "&Incluir"; false after its warning
  void DeleteCuotaExtra(int index);
  void AceptarCuotasExtras();  // "Ac&eptar"
  void BuildCuotaExtra(Currency amount);
  Currency GetCapitalMontoExtras() const;
  Currency GetMontoCuotasExtras(int which) const;
  Currency GetTotalInteresExtras() const { return Currency(); }

  // Bills.
  Currency MontoGiros() const;  // A: what the bills must cover
  Currency SumaGiros() const;   // S
  void CleanPageGiros(bool prefill);
  Currency GetMontoCuota() const;
  TDateTime VencimientoGiro(int k) const;  // due date of bill k (from 1)
  bool IncluirGiro();  // "&Incluir"; false when refused
  void IncludeTodas();
  void CancelarGiros();
  void EliminarFinanciamiento();  // "&Borrar", after asking
  bool LetrasDiferentes() const;
  bool InicializarCalculoGiros();  // "Mostrar Giros"
  void SalirGiros();               // "&Salir"

  // Accepting.
  bool OkMontoGiros();
  // "&Aceptar": true when the window may close (OkFinanciamiento set).
  bool Aceptar();
  void DisposeFinanciamiento();

  // --- Amounts as the labels show them ---
  Currency LabelAmount(const std::string& label) const;
  std::string FormatAmount(Currency value) const;
  Currency Rounded(Currency value) const;

 private:
  bool ParseDate(const std::string& text, TDateTime& out) const;
  bool CheckDueDate(const std::string& text, TDateTime& out);
  void PlaceExtrasButtons();
  void ShowLabels(int32_t n);
};
