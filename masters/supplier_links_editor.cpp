/*
 * Edits a list of product and supplier links in a dialog and, at the end, gives that dialog to the
 * product screen through TLinksEditor. The fields hold one link at a time: a record comes from
 * Choose or a listed line from SelectLine, Grabar puts it into List, and ShowList redraws.
 * LocalTipo tells adding (1) from changing a line (2), and LocalCode is the code behind the
 * read-only text. Nothing reaches the links table until SaveData is called, so callers set the
 * form's public fields, run it and save later.
 */
#include "masters/supplier_links_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/shown_event_filter.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Shares one upper limit, 999999999, among the factor, quantity and cost fields; just the decimals
// differ, 4 for the factor and the configured ones for the others.
TKelvoNumberEdit* NumberEdit(QWidget* parent, const char* name, int decimals) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  TKelvoNumberObject range = edit->KelvoNumberObject();
  range.SetMaxValor(Curr("999999999"));
  edit->SetKelvoNumberObject(range);
  edit->KelvoNumberObject().SetDecimales(decimals);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // The constructor's shared click handler reads this property back and passes it to Click.
  button->setProperty("Tag", tag);
  return button;
}

}  // namespace

// The form keeps a reference to `links`, so the table must outlive it. CleanForm comes last
// because it touches widgets created throughout the constructor.
TKelvoProveedoresProductosForm::TKelvoProveedoresProductosForm(nuxtor::TNUXTORTable& links, QWidget* parent)
    : TEForm(parent), links_(links) {
  setObjectName("KelvoProveedoresProductosForm");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  EditInventario = new QLineEdit(this);
  EditInventario->setObjectName("EditInventario");
  EditInventario->setReadOnly(true);
  EditInventario->setMaxLength(60);
  DetallarInventario006 = new QPushButton("...", this);
  DetallarInventario006->setObjectName("DetallarInventario006");
  auto* chosen = new QHBoxLayout;
  chosen->addWidget(EditInventario, 1);
  chosen->addWidget(DetallarInventario006);
  LabelInventario = new QLabel(this);
  LabelInventario->setObjectName("LabelInventario");
  grid->addWidget(LabelInventario, 0, 0);
  // Lets FormEventFilter catch Backspace, which a read-only edit would not act on.
  EditInventario->installEventFilter(this);
  grid->addLayout(chosen, 0, 1, 1, 3);
  ComboMoneda = new QComboBox(this);
  ComboMoneda->setObjectName("ComboMoneda");
  ComboMoneda->addItems({"Moneda Nacional", "Moneda Extranjera"});
  EditFactor = NumberEdit(this, "EditFactor", 4);
  EditFactor->setEnabled(false);
  LabelMoneda = new QLabel("Moneda :", this);
  LabelFactor = new QLabel("Factor :", this);
  grid->addWidget(LabelMoneda, 1, 0);
  grid->addWidget(ComboMoneda, 1, 1);
  grid->addWidget(LabelFactor, 1, 2);
  grid->addWidget(EditFactor, 1, 3);
  EditFecha = new QLineEdit(this);
  EditFecha->setObjectName("EditFecha");
  EditDocumento = new QLineEdit(this);
  EditDocumento->setObjectName("EditDocumento");
  EditReferencia = new QLineEdit(this);
  EditReferencia->setObjectName("EditReferencia");
  EditReferencia->setMaxLength(60);
  EditCantidad = NumberEdit(this, "EditCantidad", Settings().DecimalAllowCtd);
  EditCosto = NumberEdit(this, "EditCosto", Settings().DecimalAllowMto);
  grid->addWidget(new QLabel("Fecha :", this), 2, 0);
  grid->addWidget(EditFecha, 2, 1);
  grid->addWidget(new QLabel("Documento :", this), 2, 2);
  grid->addWidget(EditDocumento, 2, 3);
  grid->addWidget(new QLabel("Cantidad :", this), 3, 0);
  grid->addWidget(EditCantidad, 3, 1);
  grid->addWidget(new QLabel("Costo :", this), 3, 2);
  grid->addWidget(EditCosto, 3, 3);
  grid->addWidget(new QLabel("Referencia :", this), 4, 0);
  grid->addWidget(EditReferencia, 4, 1, 1, 3);
  layout->addLayout(grid);
  ListaProductos = new QTreeWidget(this);
  ListaProductos->setObjectName("ListaProductos");
  ListaProductos->setRootIsDecorated(false);
  ListaProductos->setHeaderLabels({"Inventario", "Documento", "Costo"});
  ListaProductos->setColumnWidth(0, 250);
  ListaProductos->setColumnWidth(1, 75);
  layout->addWidget(ListaProductos, 1);
  auto* buttons = new QHBoxLayout;
  B_Borrar010 = Button(this, "&Borrar", "B_Borrar010", 1);
  B_Grabar012 = Button(this, "&Grabar", "B_Grabar012", 2);
  B_Cancelar002 = Button(this, "&Cancelar", "B_Cancelar002", 3);
  B_Salir016 = Button(this, "&Salir", "B_Salir016", 4);
  buttons->addStretch();
  for (QPushButton* button : {B_Borrar010, B_Grabar012, B_Cancelar002, B_Salir016}) {
    buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, button] { Click(button->property("Tag").toInt()); });
  }
  layout->addLayout(buttons);
  connect(DetallarInventario006, &QPushButton::clicked, this, [this] { Detallar(); });
  // Local currency fixes the factor at 1, and foreign currency proposes SourceFactor and lets the
  // user change it. It runs on a change of index alone, so code that sets the index already shown
  // must set the factor itself.
  connect(ComboMoneda, &QComboBox::currentIndexChanged, this, [this](int index) {
    EditFactor->setEnabled(index == 1);
    EditFactor->SetInitText(index == 1 ? SourceFactor : Curr("1"));
  });
  connect(ListaProductos, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { SelectLine(ListaProductos->indexOfTopLevelItem(item)); });
  resize(560, 380);
  CleanForm();
}

