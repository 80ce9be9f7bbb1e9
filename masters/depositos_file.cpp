/*
 * Runs the warehouse master screen on top of the shared master form. FormCreate points the
 * framework at the warehouse table, its configuration and the fixed-row table; the overrides then
 * add the warehouse's own steps to load, save, cancel and delete. The statistics go through one
 * TFixedRow, keyed by the code of the current warehouse row, with DataEstadistics as the copy in
 * memory. The product list puts a record filter on the shared product table for as long as its
 * method runs and opens a browser over it.
 */
#include "masters/depositos_file.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/info_form.h"
#include "masters/master_in_use.h"
#include "masters/master_screen_parts.h"

TDepositoFile::TDepositoFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  // A virtual call inside a constructor runs this class's version, so a derived class would not
  // get its own FormCreate from here.
  FormCreate();
}

TDepositoFile::~TDepositoFile() = default;

void TDepositoFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "DEPOSITOS";
  LocalCaption = MenuCaption("Menu_Depositos");
  const int icons[] = {11, 15, 16, 18, 9};
  // Fills positions 9 to 13: 9 gets 11, 10 gets 15, 11 gets 16, 12 gets 18 and 13 gets 9.
  for (int i = 0; i < 5; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 13, NormalImages);
  RealHelpTopic = 10500;
  TSistemaFiles& sf = modules_.SistemaFiles;
  // The files are opened before the source pointers are set and OpenSource runs on them.
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.InventarioFiles.InventarioConfigOpenFiles();
  // The sources point at members of modules_ and are not owned here, so the modules must outlive
  // the window.
  F_SourcePersistent = &modules_.InventarioFiles.FDP_DEPOSITO;
  OpenSource("Sdepositos");
  F_ConfigSource = &modules_.InventarioFiles.FDP_DEPCONFIG;
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  // Must agree with the "3" that Fixed() passes to TFixedRow.
  KeyFixed = '3';
  LocalMasterKey = "FDP_CODIGO";
  KeyFieldName = "FDP_DESCRIPCION";
  UniqIndexKey = "FDP_KEYDESCRIPCION";
  NameFormFile = LayoutFileName("02");
  PanelProgress = MakeProgressPanel(this, "Espere Clasificando  ...", LabelUpdate, ProgressBar1);
}

void TDepositoFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  if (NoShowForm) return;
  RealHelpTopic = 10500;
  SetComponentTag(this, 11);
  LoadBotonesSource(false, true, 11);
}

TFixedRow& TDepositoFile::Fixed() {
  // Made on first use because it dereferences F_SourceFix, which FormCreate sets; it must not be
  // called earlier.
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "3");
  return *fixed_;
}

std::string TDepositoFile::GetActiveCode() {
  // An empty result stands for "no current warehouse"; GetDataEstadisticas stops on it.
  if (!F_Source || !F_Source->Active() || F_Source->IsEmpty()) return {};
  return std::to_string(F_Source->FieldByName("FDP_CODIGO")->AsInteger());
}

std::string TDepositoFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitDepositos;
  return index < titles.size() ? titles[index] : std::string();
}

int TDepositoFile::GetOrigenMensaje(std::string&) { return 0; }

// --- Load, save, delete ---

void TDepositoFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  // On an import or a partial move DataEstadistics stays as it is, so figures in memory are not
  // overwritten from the table.
  if (!full || import) return;
  Fixed().Load(GetActiveCode(), &DataEstadistics);
}

void TDepositoFile::GrabarRegistro() {
  // Drops what an earlier save may have left, so the test after the commit speaks of this save
  // alone. If the framework's save raises, that test is not reached.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: the statistics that could not be written.
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TDepositoFile::MoveDataParticular() {
  // The table numbered the warehouse when its row was posted.
  const std::string code = GetActiveCode();
  // The code is read once and serves both calls, so the statistics and the images are filed under
  // the same warehouse.
  Fixed().SaveStatistics(Operacion == 1, code, DataEstadistics);
  MoveImagenes(code);
}

void TDepositoFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  // Tests the pointer instead of calling Fixed(), which would create the object just to forget it.
  if (fixed_) fixed_->Forget();
}

