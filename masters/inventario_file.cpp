/*
 * Runs the product master screen: it loads a product with its satellite data, lets a set of
 * editors change it and saves or deletes everything together. The base form drives the flow and
 * calls the hooks here. MoveDataU loads the row, the fixed totals and the editors; MoveInsideData
 * completes the main row and MoveDataParticular writes the dependent tables under the final code.
 * The department in _RegCategoria steers nearly every branch, because its cost and product kinds
 * decide which editors count. The totals snapshot taken at load is handed back at save, to notice
 * changes made meanwhile.
 */
#include "masters/inventario_file.h"

#include <QCheckBox>
#include <QComboBox>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "core/matrix_cells.h"
#include "core/pascal_format.h"
#include "core/shell/app_exception.h"
#include "core/statistics_record.h"
#include "engine/cursor/table_read_hold.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/shell/record_chooser.h"
#include "core/browser/leaf_lookup.h"
#include "inventory/editors/codigo_unico_form.h"
#include "inventory/editors/existencias_form.h"
#include "inventory/editors/lot_costs_form.h"
#include "inventory/editors/ofertas_form.h"
#include "inventory/editors/related_editors.h"
#include "inventory/editors/seriales_form.h"
#include "masters/auto_code.h"
#include "masters/record_mover.h"
#include "masters/supplier_links_editor.h"
#include "masters/supplier_links_window.h"
#include "printing/report/printer_catalogue.h"

namespace {

// The first entry of the printer list, so index 0 means no printer; GetRealIndexCampo relies on
// that position.
constexpr const char* kNinguna = "<Ninguna>";
constexpr int kReportsSubsystem = 17;
constexpr int kInquirySubsystem = 16;

void SetField(nuxtor::TNUXTORTable& table, const char* name, bool value) {
  // A table without this field is left alone, so the callers need not know which optional columns
  // exist.
  if (nuxtor::TField* field = table.FindField(name)) field->SetAsBoolean(value);
}
void SetField(nuxtor::TNUXTORTable& table, const char* name, int value) {
  if (nuxtor::TField* field = table.FindField(name)) field->SetAsInteger(value);
}

// A rate as the batch editor shows it ("16,00%"): its number.
Currency RateOf(const std::string& text) {
  // Keeps digits and the minus sign and turns the user's decimal separator into a point. With a
  // decimal comma, "1.234,50%" becomes "1234.50": the grouping point and the percent sign drop
  // out. Text without a number gives zero.
  std::string digits;
  for (char ch : text) {
    if ((ch >= '0' && ch <= '9') || ch == '-') digits += ch;
    if (ch == FormatSettings().DecimalSeparator) digits += '.';
  }
  Currency value;
  return Currency::TryParse(digits, value) ? value : Currency();
}

}  // namespace

TInventarioFile::TInventarioFile(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoMainFormFiles(modules, parent), Editors(DefaultProductEditors()) {
  // The default set is already in place here; the assignments below replace single editors with
  // the ones that need the data modules.
  Editors.Existencias = ExistenciasStockEditor(modules, Editors);
  Editors.Seriales = SerialesEditor(modules, Editors);
  Editors.Lotes = LotesEditor(modules);
  Editors.Codigos = CodigoUnicoEditor(modules, Editors);
  Editors.Proveedores = ProveedoresLinksEditor(modules);
  // The substitutes and parts editors choose products with the browser.
  const TProductChooser chooser = [](QWidget* owner, nuxtor::TNUXTORTable& products) {
    // The chooser browses the caller's own table, so the guard holds that table's state for the
    // length of the call.
    TTableStateGuard guard(products);
    TLeafLookupRequest request;
    request.ClassName = "TKelvoInfoInventarioForm";
    request.Caption = QString::fromStdString(
        "INFORMACION DE " + TrimI(SinAmpersand(MenuCaption("Menu_Inventario"), true), false, '\0'));
    request.TableSource = &products;
    request.TablePersistent = &products;
    request.IndexSource = products.IndexName();
    request.KeyField = "FI_CODIGO";
    return LookupInLeaf(owner, request).RecFile;
  };
  Editors.Sustitutos = SustitutosEditor(modules, chooser);
  Editors.Partes = PartesEditor(modules, chooser);
  // Needs the parts editor assigned just above, since it takes that editor's window.
  Editors.Costos->SetParts(Editors.Partes->Window());
  Editors.Ofertas = OfertasEditor(modules, Editors);
  // Called from the constructor, so virtual calls reach this class's versions and not those of a
  // class derived from it.
  FormCreate();
}

TInventarioFile::~TInventarioFile() = default;

void TInventarioFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "INVENTARIO";
  LocalCaption = MenuCaption("Menu_Inventario");  // with its trailing blank
  const int icons[] = {18, 19, 20, 21, 22, 23, 15, 16, 18, 49, 47, 9};
  // Slots 9 to 20 belong to this screen's own buttons, and a button's tag is its slot: tag 9 shows
  // icon 18, tag 10 icon 19, tag 20 icon 9.
  for (int i = 0; i < 12; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 20, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  // The shared files are opened first, because the tables and settings sources used below come
  // from these modules.
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.InventarioFiles.InventarioConfigOpenFiles();
  const TKelvoSettings& s = Settings();
  F_SourcePersistent = &modules_.InventarioFiles.FI_INVENTARIOS;
  OpenSource("Sinventario" + s.PREFIJOINV);
  // This table and the two after it belong to the form, unlike the module tables it only borrows.
  // The stock file's name carries both the history prefix and the inventory prefix.
  stock_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*stock_, s.PREFIXHISTORICO + "SinvDep" + s.PREFIJOINV + s.EXTDATOS, HistoryFolder(),
               HistoryDatabase(sf.qzDataBaseI), true);
  agreements_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*agreements_, "Sconvenios" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  charges_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*charges_, "Scargosfijos" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  KeyFixed = 'B';
  F_ConfigSource = &modules_.InventarioFiles.FI_INVENTCONFIG;
  NameFormFile = LayoutFileName(s.PREFIJOINV + "01");
  KeyFieldName = LocalMasterKey = "FI_CODIGO";
}

void TInventarioFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // A form created without being shown needs no printer list.
  if (NoShowForm) return;
  setWhatsThis(QString());
  FillPrinters();
}

// Built anew at each call over borrowed tables, so it holds no state between calls. It can be used
// only once FormCreate has opened stock_.
TProductStore TInventarioFile::Store() {
  TInventarioFiles& inv = modules_.InventarioFiles;
  return TProductStore({F_SourceFix, stock_.get(), &inv.FS_SERIALES, &inv.FC_COMPUESTOS});
}

// Takes more tables than Store, because a delete also has to look at lots, offers, supplier links,
// agreements, fixed charges and unique codes.
TProductDelete TInventarioFile::Deletion() {
  TInventarioFiles& inv = modules_.InventarioFiles;
  return TProductDelete(modules_.SistemaFiles,
                        {F_SourceFix, &inv.FL_INVLOTES, &inv.FII_OFERTAS, &inv.FS_SERIALES, stock_.get(),
                         &inv.FC_COMPUESTOS, &inv.FTP_PROVEEDOR, agreements_.get(), charges_.get(), &inv.FDB_CODEBAR});
}

// The main file plus each table handed to Store and Deletion. A table added to either of those has
// to be added here as well.
std::vector<nuxtor::TNUXTORTable*> TInventarioFile::SaveTables() {
  TInventarioFiles& inv = modules_.InventarioFiles;
  return {F_Source.get(),     F_SourceFix,       stock_.get(),         &inv.FS_SERIALES,
          &inv.FC_COMPUESTOS, &inv.FL_INVLOTES,  &inv.FTP_PROVEEDOR,   &inv.FII_OFERTAS,
          &inv.FDB_CODEBAR,   agreements_.get(), charges_.get()};
}

// --- Controls ---

TNewControl* TInventarioFile::Entry(const std::string& field) {
  // The screen's layout decides which fields have a control. An entry without one counts as
  // absent, so callers must expect null and fall back to the row or the department.
  for (TNewControl& entry : ListComponent)
    if (entry.NameCampo == field && entry._Source != nullptr) return &entry;
  return nullptr;
}

TKelvoLookupCombo* TInventarioFile::DepartmentCombo() {
  TNewControl* entry = Entry("FI_CATEGORIA");
  // Null also when the layout shows the department in some other kind of control; the save then
  // skips its department check.
  return entry != nullptr ? qobject_cast<TKelvoLookupCombo*>(entry->_Source) : nullptr;
}

std::string TInventarioFile::ControlText(const std::string& field) {
  TNewControl* entry = Entry(field);
  // Empty text stands for an empty control and for a missing one alike.
  return entry != nullptr && entry->Access != nullptr ? entry->Access->Text() : std::string();
}

std::string TInventarioFile::Label(const std::string& field) {
  TNewControl* entry = Entry(field);
  if (entry == nullptr) return {};
  const std::string label = entry->LabelCapt;
  // Cuts at the first colon: "Codigo: " gives "Codigo". Without a colon, find returns npos and the
  // whole label stays.
  return label.substr(0, label.find(':'));
}

bool TInventarioFile::SerialBoxCheckedAndVisible(bool& has_box) {
  TNewControl* entry = Entry("FI_SERIALES");
  auto* box = entry != nullptr ? qobject_cast<QCheckBox*>(entry->_Source) : nullptr;
  has_box = box != nullptr;
  // No box counts as yes, leaving the decision to the department alone. isHidden is used because
  // isVisible would also be false while the window itself is not on screen.
  return box == nullptr || (box->isChecked() && !box->isHidden());
}

// Gathers what an editor needs to know about the product. The screen's controls come first, since
// they hold unsaved changes, then the row being edited; a new product with neither keeps the
// context's defaults.
TEditorContext TInventarioFile::Context(const std::string& caption) {
  TEditorContext context;
  context.Operation = Operacion;
  // A new product has no code of its own yet, whatever row the table stands on.
  context.Code = Operacion == 1 ? std::string() : GetActiveCode();
  context.Caption = caption;
  context.ReadOnly = InsideInfo;
  context.CostKind = _RegCategoria.TipoCosto;
  context.Compuesto = static_cast<uint8_t>(_RegCategoria.TipoProducto);
  context.HideCostos = HideCostosForma;
  context.Name = ControlText("FI_DESCRIPCION");
  context.Referencia = ControlText("FI_REFERENCIA");
  context.Depositos = _RegCategoria.Depositos;
  context.Existencia = Stock.Existencia;
  const bool editing = F_Source && F_Source->Active() && Operacion != 1;
  if (TNewControl* entry = Entry("FI_STATUS"); entry != nullptr && qobject_cast<QCheckBox*>(entry->_Source) != nullptr) {
    context.Active = qobject_cast<QCheckBox*>(entry->_Source)->isChecked();
  } else if (editing) {
    context.Active = F_Source->FieldByName("FI_STATUS")->AsBoolean();
  }
  if (TNewControl* entry = Entry("FI_EXISTDECIMAL"); entry != nullptr && qobject_cast<QCheckBox*>(entry->_Source) != nullptr) {
    // The field says that decimals are allowed and the context says that they are not, hence the
    // negation here and below.
    context.SinDecimales = !qobject_cast<QCheckBox*>(entry->_Source)->isChecked();
  } else if (editing) {
    context.SinDecimales = !F_Source->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  }
  Currency capacity;
  const std::string typed = ControlText("FI_CAPACIDAD");
  // Tried as plain number text first and then with the user's decimal separator, so "2.5" and,
  // with a decimal comma, "2,5" are both read.
  if (Currency::TryParse(typed, capacity) || Currency::TryParse(typed, capacity, FormatSettings().DecimalSeparator)) {
    context.Capacidad = capacity;
  } else if (editing) {
    context.Capacidad = F_Source->FieldByName("FI_CAPACIDAD")->AsCurrency();
  }
  return context;
}