TKelvoProveedoresProductosForm::~TKelvoProveedoresProductosForm() = default;

void TKelvoProveedoresProductosForm::Click(int tag) {
  switch (tag) {
    case 1: Borrar(); break;
    case 2: Grabar(); break;
    case 3: Cancelar(); break;
    case 4: done(mrOk); break;
    default: break;
  }
}

void TKelvoProveedoresProductosForm::CleanForm() {
  // The list is emptied before Cancelar, which decides from it whether B_Borrar010 may be enabled.
  List.Nodes.clear();
  ShowList();
  Cancelar();
  B_Borrar010->setEnabled(false);
  ComboMoneda->setCurrentIndex(0);
  // Needed besides the line above: when the combo already stood at 0, its handler does not run and
  // the old factor would stay.
  EditFactor->SetInitText(Curr("1"));
}

// Prepares the fields for a new link without touching List, so links entered in an earlier opening
// are still there when the window shows again.
void TKelvoProveedoresProductosForm::IncluirItem() {
  B_Borrar010->setEnabled(false);
  for (QLineEdit* edit : {EditInventario, EditFecha, EditDocumento, EditReferencia}) edit->clear();
  EditCantidad->SetInitText(Currency());
  EditCosto->SetInitText(Currency());
  EditFactor->SetInitText(Curr("1"));
  EditInventario->setFocus();
  LocalTipo = 1;
}

void TKelvoProveedoresProductosForm::Detallar() {
  std::string code, text;
  // The chooser fills local variables, so a cancelled choice leaves LocalCode and the text as they
  // were.
  if (!Choose || !Choose(code, text)) return;
  LocalCode = code;
  EditInventario->setText(QString::fromStdString(text));
  B_Grabar012->setEnabled(!EditInventario->text().isEmpty());
}

