/*
 * Drives the currency screen by filling in the framework form's hooks: FormCreate opens the shared
 * files and names the source, configuration and statistics tables, and later hooks work on the row
 * the source stands on. That row's code, read by GetActiveCode, keys everything else: the
 * statistics row held by Fixed(), the check before a delete and the reports. Statistics travel
 * through DataEstadistics, filled by MoveDataU or GetDataEstadisticas and written back by
 * MoveDataParticular. FormCreate must run before Fixed(), which dereferences the table pointer set
 * there.
 */
#include "masters/monedas_file.h"

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/currency_use.h"
#include "masters/money_master_search.h"

TMonedasFile::TMonedasFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  FormCreate();
}

TMonedasFile::~TMonedasFile() = default;

void TMonedasFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  const int icons[] = {16, 15, 15, 9};
  // Buttons 9 to 12 take icons 16, 15, 15 and 9 in that order; ToolButton1Click acts on tags 9, 10
  // and 11.
  for (int i = 0; i < 4; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  // Emptied first, so that a repeated call does not append the common images twice.
  NormalImages.clear();
  AddCommonImages(Image16x16, 12, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.BancosFiles.BancosOpenFiles();
  modules_.BancosFiles.BancosConfigOpenFiles();
  modules_.ClientesFiles.ClientesOpenFiles(false);
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.ProveedoresFiles.ProveedoresOpenFiles(false);
  // The shared tables are opened above, before their addresses are handed to the form and
  // OpenSource is called.
  F_SourcePersistent = &modules_.BancosFiles.FM_MONEDAS;
  OpenSource("Smoneda");
  F_ConfigSource = &modules_.BancosFiles.FM_MONEDASCONFIG;
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  KeyFixed = '4';
  NameFormFile = LayoutFileName("81");
}

void TMonedasFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // A form that is not to be shown gets no help topic, tag or buttons.
  if (NoShowForm) return;
  RealHelpTopic = 1100;
  SetComponentTag(this, 13);
  LoadBotonesSource(false, true, 13);
}

TFixedRow& TMonedasFile::Fixed() {
  // Built on first use and kept for the life of the screen, so the changed flag set while saving
  // is still there when GrabarRegistro asks for it.
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "4");
  return *fixed_;
}

std::string TMonedasFile::GetActiveCode() {
  // Without an open table or a row the code is empty, and callers have to cope with that; currency
  // 7 answers "7".
  if (!F_Source || !F_Source->Active() || F_Source->IsEmpty()) return {};
  return std::to_string(F_Source->FieldByName("FM_CODE")->AsInteger());
}

std::string TMonedasFile::AssignMonedaLocal() { return {}; }

bool TMonedasFile::BusquedaRegistros() { return MoneyMasterSearch(*this); }

std::string TMonedasFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitMonedas;
  // An index past the configured titles gives an empty title instead of reading outside the list.
  return index < titles.size() ? titles[index] : std::string();
}

int TMonedasFile::GetOrigenMensaje(std::string&) { return 0; }

// --- Load, save, delete ---

void TMonedasFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  // A partial move or an import leaves DataEstadistics as it is.
  if (!full || import) return;
  Fixed().Load(GetActiveCode(), &DataEstadistics);
}

void TMonedasFile::GrabarRegistro() {
  // The answer is dropped on purpose: this clears a flag left by an earlier save, so that the
  // second call reports this save alone.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: the statistics that could not be written.
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TMonedasFile::MoveDataParticular() {
  // The table numbered the currency when its row was posted.
  Fixed().SaveStatistics(Operacion == 1, GetActiveCode(), DataEstadistics);
}

void TMonedasFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  // Tests the pointer instead of calling Fixed(), so a cancel does not build the row object just
  // to forget it.
  if (fixed_) fixed_->Forget();
}

// The code comes from the current row, so this has to run while the source still stands on the
// currency being deleted.
void TMonedasFile::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

void TMonedasFile::GetDataEstadisticas(const std::string& code) {
  // Ignored during an operation, since loading then would overwrite statistics that the save has
  // yet to write.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

bool TMonedasFile::OkAllowDelete(uint8_t flag) {
  bool in_use = true;
  try {
    in_use = CurrencyInUse(GetActiveCode(), Settings().CodigoMonedaLocal, modules_.InventarioFiles.FI_INVENTARIOS,
                           modules_.ClientesFiles.FC_CLIENTE, modules_.ProveedoresFiles.FP_PROVEEDOR);
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  // With flag 0 the answer is given silently; other values also tell the user why the delete is
  // refused.
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// --- The own buttons ---

void TMonedasFile::ShowReport(const char* launcher, int mode) {
  TWindowRequest request;
  request.ClassName = launcher;
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 17;
  request.Owner = this;
  // The launcher receives the current currency's code as its selection, empty when there is no
  // row.
  request.Properties = {
      {"SourceReporte", mode}, {"ActivarMonedas", QString::fromStdString(GetActiveCode())}, {"InsideModule", true}};
  ShowRegisteredWindow(request);
}

void TMonedasFile::ToolButton1Click(QObject* sender) {
  try {
    switch (ComponentTag(sender)) {
      case 9: ActiveEstadisticas(false, 21); break;
      case 10: ShowReport("TKelvoSelectReportesVentasForm", 0); break;
      case 11: ShowReport("TKelvoSelectReportesComprasForm", 3); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterMonedasFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // Nothing is built at registration: each request creates a new window with the requester as its
  // parent.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TMonedasFile(modules, request.Owner);
  };
  RegisterWindowClass("TMonedasFile", std::move(window_class));
}
