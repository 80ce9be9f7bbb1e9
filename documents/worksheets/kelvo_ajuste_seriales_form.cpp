/*
 * Runs the serial adjustment document on top of the transfer form: each line pairs a counted
 * quantity with the warehouse's stock, which takes the place of the cost. Typed entry goes from
 * the product to the quantity and on to the stock field, where Aceptar refuses a repeated product
 * and lot; an import fills the same list without that path. Totalling merges scanned lines if the
 * quantity is locked, writes them as rows of a working table, posts that table with the serials,
 * prints from it and clears the document. The list holds one entry more than the document has
 * lines, which the count tests rely on.
 */
#include "documents/worksheets/kelvo_ajuste_seriales_form.h"

#include <algorithm>
#include <exception>

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/line_builder.h"
#include "documents/inventory/cargo_rules.h"
#include "engine/dataset/fields.h"
#include "documents/worksheets/ajuste_seriales_rules.h"
#include "documents/worksheets/count_import.h"
#include "documents/worksheets/count_posting.h"
#include "documents/worksheets/qz_load_data_form.h"
#include "documents/worksheets/reporte_ajuste_fisico_form.h"
#include "documents/worksheets/worksheet_table.h"
#include "documents/worksheets/worksheet_totalizar.h"
#include "printing/report/text_measurer.h"

using nuxtor::TNUXTORTable;

namespace {

// Cuts blanks only, not tabs or line ends. A text of nothing but blanks returns early, so the
// second search is sure to find a character.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void RegisterAjusteSerialesForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoAjusteSerialesForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoAjusteSerialesForm(data, request.Owner);
                      }));
}

TKelvoAjusteSerialesForm::TKelvoAjusteSerialesForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoTrasladosForm(modules, _Descargos, parent) {
  setObjectName("KelvoAjusteSerialesForm");
  setWindowTitle("Ajuste de Seriales");
  // One warehouse: the lock takes the target's place in the header.
  CheckCantidad = new QCheckBox("Bloquear la cantidad", PanelEncabezado);
  CheckCantidad->setObjectName("CheckCantidad");
  // replaceWidget hands back the old layout item, which the caller must delete. DepositoTarget
  // itself stays alive and is merely hidden, so code of the base form can go on using it.
  delete PanelEncabezado->layout()->replaceWidget(DepositoTarget, CheckCantidad);
  Label2->hide();
  DepositoTarget->hide();
  SelectCostoPrecio = AddCampoValor(Separator3);
  // The stock is shown, not typed, yet ComboPrecioFunction reads it back from this very text.
  SelectCostoPrecio->lineEdit()->setReadOnly(true);
  SelectCostoPrecio->setContextMenuPolicy(Qt::NoContextMenu);
  SelectCostoPrecio->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
  // The two tools sit before "&Totalizar".
  auto* tools = static_cast<QBoxLayout*>(PanelTools->layout());
  for (int i = 0; i < tools->count(); ++i) {
    auto* buttons = qobject_cast<QBoxLayout*>(tools->itemAt(i)->layout());
    if (buttons == nullptr || buttons->indexOf(B_Totalizar013) < 0) continue;
    const int at = buttons->indexOf(B_Totalizar013);
    B_Diferencias = new QPushButton("Diferencias", PanelTools);
    B_Diferencias->setObjectName("B_Diferencias");
    B_ImportarAjuste = new QPushButton("Importar", PanelTools);
    B_ImportarAjuste->setObjectName("B_ImportarAjuste");
    // Both buttons go in at the same index, and the second pushes the first to the right. With
    // "&Totalizar" at 3 the order becomes Diferencias 3, Importar 4, Totalizar 5.
    buttons->insertWidget(at, B_ImportarAjuste);
    buttons->insertWidget(at, B_Diferencias);
    break;
  }
  // Qt sends clicked for the user's action but not for setChecked, so code that ticks the box has
  // to call CheckCantidadClick itself if it wants its effect.
  connect(CheckCantidad, &QCheckBox::clicked, this, [this] { CheckCantidadClick(); });
  connect(B_Diferencias, &QPushButton::clicked, this, [this] { B_DiferenciasClick(); });
  connect(B_ImportarAjuste, &QPushButton::clicked, this, [this] { B_ImportarAjusteClick(); });
}

