// TBankLauncherModel: the bank report launcher without its window. From the
// mode and what the launcher finds (field titles of the bank, payee and
// concept dictionaries, rights, options, whether the accounting chart
// exists) it decides the caption, the help context, which groups show under
// which captions, which table the range choosers open, and answers the run
// checks and the report code. It also owns the transaction filter in modes
// 1 to 4 (mode 0 never makes one).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/bank_filter_model.h"

struct TBankLauncherContext {
  int Mode = 0;
  std::string MenuCaption;  // the mode's menu entry ("&Transacciones")
  std::string MenuBancos = "&Bancos", MenuBeneficiarios = "Bene&ficiarios", MenuProveedores = "&Proveedores";
  // Dictionary titles (empty when the dictionary has none).
  std::string KeyCodeBanco, KeyDescBanco, KeyTelefono, TitleStatus;
  std::string KeyCodeBeneficiario, KeyDescBeneficiario;
  std::string KeyCodeConcepto, KeyDescConcepto, TitleCategoria, TitleTipo;
  std::vector<std::string> TiposConcepto;  // the list values of FBC_TIPOCONCEPTO
  bool AllowSaldos = false;
  bool ManageMonedas = false;
  bool AllowPrinter = true, ForcePreview = false;
  bool ChartExists = false;  // the accounting chart of accounts is installed
  bool ConceptosDelBanco = false;      // flag 28 of CuentasBancoItem
  bool BeneficiariosDelBanco = false;  // flag 29
  bool FilterClasificacion = false;    // flag 4 of CuentasBancoSpecial
  bool FilterCentros = false;          // flag 5
  std::string PeriodStart, PeriodEnd;  // "dd/mm/yyyy"
};

// The table behind a range chooser.
enum class TBankRange { Bancos, Beneficiarios, Conceptos, CuentasContables, Conciliaciones };

struct TBankCheck {
  std::string Caption;
  bool Visible = false;
  bool Checked = false;
};

class TBankLauncherModel {
 public:
  explicit TBankLauncherModel(TBankLauncherContext context);

  const TBankLauncherContext& Context() const { return c_; }
  int Mode() const { return c_.Mode; }
  // The menu caption upper-cased, without "&", with one blank.
  const std::string& Caption() const { return caption_; }
  int HelpContext() const;
  // The export name: the caption without blanks.
  std::string ExportName() const;

  // Layout.
  bool ActivosVisible() const { return activos_visible_; }
  bool OrderVisible() const { return c_.Mode != 4; }
  bool FechaOrderVisible() const { return c_.Mode == 1; }
  bool GroupingVisible() const { return filter_ && c_.Mode != 3 && c_.Mode != 4; }
  bool DatesVisible() const { return c_.Mode == 3; }
  bool CategoriaVisible() const { return categoria_visible_; }
  bool TipoVisible() const { return tipo_visible_; }
  bool TipoEnabled() const { return tipo_enabled_; }
  // The concept types offered, then "<Todas>" (selected at first).
  std::vector<std::string> Tipos() const;
  bool MonedasVisible() const { return c_.ManageMonedas && c_.Mode != 3; }
  bool ImpresoraVisible() const { return c_.AllowPrinter; }
  bool ImpresoraEnabled() const { return !c_.ForcePreview; }
  bool FiltrarVisible() const { return c_.Mode == 1 || c_.Mode == 2; }
  bool ExportarVisible() const { return c_.AllowPrinter; }
  bool RangeReadOnly() const { return c_.Mode == 4; }
  const TBankCheck& CheckConceptos() const { return conceptos_; }
  const TBankCheck& CheckDetalle() const { return detalle_; }
  void SetCheckConceptos(bool on) { conceptos_.Checked = on; }
  void SetCheckDetalle(bool on) { detalle_.Checked = on; }
  const std::string& ExpresarCaption() const { return expresar_caption_; }
  std::string DesdeLabel() const;
  std::string HastaLabel() const;
  std::string GroupingItem(int index) const;
  // The suppliers menu entry without "&", then " :" (the filter's label).
  std::string ProveedoresLabel() const;
  // The captions of the two order buttons.
  const std::string& OrdenCodigo() const { return orden_codigo_; }
  const std::string& OrdenNombre() const { return orden_nombre_; }
  bool OkIntegracion() const { return ok_integracion_; }

