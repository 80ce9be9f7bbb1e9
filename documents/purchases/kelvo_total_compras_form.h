// TKelvoTotalComprasForm: the totals window of every supplier document
// (purchase and service orders, supplier delivery notes, purchases and
// their returns). The entry window fills RegTotal and the options, shows it
// modally and reads the controls back when OkTotal is set.
//
// A thin view: the amounts are PurchaseTotalsCalculator's (the window
// copies its edits in, asks, and shows the values, maxima and labels it
// gives back); where each field goes is PurchaseTotalsLayout's, from the
// user's masks of the document kind; the user's layout is stored through
// WriteTotalsLayout.
//
// Lifecycle: constructed (controls at their designed places) → FormShow
// (unless HideForm: layout, InitFields, stored values or default comment,
// first computation) → accepted (OkTotal) or cancelled → freed by the
// entry window. "&Configurar Ventana" shows a second instance of the
// window's own class (the configuration copy: every field at its designed
// place, "&Grabar" writes the masks) and then this window again without
// laying it out anew; the masks come back in ExitCMenuConfig and
// ExitCReadOnlyConfig for the entry window to keep.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/print_formats.h"
#include "core/widgets/eform.h"
#include "documents/purchases/purchase_totals_calculator.h"
#include "documents/purchases/purchase_totals_layout.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class TKelvoDataModules;
class TKelvoDateEdit;
class TKelvoMainTransacciones;
class TKelvoNumberEdit;
class TMemoKelvo;
class TSelectPrinter;

class TKelvoTotalComprasForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` (null in tests of the amounts alone) must outlive the window.
  // `calc`: a descendant's calculator; null gives the base one.
  explicit TKelvoTotalComprasForm(TKelvoDataModules* modules, QWidget* parent = nullptr,
                                  std::unique_ptr<PurchaseTotalsCalculator> calc = nullptr);
  ~TKelvoTotalComprasForm() override;

  PurchaseTotalsCalculator& Calc;
  TKelvoTotalComprasRegister& RegTotal;

  // ---- Set by the entry window before showing.
  bool ActiveCentroCosto = false, AllowCObligatorio = false;
  std::string FormatoNameSource;
  const TListaFormatos* ListaSourcePrint = nullptr;
  int TipoOperacion = 5;
  int IndexUsersArray = 10;
  int32_t RealConfig = 0, RealReadOnly = 0;
  int32_t CMenuConfig = 0, CMenuReadOnlyConfig = 0, ExitCMenuConfig = 0, ExitCReadOnlyConfig = 0;
  int32_t ValoresDefecto = 0, ReadOnlyDefecto = 0;
  bool StandarDialog_Print = false, Dialog_Printer = false, Print_Document = false;
  int32_t Max_Copias = 1, Numero_Copias = 1;
  bool ActivePreliminar = false, RebuildMontoCancelados = false;
  bool Allow21GuardarSaldo = false, Allow21ActivarPago = false, Allow21GestionCambio = false;
  TKelvoMainTransacciones* ModuloTransaccion = nullptr;

  // ---- Results.
  bool OkTotal = false, ImprimirPreliminar = false;
  int32_t ClasifyCode = 0;  // FCL_CODIGO of the classification chosen

  // ---- Layout state.
  bool ConfigForm = false, HideForm = false, InPanel = false;
  TKelvoTotalComprasForm* SourceForm = nullptr;
  QWidget* FirstControl = nullptr;
  QWidget* LastControl = nullptr;
  int FixLeft = PurchaseTotalsLayout::kFixLeft;
  TPurchaseLayoutResult Layout;  // the layout last applied

  // ---- Controls.
  QScrollArea* BackScroll = nullptr;
  TKelvoNumberEdit *Edit_Bruto, *Edit_Descuento1, *Edit_Descuento2, *Edit_Flete, *Edit_BaseImponible,
      *Edit_Impuesto1, *Edit_Impuesto2, *Edit_TotalNeto;
  QLabel *DetalleDescuento1, *DetalleDescuento2, *DetalleFlete, *DetalleImp1, *DetalleImp2;
  QComboBox* ComboOperacion = nullptr;
  TKelvoDateEdit *Edit_FEmision, *EditLibro, *Edit_FVencimiento;
  QSpinBox* Edit_DiasVencimiento = nullptr;
  QLabel* Label_DiasVencimiento = nullptr;
  QFrame* Shape_DVencimiento = nullptr;
  QLineEdit *Edit_Condiciones, *Edit_Contacto, *Edit_Telefono, *Edit_CentroDeCosto;
  TMemoKelvo *Memo_Despacho, *MemoDetalle;
  QComboBox* Combo_NameFormato = nullptr;
  QPushButton* BInfoCentro_006 = nullptr;
  QCheckBox* CheckDescuento = nullptr;
  QPushButton *B_Aceptar001, *B_Cancelar002, *B_Preliminar006, *B_ConfigPrinter004, *B_Next015;
  QFrame* ShapeDivisor = nullptr;
  QStatusBar* fcStatusBar1 = nullptr;
  QLabel* Label_Config = nullptr;
  QMenu* MenuConfigForma = nullptr;
  QAction *Incluir1, *Ocultar1, *Nomodificable1, *Restablecer1;

  // ---- Operations of the Part.
  virtual void FormShow();
  virtual void VisibleComponent();
  virtual void InitFields();
  virtual void ActiveExtras() {}
  virtual void ReloadMontosFromFile();
  virtual void DisablesControles();
  // Acceptance (`tag` 2: the preliminary print).
  void B_Aceptar001Click(int tag = 0);
  void B_Cancelar002Click();
  virtual bool OkUpdate(bool force_true);
  void B_Preliminar006Click();
  void B_ConfigPrinter004Click();
  void BInfoCentro_006Click();
  // Amounts: the edit `edit` left; "Descuento de I.V.A." clicked.
  void Edit_BrutoExit(TKelvoNumberEdit* edit);
  void CheckDescuentoClick();
  // Dates and due days.
  void Edit_FEmisionExit(TKelvoDateEdit* edit);
  void Edit_DiasVencimientoChange();
  // Classification chosen or typed (a new name is added).
  void ComboOperacionCloseUp();
  void ComboOperacionDropDown();
  // The text-message composer (command 380).
  void SystemCommand380() override;
  // ---- Per-user layout.
  void ConfigurarVentana() override;
  // The pop-up menu over `control` (null: the focused one).
  void MenuConfigFormaPopup(QWidget* control = nullptr);
  void Ocultar1Click(QAction* item);
  void Nomodificable1Click();
  // "&Grabar" (`defaults`: "&Restablecer valores defecto"): false when the
  // layout could not be stored (the copy stays open, the row unchanged).
  bool GrabarConfiguracion(bool defaults);
  bool WriteToDisk();
  void LoadTeclasFuncion() override;
  void LoadDetalles() override;
  void LoadDetalleFromFile();
  // The field of tab position `tab` (null when none).
  QWidget* FieldOfTab(int tab) const;

  // Copies the calculator into the controls, and the controls into it.
  virtual void Push();
  virtual void Pull();
  // The window's own rule before an accepted window closes (true: it may).
  virtual bool FormCloseQuery() { return true; }
  // Fields of the layout (name, tab, tag, geometry) as the window holds them now.
  virtual std::vector<TPurchaseLayoutControl> LayoutControls() const;

 protected:
  // The configuration copy: an instance of the window's own class.
  virtual std::unique_ptr<TKelvoTotalComprasForm> NewInstance(QWidget* parent);
  // A descendant's design: each field at its tab position, a field whose
  // left is FixLeft on a new row, any other beside the row before it.
  struct TDesignedField {
    int Tab;
    QWidget* Field;
    int Left;
  };
  void Redesign(const std::vector<TDesignedField>& fields);
  // The divider and the buttons under the scroll box; the window's height follows.
  void PlaceButtons();
  // Places a control and its label and shadow by a layout result.
  void RealocateLabelShadow(const std::string& name, bool visible, int top);
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Puts `field` into the scroll box at its designed place with its label
  // ("L" + name) and shadow ("S" + name); `tab` is its tab position.
  void AddField(QWidget* field, int tab, int tag, const QString& caption, int top, int left, int width,
                int height);
  TKelvoDataModules* modules_;
  std::map<int, QWidget*> fields_;  // by tab position
  QWidget* content_ = nullptr;      // the scroll box's content

 private:
  void BuildControls();
  void BuildButtons();
  void FillClasificaciones();
  void FillFormatos();
  void Finish(TModalResult result);
  void ReadMemo(const char* field, QPlainTextEdit* memo);
  std::unique_ptr<PurchaseTotalsCalculator> calc_;
  std::unique_ptr<TSelectPrinter> select_printer_;  // kept once created
  QWidget* popup_control_ = nullptr;
  int scroll_entries_ = 0;  // times the scroll box itself took the focus
  bool shown_once_ = false;
};
