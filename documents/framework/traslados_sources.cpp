// The item editor and its source documents: the load-from panel
// ("Tipo de Operación a cargar"), loading the lines of a sales document
// chosen in the sales browser, the consumption of the sources when the
// document is posted or parked (inside the posting's transaction), and
// "Consolidar".
#include <algorithm>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/source_consumption.h"
#include "documents/framework/stored_items.h"
#include "printing/windows/reportes_progress_form.h"

namespace {

// Position read in both PedidosItem and ComprasItem of the user's options; the two loaders take
// AllowShareDocument from it.
constexpr size_t kShareFlag = 22;

// The window's side of a consumption.
class TConsumer : public ISourceConsumer {
 public:
  // Holds only a reference, so a consumer must not outlive its window; CheckPreviousLoad builds
  // one on the stack for a single call.
  explicit TConsumer(TKelvoTrasladosForm& window) : w_(window) {}
  bool IsOrdenCompra(bool& remove_orden, int index, bool whole) override {
    return w_.IsOrdenCompra(remove_orden, index, whole);
  }
  void ShowProgress(int maximum, int position) override { w_.ActiveProgressBar(maximum, position, ""); }
  void HideProgress() override { w_.PanelProgress->hide(); }
  bool DeleteTransaccion(const TConsumoOrigen& s) override {
    // Starts false, so the answer is true only when the stored-document code sets it.
    bool ok = false;
    w_.Stored().DeleteTransaccion(static_cast<TOpInventario>(w_.SourceOperacion), s.Code, s.AutoIncOrigen, s.Documento,
                                  s.Cantidad, s.Linea, s.Whole, ok, s.RemoveOrden, s.UsaSeriales, s.OrigenTrans,
                                  s.Cargada);
    return ok;
  }

 private:
  TKelvoTrasladosForm& w_;
};

}  // namespace

// ---- Consumption ---------------------------------------------------------------

bool TKelvoTrasladosForm::IsOrdenCompra(bool& RemoveOrden, int index, bool whole) {
  // The index counts entries of Lines, and at() throws when it is out of range. An entry without
  // an Item answers false and leaves RemoveOrden as it was.
  const RegItemsProducto* line = Lines.Entries.at(static_cast<size_t>(index)).Item.get();
  if (line == nullptr) return false;
  return TSourceConsumption::IsOrdenCompraBase(SourceOperacion, *line, whole, RemoveOrden, DeleteAfterLoadPartial);
}

bool TKelvoTrasladosForm::CheckPreviousLoad() {
  // The walk over the lines belongs to TSourceConsumption; through the consumer it calls back into
  // this window for progress, the order test and the deletion of a source.
  TConsumer consumer(*this);
  return TSourceConsumption::CheckPreviousLoad(DeleteAfterLoad, DeleteAfterLoadPartial, SourceOperacion,
                                               Lines.Entries, consumer);
}

// ---- The load-from panel ---------------------------------------------------------

void TKelvoTrasladosForm::ActivePanelCarga(int mode) {
  // Must come first: disabling the focused widget takes its focus away, and B_AceptarV001Click
  // needs the old one to give it back.
  FleteFocus = QApplication::focusWidget();
  // The panel is not a modal dialog, so the rest of the window is disabled by hand.
  // B_AceptarV001Click enables the same menus and parts again; a part added to one list must be
  // added to the other.
  for (QAction* menu : MainMenu->actions()) menu->setEnabled(false);
  for (QWidget* part : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(MasterItems), PanelTools,
                        PanelEncabezado})
    part->setEnabled(false);
  RadioCompras->setText(QString::fromStdString(
      "Transacciones de " + MenuEntryCaption(mode == 0 ? "Menu_Inventario" : kMenuCompras)));
  RadioVentas->setText(QString::fromStdString("Transacciones de " + MenuEntryCaption(kMenuVentas)));
  PanelTipo->setProperty("Tag", mode);
  PanelTipo->setAutoFillBackground(true);
  // The size has to be settled before centring: a window 1000 wide with a panel of 300 puts it at
  // x = 350.
  PanelTipo->adjustSize();
  PanelTipo->move((width() - PanelTipo->width()) / 2, (height() - PanelTipo->height()) / 2);
  PanelTipo->show();
  PanelTipo->raise();
  // Enabled before the focus is set, since a disabled button cannot take it.
  B_AceptarV001->setEnabled(true);
  B_CancelarV002->setEnabled(true);
  B_AceptarV001->setFocus();
}