void TKelvoAjusteSerialesForm::FormCreate() {
  TKelvoTrasladosForm::FormCreate();
  // Kind 3 for the framework (serials taken from the warehouse's stock);
  // the document itself is an adjustment (RealOperacion 4).
  SourceOperacion = _Descargos;
  // The base part and SourceOperacion above are repeated at every call, the defaults below are set
  // once. A second call therefore does not undo options changed since, such as NoBlockItem, which
  // CheckCantidadClick switches.
  if (ajuste_created_) return;
  ajuste_created_ = true;
  PrxDocumento = "NO_AJUSTESINV";
  MaxNumeroItems = 30000;
  PrimaryKey = "FI_CODIGO";
  TitElementos = 4;
  StandarDialogPrint = true;
  MaxCopias = 10;
  NumeroCopias = 1;
  CantidadPorDefecto = Currency();
  StatusD = StatusP = ShowEmpty = true;
  ManageSeriales = ForceSeriales = NewSeriales = true;
  AllowNegative = ShowExistencia = true;
  MaxExistencias = WarmingExist = false;
  AllLotes = AllTallas = true;
  ActiveVencimientos = WarmingVencimientos = false;
  Reimpresion = FirstPrint = false;
  ActiveTransacctionSave = UpdateItems = ProductosSinDeposito = true;
  LoadTransaccion = SaveTransaccion = false;
  AllowPassWord = true;
  UsuarioMasterActivado = false;
  ShareDocument = true;
  DeleteAfterLoad = false;
  DeleteAfterLoadPartial = true;
  PrintDocument = DialogPrinter = true;
  PutMessageOnLoad = AllowNegativeNumber = false;
  NoBlockItem = AllowModCantidad = AllowNewCode = true;
  DeleteGuardadas = ChangeDepositos = AllowEntradaAcelerada = LookUpFill = false;
  PrepareGrid();
  setProperty("ExitControl", QVariant::fromValue<QObject*>(CheckCantidad));
  Label_Deposito->setText(QString::fromStdString(MenuEntryCaption("Menu_Depositos") + " : "));
}

bool TKelvoAjusteSerialesForm::NoShowModule(bool argument) {
  const bool hidden = TKelvoTrasladosForm::NoShowModule(argument);
  // Cleared after the base has run, so that no target warehouse it may have set survives.
  // LoadEncabezadoAjuste does the same for the header.
  DepTarget = DepParticularDestino = 0;
  return hidden;
}

void TKelvoAjusteSerialesForm::ActiveBotones() {
  TKelvoTrasladosForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption("Menu_AjusteSeriales")));
}

void TKelvoAjusteSerialesForm::LoadIconosFromResource() { TKelvoTrasladosForm::LoadIconosFromResource(); }

void TKelvoAjusteSerialesForm::showEvent(QShowEvent* event) {
  TKelvoTrasladosForm::showEvent(event);
  // Qt sends a show event at each showing of the window, while the arrangement below is needed
  // only at the first.
  if (ajuste_shown_) return;
  ajuste_shown_ = true;
  const std::string caption = MenuEntryCaption("Menu_AjusteSeriales");
  if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
  TNUXTORTable* warehouses = DepositoSource->LookupTable();
  // Without an open, filled warehouse table there is nothing to choose: label and combo are
  // hidden, and the exit control set in FormCreate is dropped.
  const bool any = warehouses != nullptr && warehouses->Active() && !warehouses->IsEmpty();
  Label_Deposito->setVisible(any);
  DepositoSource->setVisible(any);
  if (!any) setProperty("ExitControl", QVariant::fromValue<QObject*>(nullptr));
  ShowToolButton(B_Reimpresion, false);
  if (MenuReimpresion != nullptr) MenuReimpresion->setVisible(false);
  ShowToolButton(B_Consolidar, true);
  // The stock figure is a figure of its own, not a cost of the document.
  EtiquetaCosto->hide();
  Label_Costo->hide();
  CheckStatusBotones(true, true);
}

