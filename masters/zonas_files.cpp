/*
 * Runs the sales-zone maintenance screen by filling in the hooks of TKelvoMainFormFiles.
 * FormCreate opens the tables and points the base class at the zone table, its configuration and
 * SFixed, and the other overrides rely on those pointers. A zone's totals travel through
 * DataEstadistics: MoveDataU and GetDataEstadisticas load them from the SFixed row, and
 * MoveInsideData writes them back under the final zone code. GrabarRegistro wraps the save and
 * reports afterwards when the totals had changed meanwhile.
 */
#include "masters/zonas_files.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/auto_code.h"
#include "masters/master_in_use.h"
#include "masters/master_screen_parts.h"

// During construction the virtual call resolves to this class's FormCreate, so an override in a
// further derived class would not run from here.
TZonasFiles::TZonasFiles(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  FormCreate();
}

TZonasFiles::~TZonasFiles() = default;

void TZonasFiles::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "ZONAS";
  LocalCaption = MenuCaption("Menu_Zonas");
  const int icons[] = {24, 15, 16, 18, 9};
  // Fills slots 9 to 13 in order: i = 0 puts 24 in slot 9 and i = 4 puts 9 in slot 13.
  for (int i = 0; i < 5; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 13, NormalImages);
  RealHelpTopic = 20500;
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.ClientesFiles.ClientesOpenFiles(false);
  modules_.ClientesFiles.ClientesConfigOpenFiles();
  F_SourcePersistent = &modules_.ClientesFiles.FZ_ZONA;
  OpenSource("Szonas");
  F_ConfigSource = &modules_.ClientesFiles.FZ_ZONACONFIG;
  // Has to be set before the first call of Fixed(), which dereferences this pointer.
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  KeyFixed = '2';
  LocalMasterKey = KeyFieldName = "FZ_CODIGO";
  NameFormFile = LayoutFileName("07");
}

void TZonasFiles::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  if (NoShowForm) return;
  RealHelpTopic = 20500;
  SetComponentTag(this, 17);
  LoadBotonesSource(false, true, 17);
}

// Created on first use and then kept, so what the row helper remembers from a load is still there
// at the save and for TakeChanged.
TFixedRow& TZonasFiles::Fixed() {
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "2");
  return *fixed_;
}

// Gives an empty code while the zone table is missing or closed, so callers need no check of their
// own.
std::string TZonasFiles::GetActiveCode() {
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName("FZ_CODIGO")->AsString();
}

std::string TZonasFiles::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitZonas;
  return index < titles.size() ? titles[index] : std::string();
}

bool TZonasFiles::TieneAutoCode() { return Settings().AutoCodeZonas; }

int TZonasFiles::GetOrigenMensaje(std::string&) { return 0; }

// --- Codes ---

bool TZonasFiles::EnabledAutoCode(TNewControl& entry) {
  // False is returned only after a preview was placed in the code field of a new zone; every other
  // case returns true.
  if (Operacion != 1 || entry.NameCampo != "FZ_CODIGO") return true;
  // Measured before the automatic-numbering test because MoveInsideData also pads typed codes to
  // this length.
  LenCode = CodeEditLength(entry);
  if (!Settings().AutoCodeZonas) return true;
  // Only a preview: the code is taken again, under the lock, at the save.
  const std::string preview = GetAutoCode("", false, "FILLCODEZONA", LenCode);
  entry.InitValor = preview;
  if (entry.Access != nullptr) entry.Access->SetText(preview);
  return false;
}

bool TZonasFiles::ChequeoEspecial(TNewControl& entry) {
  if (entry.NameCampo == "FZ_CODIGO")
    if (auto* edit = qobject_cast<TKelvoEdit*>(entry._Source)) edit->FillCero = Settings().FillCodeZonas;
  return true;
}

// --- Load, save, delete ---

void TZonasFiles::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  if (!full || import) return;
  Fixed().Load(GetActiveCode(), &DataEstadistics);
}

void TZonasFiles::GrabarRegistro() {
  // Discards a change mark left by an earlier save, so that the test after the base call speaks
  // only for this one.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TZonasFiles::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TField* code = F_Source->FieldByName("FZ_CODIGO");
  const TKelvoSettings& s = Settings();
  if (Operacion == 1) {
    if (s.AutoCodeZonas) {
      // This code replaces the preview and can differ from it if another zone was numbered in
      // between.
      code->SetAsString(GetAutoCode("", true, "FILLCODEZONA", LenCode));
    } else if (s.FillCodeZonas) {
      code->SetAsString(FillCodigoCeros(code->AsString(), LenCode));
    }
  }
  try {
    // The code must be final by now, because the SFixed row is stored under it.
    Fixed().SaveStatistics(Operacion == 1, code->AsString(), DataEstadistics);
  } catch (...) {
    // Takes the zone row out of edit or insert state before the error goes on to the caller.
    if (F_Source->State() == nuxtor::dsEdit || F_Source->State() == nuxtor::dsInsert) F_Source->Cancel();
    throw;
  }
}

void TZonasFiles::MoveDataParticular() { MoveImagenes(GetActiveCode()); }

void TZonasFiles::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  // Tests the pointer instead of calling Fixed(), so a cancel does not create the helper just to
  // clear it.
  if (fixed_) fixed_->Forget();
}

void TZonasFiles::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

void TZonasFiles::GetDataEstadisticas(const std::string& code) {
  // During an insert or edit DataEstadistics holds the values the save will write, and a load
  // would overwrite them.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

bool TZonasFiles::OkAllowDelete(uint8_t flag) {
  bool in_use = true;
  try {
    in_use = ZoneHasCustomers(modules_.ClientesFiles.FC_CLIENTE, GetActiveCode());
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  // With flag 0 the refusal is silent; the caller learns of it only from the result.
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// --- The own buttons ---

void TZonasFiles::ToolButton1Click(QObject* sender) {
  try {
    switch (ComponentTag(sender)) {
      case 9: ActiveClientes(); break;
      case 10: {
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesVentasForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = 17;
        request.Owner = this;
        request.Properties = {
            {"SourceReporte", 3}, {"ActivarZonas", QString::fromStdString(GetActiveCode())}, {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 11: ActiveEstadisticas(false, 5); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void TZonasFiles::ActiveClientes() {
  // The zone's customers in the customer browser.
  TWindowRequest request;
  request.ClassName = "TKelvoInfoClientesForm";
  request.Subsystem = 16;
  request.Owner = this;
  // Only the code goes through FilterLiteral; the field name and operator are fixed text of the
  // filter expression.
  request.Properties = {{"_Filtered", QString::fromStdString("FC_ZONA = " + FilterLiteral(GetActiveCode()))},
                        {"Title", QString::fromStdString(F_Source->FieldByName("FZ_DESCRIPCION")->AsString())}};
  ShowRegisteredWindow(request);
}

void RegisterZonasFiles(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TZonasFiles(modules, request.Owner);
  };
  RegisterWindowClass("TZonasFiles", std::move(window_class));
}