void TKelvoTrasladosForm::B_AceptarV001Click(QObject* sender) {
  for (QAction* menu : MainMenu->actions()) menu->setEnabled(true);
  for (QWidget* part : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(MasterItems), PanelTools,
                        PanelEncabezado})
    part->setEnabled(true);
  PanelTipo->hide();
  B_AceptarV001->setEnabled(false);
  B_CancelarV002->setEnabled(false);
  // Any other sender only closes the panel; the window is already usable again at this point, so a
  // load starts from an enabled window.
  if (sender == B_AceptarV001) {
    int choice = 0;
    // Tests isHidden() and not isVisible(), because the panel is already hidden and every radio in
    // it would count as not visible. The Tags are added up, so at most one shown radio may be
    // checked: Tags 1 and 2 together would give 3 and load a purchase. With none checked the
    // choice stays 0 and nothing is loaded.
    for (QRadioButton* radio : {RadioCompras, RadioVentas, RadioCompraReal})
      if (radio->isChecked() && !radio->isHidden()) choice += radio->property("Tag").toInt();
    switch (choice) {
      case 1: LoadItems(true); break;
      case 2: LoadOperacionesDeVenta(); break;
      case 3: LoadOperacionesDeCompra(); break;
      default: break;
    }
  }
  // The load may have disabled or hidden the widget that had the focus, hence the checks.
  if (FleteFocus != nullptr && FleteFocus->isEnabled() && FleteFocus->isVisible()) SetFocusHInt(FleteFocus);
}

// ---- Loading a sales document -----------------------------------------------------

std::optional<RegUnicoOperacion> TKelvoTrasladosForm::ChooseSalesDocument(const TDocumentBrowserRequest& request,
                                                                          bool force_transito) {
  // An opener installed here answers in place of the window's own browser form.
  if (const TDocumentBrowserOpener& replaced = SalesDocumentBrowser()) return replaced(this, request).Chosen;
  TKelvoInfoOperacionesVentasForm browser(Modules(), this);
  browser.Apply(request);
  browser.ForceActiveTransito = force_transito;
  browser.ShowModule(nullptr, true, "", "");
  // Returned by value, so the result does not depend on the local browser, which is destroyed on
  // return.
  if (const RegUnicoOperacion* chosen = browser.Chosen()) return *chosen;
  return std::nullopt;
}

void TKelvoTrasladosForm::RestoreHistoryPeriod() {
  TKelvoSettings& s = Settings();
  // An empty prefix means no history period is being browsed. The prefix is cleared below, so a
  // second call, as happens after a reprint, does nothing.
  if (s.PREFIXHISTORICO.empty()) return;
  // The settings go back to the current period before the tables are closed and reopened.
  s.HISTORIADATAPATH = s.DATAPATH;
  s.PREFIXHISTORICO.clear();
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  trans.TransaccionesDeInventarioCloseFiles();
  trans.TransaccionesDeInventarioOpenFiles(&Modules().SistemaFiles.qzDataBaseI, false);
}

namespace {

// The final step of a load from another area's document, on every path
// out: flags cleared, the period browsed given back.
struct TSourceLoadEnd {
  // References to the window's own flags, so the destructor resets them there and not in copies.
  bool& null_depositos;
  bool& no_active_panel;
  bool& loading_pedido;
  std::function<void()> restore;
  ~TSourceLoadEnd() {
    null_depositos = false;
    no_active_panel = false;
    loading_pedido = false;
    // An exception leaving a destructor would end the program. The flags are cleared first, so
    // they are reset even when the restore fails.
    try {
      restore();
    } catch (const std::exception&) {
      // The tables stay as they are; the next opening reports what fails.
    }
  }
};

}  // namespace

void TKelvoTrasladosForm::LoadOperacionesDeVenta() {
  // Built before the flags are set, so that no way out of the method can leave them on.
  TSourceLoadEnd end{NullDepositosOrigen, NoActivePanel, LoadingPedidoFromC, [this] { RestoreHistoryPeriod(); }};
  NullDepositosOrigen = true;
  const TKelvoSettings& s = Settings();
  TDocumentBrowserRequest request;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  LoadingPedidoFromC = true;
  request.AllowShareDocument = UserOptions().PedidosItem[kShareFlag];
  request.AllowDelete = false;
  request.ActualOperacion = _Ventas;
  request.SourceName = "Información de " + MenuEntryCaption(kMenuVentas);
  request.PrivateDocument = !ShareDocument;
  request.EnabledAll = true;
  request.EnabledOpt = CheckedType{9, 10, 11, 12, 13, 14};
  // Of the six kinds offered only 10 starts checked, and of the two statuses only 4.
  request.CheckedOpt = CheckedType{10};
  request.EnabledStatus = CheckedType{2, 4};  // "Procesadas", "Transito"
  request.CheckedStatus = CheckedType{4};
  // The lines are read while the flags are still set and the browsed period is still open; both
  // are undone only when the method ends.
  if (const std::optional<RegUnicoOperacion> chosen = ChooseSalesDocument(request, true)) LoadChosenSource(*chosen);
}