void TKelvoAjusteSerialesForm::resizeEvent(QResizeEvent* event) {
  TKelvoTrasladosForm::resizeEvent(event);
  // A header panel 1000 pixels wide gives 300. Below 400 the floor of 120 takes over: 300 wide
  // would give only 90.
  DepositoSource->setFixedWidth(std::max(120, PanelEncabezado->width() * 30 / 100));
}

// A configured "Stock : " becomes "Stock". A name made of colons and blanks alone ends up empty
// and falls back to the default.
std::string TKelvoAjusteSerialesForm::TituloModuleCosto() {
  std::string title = Settings().NameExistencia;
  while (!title.empty() && (title.back() == ':' || title.back() == ' ')) title.pop_back();
  return title.empty() ? "Existencia" : title;
}

// Ignores its argument and takes the figure from the displayed text. Text that cannot be parsed
// counts as zero, and _Price is set in either case.
Currency TKelvoAjusteSerialesForm::ComboPrecioFunction(double) {
  Currency shown;
  if (!Currency::TryParse(Convert_Mask(SelectCostoPrecio->currentText().toStdString(), 2), shown)) shown = Currency();
  _Price = shown;
  return shown;
}

// A chosen lot or cell brings its own cost. The average serves when the list is hidden, nothing is
// chosen (currentIndex is then -1) or the entry has no node.
Currency TKelvoAjusteSerialesForm::InitCostoProducto() {
  const int chosen = SelectDescripcion->currentIndex();
  if (!SelectDescripcion->isHidden() && chosen >= 0 && chosen < SelectItems.Count() &&
      SelectItems.Entries()[chosen].Node)
    return SelectItems.Entries()[chosen].Node->Costo;
  return CostoPromedio;
}

// Cost and price are one figure in this document, so the price simply follows and `cost` is left
// alone.
void TKelvoAjusteSerialesForm::BuildCostoNodo(Currency& cost, Currency& price) { price = cost; }

Currency TKelvoAjusteSerialesForm::ExistenciaElegida() {
  // FromCodeSelected tells which of the two editors found the product, and it is that editor's
  // table whose cursor is read. EsNuevoItem chooses in the same way, so both speak of the same
  // product.
  TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  if (product == nullptr || !product->Active() || product->IsEmpty()) return Currency();
  const std::string code = product->FieldByName("FI_CODIGO")->AsString();
  int handling = product->FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  std::string lot;
  const int chosen = SelectDescripcion->currentIndex();
  if (!SelectDescripcion->isHidden() && chosen >= 0 && chosen < SelectItems.Count() &&
      SelectItems.Entries()[chosen].Node)
    lot = SelectItems.Entries()[chosen].Node->NLote;
  // No lot chosen yet: the product's stock in the warehouse, all lots.
  if (lot.empty() && (handling == 1 || handling == 2)) handling = 0;
  return ObtenerExistencia(Modules().InventarioFiles.FT_INVDEPO, handling, code, DepSource, lot);
}

// With `flag` false only the enabled state of the stock field is brought in line with the
// quantity's. With `flag` true and `flag2` false the stock is shown as zero without being looked
// up.
void TKelvoAjusteSerialesForm::EnabledOtros(bool flag, Currency, bool flag2) {
  SelectCostoPrecio->setEnabled(EditCantidad->isEnabled());
  if (!flag) return;
  const Currency stock = flag2 ? ExistenciaElegida() : Currency();
  _Price = stock;
  const int decimals = EditCantidad->KelvoNumberObject().Decimales();
  SelectCostoPrecio->setEditText(QString::fromStdString(TrimI(Format("%16.*F", {decimals, stock}), false, '\0')));
  // Modes 1 and 2 are the ones EsNuevoItem treats as a new line. There the quantity starts at the
  // stock, so with 12 in stock an entry accepted unchanged means 12 counted and no difference. In
  // other modes the quantity is left as it is.
  const int mode = ComponentTag(ItemsPanel);
  if (flag2 && (mode == 1 || mode == 2) && EditCantidad->isEnabled()) EditCantidad->SetInitText(stock);
}

