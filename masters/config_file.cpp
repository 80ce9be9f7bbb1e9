/*
 * Edits the single settings row of the company without locking it while the user types.
 * RegistroBloqueado keeps a snapshot of the stored values in RecordCopy; GrabarRegistro reads the
 * row again inside a transaction and gives up if a field it compares has changed since. Otherwise
 * the row is written, new settings are built from it, and they take effect only after the commit.
 * Discounts and the series type live in helper windows, which MoveDataU fills and MoveInsideData
 * reads back; period descriptions follow only after their own window was accepted.
 */
#include "masters/config_file.h"

#include <algorithm>

#include <QComboBox>
#include <QLineEdit>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/date_time.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/startup/login_settings.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/control_access.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/mod_est_form.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/leaf_support.h"
#include "masters/screen_builder.h"
#include "masters/series_form.h"

namespace {

constexpr int kHelpContextConfigFile = 90075;
constexpr int kDescuentosHelp = 21000;
constexpr int kWindowTag = 10;
constexpr const char* kDescuentosField = "DESCUENTOPRONTOPAGO";
constexpr const char* kPeriodosField = "DESCRIPCIONPERIODOS";
constexpr std::size_t kPeriodDescriptionCapacity = 40;

// Goes through QString so that accented letters in UTF-8 are raised too. Field names are compared
// in this form, whatever case the layout or the code uses.
std::string Upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// A field's stored value as comparable text (a BLOB byte for byte).
std::string FieldImage(nuxtor::TField& field) {
  if (field.IsBlob()) {
    const std::vector<uint8_t> bytes = field.AsBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  // The marker keeps a null field apart from an empty text, so a change from one to the other is
  // noticed.
  return field.IsNull() ? std::string("\x01null") : field.AsString();
}

// The 1,476 bytes of the period descriptions: a length byte and 40 bytes each.
std::vector<uint8_t> PeriodBytes(const std::array<std::string, 36>& descriptions) {
  std::vector<uint8_t> bytes;
  bytes.reserve(descriptions.size() * (kPeriodDescriptionCapacity + 1));
  for (const std::string& text : descriptions) {
    // The text is cut before the conversion and its bytes again after it, so the length never
    // passes 40. "Enero" becomes the byte 5, its five letters and 35 zeros; 36 such entries of 41
    // bytes make the 1,476.
    std::string stored = Utf8ToWin1252(Utf8Left(text, kPeriodDescriptionCapacity));
    stored.resize(std::min(stored.size(), kPeriodDescriptionCapacity));
    bytes.push_back(static_cast<uint8_t>(stored.size()));
    stored.resize(kPeriodDescriptionCapacity, '\0');
    bytes.insert(bytes.end(), stored.begin(), stored.end());
  }
  return bytes;
}

}  // namespace

TConfigFile::TConfigFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  FormCreate();
}

TConfigFile::~TConfigFile() {
  // The helper windows have this form as parent as well as an owning pointer. A deleted QObject
  // leaves its parent's list, so the base finds nothing to delete twice.
  KelvoModEst.reset();
  KelvoAjusteSeriesForm.reset();
  KelvoDescuentosClientes.reset();
}

void TConfigFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "CONFIGURACION";
  LocalCaption = MenuCaption("Menu_Configuracion");
  const int icons[] = {10, 45, 40, 9};
  // Fills slots 9 to 12: slot 9 gets icon 10, slot 10 gets 45, and so on.
  for (int i = 0; i < 4; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 12, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.BancosFiles.BancosOpenFiles();
  sf.SistemaConfigOpenFiles();
  F_SourcePersistent = &sf.F_CONFIGINIT;
  OpenSource("SSistema");
  // The company row only: the series rows are the series window's.
  F_Source->SetRange({nuxtor::Variant(std::string())}, {nuxtor::Variant(std::string())});
  F_ConfigSource = &sf.F_CONFIGINITCON;
  NameFormFile = LayoutFileName("80");
  OnlyEdit = false;
}

void TConfigFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // In this case the discount and series windows are never created. The methods that use them,
  // MoveDataU with full data and MoveInsideData among them, need this method to have run to its
  // end.
  if (NoShowForm) return;
  RealHelpTopic = kHelpContextConfigFile;
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextConfigFile);
  NoVerifyChange = true;
  SetComponentTag(this, kWindowTag);
  LoadBotonesSource(false, true, kWindowTag);
  KelvoDescuentosClientes = std::make_unique<TKelvoDescuentosClientes>(this);
  SetIntegerProperty(KelvoDescuentosClientes.get(), QStringLiteral("HelpContext"), kDescuentosHelp);
  KelvoAjusteSeriesForm = std::make_unique<TKelvoAjusteSeriesForm>(modules_.SistemaFiles, this);
}

std::vector<nuxtor::TNUXTORTable*> TConfigFile::SaveTables() { return {F_Source.get()}; }

int TConfigFile::GetOrigenMensaje(std::string&) { return 0; }

QWidget* TConfigFile::Control(const std::string& field) const {
  // Returns the first control whose field matches, or null when the layout has none. The callers
  // rely on that: qobject_cast of null is null again, and they test the result.
  const std::string wanted = Upper(field);
  for (const TNewControl& entry : ListComponent)
    if (entry._Source != nullptr && Upper(entry.NameCampo) == wanted) return entry._Source;
  return nullptr;
}

bool TConfigFile::BusquedaRegistros() {
  // One row: there is nothing to search.
  F_Source->Refresh();
  F_Source->First();
  return !F_Source->IsEmpty();
}

// --- Modify and save ---

std::map<std::string, std::string> TConfigFile::SavedValues(bool all) {
  std::map<std::string, std::string> values;
  nuxtor::TNUXTORTable& row = *F_Source;
  auto take = [&](const std::string& name) {
    // A field the table lacks is left out of the map rather than raising an error.
    if (nuxtor::TField* field = row.FindField(name)) values[Upper(name)] = FieldImage(*field);
  };
  for (const TNewControl& entry : ListComponent)
    if (!entry.NameCampo.empty() && entry._Source != nullptr) take(entry.NameCampo);
  // Added by name because its value comes from the series window and not from a control of the
  // layout.
  take("TIPOSERIE");
  // The snapshot asks for all fields, since it is not known yet whether the user will open the
  // discount or period windows. The later comparison includes these two only if that has happened.
  if (all || descuentos_shown_) take(kDescuentosField);
  if (all || periodos_editados_) take(kPeriodosField);
  return values;
}

bool TConfigFile::RegistroBloqueado(nuxtor::TNUXTORTable&) {
  // No lock: the save compares what it writes with this snapshot.
  LetGoChosenRecord();
  try {
    F_Source->Refresh();
    F_Source->First();
    // Taken right after the fresh read, so it matches the row the user starts from, and only when
    // saving is enabled. The false that follows lets the operation go on; true, after an error,
    // stops it.
    if (EnabledGrabar) RecordCopy = SavedValues(true);
    return false;
  } catch (...) {
    HandleApplicationException(std::current_exception());
    return true;
  }
}

void TConfigFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  // The helper windows are filled only on a full move and with a row present.
  if (!full || !F_Source || F_Source->IsEmpty()) return;
  KelvoDescuentosClientes->LoadData(*F_Source, kDescuentosField);
  KelvoAjusteSeriesForm->SetTipoSerie(F_Source->FieldByName("TIPOSERIE")->AsInteger());
}

void TConfigFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TNUXTORTable& row = *F_Source;
  KelvoDescuentosClientes->SaveData(row, kDescuentosField);
  row.FieldByName("TIPOSERIE")->SetAsInteger(KelvoAjusteSeriesForm->TipoSerieValue());
  // Without an accepted edit in the period window the stored bytes stay as they are.
  if (periodos_editados_) row.FieldByName(kPeriodosField)->SetAsBytes(PeriodBytes(Settings().PeriodosDescription));
}

TKelvoSettings TConfigFile::ReloadParametros() {
  nuxtor::TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
  // Reads the values from the row, so it has to be called after they were moved there. The
  // currency table is passed only while it is open.
  return ReloadCompanySettings(*F_Source, monedas.Active() ? &monedas : nullptr,
                               Control("MONEDA_DEFECTO") != nullptr, Settings());
}