std::string TInventarioFile::GetActiveCode() {
  // The code comes from the table's current row, not from the code control, so it follows the
  // cursor.
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName("FI_CODIGO")->AsString();
}

// --- The framework's hooks ---

bool TInventarioFile::ChequeoEspecial(TNewControl& entry) {
  if (entry.NameCampo == "FI_CATEGORIA") {
    // Connected once; asked at every change of mode (a dynamic property's
    // read looks through every declared one by name first).
    if (auto* combo = qobject_cast<TKelvoLookupCombo*>(entry._Source);
        combo != nullptr && combo != department_hooked_) {
      // Remembers the combo already connected. A second connection would run ApplyDepartment twice
      // for each choice.
      department_hooked_ = combo;
      connect(combo, &TKelvoLookupCombo::CloseUp, this, [this] { RunHandler([&] { ApplyDepartment(); }); });
    }
  }
  return true;
}

bool TInventarioFile::EnabledAutoCode(TNewControl& entry) {
  if (Operacion != 1 || entry.NameCampo != "FI_CODIGO") return true;
  // Set before the early return, because MoveInsideData also needs the length when it pads a typed
  // code with zeros.
  LenCode = ProductCodeLength(entry._Tipo == kControlText ? entry.MaxLength : 0);
  if (!Settings().AutoCodeInventario) return true;
  // Only a preview, asked for with false and without the department's prefix. The code that is
  // saved is drawn in MoveInsideData, so it may differ from the one shown.
  const std::string preview = GetAutoCode("", false, "FILLCODEINVENTARIO", LenCode);
  entry.InitValor = preview;
  if (entry.Access != nullptr) entry.Access->SetText(preview);
  // False keeps the user out of a code the program assigns itself.
  return false;
}

std::string TInventarioFile::GetTitleEstadisticas(uint8_t index) {
  // An index past the configured titles gives an empty title instead of reading beyond the list.
  return index < Settings().TitInventario.size() ? Settings().TitInventario[index] : std::string();
}

std::string TInventarioFile::AssignNameAutorizado(int image, const std::string& text) {
  if (image != 10) return text;
  // Image 10 is the stock button, whose name comes from the settings. One trailing colon is
  // dropped: "Existencia:" becomes "Existencia".
  std::string name = Settings().NameExistencia;
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name;
}

bool TInventarioFile::TieneAutoCode() { return Settings().AutoCodeInventario; }

bool TInventarioFile::LocalFindKey(const std::string& code) {
  // Codes are looked up in capitals. A hit in the product file moves its cursor to that product.
  const std::string upper = QString::fromStdString(code).toUpper().toStdString();
  if (F_Source && F_Source->FindKey({nuxtor::Variant(upper)})) return true;
  // With unique codes in use, a code already given to some product there counts as taken too. That
  // table may be closed, in which case only the product file decides.
  if (!Settings().ActiveCodigoUnico) return false;
  nuxtor::TNUXTORTable& codes = modules_.InventarioFiles.FDB_CODEBAR;
  if (!codes.Active()) return false;
  codes.SetIndexName("");
  return codes.FindKey({nuxtor::Variant(upper)});
}

bool TInventarioFile::MostrarPrecios(uint8_t mode, char flag, int image) {
  // Images below 9 are the base form's buttons; from 9 on the unique-code setting and the hidden
  // costs decide.
  if (image < 9) return TKelvoMainFormFiles::MostrarPrecios(mode, flag, image);
  return UserButtonVisible(image, flag, Settings().ActiveCodigoUnico, HideCostosForma);
}

int TInventarioFile::GetOrigenMensaje(std::string&) { return 0; }

bool TInventarioFile::LoadItemsParticulares(QWidget* control, const std::string& field) {
  if (field != "FI_IMPRESORA") return true;
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // Cleared first, since the list may be filled more than once and would otherwise repeat its
    // entries.
    combo->clear();
    combo->addItem(kNinguna);
    combo->addItems(TPrinterCatalogue::Shared().Printers());
  }
  // False tells the caller that this field's items are dealt with; other fields get true.
  return false;
}

void TInventarioFile::FillPrinters() {
  if (TNewControl* entry = Entry("FI_IMPRESORA")) LoadItemsParticulares(entry->_Source, "FI_IMPRESORA");
}

void TInventarioFile::GetValueCampo(int index, const std::string& field, std::string& value, const std::string& text) {
  if (field != "FI_IMPRESORA") return TKelvoMainFormFiles::GetValueCampo(index, field, value, text);
  TNewControl* entry = Entry(field);
  auto* combo = entry != nullptr ? qobject_cast<QComboBox*>(entry->_Source) : nullptr;
  // The printer is stored by its name and not by its position, because the installed printers
  // differ between machines. A negative index keeps the typed text.
  value = combo != nullptr && index >= 0 ? combo->itemText(index).toStdString() : text;
}

int TInventarioFile::GetRealIndexCampo(QWidget* control, const std::string& field) {
  try {
    if (field == "FI_IMPRESORA") {
      auto* combo = qobject_cast<QComboBox*>(control);
      const int index =
          combo != nullptr ? combo->findText(QString::fromStdString(F_Source->FieldByName(field)->AsString())) : -1;
      // A stored printer that is not installed here is not found and shows as the first entry.
      return index < 0 ? 0 : index;
    }
    // A base result of -1 is raised to 0, so some entry is always selected.
    return std::max(0, TKelvoMainFormFiles::GetRealIndexCampo(control, field));
  } catch (const std::exception&) {
    return 0;
  }
}

void TInventarioFile::ActiveLookUpCombo(TNewControl& entry) {
  if (entry.NameCampo == "FI_CATEGORIA") ApplyDepartment();
}