void TKelvoAjusteSerialesForm::ActiveOtros() { AjustarCampoValor(SelectCostoPrecio); }

bool TKelvoAjusteSerialesForm::EsNuevoItem() {
  TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  // With no product selected there is nothing to compare, and the entry is not refused here.
  if (product == nullptr || !product->Active() || product->IsEmpty()) return true;
  std::string lot;
  const int chosen = SelectDescripcion->currentIndex();
  if (!SelectDescripcion->isHidden() && chosen >= 0 && chosen < SelectItems.Count() &&
      SelectItems.Entries()[chosen].Node)
    lot = SelectItems.Entries()[chosen].Node->NLote;
  // Only the product's own lines are compared: accepting stays as quick
  // with thousands of lines as with a few.
  const std::string code = product->FieldByName("FI_CODIGO")->AsString();
  const std::vector<const RegItemsProducto*>& lines = Lines.LinesOfCode(code);
  const int mode = ComponentTag(ItemsPanel);
  const RegItemsProducto* edited = mode == 1 || mode == 2 ? nullptr : SelectedLine();
  int editing = -1;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == edited) editing = static_cast<int>(i);
  if (::EsNuevoItem(lines, code, lot, editing)) return true;
  MessageDlg(kProductoYaIncluido, mtWarning, mbOK);
  return false;
}

// `check` false skips the test for a repeated product and lot, as scanning needs.
void TKelvoAjusteSerialesForm::Aceptar(bool check) {
  if (check && !EsNuevoItem()) return;
  _Cant = EditCantidad->Value().ToDouble();
  _Price = ComboPrecioFunction(0);
  // Zero passes, since finding none of a product is a valid count. A negative quantity adds no
  // line.
  if (EditCantidad->Value() < Currency()) return;
  ActiveItems(EditCantidad);
}

void TKelvoAjusteSerialesForm::ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) {
  switch (tag) {
    case 3:
      // The quantity leads to the stock field; the line is accepted there.
      EditCantidad->SetInitText(EditCantidad->Value());
      // A disabled widget takes no focus in Qt, so the state is settled before the focus moves.
      SelectCostoPrecio->setEnabled(EditCantidad->isEnabled());
      SetFocusHInt(SelectCostoPrecio);
      return;
    // Enter on the stock field ends the entry, by the same checked path as a double click there.
    case 6:
      Aceptar(true);
      return;
    default:
      TKelvoTrasladosForm::ProcessReturn(tag, key, shift);
  }
}

void TKelvoAjusteSerialesForm::SelectCostoPrecioDblClick() {
  // Refused as Enter refuses it: a second line of one product and lot
  // would count it twice.
  Aceptar(true);
  if (ItemsPanel->isHidden()) MasterItems->viewport()->update();
}

void TKelvoAjusteSerialesForm::EditCantidadEnterAjuste() {
  if (!CheckCantidad->isChecked() || !EditCantidad->isEnabled() || EditCode->Text().empty()) return;
  // Scanning one unit at a time: each scan is a line of 1, merged later.
  EditCantidad->SetInitText(kUno);
  // Unchecked on purpose: scanning one article three times has to give three lines, which come to
  // a quantity of 3 once merged.
  Aceptar(false);
}

bool TKelvoAjusteSerialesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (SelectCostoPrecio != nullptr && watched == SelectCostoPrecio->lineEdit() &&
      event->type() == QEvent::MouseButtonDblClick) {
    SelectCostoPrecioDblClick();
    // Consumes the double click, so the line edit does not also select a word.
    return true;
  }
  // The base handles the focus event first. The automatic accept comes after it and so works on a
  // quantity field the base has finished with.
  const bool handled = TKelvoTrasladosForm::FormEventFilter(watched, event);
  if (watched == EditCantidad && event->type() == QEvent::FocusIn) EditCantidadEnterAjuste();
  return handled;
}

void TKelvoAjusteSerialesForm::CheckCantidadClick() {
  B_Diferencias->setEnabled(CheckCantidad->isChecked() && B_Totalizar013->isEnabled());
  NoBlockItem = !CheckCantidad->isChecked();
}