// Moves the fields into List, as a new line or over the selected one, and then empties them for
// the next link. The button's state doubles as the precondition: it is enabled when a record has
// been chosen.
void TKelvoProveedoresProductosForm::Grabar() {
  if (!B_Grabar012->isEnabled()) return;
  const std::string text = EditInventario->text().toStdString();
  // Asked just when adding, because a line being changed would find itself in the list. The first
  // test covers links not yet saved, the second those already in the table.
  if (LocalTipo == 1 &&
      (List.ListedText(text) || SupplierLinkList::Stored(links_, TipoOperacion, FromFile, LocalCode))) {
    MessageDlg("El item seleccionado ya existe.", mtInformation, mbOK);
    return;
  }
  TNodoLocalProductos node;
  node.Code = LocalCode;
  node.Descripcion = text;
  TDateTime date = 0;
  // Text that is no date, blank included, leaves FechaCompra at 0, which stands for no date.
  if (TryStrToDate(EditFecha->text().toStdString(), date)) node.FechaCompra = date;
  node.Referencia = EditReferencia->text().toStdString();
  node.Documento = EditDocumento->text().toStdString();
  node.Cantidad = EditCantidad->Value();
  node.Costo = EditCosto->Value();
  node.FactorCambio = EditFactor->Value();
  node.Moneda = static_cast<uint8_t>(std::max(0, ComboMoneda->currentIndex()));
  // Read before ShowList, which clears the tree and with it the current row.
  const int row = ListaProductos->currentIndex().row();
  if (LocalTipo == 2 && row >= 0 && row < static_cast<int>(List.Nodes.size())) {
    List.Nodes[static_cast<size_t>(row)] = node;
  } else {
    List.Nodes.push_back(node);
  }
  ShowList();
  Cancelar();
}

// Returns the fields to adding a new link. The currency and factor are left alone, so they carry
// over to the next link entered.
void TKelvoProveedoresProductosForm::Cancelar() {
  LocalTipo = 1;
  LocalCode.clear();
  for (QLineEdit* edit : {EditInventario, EditFecha, EditDocumento, EditReferencia}) edit->clear();
  EditCantidad->SetInitText(Currency());
  EditCosto->SetInitText(Currency());
  // Deleting needs a current line. After ShowList has rebuilt the tree there is none, so the
  // button goes off.
  B_Borrar010->setEnabled(!List.Nodes.empty() && ListaProductos->currentItem() != nullptr);
  B_Grabar012->setEnabled(false);
  EditInventario->setFocus();
}

// Loads a listed link for changing. The row equals the index in Nodes because ShowList adds the
// items in that order.
void TKelvoProveedoresProductosForm::SelectLine(int row) {
  if (row < 0 || row >= static_cast<int>(List.Nodes.size())) return;
  const TNodoLocalProductos& node = List.Nodes[static_cast<size_t>(row)];
  LocalCode = node.Code;
  EditInventario->setText(QString::fromStdString(node.Descripcion));
  EditFecha->setText(node.FechaCompra != 0 ? QString::fromStdString(DateToStr(node.FechaCompra)) : QString());
  EditReferencia->setText(QString::fromStdString(node.Referencia));
  EditDocumento->setText(QString::fromStdString(node.Documento));
  EditCantidad->SetInitText(node.Cantidad);
  EditCosto->SetInitText(node.Costo);
  // The currency must be set before the factor, since its handler writes SourceFactor: for a link
  // stored at 3.5 with a SourceFactor of 4, the field shows 4 for a moment and then 3.5.
  ComboMoneda->setCurrentIndex(node.Moneda);
  EditFactor->SetInitText(node.FactorCambio);
  LocalTipo = 2;
  B_Grabar012->setEnabled(!EditInventario->text().isEmpty());
  B_Borrar010->setEnabled(!EditInventario->text().isEmpty());
}