void TInventarioFile::GetDataEstadisticas(const std::string& code) {
  // A product being edited shows what it loaded (and what the user changed).
  if (Operacion != 0 || code.empty()) return;
  // Read with false, as the full load of an existing product does, but only the statistics are
  // taken; the snapshot used by the save stays untouched.
  TFixedData data = Store().LoadFixed(code, false);
  if (data.Snapshot.Found) DataEstadistics = data.Statistics;
}

// --- The department ---

bool TInventarioFile::FindDepartment(const std::string& code, TDepartmentSettings& out) {
  nuxtor::TNUXTORTable& departments = modules_.InventarioFiles.FD_CATEGORIAS;
  // On a closed table or an unknown code, out is left as it was and false is returned, so callers
  // fill a local first and copy it on success.
  if (!departments.Active()) return false;
  // The find and the read of the row it found under one read lock of the
  // table: each takes and gives back its own otherwise (every product load
  // reads its department).
  const nuxtor::TTableReadHold hold(departments.Handle());
  departments.SetIndexName("");
  if (!departments.FindKey({nuxtor::Variant(code)})) return false;
  out = ReadDepartment(departments);
  return true;
}

// Makes the chosen department the current one. It runs when the user closes the combo, when the
// base form activates the lookup and at the end of a full load, so it must bear being repeated
// with the same department.
void TInventarioFile::ApplyDepartment() {
  // SetValue below can bring control back here; the flag stops that inner call from treating the
  // restored value as a new choice.
  if (snapping_back_) return;
  TKelvoLookupCombo* combo = DepartmentCombo();
  const std::string code = combo != nullptr ? combo->Value()
                           : F_Source && F_Source->Active() ? F_Source->FieldByName("FI_CATEGORIA")->AsString()
                                                            : std::string();
  TDepartmentSettings chosen;
  // An empty or unknown department changes nothing, and the one applied before stays in force.
  if (!FindDepartment(code, chosen)) return;
  // The first department after a load or a cancel is not a change, so it is applied without any
  // question.
  if (department_applied_ && chosen.Codigo != _RegCategoria.Codigo) {
    switch (OnDepartmentChange(Operacion, _RegCategoria, chosen)) {
      case TDepartmentChange::SnapBack:
        if (combo != nullptr) {
          snapping_back_ = true;
          combo->SetValue(_RegCategoria.Codigo);
          snapping_back_ = false;
        }
        ::UsersMessage(27);
        return;
      case TDepartmentChange::ClearAndApply:
        // What was entered for codes, lots and serials belongs to the former department, so it is
        // emptied before the new one takes over.
        Editors.Codigos->CleanForm();
        Editors.Existencias->CleanLote();
        Editors.Seriales->CleanForm();
        break;
      case TDepartmentChange::Apply:
        break;
    }
  }
  if (TNewControl* entry = Entry("FI_SERIALES")) {
    if (auto* box = qobject_cast<QCheckBox*>(entry->_Source)) {
      box->setVisible(chosen.Seriales);
      // Only a new product takes the department's default. An edited one keeps the tick it was
      // loaded with.
      if (Operacion == 1) box->setChecked(chosen.Seriales);
    }
  }
  // From here the other methods see the new department; the SnapBack case has already returned
  // without touching it.
  _RegCategoria = chosen;
  department_applied_ = true;
  TStockEditor& stock = *Editors.Existencias;
  stock.MatrizEjeX = chosen.ValuesX;
  stock.MatrizEjeY = chosen.ValuesY;
  // Cost kind 2 is the matrix kind, the only one whose cells need titles built from both axes.
  if (chosen.TipoCosto == 2) {
    stock.CellTitles = MatrixCellTitles(chosen.ValuesX, chosen.ValuesY);
    stock.DescripMatriz = MatrixDescription(chosen.DescrX, chosen.DescrY);
  }
  // Margins are defaults for new products. Applying them to an edited one would overwrite the
  // margins it was saved with.
  if (Operacion != 1) return;
  if (chosen.TipoCosto == 0 || chosen.TipoCosto == 2) {
    for (int price = 0; price < kPriceLevels; ++price) {
      // Price levels without a page in the costs editor are skipped.
      if (!Editors.Costos->HasPage(price)) continue;
      const TDepartmentMargin margin = DepartmentMargin(chosen, price);
      Editors.Costos->SetMargin(price, margin.Value, margin.Percent);
    }
  } else if (chosen.TipoCosto == 1) {
    // The lots editor takes a single margin, so the one of the first price level serves.
    const TDepartmentMargin margin = DepartmentMargin(chosen, 0);
    Editors.Lotes->SetMargin(margin.Value, margin.Percent);
  }
}

// --- The user buttons ---

void TInventarioFile::ActivarHistoricos() {
  TWindowRequest request;
  request.ClassName = "TKelvoConsultaHistoricoForm";
  request.Subsystem = 16;
  request.Owner = this;
  // The caption and the code come from the controls, so the history window shows what is on the
  // screen.
  request.Caption = QString::fromStdString(ControlText("FI_CODIGO") + " " + ControlText("FI_DESCRIPCION"));
  request.Properties = {{"OrigenModulo", 0}, {"SourceCode", QString::fromStdString(ControlText("FI_CODIGO"))}};
  ShowRegisteredWindow(request);
}

