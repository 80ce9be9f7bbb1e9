// TSustitutosForm: the related-items list editor, a small modal window over
// RelatedItemsList and CompositeParts: a product's substitutes (mode 0), a
// composite's parts (mode 1) and, in windows derived from it, charges
// (2), agreements (3) and offers. The owner-drawn list shows one line per
// item (code, description and, in modes 1 and 2, quantity and cost); a code
// is typed in EditDesde (or chosen with B_InfoInv006) and included with
// "&Incluir"; "&Borrar" removes the selected line; Enter on a line opens a
// quantity editor over it (modes 1 to 4), Enter in it stores the quantity.
// While the quantity editor is open the window blocks its keys and refuses
// to close.
//
// A derived window replaces the eleven slots below (in this order) and the
// event handlers, each with its base version callable; inclusion and its
// checks, the line text, the look-ups, CleanForm and ActiveEmulation are
// not overridable.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QRect>

#include "core/widgets/eform.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/pricing/composite_parts.h"
#include "inventory/pricing/related_items.h"

class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPainter;
class QPushButton;
class QToolButton;
class TKelvoDataModules;
class TKelvoLookupCombo;
class TKelvoNumberEdit;

class TSustitutosForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` (may be null in windows that read no table) must outlive the
  // window; the window opens its own product table over them.
  explicit TSustitutosForm(TKelvoDataModules* modules, QWidget* parent = nullptr);
  ~TSustitutosForm() override;

  uint8_t TipoOperacion() const { return FTipoOperacion; }
  void SetTipoOperacion(uint8_t mode);

  // --- The eleven slots ---
  virtual Currency GetExistenciaParte(const std::string& code);
  virtual void BuildNodo();
  virtual void TotalizarCosto();
  virtual void EnabledList();
  virtual void DisableList();
  virtual void RebuildData();
  virtual void SaveData();
  virtual void LoadData(bool costo_actual);
  virtual void PrintLineaCosto(QPainter& painter, int index, const QRect& line, const QRect& rect);
  virtual void AjustarPrecioCompuesto();
  virtual void OcultarBotones();

  // --- Not overridable ---
  // Adds the record current in the combo's table (code and description
  // from the given fields); `excluded` may not be included.
  void IncluirControl(TKelvoLookupCombo& combo, const std::string& excluded, const std::string& code_field,
                      const std::string& description_field);
  // Adds the code typed in EditDesde with the description in Label1.
  void IncluirSustituto();
  std::string FindDescripcion(const std::string& code, const std::string& field, bool* sin_decimales = nullptr);
  Currency FindCostoActual(const std::string& code);
  bool OkCompuesto();
  void LoadDataSustitutos(nuxtor::TNUXTORTable& product);
  void SaveDataSustitutos(nuxtor::TNUXTORTable& product);
  void RecalculaCostosPartes();
  // Empties SourceKey and the list, then the total.
  void CleanForm();
  void ActiveEmulation(bool on);

  // The parts table the slots write (Scompuesto of the data modules unless
  // set).
  nuxtor::TNUXTORTable* PartsTable = nullptr;
  // The product chooser behind B_InfoInv006: the chosen code, empty when
  // none. Absent: the option is not available yet.
  std::function<std::string(QWidget* owner, nuxtor::TNUXTORTable& products)> Chooser;

  // The lines and the tables' model.
  RelatedItemsList& Lista() { return list_; }
  CompositeParts& Partes() { return parts_; }
  // The total of the lines as last shown (TotalizarCosto).
  Currency TotalMostrado() const { return total_; }

  // --- State (the owner sets these before showing) ---
  int ActualNodo = -1;
  bool _InsideInvModule = false;
  bool HideCostoPartes = false;
  std::string CaptionRefere;
  bool ActiveIndexAux = false;
  bool ChangingPartes = false;
  std::string OldIndex;
  bool ModList = false;
  QRect Apoint;
  bool _ReadOnly = false;
  std::string& SourceKey;
  TNodo Nodos;
  int& MaxSustitutos;
  bool HideCostos = false;
  bool& AllowRepitCargos;

  // --- Controls ---
  QHeaderView* HeaderControl1 = nullptr;
  QListWidget* ListSustitutos = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* EditDesde = nullptr;
  QToolButton* B_InfoInv006 = nullptr;
  TKelvoLookupCombo* InventarioLookUp = nullptr;
  QPushButton* B_Incluir009 = nullptr;
  QPushButton* B_Borrar010 = nullptr;
  QPushButton* B_Recalcular022 = nullptr;
  QPushButton* B_Seriales017 = nullptr;
  QPushButton* B_Salir016 = nullptr;
  QLabel* LabelCosto = nullptr;
  QLabel* LabelCostoMonto = nullptr;
  QFrame* PanelEdit = nullptr;
  TKelvoNumberEdit* EditNumber = nullptr;
  QMenu* IndexMenu = nullptr;
  QAction* IndexCodigo = nullptr;
  QAction* IndexDescripcion = nullptr;
  QAction* IndexReferencia = nullptr;
  nuxtor::TNUXTORTable* FTempoInv = nullptr;

  // --- Handlers a leaf replaces or extends ---
  virtual void FormShow();
  virtual bool FormCloseQuery();
  virtual void FormDestroy();
  // Tag 1 include, 2 delete, 3 recalculate the parts' costs.
  virtual void B_Incluir009Click(int tag);
  virtual void B_InfoInv006Click();
  virtual void ListSustitutosEnter();
  virtual void ListSustitutosClick();
  // A key on the list; true when it was handled.
  virtual bool ListSustitutosKeyPress(int key);
  virtual void ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected);
  virtual void B_Salir016Click();

  // Closes only when FormCloseQuery allows.
  void done(int result) override;

  // The list's lines shown again from the model.
  void RefreshList();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  // The focus leaving a control of the line editor (PanelEdit) or the list:
  // true when it stays in the editor (another of its controls, one of their
  // pop-ups, the list from the editor), which then keeps open; otherwise the
  // editor closes.
  bool EditorKeepsFocus(QEvent* event, bool editor);
  // The column header, the list and the bottom panel of `panel_height`
  // over the window's whole width, below the command strip.
  void PlaceListFrame(int panel_height);

  uint8_t FTipoOperacion = 0;
  RegCostos _RegCostos{};

 private:
  // Includes `code` with `description` when the product table finds it
  // (its record current for the checks and the node).
  void Incluir(const std::string& code, const std::string& description, const std::string& excluded);
  void EditDesdeExit();
  void IndexReferenciaClick(int tag);
  bool EditNumberKey(int key);
  void LayoutControls();
  void AfterButton();
  int Selected() const;

  TKelvoDataModules* modules_;
  std::unique_ptr<nuxtor::TNUXTORTable> own_products_;
  RelatedItemsList list_;
  CompositeParts parts_;
  Currency total_;
};

// The instances of the product screen and of the inquiry windows; null
// until their owner makes them.
extern TSustitutosForm* SustitutosForm;
extern TSustitutosForm* PartesCompuesto;
extern TSustitutosForm* SustitutosHelp;
extern TSustitutosForm* PartesCompuestoHelp;