void TConfigFile::GrabarRegistro() {
  if (!OkFechasPeriodo()) {
    ::UsersMessage(82);
    return;
  }
  // Runs before the controls are moved to the row, so the closed-up price names are what gets
  // stored.
  AjustePreciosVenta();
  bool changed_meanwhile = false;
  TKelvoSettings next;
  try {
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, SaveTables());
    F_Source->Refresh();
    F_Source->First();
    F_Source->Edit();  // locks the row and reads it again
    // Field by field, only what this save writes: counters drawn by
    // postings meanwhile share the row and do not stop the save.
    const std::map<std::string, std::string> now = SavedValues(false);
    for (const auto& [name, value] : now) {
      const auto copy = RecordCopy.find(name);
      // A field missing from the snapshot does not count as changed. If the snapshot holds "5" and
      // the row now holds "7", the save is given up.
      if (copy != RecordCopy.end() && copy->second != value) changed_meanwhile = true;
    }
    if (changed_meanwhile) {
      F_Source->Cancel();
    } else {
      ReviewNumberDate();
      MoveDataD();
      // Built before the commit: if this fails, the exception leaves the transaction uncommitted
      // and the running settings untouched.
      next = ReloadParametros();
      transaction.Commit();
    }
  } catch (...) {
    // The error may have come before Edit or after the edit ended, so the state is tested before
    // cancelling.
    if (F_Source->State() == nuxtor::dsEdit) F_Source->Cancel();
    throw;
  }
  // Told only here, once the transaction has gone out of scope, so it does not stay open while the
  // user reads the message.
  if (changed_meanwhile) {
    ::UsersMessage(44);
    return;
  }
  ApplyCompanySettings(std::move(next));
  CancelarOtros();
  bool can_close = true;
  CancelarOperacion(250, can_close);
  DisabledMessages();
}

bool TConfigFile::OkFechasPeriodo() {
  auto date_of = [this](const char* field, TDateTime& date) {
    auto* edit = qobject_cast<TKelvoDateEdit*>(Control(field));
    // A date counts only if the layout has the control, it is a date edit, and its text is neither
    // blank nor unreadable. Equal start and end dates pass; an end before the start does not.
    return edit != nullptr && !edit->text().trimmed().isEmpty() && edit->Date(date);
  };
  TDateTime start = 0, end = 0;
  return date_of("FECHA_INICIOPERIODO", start) && date_of("FECHA_FINALPERIODO", end) && end >= start;
}

void TConfigFile::AjustePreciosVenta() {
  std::vector<QLineEdit*> edits;
  std::vector<QString> names;
  for (int level = 1; level <= 6; ++level) {
    auto* edit = qobject_cast<QLineEdit*>(Control("NOMBRE_PRECIO" + std::to_string(level)));
    edits.push_back(edit);
    // Gaps are closed in order: "A", blank, "C" becomes "A", "C", blank. If every name is blank,
    // the first level is called "Precio 1", so one name is always there to assign.
    if (edit != nullptr && !edit->text().trimmed().isEmpty()) names.push_back(edit->text());
  }
  if (names.empty()) names.push_back(QStringLiteral("Precio 1"));
  for (std::size_t i = 0; i < edits.size(); ++i)
    if (edits[i] != nullptr) edits[i]->setText(i < names.size() ? names[i] : QString());
}

// --- Default currency and legal-person types ---

bool TConfigFile::ExistenRegistrosCreados(nuxtor::TNUXTORTable& table, const std::string& name) {
  // With this setting on, the tables are not consulted and the answer is that no records exist.
  if (Settings().AllowModifyMonedaDefecto) return false;
  // A table that is already open is only counted and stays open for whoever uses it.
  if (table.Active()) return table.RecordCount() > 0;
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  // Closes the table opened here on every way out, exceptions included.
  struct Close {
    nuxtor::TNUXTORTable& table;
    ~Close() {
      if (table.Active()) table.Close();
    }
  } close{table};
  return table.Active() && table.RecordCount() > 0;
}