void TInventarioFile::ToolButton1Click(QObject* sender) {
  // Exceptions end here: Qt does not support letting them out of a slot, and a failing editor
  // should not take the screen down with it.
  try {
    // The tags are the same numbers as the icon slots set in FormCreate; a tag without a case does
    // nothing.
    switch (ComponentTag(sender)) {
      case 9: ActiveCostos(); break;
      case 10: ActiveExistencia(); break;
      case 11: Editors.Sustitutos->Show(this, Context("Sustitutos " + TitleInfo)); break;
      case 12: ActiveOfertas(); break;
      case 13: ActiveSeriales(); break;
      case 14: ActiveProveedoresButton(); break;
      case 15: {
        // The operations report of this product.
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesInvForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = kReportsSubsystem;
        request.Owner = this;
        request.Properties = {{"SourceReporte", 7},
                              {"ActivarProducto", QString::fromStdString(ControlText("FI_CODIGO"))},
                              {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 16: {
        TNewControl* entry = Entry("FI_EXISTDECIMAL");
        auto* box = entry != nullptr ? qobject_cast<QCheckBox*>(entry->_Source) : nullptr;
        // The box wins over the row because it may hold an unsaved change. Without a box only a
        // product being edited has a row to ask, and a new one shows its decimals.
        const bool hide = box != nullptr ? !box->isChecked()
                                         : Operacion == 2 && !F_Source->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
        ActiveEstadisticas(hide, 12);
        break;
      }
      case 18: ActiveCodigosAsociados(); break;
      case 19:
        if (VerifySimulacion()) ActivarHistoricos();
        break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void TInventarioFile::ActiveCostos() {
  const TEditorContext context = Context("Costos y Precios " + TitleInfo);
  // Under cost kind 1 each lot carries its own costs, so the lots editor stands in for the costs
  // editor.
  if (_RegCategoria.TipoCosto == 1) {
    Editors.Lotes->Show(this, context);
  } else {
    Editors.Costos->Show(this, context);
  }
}

void TInventarioFile::ActiveExistencia() {
  // Only product kinds 0 and 3 hold stock; MoveDataParticular uses the same test before writing
  // it.
  if (_RegCategoria.TipoProducto != 0 && _RegCategoria.TipoProducto != 3) {
    ::UsersMessage(14);
    return;
  }
  if (_RegCategoria.Depositos) {
    nuxtor::TNUXTORTable& warehouses = modules_.InventarioFiles.FDP_DEPOSITO;
    // Read again at each click, so a warehouse added since the screen was opened counts.
    warehouses.Refresh();
    warehouses.First();
    if (warehouses.Eof()) {
      MessageDlg(NoWarehousesText(), mtWarning, mbOK);
      return;
    }
  }
  // The editor works on this form's Stock through the pointer, and the save reads the result from
  // there. It has to be set before the window shows.
  Editors.Existencias->Figures = &Stock;
  Editors.Existencias->Show(this, Context(StockCaption(Settings().NameExistencia, MenuCaption("Menu_Depositos"),
                                                       _RegCategoria.Depositos, ControlText("FI_DESCRIPCION"))));
}

void TInventarioFile::ActiveOfertas() {
  if (!_RegCategoria.Ofertas) {
    ::UsersMessage(16);
    return;
  }
  // Offers build on the prices, so a new product must have had its costs window opened first.
  // Which window counts depends on the cost kind.
  const bool costs_given = _RegCategoria.TipoCosto == 1 ? Editors.Lotes->Shown() : Editors.Costos->Shown();
  if (Operacion == 1 && !costs_given) {
    ::UsersMessage(31);
    return;
  }
  Editors.Ofertas->Show(this, Context("Ofertas y Presentaciones " + TitleInfo));
}

void TInventarioFile::ActiveSeriales() {
  bool has_box = false;
  // Both must agree: the department has to allow serials and the product's own box, if there is
  // one, has to be ticked and visible.
  if (!_RegCategoria.Seriales || !SerialBoxCheckedAndVisible(has_box)) {
    ::UsersMessage(7);
    return;
  }
  Editors.Seriales->Show(this, Context("Seriales " + TitleInfo));
}

void TInventarioFile::ActiveProveedoresButton() {
  // A saved product with links gets the list of links; false from there means that it has none and
  // falls through to the editor.
  if (Operacion != 1 && ActiveProveedores()) return;
  // A new product, or one with no links yet: the editor, its currency the
  // one chosen on the screen.
  TEditorContext context = Context(LocalCaption + " x " + MenuCaption("Menu_Proveedores"));
  const TKelvoSettings& s = Settings();
  TNewControl* entry = Entry("FI_MONEDA");
  auto* combo = entry != nullptr ? qobject_cast<TKelvoLookupCombo*>(entry->_Source) : nullptr;
  // The cheap tests come first and CurrencyFactor last, because it also fills SourceFactor. It is
  // asked only for an enabled currency that differs from the local one.
  context.ActiveMoneda = combo != nullptr && entry->Access != nullptr && entry->Access->Enabled() && combo->RowCount() > 0 && s.ManageMonedas &&
                         !s.CodigoMonedaLocal.empty() && combo->Value() != s.CodigoMonedaLocal &&
                         CurrencyFactor(modules_, combo->Value(), context.SourceFactor);
  Editors.Proveedores->Show(this, context);
}

bool TInventarioFile::ActiveProveedores() {
  const std::string code = GetActiveCode();
  if (!ProductHasLinks(modules_, code)) return false;
  TKelvoInfoProvInv window(modules_, this);
  window.ProductCode = code;
  window.ProductTitle = TitleInfo;
  window.HideCostos = HideCostosForma;
  // The callback keeps a reference to the local window, which is sound because ShowLinks is called
  // on that window before it goes out of scope. The code is copied.
  window.IncludeNew = [this, &window, code] {
    TEditorContext context = Context(LocalCaption + " x " + MenuCaption("Menu_Proveedores"));
    context.Code = code;
    const TKelvoSettings& s = Settings();
    // Taken from the saved row here, whereas the editor opened straight from the button uses the
    // currency chosen on the screen.
    const std::string currency = F_Source->FieldByName("FI_MONEDA")->AsString();
    context.ActiveMoneda = s.ManageMonedas && !s.CodigoMonedaLocal.empty() && currency != s.CodigoMonedaLocal &&
                           CurrencyFactor(modules_, currency, context.SourceFactor);
    Editors.Proveedores->Show(&window, context);
  };
  return window.ShowLinks();
}

void TInventarioFile::ActiveCodigosAsociados() {
  if (ControlText("FI_CODIGO").empty()) {
    MessageDlg("Indique el " + Label("FI_CODIGO") + " del item.", mtWarning, mbOK);
    return;
  }
  TEditorContext context = Context(TitleInfo);
  // Context leaves the code empty for a new product, so the typed one stands in.
  if (context.Code.empty()) context.Code = ControlText("FI_CODIGO");
  Editors.Codigos->Show(this, context);
}

// --- Load ---

void TInventarioFile::MoveDataU(bool import, bool full) {
  // Clearing the department before the base load makes whatever that load applies count as a first
  // one, so no change is refused and no editor is emptied. The old value is kept for an import.
  const TDepartmentSettings kept = _RegCategoria;
  const bool kept_applied = department_applied_;
  _RegCategoria = TDepartmentSettings();
  department_applied_ = false;
  TKelvoMainFormFiles::MoveDataU(import, full);
  const std::string code = GetActiveCode();
  TProductStore store = Store();
  // If the import brought no department of its own, the one the user had chosen comes back.
  if (import && !department_applied_) {
    _RegCategoria = kept;
    department_applied_ = kept_applied;
  }
  // A partial load ends with the main row; the totals and the editors stay as they are.
  if (!full) return;
  TFixedData data = store.LoadFixed(code, import);
  if (import) {
    // A new product takes the costs and limits, never another one's stock.
    Stock.Minima = data.Stock.Minima;
    Stock.Maxima = data.Stock.Maxima;
  } else {
    // Taken, not copied: the snapshot and the statistics are 11 KB a load.
    fixed_snapshot_ = std::move(data.Snapshot);
    Stock = data.Stock;
    DataEstadistics = std::move(data.Statistics);
    // Brought to the full record size, with zeros behind, so a product without stored statistics
    // still has a complete block to show and save.
    DataEstadistics.resize(TStatisticsRecord::kSize, 0);
  }
  _RegCostos = std::move(data.Costos);
  // Has to run before the tests below, which read the department's cost and product kinds to
  // decide which editors load.
  ApplyDepartment();
  if (_RegCategoria.TipoCosto == 0 || _RegCategoria.TipoCosto == 2) Editors.Costos->LoadData(_RegCostos);
  // Another product's lots are never taken over by an import.
  if (_RegCategoria.TipoCosto == 1 && !import) Editors.Lotes->LoadData(_RegCostos, code, Currency());
  Editors.Sustitutos->LoadDataSustitutos(*F_Source);
  if (_RegCategoria.TipoProducto == 2) Editors.Partes->LoadData(code);
  if (_RegCategoria.Ofertas) Editors.Ofertas->LoadData(code, _RegCategoria.TipoCosto);
  // Kept for GrabarRegistro, which compares it with the department chosen at save. Without a combo
  // the user cannot change it and nothing needs comparing.
  if (DepartmentCombo() != nullptr) OldDepartment = _RegCategoria;
}

// --- Save ---

bool TInventarioFile::OkIncluir() {
  // Reset at each attempt, so a yes given to a save that failed does not delete serials in a later
  // one.
  delete_orphans_ = false;
  if (Operacion == 2) {
    // Orphan serials: asked now, deleted inside the save.
    TNewControl* entry = Entry("FI_SERIALES");
    auto* box = entry != nullptr ? qobject_cast<QCheckBox*>(entry->_Source) : nullptr;
    // The count comes last, so the serials are read only when the box is present, visible and
    // unticked. Answering no keeps them and the save still goes on.
    if (box != nullptr && !box->isHidden() && !box->isChecked() && Store().CountSerials(GetActiveCode()) > 0)
      delete_orphans_ = MessageDlg("Existen seriales disponibles asignados a este producto.\rEliminar los seriales "
                                   "para este producto ?",
                                   mtConfirmation, mbYes | mbNo) == mrYes;
  }
  return true;
}

bool TInventarioFile::OkCodeNuevo() {
  if (!TKelvoMainFormFiles::OkCodeNuevo()) return false;
  // A new product's costs are asked for only when the save will take the
  // row: a taken code or an empty required field stops it with its own
  // message first.
  if (Operacion == 1 && Mover().RequiredFilled()) IncludeCostosDelProducto();
  return true;
}

// Checks a new product's costs and opens the costs or lots editor when CheckIncludeCosts asks for
// it. The figures are read from the editor that matches the cost kind.
void TInventarioFile::IncludeCostosDelProducto() {
  const TKelvoSettings& s = Settings();
  TIncludeCosts in;
  in.CostKind = _RegCategoria.TipoCosto;
  in.HideCostos = HideCostosForma;
  in.CostoPromedio = Editors.Costos->CostoPromedio();
  in.SinImpuesto1 = Editors.Costos->SinImpuesto(0);
  in.Exempt1 = in.CostKind == 1 ? Editors.Lotes->Exempt(0) : Editors.Costos->Exempt(0);
  in.LotCount = Editors.Lotes->Count();
  in.Impuesto1 = s.Impuesto1;
  in.Impuesto2 = s.Impuesto2;
  // The lots editor gives its rate as text, such as "16,00%", so RateOf turns it into 16; the
  // costs editor already gives an amount.
  in.Tax1 = in.CostKind == 1 ? RateOf(Editors.Lotes->TaxText(0)) : Editors.Costos->TaxAmount(0);
  in.Tax2 = in.CostKind == 1 ? RateOf(Editors.Lotes->TaxText(1)) : Editors.Costos->TaxAmount(1);
  const TIncludeCostsCheck check = CheckIncludeCosts(in);
  if (check.TwoRates) MessageDlg(kDosAlicuotas, mtConfirmation, mbOK);
  if (check.OpenEditor()) ActiveCostos();
}

void TInventarioFile::GrabarRegistro() {
  if (Operacion == 2 && DepartmentCombo() != nullptr) {
    TDepartmentSettings chosen;
    // Refuses a department that does not fit the data loaded under the old one, before anything is
    // written. A code not found is not judged here.
    if (FindDepartment(DepartmentCombo()->Value(), chosen) && !DepartmentKeepsLoaded(OldDepartment, chosen)) {
      MessageDlg(DepartmentRefusalText(), mtWarning, mbOK);
      return;
    }
  }
  // MoveDataParticular sets these during the save, so they start clear. The messages wait until
  // the base save is over, to keep no dialog open while it writes.
  totals_changed_ = lots_changed_ = false;
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: what the save could not do.
  if (totals_changed_) ::UsersMessage(69);
  if (lots_changed_) ::UsersMessage(53);
  totals_changed_ = lots_changed_ = false;
}

// Completes the main row after the base has moved the controls into it. The code is settled first,
// since the supplier links at the end are saved under it.
void TInventarioFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TNUXTORTable& row = *F_Source;
  const TKelvoSettings& s = Settings();
  nuxtor::TField* code = row.FieldByName("FI_CODIGO");
  if (Operacion == 1) {
    if (s.AutoCodeInventario) {
      // Here the code is really drawn, with true and the department's prefix, in place of the
      // preview shown by EnabledAutoCode.
      code->SetAsString(GetAutoCode(ProductCodePrefix(_RegCategoria.Prefix, LenCode), true, "FILLCODEINVENTARIO",
                                    LenCode));
    } else if (s.FillCodeInventario) {
      code->SetAsString(FillCodigoCeros(code->AsString(), LenCode));
    }
  }
  if (nuxtor::TField* moneda = row.FindField("FI_MONEDA")) {
    // The currency must be digits only: "12" stays, while an empty text, "1A" or "-1" becomes "0".
    bool number = !moneda->AsString().empty();
    for (char ch : moneda->AsString()) number = number && ch >= '0' && ch <= '9';
    if (!number) moneda->SetAsString("0");
  }
  Editors.Sustitutos->SaveDataSustitutos(row);
  SetField(row, "FI_DEPOSITOS", _RegCategoria.Depositos);
  SetField(row, "FI_OFERTAS", _RegCategoria.Ofertas);
  SetField(row, "FI_VENCIMIENTOS", _RegCategoria.Vencimiento);
  bool has_box = false;
  SerialBoxCheckedAndVisible(has_box);
  // Without a box on the screen the department decides; with one, its own value is left as it is.
  if (!has_box) SetField(row, "FI_SERIALES", _RegCategoria.Seriales);
  SetField(row, "FI_CLASIFICACION", _RegCategoria.TipoProducto);
  SetField(row, "FI_MANEJOINVENTARIO", _RegCategoria.TipoCosto);
  SetField(row, "FI_COMPUESTOSERIALES", _RegCategoria.TipoProducto == 2 && Editors.Partes->AnyPartUsesSerials());
  // Initial units and cost are written for a new product, or when the loaded stock may still be
  // modified; otherwise the stored figures remain.
  if (Operacion == 1 || !Stock.NoModify) {
    const bool list = Editors.Existencias->Shown() && Editors.Existencias->ListEnabled();
    const Currency capacity = row.FieldByName("FI_CAPACIDAD")->AsCurrency();
    row.FieldByName("FI_INVENTARIOINICIALUNIDADES")->SetAsCurrency(Stock.Existencia);
    row.FieldByName("FI_INVENTARIOINICIALCOSTO")
        ->SetAsCurrency(InitialCost(Stock, capacity, list, Editors.Costos->CostoPromedio()).InventarioInicialCosto);
  }
  if (!RealCodeCompra.empty())
    if (nuxtor::TField* field = row.FindField(RealCodeCompra)) NewCodeCompra = field->AsString();
  int currency = 0;
  try {
    // A string of digits too long for an int makes stoi throw, and the currency then stays 0.
    currency = std::stoi(row.FieldByName("FI_MONEDA")->AsString());
  } catch (const std::exception&) {
  }
  Editors.Proveedores->SaveData(modules_.InventarioFiles.FTP_PROVEEDOR, code->AsString(), currency);
}

// Writes the tables that hang from the product, then its totals row. A new product's editors save
// outright, while most of an edited one's rebuild or reload what is stored.
void TInventarioFile::MoveDataParticular() {
  TInventarioFiles& inv = modules_.InventarioFiles;
  const std::string code = GetActiveCode();
  const bool including = Operacion == 1;
  const TDepartmentSettings& d = _RegCategoria;
  TProductStore store = Store();
  if (d.TipoProducto == 2) Editors.Partes->SaveData(inv.FC_COMPUESTOS, code, including);
  bool has_box = false;
  // The box's presence does not matter here, as a missing one already counts as ticked.
  const bool serials = d.Seriales && SerialBoxCheckedAndVisible(has_box);
  const bool stocked = d.TipoProducto == 0 || d.TipoProducto == 3;
  if (including) {
    if (serials) Editors.Seriales->SaveData(inv.FS_SERIALES, code);
    if (d.TipoCosto == 1) Editors.Lotes->SaveData(inv.FL_INVLOTES, code);
    if (stocked) Editors.Existencias->SaveData(*stock_, code, d.Depositos, d.TipoCosto);
    if (d.Ofertas) Editors.Ofertas->SaveData(code);
    if (Settings().ActiveCodigoUnico) {
      // The editor may never have been opened for this product, so it gets its context before it
      // saves.
      Editors.Codigos->Prepare(Context(TitleInfo));
      Editors.Codigos->SaveData(code);
    }
  } else {
    if (serials) Editors.Seriales->RebuildData(inv.FS_SERIALES, code);
    // A true result means that some lots had changed meanwhile; GrabarRegistro tells the user
    // afterwards.
    if (d.TipoCosto == 1) lots_changed_ = Editors.Lotes->RebuildData(inv.FL_INVLOTES, code);
    if (stocked) Editors.Existencias->SaveData(*stock_, code, d.Depositos, d.TipoCosto);
    if (d.Ofertas) Editors.Ofertas->ReloadData(code);
    if (Settings().ActiveCodigoUnico) {
      Editors.Codigos->Prepare(Context(TitleInfo));
      Editors.Codigos->ReloadData(code);
    }
    // This was asked only with an unticked box, and then serials is false, so the delete never
    // meets rows rebuilt above.
    if (delete_orphans_) store.DeleteSerials(code);
    // A changed cost reaches the composites that contain this product. It is limited to cost kind
    // 0 and to products that are not composites themselves.
    if (F_Source->FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 0 &&
        F_Source->FieldByName("FI_CLASIFICACION")->AsInteger() != 2) {
      const bool can = Editors.Costos->CanRecalc();
      store.UpdateCostosCompuesto(code, Editors.Costos->CostoPromedio(), [can](RegCostos& record) {
        // Thrown only if the store reaches a record to recalculate, so a product used in no
        // composite saves without trouble. The exception leaves this method and stops the save.
        if (!can) throw ErrorMessages("No es posible recalcular los precios de los productos compuestos.");
        RecalcCompositePrices(record);
      });
    }
  }
  TFixedSave save;
  save.Including = including;
  save.Code = code;
  save.Statistics = DataEstadistics;
  save.Stock = Stock;
  save.ListEnabled = Editors.Existencias->Shown() && Editors.Existencias->ListEnabled();
  save.Capacidad = F_Source->FieldByName("FI_CAPACIDAD")->AsCurrency();
  if (d.TipoCosto == 1) {
    const TKelvoSettings& s = Settings();
    RegCostos& r = save.Costos;
    // A tax that is switched on is read from the lots editor, otherwise the settings' values are
    // stored. "16,00%" gives 16 with the percent flag set; "16,00" gives 16 with it clear, a fixed
    // amount.
    r.MImpuesto1 = s.Impuesto1 ? RateOf(Editors.Lotes->TaxText(0)) : s.MtoIva1;
    r.PorcentImp1 = s.Impuesto1 ? Editors.Lotes->TaxText(0).find('%') != std::string::npos : s.PorcentImpuesto1;
    r.MImpuesto2 = s.Impuesto2 ? RateOf(Editors.Lotes->TaxText(1)) : s.MtoIva2;
    r.PorcentImp2 = s.Impuesto2 ? Editors.Lotes->TaxText(1).find('%') != std::string::npos : s.PorcentImpuesto2;
    r.Excento1 = Editors.Lotes->Exempt(0);
    r.Excento2 = Editors.Lotes->Exempt(1);
    r.VImpuesto1 = s.Impuesto1;
    r.VImpuesto2 = s.Impuesto2;
  } else {
    // A working copy, so CostoAjustado itself is not altered by the editor's save.
    double adjusted = CostoAjustado;
    Editors.Costos->SaveData(save.Costos, adjusted);
  }
  // The point-of-sale change log is open only around the totals row: its
  // after-post marks the product for the stations (a stale mark is
  // harmless, so it stays out of the transaction's check).
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // Closing in a destructor covers an exception from SaveFixed too. If the log could not be
  // opened, there is nothing to close.
  struct TChangeLog {
    TSistemaFiles& files;
    bool open;
    ~TChangeLog() {
      if (open) files.OpenDataManager(1);
    }
  } log{sistema, sistema.OpenDataManager(0)};
  // Compared with the snapshot taken at load: Changed means that somebody moved the totals since,
  // and message 69 follows after the save.
  if (store.SaveFixed(save, fixed_snapshot_) == TProductStore::TSaveResult::Changed) totals_changed_ = true;
  MoveImagenes(code);
}

// Empties all that a product left behind, so the next one starts clean. Clearing
// department_applied_ matters most: the next department then counts as a first one and not as a
// change.
void TInventarioFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  Editors.CleanAll();
  Stock = TStockFigures();
  _RegCostos = RegCostos();
  CostoAjustado = 0;
  _RegCategoria = TDepartmentSettings();
  department_applied_ = false;
  fixed_snapshot_ = TFixedSnapshot();
  delete_orphans_ = false;
}

// --- Delete ---

namespace {
// The delete found the product in use meanwhile: rolled back, message 4.
struct TDeleteRefused : std::runtime_error {
  TDeleteRefused() : std::runtime_error("El registro no puede ser eliminado.") {}
};
}  // namespace

// The kinds come from the stored row and not from _RegCategoria, because the delete has to follow
// what was saved, not what is chosen on the screen.
TProductKind TInventarioFile::DeletedKind() {
  TProductKind kind;
  kind.Code = GetActiveCode();
  kind.TipoCosto = F_Source->FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  kind.Clasificacion = F_Source->FieldByName("FI_CLASIFICACION")->AsInteger();
  return kind;
}

bool TInventarioFile::OkAllowDelete(uint8_t flag) {
  if (Deletion().OkAllowDelete(DeletedKind())) return true;
  // Flag 0 asks silently; the caller gets only the answer.
  if (flag != 0) ::UsersMessage(4);
  return false;
}

void TInventarioFile::DeleteFixPart() {
  TProductDelete deletion = Deletion();
  const TProductKind kind = DeletedKind();
  // Checked a second time, as the product may have come into use between OkAllowDelete and this
  // point. The throw leaves before the first fixed row is deleted and is caught in
  // BorrarRegistros.
  if (!deletion.Recheck(kind)) throw TDeleteRefused();
  deletion.DeleteFixPart(kind.Code);
}

bool TInventarioFile::DeleteOtros(uint8_t flag) { return Deletion().DeleteOtros(DeletedKind(), flag != 0); }

void TInventarioFile::BorrarRegistros() {
  try {
    // Only the refusal is turned into a message here; other exceptions go on to the caller.
    TKelvoMainFormFiles::BorrarRegistros();
  } catch (const TDeleteRefused&) {
    ::UsersMessage(4);
  }
}

void RegisterInventarioFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // The factory keeps a reference to the data modules, so they must outlive the registration. Each
  // request creates a new window under the requester's ownership.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TInventarioFile(modules, request.Owner);
  };
  RegisterWindowClass("TInventarioFile", std::move(window_class));
}
