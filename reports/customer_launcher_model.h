// TCustomerLauncherModel: the customer and supplier report launcher without
// its window. From the mode, the side and a snapshot of what the launcher
// finds (tables with records, browser entries, rights, settings) it decides
// the caption and help context, the option boxes with their captions,
// ticks and enabled states, the currency and withholding groups, which
// buttons show, and answers the interlocks and the report code to run.
#pragma once

#include <array>
#include <string>
#include <vector>

// The option boxes of the range panel, in their stacking order.
enum class TCustomerOption {
  Autorizados,
  CargosAutomaticos,
  Convenios,
  Pagos,
  Consolida,
  AutorizadosAlone,
  SaldoAnterior,
  Cargos,
  Header
};
inline constexpr int kCustomerOptions = 9;

struct TCustomerLauncherContext {
  int Mode = 0;
  bool Clientes = true;  // ModuleCliente
  // The menu entry of the mode (with "&"); empty: the design caption.
  std::string MenuEntry;
  std::string MenuClientes = "C&lientes ", MenuProveedores = "&Proveedores ";
  std::string NameAutorizados = "Autorizados";
  bool HasAuthorised = true, AuthorisedDetail = true;  // table with records, detail entry 12
  bool HasCharges = true, ChargesDetail = true;        // entry 11
  bool HasAgreements = true, AgreementsDetail = true;  // entry 13
  bool ManageMonedas = false;
  bool ContribuyenteEsp = false;
  std::string TituloImpuesto1 = "I.V.A.";
  bool AllowPrinter = true, ForcePreview = false;
};

struct TCustomerOptionState {
  std::string Caption;
  bool Visible = false;
  bool Enabled = true;
  bool Checked = false;
};

// The code of "QZDLL06.DLL" for a mode: + 1 with "Incluir detalle de los
// movimientos" in mode 3, + 10 "Retenciones del período", + 20 the
// authorised persons alone, + 30 "Libro Auxiliar de Retenciones", + 40
// "Formato XML de I.S.L.R." (`tipo` the index of "Tipo de Impresión :",
// -1 when it has no items).
int CustomerReportCode(int mode, int tipo, bool pagos, bool alone);

// The default menu entry of each mode and side (the menu module's caption
// replaces it at run time), and the help context.
std::string CustomerMenuEntry(int mode, bool clientes);
int CustomerHelpContext(int mode, bool clientes);
// The menu object of a mode's entry ("RepClientes_1"); empty for 4.
std::string CustomerMenuObject(int mode, bool clientes);

class TCustomerLauncherModel {
 public:
  explicit TCustomerLauncherModel(TCustomerLauncherContext context);

  const TCustomerLauncherContext& Context() const { return c_; }
  int Mode() const { return c_.Mode; }
  std::string Caption() const;
  int HelpContext() const { return CustomerHelpContext(c_.Mode, c_.Clientes); }
  // The side's menu caption without "&", with its blank.
  std::string SideCaption() const;

  const TCustomerOptionState& Option(TCustomerOption option) const;
  void SetOption(TCustomerOption option, bool checked);

  // The currency group (hidden in modes 0, 7 and 8; shown only with
  // several currencies). Mode 8 hides it locally: the program's setting is
  // left as it was.
  bool CurrencyGroupVisible() const;
  bool ManageMonedasInBlock() const { return c_.ManageMonedas && c_.Mode != 8; }
  // "Activar Monedas" drives "Expresar todas las transacciones en moneda
  // local": enabled when ticked, forced ticked when disabled.
  void SetActivarMonedas(bool on);
  bool ActivarMonedas() const { return activar_monedas_; }
  bool ExpresarEnabled() const { return activar_monedas_; }
  bool Expresar() const { return expresar_; }
  void SetExpresar(bool on) { expresar_ = ExpresarEnabled() ? on : true; }

  bool AnalysisGroupVisible() const { return c_.Mode == 3; }
  bool OrderAndStatusVisible() const { return c_.Mode != 8; }
  bool LabelsPanelVisible() const { return c_.Mode == 7; }

  // Mode 6: "Tipo de Impresión :" and "Tipo de Retención :".
  std::vector<std::string> TipoItems() const;
  std::vector<std::string> RetencionItems() const;
  bool RetencionRowVisible() const;
  bool RetencionRowsInRange() const;
  void ChooseTipo(int index);
  int Tipo() const { return tipo_; }
  bool FormatoRetencion() const { return c_.Mode == 6 && tipo_ == 2; }

  // The buttons.
  bool ImpresoraVisible() const { return c_.AllowPrinter; }
  bool ImpresoraEnabled() const;
  bool ExportarVisible() const { return c_.AllowPrinter; }
  bool ExportarEnabled() const { return !(c_.Mode == 6 && tipo_ == 4); }
  bool FiltrarVisible() const { return c_.Clientes || c_.Mode != 0; }

  // Before a run: consolidation drops the payment detail and the
  // authorised persons.
  void BeforeRun();
  int ReportCode() const;

 private:
  TCustomerOptionState& At(TCustomerOption option) { return options_[static_cast<int>(option)]; }
  void Show(TCustomerOption option, const std::string& caption);
  void UpdateCargos();

  TCustomerLauncherContext c_;
  std::array<TCustomerOptionState, kCustomerOptions> options_{};
  bool activar_monedas_ = false;
  bool expresar_ = true;
  int tipo_ = -1;
};
