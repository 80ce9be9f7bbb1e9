// "Cargar" and "Reimpresión" of supplier documents: the purchase browser
// set for the window's kind, the chosen document matched against the
// window (purchase_load_rules.h), its lines read, and the totals at once
// when the loaded document is complete enough.
#include <QComboBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/stored_items.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/purchase_load_rules.h"

namespace {

// Leaves a closed period the browser switched to, and opens the entry
// panel again, on every way out of a load or a reprint.
struct TPeriodoGuard {
  TKelvoComprasForm& form;
  // A destructor that lets an exception out ends the program, so a failure to restore the period
  // is caught here.
  ~TPeriodoGuard() {
    form.NoActivePanel = false;
    try {
      form.RestoreHistoryPeriod();
    } catch (const std::exception&) {
      // The tables stay as they are; the next opening reports what fails.
    }
  }
};

// The window's side of the matching.
class TPrompts : public IPurchaseLoadPrompts {
 public:
  // `take` selects the supplier in the window and returns false when that fails; MatchTransaction
  // supplies it.
  explicit TPrompts(std::function<bool(const std::string&)> take) : take_(std::move(take)) {}
  void Warn(const std::string& text) override { MessageDlg(text, mtWarning, mbOK); }
  bool Ask(const std::string& text) override { return MessageDlg(text, mtWarning, mbYes | mbNo) == mrYes; }
  bool TakeSupplier(const std::string& code) override { return take_(code); }

 private:
  std::function<bool(const std::string&)> take_;
};

// The purchasing kinds a user may load from: all, or those whose menu
// entries the user sees.
CheckedType KindsOffered() {
  if (Settings().AllowChargeAllTransaction) return CheckedType{5, 6, 7, 8, 23};
  CheckedType kinds;
  const std::pair<int, const char*> entries[] = {{5, "Menu_OrdenesCompra"},
                                                 {23, "Menu_OrdenServicio"},
                                                 {6, "Menu_Compras"},
                                                 {8, "Menu_NotasProveedor"},
                                                 {7, "Menu_Devolucion_Compras"}};
  // A user who sees only Menu_Compras gets {6}; one who sees none of the entries gets an empty
  // set.
  for (const auto& [kind, entry] : entries)
    if (MenuEntryVisible(entry)) kinds.Include(kind);
  return kinds;
}

}  // namespace

// Goes from choosing a document, through matching it with the window, to reading its lines and, if
// the read says so, opening the totals. Each early return before ReadAndLoadItems leaves the
// window's lines unread from the chosen document.
void TKelvoComprasForm::LoadItems(bool all_kinds) {
  // Cleared before any early return, so a load that is given up cannot leave the value of an
  // earlier one; MatchTransaction sets it again when the match moves lines.
  RebuildDepositos = false;
  if (!EnabledGuardar_Cargar()) return;
  // Created after the permission check, so a load refused there leaves the panel and the period
  // alone. From here on, each return passes through its destructor.
  TPeriodoGuard guard{*this};
  const TKelvoSettings& s = Settings();
  TPurchaseBrowserRequest request;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  request.GotoEnd = true;
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = DeleteGuardadas;
  request.PrivateDocument = !ShareDocument;
  request.SourceName = "Información de " + windowTitle().toStdString();
  request.ActualOperacion = SourceOperacion;
  request.EnabledAll = all_kinds;
  OpcionesDeCarga(all_kinds, request);
  // Comes after OpcionesDeCarga, which assigns both checked sets and would overwrite whatever was
  // put in them earlier.
  LoadOperacionesProcesadas(request.CheckedOpt, request.CheckedStatus);
  const std::optional<RegUnicoOperacion> chosen = ChoosePurchaseDocument(this, request).Chosen;
  // Without the enable-all flag the browser only consults.
  if (!chosen || !all_kinds) return;
  if (ReloadOperation(chosen->NAutoInc, chosen->U_Code)) {
    UsersMessage(42);
    return;
  }
  if (!MatchTransaction(chosen->NAutoInc, chosen->U_Code, chosen->U_Proveedor, chosen->U_Moneda,
                        chosen->U_DepositoSource, chosen->U_DepositoTarget))
    return;
  InsertPlanillaImportacion(chosen->NAutoInc, chosen->U_Code);
  // Stays true through the reading and the totals; the guard sets it back to false when the load
  // ends.
  NoActivePanel = true;
  DisablePanel();
  repaint();
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  if (!trans.FTI_OPERACIONINV.Active())
    trans.TransaccionesDeInventarioOpenFiles(&Modules().SistemaFiles.qzDataBaseI, false);
  // The result decides whether the totals follow. It is kept in a member, and the lines are
  // refreshed and shown in either case.
  ActivarTotalizacion = Stored().ReadAndLoadItems(chosen->Tipo_Document, chosen->NAutoInc, chosen->U_Code, TLoadArguments{});
  RefreshLines();
  UpdateStatusCosto();
  ShowLoadedLines();
  if (!ActivarTotalizacion) return;
  // The totals never run on a closed period's tables.
  RestoreHistoryPeriod();
  // The guard is still alive here, so the period is restored a second time once the totals return.
  PutVentanaDeTotalizacion(false, chosen->NAutoInc, chosen->U_Code);
}