void TKelvoAjusteSerialesForm::CheckStatusBotones(bool enable_edits, bool refresh_cost) {
  TKelvoTrasladosForm::CheckStatusBotones(enable_edits, refresh_cost);
  // The list's extra entry makes a count of 1 an empty document and a count of 2 a document of one
  // line.
  const bool any = Lines.Count() > 1;
  if (B_Diferencias != nullptr) B_Diferencias->setEnabled(any);
  // Merging is offered only under the lock, the one mode in which typed or scanned entry lets
  // repeated lines in.
  if (B_Consolidar != nullptr) B_Consolidar->setEnabled(any && CheckCantidad->isChecked());
  // Fixed once the first line is in.
  CheckCantidad->setEnabled(!any);
  // Each line carries the stock read from this warehouse, and another choice would leave those
  // figures belonging to the old one.
  DepositoSource->setEnabled(!any);
}

void TKelvoAjusteSerialesForm::UpdateStatusCosto() {
  const TCostoStatus status = CargoCostoStatus(Lines.Entries, Settings().DecimalAllowMto);
  // Still kept up to date although showEvent hides its label. The items label is the part the user
  // sees.
  CostoOperacion = status.Costo;
  Label_Costo->setText(QString::fromStdString(status.LabelCosto));
  LabelItems->setText(QString::fromStdString(status.LabelItems));
}

void TKelvoAjusteSerialesForm::PrintCantidadPrecio(QPainter& canvas, int, QRect rect, const RegItemsProducto& line) {
  PrintCantidadYCosto(canvas, rect, line);
}

void TKelvoAjusteSerialesForm::ConsolidarSiBloqueada() {
  // More than two entries means at least two real lines; with a single line there is nothing to
  // merge.
  if (CheckCantidad->isChecked() && Lines.Count() > 2) B_ConsolidarClick();
}

void TKelvoAjusteSerialesForm::B_DiferenciasClick() {
  ConsolidarSiBloqueada();
  FontTextMeasurer measurer;
  TKelvoReporteAjusteFisicoForm report(measurer);
  report.ActiveFromList = true;
  // The report points at the document's live list instead of a copy. The form is disabled during
  // the preview, so the user cannot change the list under it, and it is enabled again after a
  // failure too.
  report.SourceList = &Lines.Entries;
  report.TotalItems = Lines.Count() - 2;
  report.Title0 = Sections.size() > 0 ? Sections[0].Text : "";
  report.Title1 = Sections.size() > 1 ? Sections[1].Text : "";
  report.Title2 = "Detalle";
  report.ReportTitle = windowTitle().toStdString();
  setEnabled(false);
  try {
    PreviewDiferencias(this, report);
  } catch (...) {
    AppOnException(std::current_exception());
  }
  setEnabled(true);
}