  // The filter (modes 1-4); nullptr in mode 0.
  TBankFilterModel* Filter() { return filter_.get(); }
  const TBankFilterModel* Filter() const { return filter_.get(); }

  // The clerk's choices.
  // 0 "No. Cuenta", 1 "Descripción", 2 "Fecha (Libro de Bancos)".
  void ChooseOrder(int button);
  int Order() const { return order_; }
  int ActiveIndexSort() const { return order_ == 1 ? 1 : 0; }
  bool ByDate() const { return FechaOrderVisible() && order_ == 2; }
  // "Agrupado por": 0 accounts, 1 payees; clears the range.
  void SetGrouping(int index);
  int Grouping() const { return grouping_; }
  // The table the chooser of `tag` (0 "Desde", 1 "Hasta") opens.
  TBankRange RangeTable(int tag) const;
  // A row chosen: its code, or its description when ordering by it; the
  // "Desde" choice fills an empty "Hasta", and in mode 4 clears the
  // reconciliation instead.
  void RangeChosen(int tag, const std::string& code, const std::string& description);
  // Mode 4: the reconciliation's display text and its FAC_NOOPERACION.
  void ConciliacionChosen(const std::string& text, int number);
  void SetDesde(const std::string& text) { desde_ = text; }
  void SetHasta(const std::string& text) { hasta_ = text; }
  const std::string& Desde() const { return desde_; }
  const std::string& Hasta() const { return hasta_; }
  int ActualConcilia() const { return actual_concilia_; }
  // The callers' presets: both boxes show the code; a payee switches the
  // grouping to payees.
  void Preset(const std::string& key_origen, const std::string& key_origen_benef);
  // "Si", "No", "Todos".
  void ChooseActivo(int index) { activo_ = index; }
  int Activo() const { return activo_; }
  // The currency options: "Expresar…" follows "Activar Monedas".
  void SetActivarMonedas(bool on);
  bool ActivarMonedas() const { return activar_monedas_; }
  bool ExpresarEnabled() const { return activar_monedas_; }
  bool Expresar() const { return expresar_; }
  void SetExpresar(bool on) {
    if (ExpresarEnabled()) expresar_ = on;
  }
  // Mode 3: the dialog's dates and the concept classification.
  std::string FechaDesde, FechaHasta, Categoria;
  int Tipo = -1;  // index in Tipos(); -1: "<Todas>"

  // Before a run: the message that stops it, or nothing.
  std::optional<std::string> RunRefusal() const;
  int ReportCode() const { return ByDate() ? 5 : c_.Mode; }

 private:
  TBankLauncherContext c_;
  std::string caption_;
  std::unique_ptr<TBankFilterModel> filter_;
  bool activos_visible_ = false;
  bool categoria_visible_ = false, tipo_visible_ = false, tipo_enabled_ = false;
  bool ok_integracion_ = false;
  TBankCheck conceptos_{"Detallar conceptos"}, detalle_{"Incluir detalle del movimiento"};
  std::string expresar_caption_ = "Expresar todas las transacciones en moneda local";
  std::string orden_codigo_, orden_nombre_;
  int order_ = 0;
  int grouping_ = 0;
  int activo_ = 2;
  std::string desde_, hasta_;
  int actual_concilia_ = 0;
  bool activar_monedas_ = false, expresar_ = true;
};

inline constexpr const char* kSinConciliacion = "Debe seleccionar una conciliación para elaborar el reporte.";
