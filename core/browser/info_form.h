// TKelvoInfoForm: the record browser, the browse, search and lookup window
// over one table that master files, documents and reports open to let the
// user pick a record. The window is thin: TBrowserRows decides columns and
// formats rows, TBrowserSearch the index, ranges and terms; the window wires
// the list, header, scroll bar, search box and tool bar to them.
//
// Calling protocol: create; set SourceName, TableSource and as needed
// TablePersistent, AllowField, SourceFieldOrigen, ActiveMascara,
// ActiveIndexInfo, ActivePrefijo, SpecialRecFile, GotoEnd, NoDetail,
// _NoVisible; InitForm(this) and, when true, LoadRegister(true); exec();
// read RecFile (empty: nothing chosen), RectText, NameIndex, StringExit.
//
// The list shows MaxItem rows read on demand; the scroll bar's value is the
// 0-based number of the first record shown and only its release moves the
// table. In SQL-result mode the list holds every row of the result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QSize>
#include <QString>
#include <QStringList>

#include "core/widgets/eform.h"
#include "core/widgets/new_control.h"
#include "core/browser/browser_hooks.h"
#include "core/browser/browser_rows.h"
#include "core/browser/browser_search.h"
#include "core/statistics_record.h"

class QComboBox;
class QFrame;
class QIcon;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QScrollArea;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TBrowserListModel;
class TInterruptProbe;
class TKelvoDetalleInfoForm;
class TSistemaFiles;
namespace nuxtor {
class TNUXTORQuery;
class TNUXTORTable;
}  // namespace nuxtor

// Where the SQL search runs: set on the query before it opens, released after.
struct TBrowserQuerySession {
  std::function<void(nuxtor::TNUXTORQuery& query, nuxtor::TNUXTORTable& table)> Prepare;
  std::function<void()> Release;
};
// Installed by the program once its data modules exist; without one the
// query runs on the browsed table's own database and session.
void SetBrowserQuerySession(TBrowserQuerySession session);
const TBrowserQuerySession& BrowserQuerySession();

// The program's SQL session: local data runs in the local query session
// (temporary files in TMPPATH) on the data folder; server data in the
// company's session and database.
void InstallBrowserQuerySession(TSistemaFiles& sistema);

// Installs the record browser as the shell's record chooser.
void RegisterInquiryWindows();

// The header drawn on ColorTitleMaster in white (TitulosDrawSection).
class TBrowserHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TBrowserHeader(QWidget* parent);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
};

class TKelvoInfoForm : public TEForm, public TBrowserHooks {
  Q_OBJECT

 public:
  explicit TKelvoInfoForm(QWidget* parent = nullptr);
  ~TKelvoInfoForm() override;

  // ---- Caller fields.
  QString SourceName;
  nuxtor::TNUXTORTable* TableSource = nullptr;
  nuxtor::TNUXTORTable* TablePersistent = nullptr;
  const std::vector<TNewControl>* AllowField = nullptr;
  std::string SourceFieldOrigen;
  std::string ActiveMascara;
  std::string ActivePrefijo;
  std::string ActiveIndexInfo;
  bool ActivarRegistros = false;
  int SpecialRecFile = 0;
  bool GotoEnd = false;
  bool NoDetail = false;
  bool _NoVisible = false;
  int ActiveMinWidth = 50;

  // ---- Results.
  std::string RecFile;
  std::string RectText;
  std::string NameIndex;
  std::string StringExit;

  // ---- State read by leaves and tests.
  int ActualRecordCount = 0;
  uint8_t ActiveSQLQuery = 0;  // 0 table mode, 1 SQL-result mode
  QStringList SqlFields;
  bool LockedHasMade = false;
  bool FirstFilter = false;
  int ActualRegistros = 0;
  std::string InternalCampo;
  bool CanUseFilter = false;
  bool OldActive = false;
  bool InTextSearch = false;
  int ButtonTools = 0;
  std::string InfoPeriodos;  // the closed period browsed, when one is
  // Closes (false) or opens (true) the document tables around a change of
  // period; set by the leaves that browse them.
  std::function<void(bool open)> DocumentTables;