// Answers false only for an empty code or an unknown product, before anything is added to the
// document. `index` is the entry's position in the import list and goes with the window's serials
// when those of this line are generated.
bool TKelvoAjusteSerialesForm::InsertarItemRegistroTransaccion(const TNodoImportacion& entry, int index,
                                                               const TqzLoadDataForm& window,
                                                               TOrdenMatrizFinder& finder) {
  TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  products.SetIndexName("");
  if (entry.RealCode.empty() || !products.FindKey({nuxtor::Variant(entry.RealCode)})) return false;
  const std::string code = products.FieldByName("FI_CODIGO")->AsString();
  const int handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = code;
  line->RealCode = code;
  line->Descripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
  // The same trimmed text under which CrearLotesImportados stores a lot, so the search below can
  // meet lots created a moment ago.
  const std::string lot = Trim(PrepareString(entry.LoteColor, entry.Talla));
  const TOrdenMatriz place = finder.Find(handling, products.FieldByName("FI_CATEGORIA")->AsString(), code, lot);
  // The lot or cell as the company spells it.
  line->NloteMatriz = handling == 1 || handling == 2 ? place.Texto : lot;
  line->AutoIncLote = place.Correlativo;
  line->RandomLote = place.Random;
  line->DetalleItem = place.Posicion;
  // Without a lot the joining blank would stand in front, hence the trim: "S/Rojo" and "Camisa"
  // give "S/Rojo Camisa", no lot gives plain "Camisa".
  line->DetalleDescr = Trim(line->NloteMatriz.str() + " " + line->Descripcion.str());
  line->Cantidad = line->RealUpdateCantidad = entry.Ctd;
  line->UsaSeriales = products.FieldByName("FI_SERIALES")->AsBoolean();
  line->UsaDepositos = products.FieldByName("FI_DEPOSITOS")->AsBoolean();
  line->TipoProducto = static_cast<uint8_t>(products.FieldByName("FI_CLASIFICACION")->AsInteger());
  line->_SourceItem = static_cast<uint8_t>(handling);
  line->_Decimal = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  line->PesoUnitario = products.FieldByName("FI_PESOPRODUCTO")->AsCurrency();
  line->DepositoUpdateS = DepSource;
  // The line's serials are generated with this key, so it must not repeat within the document; the
  // callback lets the generator test a candidate against the keys already held.
  line->RandomPosTran = NuevaClaveLinea(Random, [this](int32_t key) { return Lines.HoldsKey(key); });
  line->CantDescarga = kUno;
  // Holds the stock, not a cost, as in typed entry. It is looked up under the matched spelling of
  // the lot or cell, not the imported one.
  line->CostoPrecio =
      ObtenerExistencia(Modules().InventarioFiles.FT_INVDEPO, handling, code, DepSource, line->NloteMatriz.str());
  if (line->UsaSeriales) {
    for (TNodosSeriales& node :
         GenerarSerialesOperacion(window.ListaSeriales(), index, code, line->RandomPosTran, DepSource))
      ItemsSeriales.push_back(std::move(node));
  }
  // Added last, when all its fields are filled, so the list does not hold a half-built line if a
  // lookup above raises.
  Lines.AddLine(line->DetalleDescr.str(), line);
  return true;
}

void TKelvoAjusteSerialesForm::B_ImportarAjusteClick() {
  TqzLoadDataForm window(1, Modules(), this);
  window.CostoInclude = false;
  window.SerialesInclude = true;
  window.ApplyIncludes();
  SetComponentTag(&window, 1);
  ImportWindow = &window;
  // ImportWindow points at a local object. `clear` is declared after the window and so destroyed
  // before it, which resets the pointer on each way out, early returns and exceptions included,
  // while the window still exists.
  struct TClear {
    TKelvoAjusteSerialesForm& form;
    ~TClear() {
      form.ImportWindow = nullptr;
      form.DisablePanel();
    }
  } clear{*this};
  window.exec();
  if (!window.OkIncludeRecord) return;
  window.hide();
  std::vector<TNodoImportacion>& entries = window.ListaItems();
  // `all` tells whether each entry became a line, `placed` whether the loop ran to its end. Only
  // an unplaced run stops before RenameFileImportacion and the closing message; a partial one
  // still gets there.
  bool all = true;
  bool placed = false;
  try {
    // The lots first, all or none: a failure leaves the document as it was.
    CrearLotesImportados(Modules(), entries);
    MasterItems->setUpdatesEnabled(false);
    ActiveProgressBar(static_cast<int>(entries.size()), 0, "");
    // An import replaces the lines of the document, it does not add to them.
    CleanTransaccion();
    TOrdenMatrizFinder finder(Modules());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ProgressBar1->setValue(static_cast<int>(i));
      TNodoImportacion& entry = entries[i];
      if (entry.Name.empty() || !entry.ManejaExistencia ||
          !InsertarItemRegistroTransaccion(entry, static_cast<int>(i), window, finder)) {
        // Marks the entry in the window's own list, which is the list the same window holds when
        // it is shown again as the result.
        entry.ManejaExistencia = false;
        all = false;
      }
    }
    placed = true;
  } catch (...) {
    AppOnException(std::current_exception());
  }
  // Done after a failure as well, or the list would stay frozen. Lines placed before the failure
  // remain, so count, cost and view are brought up to date with them.
  MasterItems->setUpdatesEnabled(true);
  PanelProgress->hide();
  Lines.Recount();
  UpdateStatusCosto();
  RefreshLines();
  if (!placed) return;
  window.RenameFileImportacion();
  if (!all) {
    if (MessageDlg("Algunos productos no pudieron ser actualizados, presione <Aceptar> para detalle.", mtInformation,
                   mbOK | mbCancel) == mrOk) {
      window.ShowAsResult();
      window.exec();
    }
  } else {
    MessageDlg("Proceso concluido con éxito.", mtInformation, mbOK);
  }
  CheckStatusBotones(true, true);
}

