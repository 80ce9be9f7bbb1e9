/*
 * Lists the supplier links of one product in a record browser, where the user can delete one or
 * ask for new ones. Prepare opens a private links table, builds the columns, limits the table to
 * the product and loads the grid; ShowLinks then runs the window modally. RangeProduct is applied
 * again after InitForm and after a Refresh, before rows are read. The columns keep plain pointers
 * into lookups_, and the base browser keeps plain pointers to links_ and columns_, which fixes the
 * order of teardown. Two free functions answer single questions through tables opened for that
 * call.
 */
#include "masters/supplier_links_window.h"

#include <QListView>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_icons.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The window's image list: positions of the shared 16 × 16 list.
constexpr int kImages[] = {4, 9, 38, 5, 7};
constexpr const char* kLinksIndex = "FTP_KEYPRODUCTO";

std::unique_ptr<nuxtor::TNUXTORTable> OpenData(TKelvoDataModules& modules, const std::string& name) {
  const TKelvoSettings& s = Settings();
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  modules.SistemaFiles.Openfiles(*table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  return table;
}

// The product's own links: type 0 on the product side's index.
void RangeProduct(nuxtor::TNUXTORTable& links, const std::string& product, bool all_kinds = false) {
  // The index is chosen before the range because the range values are read against the active
  // index's key. The filter then repeats the product test and, unless all_kinds is set, keeps only
  // type 0.
  links.SetIndexName(kLinksIndex);
  links.SetRange({nuxtor::Variant(product)}, {nuxtor::Variant(product)});
  links.SetFilter("FTP_CODEPRODUCTO = " + FilterLiteral(product) + (all_kinds ? "" : " AND FTP_TIPO = 0"));
  links.SetFiltered(true);
}

}  // namespace

bool ProductHasLinks(TKelvoDataModules& modules, const std::string& product) {
  if (product.empty()) return false;
  std::unique_ptr<nuxtor::TNUXTORTable> links = OpenData(modules, "Sprovinvent");
  links->SetIndexName(kLinksIndex);
  links->SetRange({nuxtor::Variant(product)}, {nuxtor::Variant(product)});
  // No filter is set here: the type is tested row by row and the scan stops at the first 0, so a
  // product with only other types gives false.
  for (links->First(); !links->Eof(); links->Next())
    if (links->FieldByName("FTP_TIPO")->AsInteger() == 0) return true;
  return false;
}

bool CurrencyFactor(TKelvoDataModules& modules, const std::string& code, Currency& factor) {
  std::unique_ptr<nuxtor::TNUXTORTable> currencies = OpenData(modules, "Smoneda");
  // A table that did not open and a code not found both give false, and factor then keeps the
  // caller's value.
  if (!currencies->Active() || !currencies->Locate("FM_CODE", nuxtor::Variant(code))) return false;
  factor = currencies->FieldByName("FM_FACTOR")->AsCurrency();
  return true;
}

