// TKelvoTotalVentasForm, "Total Ventas": the totals window a sales document
// window shows before it prints and posts. A thin view over
// TTotalVentasCalculator (the amounts) and TPaymentHandover (the payment):
// every amount edit's exit, every box click and every return from a payment
// window copies the controls into the calculator, recomputes and shows the
// result; a changed net frees the payment taken before it.
//
// Fields are shown and editable by their tab-order bit in the RealConfig
// and RealReadOnly mask pairs the caller sets, stacked in tab order; the
// attached controls (percentage labels, "Aplicar Impuesto" boxes, the
// payment button, the days field) follow their fields.
//
// One instance at a time: KelvoTotalVentasForm points at it while it exists.
#pragma once

#include <map>
#include <functional>
#include <memory>
#include <string>

#include "core/print_formats.h"
#include "core/widgets/eform.h"
#include "documents/payments/payment_session.h"
#include "documents/sales/payment_handover.h"
#include "documents/sales/policy_checker.h"
#include "documents/sales/total_ventas_calculator.h"
#include "documents/sales/totals_layout.h"

class QCheckBox;
class QComboBox;
class QMenu;
class TClientesEventuales;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TKelvoDateEdit;
class TKelvoNumberEdit;
class TDocumentLines;
class TKelvoMainTransacciones;
struct TSalesTotalsSnapshot;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoTotalVentasForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` (may be null in tests that pay nothing) must outlive it.
  explicit TKelvoTotalVentasForm(TKelvoDataModules* modules, QWidget* parent = nullptr);
  ~TKelvoTotalVentasForm() override;

  TTotalVentasCalculator Calc;
  PaymentSession Session;
  TPaymentHandover Handover;

  // Set by the caller before showing.
  bool Allow21ActivarPago = false, UsandoPrinterFiscal = false;
  int32_t RealConfig = 0, RealConfig2 = 0, RealReadOnly = 0, RealReadOnly2 = 0;
  // The user's stored choice, the result of a configuration run and the
  // kind's defaults (first and second mask of each pair).
  TMaskPair CMenuConfig, CMenuReadOnlyConfig, ExitCMenuConfig, ExitCReadOnlyConfig;
  TMaskPair ValoresDefecto, ReadOnlyDefecto;
  // The user's entry of this document kind in FlagTransaccion.
  int IndexUsersArray = 0;
  // A stored document is reloaded (its header is the current row of SOperacionInv).
  bool RebuildMontoCancelados = false;
  // The series list: the rows of SSistema by DUMMYKEY beside the counter
  // `SerieCounter` ("NO_FACTURA", a return's "NO_DEVOLUCION"), starting on
  // `SerieActiva`; the one chosen comes back through SerieElegida.
  std::string SerieCounter = "NO_FACTURA", SerieActiva;
  // The salesman shown: the user's default (`VendedorDefecto`) when the
  // table has it, else the customer's (`KeyVendedor`); with neither the
  // clerk chooses one (ActiveLookVendedor). `VendedoresInactivos`: inactive
  // salesmen are listed too.
  std::string VendedorDefecto, KeyVendedor;
  bool VendedoresInactivos = false;
  // The salesman may be chosen here.
  bool ActiveLookVendedor = false;
  // A return shows the returned invoice's date beside the issue date.
  bool ActivaFechaOrigen = false;
  // The kind's print formats: the main ones are offered in
  // Combo_NameFormato, and the one chosen comes back in FormatoNameSource.
  const TListaFormatos* ListaSourcePrint = nullptr;
  std::string FormatoNameSource;
  // "&Impresoras": shown with Dialog_Printer; the standard dialog with
  // StandarDialog_Print. The copies chosen come back in Numero_Copias.
  bool Dialog_Printer = false, StandarDialog_Print = false;
  int32_t Max_Copias = 1, Numero_Copias = 1;
  // This instance is the configuration copy of `SourceForm`.
  bool ConfigForm = false;
  TKelvoTotalVentasForm* SourceForm = nullptr;

  // Policy switches (the caller copies them from its policy).
  bool UsuarioMainActivado = false, AllowPasswordTotal = false, UpdateUnderCosto = false;
  bool ActiveCentroCosto = false, AllowCObligatorio = false, AutorizadosInactive = false;
  bool ActivePreliminar = false;
  // Some print format of the document offers a preliminary print ("&Imprimir").
  bool ExistenDocumentosPreliminares = false;
  // The document's lines (T_CostoDeVentas, the salesman of the lines
  // taken over); null: none handed over.
  TDocumentLines* MasterItemsVenta = nullptr;
  // The document window asked for "&Preliminar" and "&Imprimir".
  TKelvoMainTransacciones* ModuloTransaccion = nullptr;

  // Results.
  bool OkTotal = false, ImprimirPreliminar = false;
  // The classification chosen (FCL_CODIGO; 0: none).
  int32_t ClasifyCode = 0;

  // Acceptance and the buttons (`tag` of the accepting control).
  void B_Aceptar001Click(int tag = 0);
  void B_Cancelar002Click();
  void DetalleCancelado013Click();
  void B_Next015Click();
  // Opens the payment at once and accepts when it is complete.
  void ShowMontoCancelado();

  // The policy steps of the acceptance (TPolicyChecker over what the window shows).
  bool OkUpdate(bool skip_cost_centre);
  bool OkDescuentosYCostosOperacion();
  bool Ok_Inicial();
  bool OkApartados();
  bool OkSaldoOperacion();
  bool OkDatosEntry();
  // A breach of `kind` (TBreach) lifted by the supervisor's key.
  bool MasterPassWordTransaction(int kind);
  // The supervisor's key window with `caption`, owned by this window;
  // answers whether the key was given. Tests replace it.
  std::function<bool(const std::string& caption)> SupervisorKey;
  void B_Preliminar006Click();
  void B_Imprimir004Click();
  void BInfoCentro_006Click();
  void DetalleAutorizados006Click();
  // Message 68 after a net change following payments; else OkApartados.
  bool FormCloseQuery();

  // ---- Salesman, series and classification.
  // Series are used (an invoice or a return and SSistema holds series);
  // when series follow the salesman the series list takes the chosen
  // salesman's FV_SERIE.
  bool AllowAssignSeries();
  // A salesman chosen: its series, and the lines taken over from another
  // document may take it (the clerk is asked).
  void ComboVendedorCloseUp();
  // A classification chosen, or typed and not in the list (then added).
  void ComboOperacionCloseUp();
  // The list of `combo` read again from its table (not while configuring).
  void ComboOperacionDropDown(QComboBox* combo);
  // The series chosen (DUMMYKEY; the first row's is empty).
  std::string SerieElegida() const;
  // What the document's header takes from this window beyond the amounts;
  // `caption`: the classification text when there is no classification.
  void TomarEncabezado(TSalesTotalsSnapshot& s, const std::string& caption) const;

  // Controls, named as the window names them.
  std::map<std::string, TKelvoNumberEdit*> AmountEdits;  // by the calculator's names
  std::map<std::string, QLabel*> DetalleLabels;         // "DetalleDescuento1", … by edit name
  QCheckBox *ActivarImpuesto1, *ActivarImpuesto2, *CheckDescuento;
  QLineEdit *Edit_FEmision, *Edit_FVencimiento, *Edit_DiasVencimiento, *Edit_Condiciones, *Edit_Contacto,
      *Edit_Fiscal1, *Edit_Fiscal2, *Edit_Telefono;
  QPlainTextEdit* Memo_Despacho;
  QPushButton *DetalleCancelado013, *B_Aceptar001, *B_Cancelar002, *B_Next015;
  QPushButton *B_Preliminar006, *B_Imprimir004, *BInfoCentro_006, *DetalleAutorizados006, *B_ConfigPrinter004;
  QLineEdit *Edit_DocumentoOrigen, *Edit_CentroDeCosto, *Edit_Autorizado, *Edit_Control;
  TKelvoDateEdit* Edit_FechaOrigen;
  QScrollArea* ScrollArea;

  QComboBox *ComboVendedor, *ComboOperacion, *Combo_NameFormato, *Combo_NameSerie;
  QPlainTextEdit* MemoDetalle;
  QLabel* Label_Config;
  QMenu* MenuConfigForma;  // the configuration pop-up menu
  QAction *Incluir1, *Ocultar1, *Nomodificable1, *Restablecer1;
  // The layout last applied.
  TLayoutResult Layout;

  // Copies the calculator into the controls.
  void Push();

  // ---- Layout and configuration.
  void VisibleComponent();
  // "&Configurar Ventana": the configuration copy, shown modally.
  void ConfigurarVentana() override;
  void DisablesControles();
  // The pop-up menu's entries over `control` (null: the focused control).
  void MenuConfigFormaPopup(QWidget* control = nullptr);
  void Ocultar1Click(QAction* item);
  void Nomodificable1Click();
  // "&Grabar" (`defaults`: "&Restablecer valores defecto"); false when the
  // layout could not be stored (the window stays open).
  bool GrabarConfiguracion(bool defaults);
  bool WriteToDisk();
  // The control whose tab order is `tab` (null when the window has none).
  QWidget* FieldOfTab(int tab) const;

  // ---- Loading.
  void LoadDetalleFromFile();
  void ReloadMontosFromFile();
  void ReadMemo(const std::string& field, QPlainTextEdit* memo);
  void DisplayVisorStatus(uint8_t index);
  // Occasional customers: leaving the identification, and the close.
  void BuscarClienteEventual();
  void GuardarClienteEventual();
  // The first TAB-separated field to the identification, the second to the name.
  void ProcesarRifTercero(const QString& text) override;
  void SystemCommand380() override;
  void B_ConfigPrinter004Click();
  void LoadTeclasFuncion() override;
  void LoadDetalles() override;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* AddRow(int tab, const QString& caption, QWidget* field, std::initializer_list<QWidget*> attached = {});
  void FillCombos();
  void FillVendedores();
  void FillSeries();
  void FillClasificaciones();
  // The look-up table `name` (Svendedores, Sclasificacion: the data
  // module's when open; SSistema: the window's own); null when absent.
  nuxtor::TNUXTORTable* Tabla(const char* name);
  // Keyboard entries into the field column (BackScrollEnter).
  void ColumnFocusChanged(QWidget* old, QWidget* now);
  bool Shown(int tab) const;
  void PrepareShow();
  void AmountExit(TKelvoNumberEdit* edit);
  void Recomputed();
  void DatesToCalc();
  void Finish(TModalResult result);
  // The checker over the window's present values.
  TPolicyInputs PolicyInputs() const;
  class TPrompts;

  TKelvoDataModules* modules_;
  std::map<int, QWidget*> rows_;            // by tab order
  std::map<int, QWidget*> fields_;          // the field of each row
  bool prepared_ = false;
  bool dates_busy_ = false;
  int column_entries_ = 0;
  Qt::FocusReason column_reason_ = Qt::OtherFocusReason;
  QMetaObject::Connection focus_connection_;
  std::map<std::string, std::unique_ptr<nuxtor::TNUXTORTable>> tablas_;
  std::unique_ptr<TClientesEventuales> eventuales_;  // set when the customer is occasional ("?")
  QWidget* popup_control_ = nullptr;
};

// The program-wide reference (null when no totals window exists).
extern TKelvoTotalVentasForm* KelvoTotalVentasForm;