// Takes the code from the current row, so it has to run while the warehouse being deleted is still
// that row.
void TDepositoFile::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

void TDepositoFile::GetDataEstadisticas(const std::string& code) {
  // Loading replaces DataEstadistics, which MoveDataParticular later writes, so it is done only
  // while Operacion is 0.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

// With `flag` 0 the answer for a warehouse in use comes without message 4; a failed check is
// reported whatever the flag.
bool TDepositoFile::OkAllowDelete(uint8_t flag) {
  bool in_use = true;
  try {
    in_use = WarehouseHasStock(modules_.InventarioFiles.FT_INVDEPO, F_Source->FieldByName("FDP_CODIGO")->AsInteger());
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// --- The own buttons ---

void TDepositoFile::ToolButton1Click(QObject* sender) {
  try {
    switch (ComponentTag(sender)) {
      case 9: ActiveProductos(); break;
      case 10: {
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesInvForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = 17;
        request.Owner = this;
        request.Properties = {{"SourceReporte", 7},
                              {"ActivarDepositos", QString::fromStdString(TitleInfo)},
                              {"ActivarCodeDepositos", QString::fromStdString(GetActiveCode())},
                              {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 11: ActiveEstadisticas(false, 14); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

// Runs for each product the table tests, so the bar counts products examined, not accepted.
// Without a predicate every product is rejected.
void TDepositoFile::FilterXDepositos(nuxtor::TDataSet& dataset, bool& accept) {
  if (ProgressBar1 != nullptr) ProgressBar1->setValue(ProgressBar1->value() + 1);
  accept = products_ != nullptr && products_->Accept(dataset);
}

void TDepositoFile::ActiveProductos() {
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const std::string description = F_Source->FieldByName("FDP_DESCRIPCION")->AsString();
  // An empty table still gets a maximum of 1, because a range of 0 to 0 turns a QProgressBar into
  // a busy indicator.
  ProgressBar1->setRange(0, std::max(1, products.RecordCount()));
  ProgressBar1->setValue(0);
  ShowProgressPanel(this, PanelProgress);
  // Declared before the predicate and the guard, so it is destroyed after them: the guard goes
  // first, then the predicate, and last the panel is hidden and the pointer cleared. This holds on
  // an exception too.
  struct TCleanUp {
    TDepositoFile& window;
    ~TCleanUp() {
      window.PanelProgress->hide();
      window.products_ = nullptr;
    }
  } clean_up{*this};
  TWarehouseProducts predicate(modules_.InventarioFiles.FT_INVDEPO, F_Source->FieldByName("FDP_CODIGO")->AsInteger());
  products_ = &predicate;
  // Taken before the handler and the filter switch are changed, so that it sees the table as it
  // was.
  TTableStateGuard guard(products);
  products.SetOnFilterRecord([this](nuxtor::TDataSet& dataset, bool& accept) { FilterXDepositos(dataset, accept); });
  products.SetFiltered(true);
  // The product browser takes the record filter over; its stock column
  // counts this warehouse only.
  TWindowRequest request;
  request.ClassName = "TKelvoInfoInventarioForm";
  request.Subsystem = 16;
  request.Owner = this;
  request.Properties = {{"_Filtered", QStringLiteral("FI_DEPOSITOS  = True")},
                        {"Title", QString::fromStdString(description)},
                        {"DepositoActivoInfo", QString::number(F_Source->FieldByName("FDP_CODIGO")->AsInteger())}};
  // The predicate is a local, so products_ is usable only while this call runs.
  ShowRegisteredWindow(request);
}

void RegisterDepositoFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // Each request builds a new window with request.Owner as its parent.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TDepositoFile(modules, request.Owner);
  };
  RegisterWindowClass("TDepositoFile", std::move(window_class));
}