TKelvoInfoProvInv::TKelvoInfoProvInv(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoForm(parent), modules_(modules) {
  setObjectName("KelvoInfoProvInv");
  SourceFieldOrigen = "FTP_CODPROVEEDOR";
  _NoVisible = true;
  setStyleSheet("QListView { background-color: teal; color: white; }");
  LoadImageListFromResource();
}

TKelvoInfoProvInv::~TKelvoInfoProvInv() {
  if (links_ != nullptr && links_->Active()) {
    links_->CancelRange();
    links_->SetFiltered(false);
    links_->SetFilter("");
  }
  // The links table and the columns go before the browser's own closing
  // runs (a window never shown closes in its destructor).
  TableSource = nullptr;
  AllowField = nullptr;
}

void TKelvoInfoProvInv::LoadImageListFromResource() {
  images_.clear();
  for (int shared : kImages) images_.push_back(Image16x16(shared));
}

void TKelvoInfoProvInv::BuildCampus(int kind, const std::string& field, const std::string& title,
                                    const std::string& table, const std::string& key, const std::string& shown) {
  TNewControl column;
  column._Tipo = kind;
  column.NameCampo = field;
  column.InfoName = title;
  column.LabelCapt = title;
  column.Caption = title;
  if (kind == kControlLookup) {
    // Each lookup column gets its own open table. lookups_ owns it through a unique_ptr, so the
    // plain pointer stored in the column stays good when the vector grows.
    lookups_.push_back(OpenData(modules_, table));
    column.LookupSource = lookups_.back().get();
    column.LookupTable = table;
    column.LookupKeyField = key;
    // Only the first name of the list is displayed: "FP_DESCRIPCION;FP_CODIGO;FP_STATUS" gives
    // "FP_DESCRIPCION". Without a semicolon find returns npos and the whole text is kept.
    column.LookupDisplayField = shown.substr(0, shown.find(';'));
    column.Width = 250;
  }
  columns_.push_back(std::move(column));
}

bool TKelvoInfoProvInv::Prepare() {
  const TKelvoSettings& s = Settings();
  links_ = OpenData(modules_, "Sprovinvent");
  if (!links_->Active()) return false;
  nuxtor::TNUXTORTable& links = *links_;
  links.FieldByName("FTP_TIPO")->SetVisible(false);
  links.FieldByName("FTP_CODEPRODUCTO")->SetVisible(false);
  links.FieldByName("FTP_PREFIXINVENTARIO")->SetVisible(false);
  const std::string suppliers = MenuCaption("Menu_Proveedores");
  links.FieldByName("FTP_CODPROVEEDOR")->SetDisplayLabel(suppliers);
  // Columns go before the tables they point to; clearing also keeps a repeated call from adding
  // them twice.
  columns_.clear();
  lookups_.clear();
  BuildCampus(kControlLookup, "FTP_CODPROVEEDOR", suppliers, "Sproveedor", "FP_CODIGO",
              "FP_DESCRIPCION;FP_CODIGO;FP_STATUS");
  BuildCampus(kControlDate, "FTP_FECHACOMPRA", "Fecha de compra");
  BuildCampus(kControlText, "FTP_DOCUMENTO", "Documento");
  BuildCampus(kControlNumber, "FTP_ULTCANTIDAD", "Cant. Ultima compra");
  if (!HideCostos)
    BuildCampus(kControlNumber, "FTP_ULTCOSTO", SoloConsulta ? "Costo. Ultima Compra" : "Costo Ultima compra");
  if (s.ManageMonedas) {
    BuildCampus(kControlLookup, "FTP_MONEDAOP", MenuCaption("Menu_Monedas"), "Smoneda", "FM_CODE",
                "FM_DESCRIPCION;FM_CODE;FM_STATUS");
    BuildCampus(kControlNumber, "FTP_FACTORCAMBIO", "Factor de cambio");
  }
  BuildCampus(kControlText, "FTP_REFERENCIA", "Referencia");
  AllowField = &columns_;
  TableSource = &links;
  SourceName = QString::fromStdString(QString::fromStdString(suppliers).toUpper().toStdString() + ProductTitle);
  // Ranged before InitForm so that a product without rows returns false before the browser is set
  // up.
  RangeProduct(links, ProductCode, TodosLosTipos);
  links.First();
  if (links.Eof()) return false;
  if (!InitForm(this)) return false;
  RangeProduct(links, ProductCode, TodosLosTipos);  // the browser chose its first index
  LoadRegister(true);
  return true;
}

bool TKelvoInfoProvInv::ShowLinks() {
  if (!Prepare()) return false;
  exec();
  return true;
}

void TKelvoInfoProvInv::LoadOthersButtons(QWidget*, QToolBar* tool_bar, bool) {
  if (SoloConsulta) return;
  auto add = [&](const char* name, const char* caption, const char* hint, int image) {
    return AddToolButton(tool_bar, name, caption, hint, images_[static_cast<size_t>(image)]);
  };
  // The last argument indexes images_, not the shared list: 4 leads to shared image 7 and 3 to
  // shared image 5.
  Boton_Borrar = add("Boton_Borrar", "&Borrar", "Borrar registro", 4);
  connect(Boton_Borrar, &QToolButton::clicked, this, [this] { RunHandler([&] { BorrarOperacion(); }); });
  Boton_Incluir = add("Boton_Incluir", "&Incluir", "Incluir nuevo", 3);
  connect(Boton_Incluir, &QToolButton::clicked, this, [this] { RunHandler([&] { IncludeNuevosProveedores(); }); });
}

void TKelvoInfoProvInv::RefrescarDisplay() {
  if (ActualRecordCount > MaxItem()) return;
  Reload();
}

void TKelvoInfoProvInv::Reload() {
  if (links_ == nullptr) return;
  links_->Refresh();
  RangeProduct(*links_, ProductCode, TodosLosTipos);
  CleanGridDatos(true, false);
  LoadRegister(true);
}

void TKelvoInfoProvInv::BorrarOperacion() {
  const int row = ListItems->currentIndex().row();
  const TBrowserRows& rows = Rows();
  if (links_ == nullptr || row < 0 || static_cast<size_t>(row) >= rows.RecordArray[1].size()) return;
  const std::string supplier = rows.RecordArray[1][static_cast<size_t>(row)][0];
  const std::string shown = TrimI(rows.RecordArray[0][static_cast<size_t>(row)][0], false, '\0');
  if (supplier.empty()) return;
  if (MessageDlg("Eliminar registro " + shown + "\rConfirme su selección", mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // Counted before the delete: 1 means the window closes afterwards, 2 or more means the list is
  // reloaded.
  const int before = ActualRecordCount;
  nuxtor::TNUXTORTable& links = *links_;
  links.Refresh();
  RangeProduct(links, ProductCode, TodosLosTipos);
  for (links.First(); !links.Eof(); links.Next()) {
    if (links.FieldByName("FTP_CODPROVEEDOR")->AsString() != supplier) continue;
    links.Delete();
    // Only the first row of that supplier is deleted; leaving the loop also avoids stepping on
    // from a cursor the delete has moved.
    break;
  }
  if (before < 2) {
    done(mrOk);
    return;
  }
  Reload();
}

void TKelvoInfoProvInv::IncludeNuevosProveedores() {
  // Nothing is reloaded here because the editor's links reach the table only when the product is
  // saved. Without a callback the button does nothing.
  if (IncludeNew) IncludeNew();
}