// For a window of kind 6, consulting offers and checks {6} with status 2 checked. Loading offers
// what KindsOffered returns, still checks {6}, and checks status 1. Statuses 1, 2 and 4 can be
// picked in both cases.
void TKelvoComprasForm::OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) {
  request.EnabledOpt = all_kinds ? KindsOffered() : CheckedType{static_cast<int>(SourceOperacion)};
  request.CheckedOpt = CheckedType{static_cast<int>(SourceOperacion)};
  request.EnabledStatus = CheckedType{1, 2, 4};
  request.CheckedStatus = CheckedType{all_kinds ? 1 : 2};
}

// Uses only the document number and source warehouse it is given. Kind, status, supplier and
// currency are read from the stored header, so the unnamed parameters have no effect. Returns
// false only for a refused match.
bool TKelvoComprasForm::MatchTransaction(int32_t autoincrement, const std::string&, const std::string&, int32_t,
                                         int32_t source, int32_t) {
  TChosenPurchase chosen;
  chosen.SourceWarehouse = source;
  {
    nuxtor::TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
    // The inner block ends this guard before the matching, which can open prompts and change the
    // supplier.
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    // A closed table is not searched. Found is then false and the fields below keep their initial
    // values, which MatchPurchaseDocument has to judge.
    chosen.Found = headers.Active() && headers.FindKey({nuxtor::Variant(autoincrement)});
    if (chosen.Found) {
      chosen.Kind = headers.FieldByName("FTI_TIPO")->AsInteger();
      chosen.Status = headers.FieldByName("FTI_STATUS")->AsInteger();
      chosen.Supplier = headers.FieldByName("FTI_RESPONSABLE")->AsString();
      chosen.Currency = headers.FieldByName("FTI_MONEDA")->AsInteger();
    }
  }
  TPurchaseWindowState window;
  window.Kind = SourceOperacion;
  // A list with a single entry counts as having no lines: a count of 1 gives false, 2 gives true.
  // ShowLoadedLines uses the same limit.
  window.HasLines = Lines.Count() > 1;
  window.KeyProveedor = KeyProveedor;
  window.MonedaOperacion = MonedaOperacion;
  window.CodigoMonedaLocal = Settings().CodigoMonedaLocal;
  window.ManageMonedas = Settings().ManageMonedas;
  window.WarehouseVisible = !DepositoSource->isHidden();
  window.DepSource = DepSource;
  window.WarehousesCaption = MenuCaption("Menu_Depositos");
  // Run when the matching takes over the document's supplier. The currency is changed only after
  // the supplier is accepted, and false tells the matching that the selection failed.
  TPrompts prompts([this, &chosen](const std::string& code) {
    if (!SeleccionarProveedor(code)) return false;
    if (Moneda.ComboVisible) {
      // The list has the local currency at 0 and the other at 1. Codes are compared as text, so a
      // document currency of 1 matches a local code of "1" but not "01". The two handlers are then
      // called directly to apply the choice.
      Moneda.ItemIndex = std::to_string(chosen.Currency) == Settings().CodigoMonedaLocal ? 0 : 1;
      ComboMonedasCloseUp();
      GroupMonedaClick();
    }
    return true;
  });
  const TPurchaseMatch match = MatchPurchaseDocument(chosen, window, prompts);
  if (match == TPurchaseMatch::AcceptedMovingLines) RebuildDepositos = true;
  return match != TPurchaseMatch::Refused;
}