bool TConfigFile::ChequeoEspecial(TNewControl& entry) {
  // True allows the change. Only the default currency, and only in operation 2, goes through the
  // checks below.
  if (Operacion != 2 || Upper(entry.NameCampo) != "MONEDA_DEFECTO") return true;
  // An empty lookup with currencies to choose from can always be set.
  if (TKelvoLookupCombo* combo = TScreenBuilder::LookupOf(entry)) {
    nuxtor::TNUXTORTable* currencies = combo->LookupTable();
    if (combo->text().isEmpty() && currencies != nullptr && currencies->Active() && currencies->RecordCount() > 0)
      return true;
  }
  const TKelvoSettings& s = Settings();
  try {
    // One record in suppliers, clients, inventory or banks is enough to refuse the change; the
    // tables after the first hit are not opened.
    if (ExistenRegistrosCreados(modules_.ProveedoresFiles.FP_PROVEEDOR, "Sproveedor")) return false;
    if (ExistenRegistrosCreados(modules_.ClientesFiles.FC_CLIENTE, "Sclientes")) return false;
    if (ExistenRegistrosCreados(modules_.InventarioFiles.FI_INVENTARIOS, "Sinventario" + s.PREFIJOINV)) return false;
    if (ExistenRegistrosCreados(modules_.BancosFiles.FB_BANCO, "Sbancos")) return false;
  } catch (...) {
    // A table that cannot be asked keeps the currency as it is.
    HandleApplicationException(std::current_exception());
    return false;
  }
  return true;
}

bool TConfigFile::LoadItemsParticulares(QWidget* control, const std::string& field) {
  if (Upper(field) != "TIPO_PERSONAJURIDICA") return true;
  return LoadPersRetencionItems(control);
}

// --- The own buttons ---

void TConfigFile::ToolButton1Click(QObject* sender) {
  switch (ComponentTag(sender)) {
    case 9: {
      // Set before the window opens and whatever its outcome, so from then on the save also
      // compares the discount field with the snapshot.
      descuentos_shown_ = true;
      KelvoDescuentosClientes->setWindowTitle(QStringLiteral("Descuento pronto pago ") +
                                              QString::fromStdString(MenuCaption("Menu_Clientes")).toLower());
      KelvoDescuentosClientes->SetInsideHelp(Operacion != 2);
      KelvoDescuentosClientes->exec();
      break;
    }
    case 10: ActivarSeriesdeFactura(); break;
    case 11: ModificarTitulosEstadisticas(); break;
    default: break;
  }
}

void TConfigFile::ActivarSeriesdeFactura() { KelvoAjusteSeriesForm->exec(); }

void TConfigFile::ModificarTitulosEstadisticas() {
  if (!KelvoModEst) {
    KelvoModEst = std::make_unique<TKelvoModEst>(this);
    KelvoModEst->setWindowTitle(QStringLiteral("Descripción de Períodos"));
  }
  // Loaded at each opening, because the window is kept after its first use and would otherwise
  // show the texts of an earlier, cancelled visit.
  KelvoModEst->LocalPeriodos = Settings().PeriodosDescription;
  const char* years[] = {"ESTADANO2000", "ESTADANO1999", "ESTADANO1998"};
  for (int i = 0; i < 3; ++i) {
    // The captions come from the edits on screen, so years typed but not yet saved already show. A
    // year without a control keeps its caption.
    if (auto* edit = qobject_cast<QLineEdit*>(Control(years[i]))) KelvoModEst->SetYearCaption(i, edit->text());
  }
  KelvoModEst->ShowCurrentYear();
  if (KelvoModEst->exec() == mrOk) {
    KelvoModEst->UpdatePeriodoActivado();
    // Only accepting the window marks the descriptions for writing; SavedValues and MoveInsideData
    // both go by this flag.
    periodos_editados_ = true;
  }
}

void RegisterConfigFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TConfigFile(modules, request.Owner);
  };
  RegisterWindowClass("TConfigFile", std::move(window_class));
}
