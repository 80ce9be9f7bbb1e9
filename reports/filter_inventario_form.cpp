/*
 * Builds the inventory filter dialog, decides which of its rows apply, and hands the typed values
 * on to the product filter. The constructor creates the rows in a fixed order without placing
 * them. LayOut places them once, at the first show or at the first question about a row's
 * visibility, using captions from the menu and the field titles. Settings that decide which rows
 * appear must therefore be in place before either happens. Lookup buttons carry a tag that
 * LookupClick maps to a chooser and a field.
 */
#include "reports/filter_inventario_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/qt_text.h"
#include "core/system_messages.h"
#include "reports/plain_caption.h"

namespace {

constexpr int kLabelLeft = 8, kEditLeft = 140, kEditWidth = 260, kRowHeight = 21;
// A shown row takes 29 in height, while a hidden one shortens the client by 25 only; LayOut needs
// both figures to work out the final height.
constexpr int kPitch = 29, kHiddenSaves = 25;
constexpr int kDesignRows = 9;

}  // namespace

TKelvoFilterInventario::TKelvoFilterInventario(TInventoryFilterContext context, TChooser chooser, QWidget* parent)
    : TEForm(parent), context_(std::move(context)), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("KelvoFilterInventario"));
  setWindowTitle(QStringLiteral("Filtros"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  Client = new QWidget;
  Client->setObjectName(QStringLiteral("ScrollClient"));
  // Client is created without a parent because the scroll area takes ownership of it here. It is
  // not resizable by the area, so it keeps the size that LayOut gives it.
  ScrollBox->setWidget(Client);
  ScrollBox->setWidgetResizable(false);
  layout->addWidget(ScrollBox, 1);

  // The creation order matters: LayOut addresses the rows by position, 0 for this one to 8 for
  // Edit_PuestoInv. Each button is read from the last row, so that line must directly follow its
  // MakeRow call.
  Edit_Categorias = static_cast<QLineEdit*>(MakeRow("Edit_Categorias", "Categorias :", 60, 0).Edit);
  DetalleCategorias006 = rows_.back()->Button;
  Edit_Proveedor = static_cast<QLineEdit*>(MakeRow("Edit_Proveedor", "Proveedores :", 60, 1).Edit);
  DetalleProveedor006 = rows_.back()->Button;
  Edit_SubCategoria = static_cast<QLineEdit*>(MakeRow("Edit_SubCategoria", "Categoria :", 60, -1).Edit);
  Edit_Modelo = static_cast<QLineEdit*>(MakeRow("Edit_Modelo", "Modelo :", 60, -1).Edit);
  Edit_Marca = static_cast<QLineEdit*>(MakeRow("Edit_Marca", "Marca :", 60, -1).Edit);
  {
    // The currency row is built by hand because its editor is a combo box. It still goes into
    // rows_ at position 5; its check box is not part of the row, so LayOut shows and places that
    // separately.
    auto row = std::make_unique<TRow>();
    row->Label = new QLabel(QStringLiteral("Moneda :"), Client);
    Combo_Moneda = new QComboBox(Client);
    Combo_Moneda->setObjectName(QStringLiteral("Combo_Moneda"));
    // Each item carries its currency code as data, which MonedaCode reads back. A MonedaLocal of 0
    // means no local currency, and the combo then keeps its own initial choice.
    for (const auto& [code, name] : context_.Monedas) Combo_Moneda->addItem(Q(name), code);
    for (int i = 0; i < Combo_Moneda->count(); ++i)
      if (context_.MonedaLocal != 0 && Combo_Moneda->itemData(i).toInt() == context_.MonedaLocal)
        Combo_Moneda->setCurrentIndex(i);
    row->Edit = Combo_Moneda;
    row->Frame = new QFrame(Client);
    // This frame is created after the label and the combo and would lie over them; MakeRow creates
    // its frame first and needs no such step.
    row->Frame->lower();
    EnabledMoneda = new QCheckBox(QStringLiteral("Activar Moneda "), Client);
    EnabledMoneda->setObjectName(QStringLiteral("EnabledMoneda"));
    rows_.push_back(std::move(row));
  }
  Edit_Unidad = static_cast<QLineEdit*>(MakeRow("Edit_Unidad", "Unidad :", 40, -1).Edit);
  Edit_Vendedor = static_cast<QLineEdit*>(MakeRow("Edit_Vendedor", "Vendedor :", 60, 2).Edit);
  DetalleVendedor006 = rows_.back()->Button;
  Edit_PuestoInv = static_cast<QLineEdit*>(MakeRow("Edit_PuestoInv", "Puesto :", 40, -1).Edit);

  GroupRango = new QGroupBox(QStringLiteral("Rango"), Client);
  GroupRango->setObjectName(QStringLiteral("GroupRango"));
  // Builds one line of the range group and returns its editor, with the button handed back through
  // the reference. Positions are relative to the group, not to Client, and these lines stay out of
  // rows_, so LocateControl never moves or hides them.
  const auto range_row = [this](const char* name, const char* caption, int top, int tag, QPushButton*& button) {
    auto* label = new QLabel(QString::fromUtf8(caption), GroupRango);
    label->setGeometry(kLabelLeft, top + 2, 120, kRowHeight);
    auto* edit = new QLineEdit(GroupRango);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(60);
    edit->setGeometry(kEditLeft - 8, top, kEditWidth, kRowHeight);
    button = new QPushButton(QStringLiteral("..."), GroupRango);
    button->setObjectName(QStringLiteral("Detalle%1006").arg(QString::fromUtf8(name).mid(5)));
    button->setProperty("Tag", tag);
    button->setGeometry(kEditLeft - 8 + kEditWidth + 4, top, 24, kRowHeight);
    connect(button, &QPushButton::clicked, this, [this, tag] { LookupClick(tag); });
    return edit;
  };
  Edit_Desde = range_row("Edit_Desde", "Desde :", 20, 3, DetalleDesde006);
  Edit_Hasta = range_row("Edit_Hasta", "Hasta :", 49, 4, DetalleHasta006);
  GroupRango->resize(kEditLeft + kEditWidth + 30, 80);

  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  layout->addWidget(B_Aceptar001, 0, Qt::AlignRight);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  // A provisional size; LayOut keeps the width and replaces the height.
  Client->resize(kEditLeft + kEditWidth + 40, 10 + kDesignRows * kPitch + 90);
}

TKelvoFilterInventario::~TKelvoFilterInventario() = default;

TKelvoFilterInventario::TRow& TKelvoFilterInventario::MakeRow(const char* name, const char* design_caption,
                                                               int max_length, int tag) {
  // A negative tag gives a row without a lookup button, which leaves Button unset for
  // LocateControl to test. The row lives on the heap and rows_ owns it, so the returned reference
  // stays valid when later rows make the vector grow.
  auto row = std::make_unique<TRow>();
  row->Frame = new QFrame(Client);
  row->Frame->setFrameShape(QFrame::NoFrame);
  row->Label = new QLabel(QString::fromUtf8(design_caption), Client);
  auto* edit = new QLineEdit(Client);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setMaxLength(max_length);
  row->Edit = edit;
  if (tag >= 0) {
    row->Button = new QPushButton(QStringLiteral("..."), Client);
    row->Button->setProperty("Tag", tag);
    // The tag is captured by value because the handler runs long after this call has returned.
    connect(row->Button, &QPushButton::clicked, this, [this, tag] { LookupClick(tag); });
  }
  rows_.push_back(std::move(row));
  return *rows_.back();
}

std::string TKelvoFilterInventario::MenuText(const std::string& item) const {
  // A menu source given in the context replaces the live menu entirely. An item the live menu does
  // not have yields an empty text, which LayOut treats as no caption.
  if (context_.Menu) return context_.Menu(item);
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  return live ? live->Caption : std::string();
}

void TKelvoFilterInventario::LocateControl(TRow& row, const std::string& fixed, const std::string& field, bool shown) {
  // A fixed caption wins over the field's title. The title is tested in its plain form but shown
  // as it came, followed by " : ". A row left without a caption is hidden even if the caller asked
  // for it to be shown.
  std::string caption = PlainCaption(fixed);
  if (caption.empty() && !field.empty() && context_.Title) {
    const std::string title = context_.Title(field);
    if (!PlainCaption(title).empty()) caption = title + " : ";
  }
  const QWidget* widgets[] = {row.Label, row.Edit, row.Frame, row.Button};
  if (caption.empty() || !shown) {
    for (const QWidget* w : widgets)
      if (w) const_cast<QWidget*>(w)->hide();
    if (row.Frame) row.Frame->setProperty("Tag", TagShape + 1);
    row.Label->setText(QString());
    // A hidden row leaves FirstTop alone, so the next row moves up into its place. For one hidden
    // row FirstTop ends 29 lower, HiddenExtent gives 29 back and SizeReduce takes off 25: the
    // client ends 25 shorter than with all rows shown.
    SizeReduce += kHiddenSaves;
    HiddenExtent += kPitch;
    return;
  }
  row.Label->setText(Q(caption));
  row.Label->setGeometry(kLabelLeft, FirstTop + 2, kEditLeft - kLabelLeft - 4, kRowHeight);
  row.Edit->setGeometry(kEditLeft, FirstTop, kEditWidth, kRowHeight);
  row.Frame->setGeometry(kLabelLeft - 4, FirstTop + 5, kEditLeft + kEditWidth + 30, kRowHeight);
  if (row.Button) row.Button->setGeometry(kEditLeft + kEditWidth + 4, FirstTop, 24, kRowHeight);
  for (const QWidget* w : widgets)
    if (w) const_cast<QWidget*>(w)->show();
  FirstTop += kPitch;
}

void TKelvoFilterInventario::LayOut() {
  // Set before any row is placed, so that a RowShown call made during the layout does not start it
  // again. A second run would also add to FirstTop, SizeReduce and HiddenExtent, which are running
  // sums.
  laid_out_ = true;
  const std::string supplier_menu = PlainCaption(MenuText("Menu_Proveedores"));
  const std::string seller_menu = PlainCaption(MenuText("Menu_Vendedores"));
  LocateControl(*rows_[0], "", "FI_CATEGORIA", context_.HasCategorias);
  // This row has no field to take a title from, so an empty supplier menu caption hides it even
  // when HasProveedores is set.
  LocateControl(*rows_[1], supplier_menu.empty() ? "" : supplier_menu + " :", "", context_.HasProveedores);
  LocateControl(*rows_[2], "", "FI_SUBCATEGORIA", true);
  LocateControl(*rows_[3], "", "FI_MODELO", true);
  LocateControl(*rows_[4], "", "FI_MARCA", true);
  // Kept because LocateControl moves FirstTop past the currency row, while the check box must sit
  // beside that row.
  const int currency_top = FirstTop;
  LocateControl(*rows_[5], "", "FI_MONEDA", context_.ManageMonedas && NoHideMonedas);
  // isVisibleTo(this) tells whether the combo would show with the dialog; isVisible would be false
  // here, as the dialog is not on screen yet.
  EnabledMoneda->setVisible(Combo_Moneda->isVisibleTo(this));
  EnabledMoneda->setGeometry(kEditLeft + kEditWidth + 4, currency_top + 2, 130, kRowHeight);
  LocateControl(*rows_[6], "", "FI_UNIDAD", true);
  // The seller's caption comes from the menu or from the title of FI_VENDEDORFIJO. In the menu
  // case no title steps in, so an empty menu caption hides the row.
  if (ActiveMenuVendedores)
    LocateControl(*rows_[7], seller_menu.empty() ? "" : seller_menu + " : ", "", context_.HasVendedores);
  else
    LocateControl(*rows_[7], "", "FI_VENDEDORFIJO", context_.HasVendedores);
  LocateControl(*rows_[8], "Puesto : ", "", ActivePuestoInv);
  GroupRango->move(kLabelLeft - 4, FirstTop);
  // The range group takes up room only when it is shown: its height of 80 plus a gap of 10.
  if (GroupRango->isVisibleTo(this)) FirstTop += GroupRango->height() + 10;
  // Runs before the client's height is worked out, so a change it makes to FirstTop is still
  // counted.
  CheckOtherFilters();
  // The designed height, every row shown, less what the hidden rows save.
  Client->resize(Client->width(), FirstTop + 10 + HiddenExtent - SizeReduce);
  // The scroll area asks for slightly more than the client's size, and adjustSize then fits the
  // dialog around it.
  ScrollBox->setMinimumSize(Client->width() + 4, Client->height() + 4);
  adjustSize();
}

void TKelvoFilterInventario::showEvent(QShowEvent* event) {
  // The layout precedes the base handler so that the rows are in place when the dialog appears.
  // Later shows skip it but still scroll back to the top and set the focus.
  if (!laid_out_) LayOut();
  TEForm::showEvent(event);
  ScrollBox->verticalScrollBar()->setValue(0);
  if (Edit_Categorias->isVisibleTo(this)) Edit_Categorias->setFocus();
}

const TKelvoFilterInventario::TRow* TKelvoFilterInventario::RowOf(const QWidget* edit) const {
  // Rows are matched by the editor's address; one outside rows_, such as Edit_Desde, gives null.
  for (const auto& row : rows_)
    if (row->Edit == edit) return row.get();
  return nullptr;
}

bool TKelvoFilterInventario::RowShown(const QWidget* edit) const {
  const TRow* row = RowOf(edit);
  // Lets callers ask about a row before the dialog was ever shown. The row found above stays
  // valid, since LayOut adds and removes none. The answer is relative to the dialog, so it also
  // holds after the dialog has closed.
  if (!laid_out_) const_cast<TKelvoFilterInventario*>(this)->LayOut();
  return row != nullptr && row->Edit->isVisibleTo(this);
}

std::string TKelvoFilterInventario::RowCaption(const QWidget* edit) const {
  const TRow* row = RowOf(edit);
  // A hidden row answers with an empty text; a shown one returns its label as displayed, with the
  // trailing colon.
  if (row == nullptr || !RowShown(edit)) return {};
  return row->Label->text().toStdString();
}

bool TKelvoFilterInventario::MonedaShown() const { return RowShown(Combo_Moneda); }

int32_t TKelvoFilterInventario::MonedaCode() const {
  // Without a current item the code is 0, the same value MonedaLocal uses for none.
  return Combo_Moneda->currentIndex() >= 0 ? Combo_Moneda->currentData().toInt() : 0;
}

std::string TKelvoFilterInventario::ConvertControl(const std::string& field, const std::string& typed) const {
  // The leading :: reaches the free function; without it the name would find this member, which
  // takes two arguments.
  return ::ConvertControl(context_.Dictionary, field, typed);
}

TProductFilterValues TKelvoFilterInventario::Values() const {
  TProductFilterValues v;
  // Each entry pairs the text with whether its row is shown. The text of a hidden row is passed on
  // too, so the reader has to check the flag before using it.
  const auto entry = [this](const QLineEdit* edit) { return TFilterEntry{edit->text().toStdString(), RowShown(edit)}; };
  v.Categoria = entry(Edit_Categorias);
  v.Proveedor = entry(Edit_Proveedor);
  v.SubCategoria = entry(Edit_SubCategoria);
  v.Modelo = entry(Edit_Modelo);
  v.Marca = entry(Edit_Marca);
  v.Unidad = entry(Edit_Unidad);
  v.Vendedor = entry(Edit_Vendedor);
  v.Puesto = entry(Edit_PuestoInv);
  v.MonedaShown = MonedaShown();
  v.EnabledMoneda = EnabledMoneda->isChecked();
  // The code is filled in whether or not the currency row is shown or its box checked; MonedaShown
  // and EnabledMoneda carry those two facts separately.
  v.MonedaCode = MonedaCode();
  v.ActiveIndexFilter = ActiveIndexFilter;
  v.LocalHideReferencia = LocalHideReferencia;
  v.Desde = Edit_Desde->text().toStdString();
  v.Hasta = Edit_Hasta->text().toStdString();
  return v;
}

bool TKelvoFilterInventario::VerifyParameters(nuxtor::TNUXTORTable& products, bool& stop, int32_t warehouse) {
  // Stands in when the context supplies no data source: it has no tables, only the dictionary. It
  // is a local object because the reference below has to stay valid through the call.
  TTableProductFilterData none(nullptr, nullptr, context_.Dictionary);
  IProductFilterData& data = context_.Data ? *context_.Data : none;
  return TProductFilter::VerifyParameters(Values(), ProductFacts(products), data, stop, warehouse);
}

std::string TKelvoFilterInventario::Desde() const { return Edit_Desde->text().toStdString(); }
std::string TKelvoFilterInventario::Hasta() const { return Edit_Hasta->text().toStdString(); }

void TKelvoFilterInventario::LoadInfoCategorias() {
  const TLookupChoice chosen = chooser_ ? chooser_(TLookupKind::Departamentos) : TLookupChoice{};
  if (chosen.Chosen()) Edit_Categorias->setText(Q(chosen.Code));
}

void TKelvoFilterInventario::ProductLookup(QLineEdit* edit) {
  // From ActiveIndexFilter 4 upwards the range is not looked up through products, so the button
  // does nothing.
  if (ActiveIndexFilter >= 4 || !chooser_) return;
  const TLookupChoice chosen = chooser_(TLookupKind::Productos);
  if (!chosen.Chosen()) return;
  std::string text = chosen.Code;
  // Index 1 filters by description and takes that from the choice. Otherwise a named source field
  // is read from the chosen product, and the code itself is used when there is no such field or no
  // way to read it.
  if (ActiveIndexFilter == 1) {
    text = chosen.Description;
  } else if (!SourceFilterName.empty() && context_.ProductField) {
    text = context_.ProductField(chosen.Code, SourceFilterName);
  }
  edit->setText(Q(text));
}

void TKelvoFilterInventario::LookupClick(int tag) {
  // The tags are those given when the buttons were made: 0 to 2 for the rows and 3 and 4 for the
  // range.
  switch (tag) {
    case 0: LoadInfoCategorias(); break;
    case 1:
      if (chooser_) {
        const TLookupChoice chosen = chooser_(TLookupKind::Proveedores);
        if (chosen.Chosen()) Edit_Proveedor->setText(Q(chosen.Code));
      }
      break;
    case 2:
      if (chooser_) {
        const TLookupChoice chosen = chooser_(TLookupKind::Vendedores);
        if (chosen.Chosen()) Edit_Vendedor->setText(Q(chosen.Code));
      }
      break;
    case 3:
      ProductLookup(Edit_Desde);
      // An empty upper end takes over the lower one: choosing A10 for Desde gives the range A10 to
      // A10. This also happens when the lookup was cancelled, with whatever text Desde holds,
      // while an upper end already filled in is kept.
      if (Edit_Hasta->text().isEmpty() && ActiveIndexFilter < 4) Edit_Hasta->setText(Edit_Desde->text());
      break;
    case 4: ProductLookup(Edit_Hasta); break;
    default: ActiveOtrosFiltros(tag); break;
  }
}