  // ---- Operations.
  bool InitForm(QWidget* window);
  virtual void LoadRegister(bool append_rows);
  void InicializarGrid();
  void ReviewScroll();
  int GetActualRecordCount() const { return ActualRecordCount; }
  void UpdateStatusTotal(int count);
  std::string FindTitleInfo(std::string_view field_name, int mode) const { return rows_.FindTitleInfo(field_name, mode); }
  void CleanGridDatos(bool clear, bool enabled);
  void DisabledLocked();
  void DisplayPanel(bool show);
  bool ProcesoInterrumpido();
  virtual void RefrescarDisplay();
  virtual void AsignarLengthArray(int rows) { rows_.AsignarLengthArray(rows); }
  virtual void MoveLastRegistro();
  virtual void ReadRecord(bool append_rows, int start);
  virtual void BusquedaButton1Click(QObject* sender) { ActivarFields(sender, true); }
  virtual void SalirButtonClick() { CloseWindow(); }
  virtual void SalirDetalleButtonClick();
  virtual void ItemsButtonClick(QObject*) {}
  virtual void ItemsDetalleButtonClick(QObject* sender);
  virtual std::string TitModule(int) { return {}; }
  virtual std::string AssignMonedaLocal() { return "Bolívares."; }
  virtual std::string GetNameIndexActivo() { return search_.GetNameIndexActivo(); }
  virtual void SelectIndexClick(int entry);
  virtual void LoadIndices() { search_.LoadIndices(); }
  virtual void LoadOthersButtons(QWidget*, QToolBar*, bool) {}
  // A leaf's own tool button (LoadOthersButtons): its text under its icon.
  static QToolButton* AddToolButton(QToolBar* tool_bar, const char* name, const QString& caption,
                                    const QString& hint, const QIcon& icon);
  virtual void ApplyDetailRange();
  virtual void ActivarFields(QObject* component, bool append_rows);
  virtual void LoadImageListFromResource();
  void ClickSeleccionarIndice(QObject* component) { ActivarFields(component, ActivarRegistros); }
  void CreateButtons(QWidget* window, QToolBar* tool_bar, bool lookup);
  void ActivarOtroIndice();
  void ActivePanelProgreso(bool show);
  // Chooses the selected row (double click, Enter on the list).
  virtual void ListItemsDblClick();
  // Switches the browser to the history tables of a closed period the user
  // chooses, or back to the current period when none is chosen while one
  // is active; then searches again.
  void ActivarHistorico(QObject* sender);
  // Leaf hooks after switching to and from a closed period.
  virtual void ActiveProcesadas() {}
  virtual void DeActiveProcesadas() {}
  // ---- The leaves' detail menu: record detail, statistics, text messages
  // and the master record in its layout.
  std::string SourceTitle;       // the current row's title (statistics caption)
  std::string _IndexFixed;       // FX_TIPO of the browsed master in SFixed
  std::string _FixedFieldName;   // the browsed field that holds FX_CODIGO
  TStatisticsRecord ViewEstadistic;
  std::string _Filtered;         // the filter the caller gave
  int32_t _Color = 0;
  nuxtor::TNUXTORTable* FixedTable = nullptr;          // the data module's SFixed (not owned)
  TKelvoDetalleInfoForm* KelvoDetalleInfoForm = nullptr;  // the leaf's detail window (not owned)
  // Whether the detail menu has an item with that tag.
  bool SearchInDetalle(int tag) const;
  // Fills the detail window with the current row's configured fields;
  // false without a detail window or without AllowField.
  bool CreateEditComponent();
  // The statistics window over the current row's figures, NComp + 1 kinds.
  void ShowEstadisticas(int ncomp, bool hide_decimal);
  // ViewEstadistic of the current row (zeros when SFixed has no row).
  virtual void LoadDataEstadistica();
  // The record's phones for text messages ("caption@phone" + TAB each);
  // empty after a message when messages are off or there is no phone.
  std::string OkMensajeria(char letter);
  // The composer over `phones` (nothing for an empty list).
  void EnviarMensajesDeTexto(const std::string& phones);
  // The message origin (0 customers, 1 suppliers, 2 sellers); `code`
  // takes the record's code.
  virtual int GetOrigenMensaje(std::string& code) {
    code.clear();
    return 0;
  }
  // Adds "Visualizar Forma" (tag 1500) to `target`'s detail menu; its click
  // reaches this browser's ItemsButtonClick.
  void LoadVisualizarForma(TKelvoInfoForm& target);
  // The master record `code` in the layout of `kind` ('9', 'A', 'B').
  void LoadFichaMaestra(char kind, const std::string& code);

  // Runs the search with the search box's text, as Enter there does.
  void SearchText(const QString& text);
  std::string ConstruirQueryText() const;
  void ConstruirQuery();
  // Rows of the SQL result, at most 1000.
  int MaxLenQueryAllow() const;

  TBrowserRows& Rows() { return rows_; }
  TBrowserSearch& Search() { return search_; }
  TInterruptProbe& Probe() { return *probe_; }
  int FirstShown() const;  // 0-based number of the first record shown

  // ---- Components (by their object names).
  QToolBar* ToolBar1 = nullptr;
  QLabel* SearchBand = nullptr;  // the band title "Busqueda :"
  QComboBox* TextSearch = nullptr;
  QScrollArea* ScrollBoxTitle = nullptr;
  TBrowserHeader* Titulos = nullptr;
  QListView* ListItems = nullptr;
  QScrollBar* ScrollV = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QLabel* PanelHint = nullptr;
  QFrame* PanelProgress = nullptr;
  QLabel* LabelUpdate = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QMenu* MenuButtom = nullptr;
  QMenu* ToolMenu = nullptr;
  QTimer* TimerPanel = nullptr;
  QToolButton* SalirButton = nullptr;
  QToolButton* DetalleButton = nullptr;
  QToolButton* BusquedaButton = nullptr;
  std::unique_ptr<nuxtor::TNUXTORQuery> qzQuery;

  int MaxItem() const { return rows_.MaxItem; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  // The keys of the table mode (Page Up, Page Down, End, Home, arrows).
  virtual void ControlNormal(int key);
  // The scroll bar's value changed by the user.
  virtual void ScrollVValue(int value);
  bool MovingScroll() const { return moving_scroll_; }
  void SetScrollSilently(int value);
  void Repaint();

 private:
  friend class TBrowserListModel;
  friend class TBrowserDelegate;
  void FormShow();
  void FormClose();
  void BuildHeader();
  bool FormKeyDown(int key);
  void ControlSql(int key);
  void ScrollTo(int first);
  void ScrollVAction(int action);
  bool BusquedaSQL();
  void FilterComodin(nuxtor::TDataSet& dataset, bool& accept);
  void DisplayRowsSQL();
  void StartSearch();
  void SetSearchBandTitle(const QString& caption);
  void ApplyFilterMode(const std::string& text);

  TBrowserRows rows_;
  TBrowserSearch search_;
  TBrowserListModel* model_ = nullptr;
  std::unique_ptr<TInterruptProbe> probe_;
  TWildcardTerms terms_;
  bool moving_scroll_ = false;  // the window sets the bar itself
  bool filter_released_ = false;  // the user stopped the wildcard's first pass
  bool closing_done_ = false;
};