void TKelvoProveedoresProductosForm::Borrar() {
  if (!B_Borrar010->isEnabled()) return;
  const int row = ListaProductos->currentIndex().row();
  // Empties the fields before the question, so they are blank even if the user answers no. The row
  // was read first and is checked afterwards, because the list may have no current line.
  Cancelar();
  if (row < 0 || row >= static_cast<int>(List.Nodes.size())) return;
  const std::string text = List.Nodes[static_cast<size_t>(row)].Descripcion;
  if (text.empty() || MessageDlg("Eliminar " + text, mtConfirmation, mbYes | mbNo) != mrYes) return;
  List.Nodes.erase(List.Nodes.begin() + row);
  ShowList();
  B_Borrar010->setEnabled(false);
}

// Rebuilds the tree from Nodes in the same order, the match that SelectLine, Grabar and Borrar
// rely on. It must therefore run after every change to Nodes.
void TKelvoProveedoresProductosForm::ShowList() {
  ListaProductos->clear();
  for (const TNodoLocalProductos& node : List.Nodes) {
    auto* item = new QTreeWidgetItem(ListaProductos);
    item->setText(0, QString::fromStdString(node.Descripcion));
    item->setText(1, QString::fromStdString(node.Documento));
    item->setText(2, QString::fromStdString(TrimI(Format("%20.*N", {Settings().DecimalAllowMto, node.Costo}), false, '\0')));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  ListaProductos->setEnabled(!List.Nodes.empty());
  ListaProductos->setColumnHidden(2, HideCostos);
}

bool TKelvoProveedoresProductosForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Backspace empties the chosen record (the edit is read-only).
  if (watched == EditInventario && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    EditInventario->clear();
    // Text and code are cleared together, and Grabar is switched off, so that no link can be
    // stored with a code whose text is gone.
    LocalCode.clear();
    B_Grabar012->setEnabled(false);
    // True consumes the key, so the edit does not receive it.
    return true;
  }
  return TEForm::FormEventFilter(watched, event);
}

// Leaves List as it is, so the caller may repeat the save. The local currency code is read from
// the settings now, not when the links were entered.
void TKelvoProveedoresProductosForm::SaveData(const std::string& code, const std::string& currency) const {
  List.SaveData(links_, code, currency, Settings().CodigoMonedaLocal, TipoOperacion);
}

void TKelvoProveedoresProductosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A spontaneous show comes from the window system, for instance on restoring a minimised window;
  // going on would wipe the link being typed.
  if (event->spontaneous()) return;
  ListaProductos->headerItem()->setText(0, QString::fromStdString(SourceName));
  LabelInventario->setText(QString::fromStdString(TrimI(SourceName, false, '\0') + " :"));
  // Where currencies are not in use the controls are hidden but still feed Grabar, so their values
  // have to be right even when unseen.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelMoneda, ComboMoneda, LabelFactor, EditFactor})
    w->setVisible(ActiveMoneda);
  EditDocumento->setMaxLength(Settings().LenDocument);
  B_Borrar010->setEnabled(false);
  B_Grabar012->setEnabled(false);
  IncluirItem();
}

// --- The chooser ---

