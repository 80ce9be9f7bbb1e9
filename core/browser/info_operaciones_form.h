// TKelvoInfoOperacionesForm: the browser and picker of stored document
// headers (SOperacionInv), one row per document, chosen by kind and status
// from the drop-down menu "&Tipo". Its decisions are TDocumentBrowserRules';
// the window wires the menu, the tool bar, the paging and the delete to them.
//
// Calling protocol: create on the data modules; set the public settings;
// ShowModule(nullptr, true, "", ""); when RectText is not empty, Chosen()
// (entry RectText of ArrayUnico) describes the chosen document. A closed
// period the user switched to stays active: the caller puts the data path
// back after the window is freed.
//
// Paging moves the table from the first row shown, step by step: nothing
// here asks for a record number or for the count of the filtered set.
//
// Invariants:
//   1. ArrayUnico holds exactly one entry per row read into the list.
//   2. The pager's FirstShown is the bookmark of the list's first row
//      (empty: the range's first row).
//   3. On every exit of ShowModule the header table's filter is off, the
//      lookup tables this window opened are closed, and the document tables
//      are closed when this window opened them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/document_browser.h"
#include "engine/dataset/dataset_states.h"
#include "core/browser/document_browser_rules.h"
#include "core/browser/document_pager.h"
#include "core/browser/info_form.h"

class QAction;
class QIcon;
class TKelvoDataModules;

// The caller settings (ActualOperacion, EnabledOpt, CheckedOpt,
// EnabledStatus, CheckedStatus, AllowShareDocument, PrivateDocument,
// AllowDelete, ActiveHistorico, EnabledAll, AllowEmptyShow,
// IncludeIndexFiscal, VisibleStatus, VisibleTipo, InsideLoadSeriales) are
// the fields of TDocumentBrowserSettings, with its defaults.
class TKelvoInfoOperacionesForm : public TKelvoInfoForm, public TDocumentBrowserSettings {
  Q_OBJECT

 public:
  explicit TKelvoInfoOperacionesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoInfoOperacionesForm() override;

  // ---- Caller settings besides TDocumentBrowserSettings'.
  bool ForceActiveTransito = false;
  bool _NoPanel = false;
  // Takes every caller setting of `request`.
  void Apply(const TDocumentBrowserRequest& request);

  // ---- Results and state.
  std::vector<RegUnicoOperacion> ArrayUnico;  // one entry per row shown
  int InitUser = 0, EndUser = 0;
  std::string SubFiltered;
  bool CancelSearch = false;
  int AntPos = 0;
  bool StatusPendientes = false, StatusTransito = false;
  bool OpenT = false;
  // The entry RectText names; nullptr when RectText names no row read.
  const RegUnicoOperacion* Chosen() const;
  // Opens the item browser of a document (unset: DefaultItemBrowser).
  TItemBrowserOpener ItemBrowserOpener;

  // ---- Operations.
  // Opens the window modally (answers true), or shows system message 9 when
  // there is nothing to show (false).
  bool ShowModule(QObject* sender, bool show, const std::string& text1, const std::string& text2);
  // The factory's modal show goes through ShowModule.
  int exec() override;
  void ConstructUsersFilter(int& init_user, int& end_user) const;
  void ActiveItems(bool activar_factor, bool include_transito, bool incluir_factor, bool es_venta);
  // Asks for confirmation, then deletes (tag 0) or annuls (tag 1).
  void BorrarOperacion(QObject* sender);
  // Deletes the selected pending document (see the source for the rules).
  void DeleteTransaccion();
  // Moves the page from scroll position `from` to `to` (progress panel
  // "Espere leyendo ... " past 20 rows; forward, a key or a click offers
  // "Cancelar Operación ?"); a page past the end becomes the last page.
  void UpdateScrollBar(int from, int to);
  // Moves the page back `rows` rows (a page when not positive).
  void PageUpKeys(int rows);
  // The menu's state as the rules read it.
  TDocumentMenuState MenuState() const;
  // The progress panel of a delete or a void, "Espere Borrando ... ",
  // shown over more than five lines; Step advances it while it shows.
  void StartBorrandoProgress(int lines);
  void StepBorrandoProgress(int position);
  // The selected row's entry of ArrayUnico; nullptr when none.
  const RegUnicoOperacion* CurrentRow() const;
  // The data modules the browser reads.
  TKelvoDataModules& Modules() { return modules_; }

  // ---- Hooks of this browser.
  virtual Currency GetConversionMoneda(nuxtor::TField& field) override;
  virtual void LoadDetalle();
  virtual void ConstructFilter();
  virtual std::vector<std::string> LoadItemsCombo(int mode);
  virtual void LoadForm();
  virtual void ReviewOperacionesDisponibles();
  virtual void AnularTransaccion() {}
  virtual void CheckStatusPanel();

  // ---- Rules of the kinds browsed (a leaf over other kinds replaces them).
  // S of the menu's status items.
  virtual int MenuStatus(const TDocumentMenuState& menu) const;
  // The window's caption for the menu's choice.
  virtual std::string MenuTitle(const TDocumentMenuState& menu) const;
  // Whether documents of `kind` are shared among users (none: unchanged).
  virtual std::optional<bool> KindShareFlag(int kind) const;
  // The key range of search mode `mode` (none: the range stays).
  virtual std::optional<TDocumentRange> SearchRange(int mode, bool shared, int kind, int status, int init_user,
                                                    int end_user, std::string_view text) const;

