/*
 * Runs the card master screen by binding the shared record framework to the card table and adding
 * two things of its own: a withholding range table held in a field of the card row, and a
 * statistics row kept under the fixed letter C. Loading a record fills the range-table editor and
 * the statistics. On a save MoveInsideData puts the editor's table into the row, while the
 * statistics wait for MoveDataParticular, when the card has its code. The editor's HasShow and
 * imported_table_ together decide whether the table is written at all.
 */
#include "masters/tarjetas_file.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QCheckBox>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/money_master_search.h"

namespace {
constexpr const char* kTablaField = "FTJ_TABLADEIMPUESTO";
}

TTarjetasFile::TTarjetasFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  // A virtual call in a constructor reaches this class's FormCreate, not that of a class derived
  // from it.
  FormCreate();
}

TTarjetasFile::~TTarjetasFile() = default;

void TTarjetasFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "TARJETAS";
  LocalCaption = SinAmpersand(MenuCaption("Menu_Tarjetas"), false) + " ";
  const int icons[] = {33, 15, 16, 18, 9};
  // Positions 9 to 13 follow the standard images 0 to 8. Icon 33 therefore belongs to tag 9, the
  // first case in ToolButton1Click, and the last icon lands on 13, the number given to
  // AddCommonImages.
  for (int i = 0; i < 5; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 13, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.ClientesFiles.ClientesOpenFiles(false);
  modules_.ClientesFiles.ClientesConfigOpenFiles();
  F_SourcePersistent = &modules_.ClientesFiles.FTJ_TARJETA;
  OpenSource("Starjetas");
  F_ConfigSource = &modules_.ClientesFiles.FTJ_TARJETACONFIG;
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  // Must stay the same letter that Fixed() passes to TFixedRow.
  KeyFixed = 'C';
  KeyFieldName = "FTJ_DESCRIPCION";
  UniqIndexKey = "FTJ_KEYDESCRIPCION";
  LocalMasterKey = "FTJ_CODIGO";
  NameFormFile = LayoutFileName("06");
}

void TTarjetasFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // Under NoShowForm the editor is not built and Retenciones stays null, which CancelarOtros
  // allows for.
  if (NoShowForm) return;
  RealHelpTopic = 31500;
  SetComponentTag(this, 15);
  LoadBotonesSource(false, true, 15);
  Retenciones = new TKelvoComisionesVolumenForm(this);
  Retenciones->RealHelpTopic = 31750;
  Retenciones->SetTabCaption("Retención I.S.L.R.");
  if (auto* tabs = Retenciones->findChild<QTabWidget*>("TabControl1")) tabs->setToolTip("Tabla de Retención de I.S.L.R.");
  // Withholding is entered as a percentage only, so the mode is set here and its check box hidden
  // to keep the user from switching it.
  Retenciones->Editor().CheckPorcentaje = true;
  if (auto* check = Retenciones->findChild<QCheckBox*>("CheckPorcentaje")) check->hide();
  Retenciones->SetResultTitle("% Retención");
  if (auto* result = Retenciones->findChild<QTableWidget*>("ArrayResult")) result->setToolTip("Indique % de retención");
}

TFixedRow& TTarjetasFile::Fixed() {
  // Built on first use because F_SourceFix is set only in FormCreate. The same object then serves
  // load, save and cancel, so what it remembers of the loaded row lasts between them.
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "C");
  return *fixed_;
}

std::string TTarjetasFile::GetActiveCode() {
  // No open source or no row gives empty text, which GetDataEstadisticas takes as nothing to load.
  // Otherwise the number becomes plain decimal text, 12 giving "12".
  if (!F_Source || !F_Source->Active() || F_Source->IsEmpty()) return {};
  return std::to_string(F_Source->FieldByName("FTJ_CODIGO")->AsInteger());
}

bool TTarjetasFile::BusquedaRegistros() { return MoneyMasterSearch(*this); }

std::string TTarjetasFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitTarjetas;
  return index < titles.size() ? titles[index] : std::string();
}

int TTarjetasFile::GetOrigenMensaje(std::string&) { return 0; }

// --- Load, save, delete ---

void TTarjetasFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  // A card imported into a new one brings its table along (the search
  // imports without the fixed part); its statistics stay behind.
  if (full || import) {
    Retenciones->Editor().LoadData(*F_Source, kTablaField);
    // A full load that is not an import lowers the flag again, so a table that was merely loaded
    // is not written back unless its editor was shown.
    imported_table_ = import;
  }
  if (full && !import) Fixed().Load(GetActiveCode(), &DataEstadistics);
}

void TTarjetasFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  TRangeTableEditor& editor = Retenciones->Editor();
  // Written only when the editor was shown (an unseen table stays byte for
  // byte), or when it holds the table of the card imported into this one.
  if (editor.HasShow) {
    editor.SaveData(*F_Source, kTablaField);
  } else if (imported_table_) {
    // HasShow is raised for this one call and then put back, so the editor still counts as unseen
    // afterwards.
    editor.HasShow = true;
    editor.SaveData(*F_Source, kTablaField);
    editor.HasShow = false;
  }
}

bool TTarjetasFile::OkIncluir() {
  // The issuer's withholding is a share of the card payment: never above all of it.
  const TNewControl* entry = BoundControl("FTJ_RETENCION");
  // Has a value only once TryStrToCurr succeeds, so the comparison must stay last in the
  // condition. Exactly 100 passes and 100.01 is refused; a missing control or text that is no
  // number is not refused here.
  Currency percentage;
  if (entry != nullptr && TryStrToCurr(Convert_Mask(entry->Access->Text(), 0), percentage) &&
      percentage > Currency::FromInteger(100)) {
    MessageDlg("El porcentaje de retención no puede exceder 100.", mtWarning, mbOK);
    return false;
  }
  return true;
}

void TTarjetasFile::GrabarRegistro() {
  // Clears a mark left by earlier work, so that the second TakeChanged reports only what this save
  // met.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TTarjetasFile::MoveDataParticular() {
  // The table numbered the card when its row was posted.
  const std::string code = GetActiveCode();
  // Operacion 1 is an insert. In MoveInsideData a new card would not have its number yet, so the
  // statistics row could not be keyed.
  Fixed().SaveStatistics(Operacion == 1, code, DataEstadistics);
  MoveImagenes(code);
}

void TTarjetasFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  if (Retenciones != nullptr) Retenciones->CleanForm();
  imported_table_ = false;
  if (fixed_) fixed_->Forget();
}

void TTarjetasFile::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

void TTarjetasFile::GetDataEstadisticas(const std::string& code) {
  // Loads only while Operacion is 0, so the statistics held for a record being entered or changed
  // are not replaced.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

bool TTarjetasFile::OkAllowDelete(uint8_t flag) {
  // A flag of 0 asks silently; another value also tells the user why. The answer is the same
  // either way.
  const bool used = F_Source->FieldByName("FTJ_USADO")->AsBoolean();
  if (used && flag != 0) ::UsersMessage(4);
  return !used;
}

// --- The own buttons ---

void TTarjetasFile::ShowRetenciones() {
  Retenciones->setWindowTitle(QString::fromStdString("Tabla para retención I.S.L.R. " + TitleInfo));
  Retenciones->exec();
}

void TTarjetasFile::ToolButton1Click(QObject* sender) {
  try {
    // The tags are the positions filled in FormCreate: 9 opens the withholding table, 10 the sales
    // reports preset to this card, 11 the statistics.
    switch (ComponentTag(sender)) {
      case 9: ShowRetenciones(); break;
      case 10: {
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesVentasForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = 17;
        request.Owner = this;
        request.Properties = {
            {"SourceReporte", 0},
            {"ActivarTarjetas", QString::fromStdString(F_Source->FieldByName("FTJ_DESCRIPCION")->AsString())},
            {"ActivarCodeTarjeta", F_Source->FieldByName("FTJ_CODIGO")->AsInteger()},
            {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 11: ActiveEstadisticas(false, 6); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterTarjetasFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // Each request builds a new screen with the requester as its parent; only the reference to
  // modules is kept between requests.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TTarjetasFile(modules, request.Owner);
  };
  RegisterWindowClass("TTarjetasFile", std::move(window_class));
}