std::function<bool(std::string& code, std::string& text)> LinkChooser(TKelvoDataModules& modules,
                                                                      uint8_t tipo_operacion, QWidget* owner) {
  // The closure keeps `modules` by reference and `owner` as a plain pointer, so both must outlive
  // it. When it returns false, `code` and `text` are untouched.
  return [&modules, tipo_operacion, owner](std::string& code, std::string& text) {
    const bool products = tipo_operacion == 0;
    nuxtor::TNUXTORTable& table = products ? modules.InventarioFiles.FI_INVENTARIOS : modules.ProveedoresFiles.FP_PROVEEDOR;
    if (!table.Active()) {
      if (products) {
        modules.InventarioFiles.InventarioOpenFiles();
      } else {
        modules.ProveedoresFiles.ProveedoresOpenFiles(false);
      }
    }
    const char* key = products ? "FI_CODIGO" : "FP_CODIGO";
    const char* description = products ? "FI_DESCRIPCION" : "FP_DESCRIPCION";
    // Taken after the table has been opened, so that it records the state of an open table. It
    // ends with the closure, putting back what the chooser and the search below change.
    TTableStateGuard guard(table);
    TRecordChoice choice;
    choice.SourceName = QString::fromStdString(
        "INFORMACION DE " +
        TrimI(SinAmpersand(MenuCaption(products ? "Menu_Inventario" : "Menu_Proveedores"), true), false, '\0'));
    choice.Table = &table;
    choice.KeyField = key;
    const std::string chosen = ChooseRecord(owner, choice);
    // An empty code means nothing was chosen.
    if (chosen.empty()) return false;
    table.SetIndexName("");
    // The chosen code is looked up again to have its row current for the fields below; if it
    // cannot be found, the choice is dropped.
    if (!table.FindKey({nuxtor::Variant(chosen)})) return false;
    code = table.FieldByName(key)->AsString();
    // This is the text ListedText compares, for example "P1-Ferretera" for code P1.
    text = code + "-" + table.FieldByName(description)->AsString();
    return true;
  };
}

// --- The product screen's interface ---

namespace {

// Adapts the dialog to the product screen. One form lives as long as the adapter and is reused at
// each opening, which lets links entered before the product is saved survive until SaveData.
class TProveedoresLinks : public TLinksEditor {
 public:
  explicit TProveedoresLinks(TKelvoDataModules& modules)
      : form_(std::make_unique<TKelvoProveedoresProductosForm>(modules.InventarioFiles.FTP_PROVEEDOR)) {
    new TShownEventFilter(*form_);
    form_->TipoOperacion = 1;
    // The chooser holds a plain pointer to the form, and the form holds the chooser, so the
    // pointer cannot outlive its target.
    form_->Choose = LinkChooser(modules, 1, form_.get());
  }
  bool Show(QWidget* owner, const TEditorContext& context) override {
    // The context has to be copied before exec, because showEvent reads SourceName and
    // ActiveMoneda to set up the labels and the currency controls.
    TKelvoProveedoresProductosForm& f = *form_;
    f.SourceName = SinAmpersand(MenuCaption("Menu_Proveedores"), false);
    f.FromFile = context.Code;
    f.HideCostos = context.HideCostos;
    f.ActiveMoneda = context.ActiveMoneda;
    f.SourceFactor = context.ActiveMoneda ? context.SourceFactor : Curr("1");
    f.setWindowTitle(QString::fromStdString(context.Caption));
    // Passing the present flags keeps the form a window of its own; setParent with the owner alone
    // would embed it as a child widget.
    if (owner != nullptr) f.setParent(owner, f.windowFlags());
    f.exec();
    // The editor outlives the window it was opened from.
    f.setParent(nullptr, f.windowFlags());
    shown_ = true;
    return true;
  }
  bool Shown() const override { return shown_; }
  void CleanForm() override {
    form_->CleanForm();
    // The links are gone, so the screen must not take the editor as used until it is shown again.
    shown_ = false;
  }
  // The table argument is ignored: rows go to the links table given to the form at construction.
  // The currency travels as text, so 2 becomes "2", and SupplierLinkList turns it back into a
  // number.
  void SaveData(nuxtor::TNUXTORTable&, const std::string& code, int currency) override {
    form_->SaveData(code, std::to_string(currency));
  }

 private:
  std::unique_ptr<TKelvoProveedoresProductosForm> form_;
  bool shown_ = false;
};

}  // namespace

// `modules` must outlive the returned editor, whose form and chooser refer to its tables.
std::unique_ptr<TLinksEditor> ProveedoresLinksEditor(TKelvoDataModules& modules) {
  return std::make_unique<TProveedoresLinks>(modules);
}