void TKelvoAjusteSerialesForm::LoadEncabezadoAjuste(RegEncOperacion& header) {
  header.StatusOp = 1;
  LoadEncabezadoTotales(header);
  header.NameDocumento = "NO_AJUSTESINV";
  // Cleared after the totals are loaded, so that no target from there reaches the posting.
  header.Dep_Target = 0;
  header.Dep_TargetName.clear();
}

bool TKelvoAjusteSerialesForm::UpdateTransaccionAjuste(TNUXTORTable& sheet) {
  const int lines = Lines.Count() - 1;
  // The bar appears from 5 lines on. The test is repeated in the loop, so a shorter document
  // leaves it alone.
  if (lines >= 5) ActiveProgressBar(lines, 0, "Espere actualizando ...");
  for (int i = 0; i < lines; ++i) {
    // Entries without an item, which are not product lines, give no row.
    if (const std::shared_ptr<RegItemsProducto>& item = Lines.Entries[i].Item) InsertarFilaAjuste(sheet, *item);
    if (lines >= 5) ProgressBar1->setValue(i + 1);
  }
  TCountPosting posting(Modules(), sheet, this);
  posting.UpdateDetallado = false;
  // Set even when no serials were entered, so this document is posted in serial mode each time.
  posting.Seriales = &ItemsSeriales;
  LoadEncabezadoAjuste(PrintEncabezado);
  // PrintEncabezado goes in by reference and comes back as the posting left it.
  // PrintTransaccionAjuste then prints with that header, so posting has to come first.
  return posting.UpdateTransaccion(PrintEncabezado);
}

void TKelvoAjusteSerialesForm::PrintTransaccionAjuste() {
  TWorksheetTotalizar printer(Modules(), this, _Ajustes, {});
  // The name is built from the same letter GoAndUpdateTransaccion opens the table with; a
  // different letter would print another table.
  printer.NameFile = TWorksheetTable::NameFor(kLetraTabla);
  printer.Formatos = &ListaImpresion;
  printer.PrintEncabezado = PrintEncabezado;
  printer.PrintTransaccion();
}

void TKelvoAjusteSerialesForm::GoAndUpdateTransaccion() {
  // Merging comes before the rows are written, so scanned lines of one article are posted as
  // merged.
  ConsolidarSiBloqueada();
  TWorksheetTable sheet(Modules().SistemaFiles);
  const TWorksheetTable::TOpen opened = sheet.Open(kLetraTabla);
  if (opened != TWorksheetTable::TOpen::Ok) {
    UsersMessage(opened == TWorksheetTable::TOpen::NoTemplate ? 88 : 87);
    B_Totalizar013->setEnabled(true);
    return;
  }
  bool posted = false;
  try {
    sheet.Empty();  // rows a killed run left behind are not this document's
    posted = UpdateTransaccionAjuste(sheet.Table());
  } catch (...) {
    AppOnException(std::current_exception());
  }
  PanelProgress->hide();
  // A refusal and an exception end alike: the document keeps its lines and the button is enabled
  // again, so the user can correct it and retry.
  if (!posted) {
    sheet.Close(false);
    UsersMessage(36);
    B_Totalizar013->setEnabled(true);
    return;
  }
  // The print engine opens the table by its name.
  sheet.Close(true);
  // The adjustment is already posted here. A printing error is reported but must not stop the
  // clearing below, or the same lines could be totalled a second time.
  try {
    PrintTransaccionAjuste();
  } catch (...) {
    AppOnException(std::current_exception());
  }
  sheet.Empty();
  sheet.Close(false);
  CleanTransaccion();
}