// Opens the totals only if the document's header is found by its number; otherwise nothing
// happens. ActiveTotalesDelaTransaccion is true just while the totals handler runs, which lets
// that code tell this call from a plain click.
void TKelvoComprasForm::PutVentanaDeTotalizacion(bool, int autoincrement, const std::string&) {
  {
    nuxtor::TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    ActiveTotalesDelaTransaccion = headers.Active() && headers.FindKey({nuxtor::Variant(autoincrement)});
  }
  // Resets the flag also when the totals handler throws; left on, it would mark the next ordinary
  // click as coming from a load.
  struct TClear {
    bool& flag;
    ~TClear() { flag = false; }
  } clear{ActiveTotalesDelaTransaccion};
  if (ActiveTotalesDelaTransaccion) B_Totalizar013Click();
}

// Replaces both sets: purchases and purchase returns are looked up with status 2, other kinds with
// status 4.
void TKelvoComprasForm::LoadOperacionesForReprint(CheckedType& kinds, CheckedType& statuses) {
  kinds = CheckedType{static_cast<int>(SourceOperacion)};
  const bool final_kind = SourceOperacion == _Compras || SourceOperacion == _DevCompras;
  statuses = CheckedType{final_kind ? 2 : 4};
}

void TKelvoComprasForm::B_ReimpresionClick() {
  // The master password is asked for only when Reimpresion is off. A refusal returns before the
  // guard exists, so nothing is restored.
  if (!Reimpresion && !MasterPassWordTransaction("", false)) return;
  TPeriodoGuard guard{*this};
  const TKelvoSettings& s = Settings();
  TPurchaseBrowserRequest request;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  request.GotoEnd = true;
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = DeleteGuardadas;
  request.PrivateDocument = !ShareDocument;
  request.SourceName = "Reimpresión de " + windowTitle().toStdString();
  request.ActualOperacion = SourceOperacion;
  request.EnabledAll = false;
  request.EnabledOpt = CheckedType{static_cast<int>(SourceOperacion)};
  request.CheckedOpt = request.EnabledOpt;
  request.EnabledStatus = CheckedType{1, 2, 4};
  request.CheckedStatus = CheckedType{2};
  const bool transit = SourceOperacion == _OrdenCompra || SourceOperacion == _NEntregaCompras ||
                       SourceOperacion == _OrdenServicio;
  request.ForceActiveTransito = transit;
  request.InsideReprint = transit;
  // Overrides the checked sets filled in above: for a purchase order the status goes from {2} to
  // {4}, while for a purchase it stays {2}. The enabled sets are unchanged.
  LoadOperacionesForReprint(request.CheckedOpt, request.CheckedStatus);
  const std::optional<RegUnicoOperacion> chosen = ChoosePurchaseDocument(this, request).Chosen;
  if (!chosen) return;
  LoadAndReprintDocumentos(false, chosen->NAutoInc, chosen->U_Code, chosen->Tipo_Document);
}

void TKelvoComprasForm::ShowLoadedLines() {
  // Selects the first line only if none is selected, so an existing selection is kept.
  if (Lines.Count() > 1 && MasterItems->currentRow() < 0) MasterItems->setCurrentRow(0);
  CheckStatusBotones(true, true);
}