  // ---- Base hooks.
  void BusquedaButton1Click(QObject* sender) override;
  void ItemsButtonClick(QObject* sender) override;
  std::string CompleteIndexName(const std::string& name) override;
  std::string GetNameIndexActivo() override;
  void ReadRecord(bool append_rows, int start) override;
  void LoadRegister(bool append_rows) override;
  void LoadIndices() override;
  void LoadOthersButtons(QWidget* window, QToolBar* tool_bar, bool lookup) override;
  void SpecialRecord(int row) override;
  void ApplyDetailRange() override;
  void LoadImageListFromResource() override;
  void ActiveProcesadas() override;
  void DeActiveProcesadas() override;
  void MoveLastRegistro() override;
  void AsignarLengthArray(int rows) override;
  void ListItemsDblClick() override;
  void SelectIndexClick(int entry) override;

  // ---- Components.
  QMenu* TipoInventario = nullptr;
  QAction* Title_Transferencia = nullptr;
  QAction* Title_Cargo = nullptr;
  QAction* Title_Descargo = nullptr;
  QAction* Title_Ajuste = nullptr;
  QAction* Title_Requisiciones = nullptr;
  QAction* Title_Solicita = nullptr;
  QAction* Menu_Pendientes = nullptr;
  QAction* Menu_Transito = nullptr;
  QAction* Menu_Procesadas = nullptr;
  QAction* Menu_Anuladas = nullptr;
  QAction* Menu_MonedaOriginal = nullptr;
  QAction* Menu_MonedaNacional = nullptr;
  QToolButton* TipoButton = nullptr;
  QToolButton* Boton_Borrar = nullptr;
  QToolButton* Boton_Historico = nullptr;

 protected:
  void ControlNormal(int key) override;
  void ScrollVValue(int value) override;
  // The kind item of `kind` (one of KindNumbers()).
  virtual QAction* KindItem(int kind) const;
  // The kinds of the menu's six kind items, in menu order.
  virtual std::array<int, kKindItems.size()> KindNumbers() const { return kKindItems; }

  // One searchable column (the field list LoadForm builds). A number with
  // a `name` shows decimals as that Boolean field of the row says.
  void BuildCampus(int kind, const std::string& title, const std::string& field, int length,
                   const std::string& table = {}, const std::string& index = {}, const std::string& key = {},
                   const std::string& shown = {}, int combo_mode = 0, const std::string& name = {});
  // A look-up table of the company's data, kept until CloseLocalFile.
  nuxtor::TNUXTORTable* NewTable(const std::string& name, const std::string& index);
  void CloseLocalFile();
  // LoadForm starts here: no columns, every field of the table visible.
  void ClearCampus();
  // The window's pictures (LoadImageListFromResource).
  const QIcon& Image(size_t index) const;
  // "&Tipo", the drop-down of the kind and status menu; its tool bar action.
  QAction* AddTipoButton(QToolBar* tool_bar);
  // "Boton_Borrar" for the view (a leaf's whose "Transito" view annuls):
  // shown with the pending or in-transit item checked, outside the serials'
  // chooser and training mode; `borrar` in the pending view (tag 0), else
  // "&Anular" (tag 1); disabled until a row is clicked when `disable`.
  void ShowBorrarAnular(const char* borrar, bool disable);

 private:
  void ShowBorrar();
  // Moves `distance` rows from the first row shown (negative: back),
  // advancing the progress bar when `progress`; forward, a key or a click
  // offers to cancel. Answers the rows moved.
  int StepFrom(int distance, bool progress);
  void ShowFromHere();  // the current row becomes the first shown; reads
  TDocumentPager& Pager();  // the pager on the browsed table and page size
  void FirstPage();
  void ShowProgress(const QString& caption, int maximum);

  TKelvoDataModules& modules_;
  std::vector<TNewControl> fields_;  // the searchable fields (AllowField)
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> local_tables_;
  std::vector<QIcon> images_;  // the window's seven pictures
  TDocumentPager pager_;
  int clicked_row_ = -1;
};

// The item browser every document browser opens for "&Detalle documento"
// unless its ItemBrowserOpener replaces it; installed by the library that
// holds it (none: the not-available message).
using TItemBrowserWindow = std::function<void(QWidget* owner, const TItemBrowserSettings& settings)>;
void SetDefaultItemBrowser(TItemBrowserWindow window);
const TItemBrowserWindow& DefaultItemBrowser();

// Registers the browser with the window factory and installs it as the
// document chooser of the document windows.
void RegisterDocumentBrowser(TKelvoDataModules& modules);

// A chooser's run of `Browser`: created over `owner`, `request` applied,
// shown modally; the chosen row and the period browsed.
template <typename Browser, typename Request>
TDocumentBrowserResult ChooseWith(TKelvoDataModules& modules, QWidget* owner, const Request& request) {
  Browser browser(modules, owner);
  browser.Apply(request);
  TDocumentBrowserResult result;
  browser.ShowModule(nullptr, true, "", "");
  if (const RegUnicoOperacion* chosen = browser.Chosen()) result.Chosen = *chosen;
  result.InfoPeriodos = browser.InfoPeriodos;
  return result;
}