void TKelvoTrasladosForm::LoadOperacionesDeCompra() {
  // LoadingPedidoFromC is cleared at the end as after a sales document: a
  // flag left set would price the next load of this window as an order's.
  TSourceLoadEnd end{NullDepositosOrigen, NoActivePanel, LoadingPedidoFromC, [this] { RestoreHistoryPeriod(); }};
  NullDepositosOrigen = true;
  LoadingPedidoFromC = true;
  const TKelvoSettings& s = Settings();
  TPurchaseBrowserRequest request;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  request.GotoEnd = true;
  request.HidePendientes = true;
  request.AllowShareDocument = UserOptions().ComprasItem[kShareFlag];
  request.AllowDelete = false;
  request.ActualOperacion = _Compras;
  request.SourceName = "Información de Compras";
  request.PrivateDocument = !request.AllowShareDocument;
  request.EnabledAll = false;
  request.EnabledOpt = CheckedType{6, 8};
  // Kind 6 starts checked and 8 is only offered; the status starts at 2, where the sales load
  // starts at 4.
  request.CheckedOpt = CheckedType{6};
  request.EnabledStatus = CheckedType{2, 4};  // "Procesadas", "Transito"
  request.CheckedStatus = CheckedType{2};
  if (const std::optional<RegUnicoOperacion> chosen = ChoosePurchaseDocument(this, request).Chosen)
    LoadChosenSource(*chosen);
}

void TKelvoTrasladosForm::LoadChosenSource(const RegUnicoOperacion& chosen) {
  // A true answer for this key and number refuses the load before any line is read.
  if (ReloadOperation(chosen.NAutoInc, chosen.U_Code)) {
    UsersMessage(42);
    return;
  }
  // Set before DisablePanel and not cleared here: the caller's TSourceLoadEnd does it, so call
  // this only with one in scope.
  NoActivePanel = true;
  DisablePanel();
  // Paints at once, because the read that follows keeps the event loop from doing it.
  repaint();
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  if (!trans.FTI_OPERACIONINV.Active())
    trans.TransaccionesDeInventarioOpenFiles(&Modules().SistemaFiles.qzDataBaseI, false);
  TLoadArguments arguments;
  arguments.ConvertDescarga = true;
  Stored().ReadAndLoadItems(chosen.Tipo_Document, chosen.NAutoInc, chosen.U_Code, arguments);
  RefreshLines();
  UpdateStatusCosto();
  // One entry alone is not taken as a line, just as B_ConsolidarClick works with the count less
  // one. A row that is already current is kept.
  if (Lines.Count() > 1 && MasterItems->currentRow() < 0) MasterItems->setCurrentRow(0);
  CheckStatusBotones(true, true);
}

// ---- Consolidar --------------------------------------------------------------------------

void TKelvoTrasladosForm::B_ConsolidarClick() {
  const int entries = Lines.Count();
  TKelvoReportesProgressForm progress(this);
  // With 5 entries the maximum is 4. With a single entry it would be 0, which a progress bar shows
  // as a busy indicator, so 1 is the least.
  progress.ProgressBar1->setMaximum(std::max(entries - 1, 1));
  progress.LabelCaption->setText(QString::fromStdString(TSourceConsumption::ConsolidandoText(entries - 1)));
  progress.show();
  MasterItems->setUpdatesEnabled(false);
  {
    // On every path out: painting back, the list redrawn, the entry panel
    // closed, the progress window freed.
    struct TFinally {
      // Declared after the progress window and so destroyed before it, which keeps this reference
      // valid.
      TKelvoTrasladosForm& w;
      TKelvoReportesProgressForm& progress;
      ~TFinally() {
        // Painting comes back before the redraw, so the refreshed list can show.
        w.MasterItems->setUpdatesEnabled(true);
        w.RefreshLines();
        w.DisablePanel();
        progress.CloseFormProgress = true;
        progress.close();
      }
    } finally{*this, progress};
    TSourceConsumption::Consolidar(Lines, ItemsSeriales, ItemsCompuesto,
                                   [&progress](int line) { progress.ProgressBar1->setValue(line + 1); });
  }
  // Only after the block above, whose end has redrawn the list.
  MasterItems->setCurrentRow(0);
  UpdateStatusCosto();
}
