/*
 * Shows how one operation was paid, as a panel laid over an inquiry window. DisplayFormaDePago
 * takes the browser's current row, Load finds that operation in its own table and turns the
 * payment blob into Lines, and Display puts the panel up and locks the browser's controls. The
 * list holds blank items, one per line; TPagoDelegate draws the texts from Lines by row number.
 * List and Lines must therefore always be filled and cleared together.
 */
#include "documents/framework/payment_panel.h"

#include <memory>

#include <QComboBox>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/system_messages.h"
#include "core/browser/info_operaciones_form.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// ListaFormaPagoDrawItem: the columns along the header's sections,
// separated by vertical lines; amounts and factors right-aligned.
class TPagoDelegate : public QStyledItemDelegate {
 public:
  // The reference stays valid because the delegate belongs to the list and the list to the panel.
  TPagoDelegate(TPaymentPanel& panel, QObject* parent) : QStyledItemDelegate(parent), panel_(panel) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const size_t row = static_cast<size_t>(index.row());
    // The items carry no data of their own, so a row without a matching line has nothing to draw.
    if (row >= panel_.Lines.size()) return;
    const TNodoLocalFPago& line = panel_.Lines[row];
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int decimals = Settings().DecimalAllowMto;
    // The layout decides how the factor reads: as an amount with the company's decimals, or as a
    // plain number with four.
    const std::string factor = panel_.Layout.FactorAsAmount ? TSalesBrowserRules::FormatoMonto(line.SFactor, decimals)
                                                            : Format("%10.4N", {line.SFactor});
    // In the order of the six header sections; columns 1 and 4, the amount and the factor, are
    // right-aligned below.
    const QString texts[] = {QString::number(index.row() + 1),
                             Q(TSalesBrowserRules::FormatoMonto(line.SMonto, decimals)).trimmed(),
                             Q(line.SOrigen),
                             Q(line.SMoneda),
                             Q(factor).trimmed(),
                             Q(line.SDetalle)};
    // A list without a "Tag" property yields 0 here and so gets the narrow indent of 2.
    const int indent = panel_.ListaFormaPago->property("Tag").toInt() == 4 ? 17 : 2;
    int left = option.rect.left();
    for (int column = 0; column < 6; ++column) {
      const int width = panel_.HeaderPagos->sectionSize(column);
      // The text starts after the indent and stops 4 pixels before the section's edge: a section
      // of 100 with an indent of 2 leaves 94. The vertical line is drawn on the section's last
      // pixel.
      const QRect cell(left + indent, option.rect.top(), width - indent - 4, option.rect.height());
      const bool right = column == 1 || column == 4;
      painter->drawText(cell, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), texts[column]);
      left += width;
      painter->drawLine(left - 1, option.rect.top(), left - 1, option.rect.bottom());
    }
    painter->restore();
  }
  // The style's width is kept, but each row is 20 pixels high whatever the font.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 20};
  }

 private:
  TPaymentPanel& panel_;
};

// What the payment lines read of the company's tables, opened into `tables`.
TPagoContexto PagoContexto(TKelvoDataModules& modules, int32_t header_currency, int32_t payment_currency,
                           bool compras, std::vector<std::unique_ptr<TNUXTORTable>>& tables) {
  const TKelvoSettings& s = Settings();
  TPagoContexto context;
  context.Compras = compras;
  context.CodigoMonedaLocal = s.CodigoMonedaLocal;
  context.MonedaLocal = s.MonedaLocal;
  context.SimboloLocal = s.SimboloMonedaLocal;
  context.DecimalesMonto = s.DecimalAllowMto;
  context.HeaderMoneda = header_currency;
  context.HeaderMonedaPago = payment_currency;
  // The layaways' caption; the sales lines show it without the blank after it.
  context.CaptionApartados = MenuCaption("Menu_Apartados");
  // Drops the caption's last character. The test for empty comes first because pop_back on an
  // empty string is undefined.
  if (!compras && !context.CaptionApartados.empty()) context.CaptionApartados.pop_back();
  // Each look-up reads one row of a table opened for this display.
  auto table = [&](const std::string& name) {
    auto opened = std::make_unique<TNUXTORTable>();
    modules.SistemaFiles.Openfiles(*opened, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &modules.SistemaFiles.qzDataBaseI, true);
    opened->SetIndexName("");
    // The vector may move its pointers as it grows, but the tables stay where they are, so the raw
    // pointers held by the look-ups remain valid. `tables` must outlive each use of the context.
    tables.push_back(std::move(opened));
    return tables.back().get();
  };
  // Makes a look-up by text code. An empty code or a missing row gives nullopt. Only the pointer
  // to the field name is captured, which is enough for the string literals passed here.
  auto text_lookup = [](TNUXTORTable* lookup, const char* field) {
    return [lookup, field](const std::string& code) -> std::optional<std::string> {
      if (code.empty() || !lookup->FindKey({Variant(code)})) return std::nullopt;
      return lookup->FieldByName(field)->AsString();
    };
  };
  TNUXTORTable* monedas = table("Smoneda");
  TNUXTORTable* instituciones = table("SInstitucion");
  TNUXTORTable* tarjetas = table("Starjetas");
  TNUXTORTable* formas = table("SFormasPago");
  context.Moneda = [monedas](const std::string& code) -> std::optional<TMonedaVenta> {
    // The currency's key is a number, while the code arrives as text. Text that WholeNumber
    // rejects counts as not found instead of raising an error.
    const std::optional<int32_t> key = WholeNumber(code);
    if (!key || !monedas->FindKey({Variant(*key)})) return std::nullopt;
    return TMonedaVenta{monedas->FieldByName("FM_DESCRIPCION")->AsString(),
                        monedas->FieldByName("FM_FACTOR")->AsCurrency()};
  };
  context.Institucion = text_lookup(instituciones, "FIF_DESCRIPCION");
  // A supplier is paid from the company's own accounts.
  context.Banco = compras ? text_lookup(table("Sbancos"), "FB_DESCRIPCION") : context.Institucion;
  context.Tarjeta = [tarjetas](const std::string& code) -> std::optional<std::string> {
    const std::optional<int32_t> key = WholeNumber(code);
    if (!key || !tarjetas->FindKey({Variant(*key)})) return std::nullopt;
    return tarjetas->FieldByName("FTJ_DESCRIPCION")->AsString();
  };
  context.FormaPago = [formas](int32_t code) -> std::optional<TFormaPagoUsuario> {
    // Here the conversion runs the other way: the code is a number and the key is text, so 12 is
    // searched as "12".
    if (!formas->FindKey({Variant(std::to_string(code))})) return std::nullopt;
    return TFormaPagoUsuario{formas->FieldByName("PG_DESCRIPCION")->AsString(),
                             formas->FieldByName("PG_ORIGENPAGO")->AsInteger(),
                             formas->FieldByName("PG_MONEDA")->AsString()};
  };
  return context;
}

}  // namespace

TPaymentPanel::TPaymentPanel(QWidget* parent, const TPaymentPanelLayout& layout) : QFrame(parent), Layout(layout) {
  setObjectName("PanelPago");
  setFrameShape(QFrame::Panel);
  setAutoFillBackground(true);
  auto* box = new QVBoxLayout(this);
  HeaderPagos = new QHeaderView(Qt::Horizontal, this);
  HeaderPagos->setObjectName("HeaderPagos");
  // Six columns and no rows: a header view on its own needs a model to take its sections and
  // titles from.
  header_model_ = new QStandardItemModel(0, 6, HeaderPagos);
  for (int column = 0; column < 6; ++column)
    header_model_->setHeaderData(column, Qt::Horizontal, QString::fromUtf8(Layout.Titles[static_cast<size_t>(column)]));
  HeaderPagos->setModel(header_model_);
  // Sums the section widths so the panel opens wide enough for all of them, plus 24 pixels;
  // Display uses the same 24.
  int width = 0;
  for (int column = 0; column < 6; ++column) {
    HeaderPagos->resizeSection(column, Layout.Widths[static_cast<size_t>(column)]);
    width += Layout.Widths[static_cast<size_t>(column)];
  }
  HeaderPagos->setFixedHeight(22);
  box->addWidget(HeaderPagos);
  ListaFormaPago = new QListWidget(this);
  ListaFormaPago->setObjectName("ListaFormaPago");
  ListaFormaPago->setItemDelegate(new TPagoDelegate(*this, ListaFormaPago));
  box->addWidget(ListaFormaPago, 1);
  B_OkPago001 = new QPushButton("Aceptar", this);
  B_OkPago001->setObjectName("B_OkPago001");
  box->addWidget(B_OkPago001, 0, Qt::AlignRight);
  resize(width + 24, 240);
  hide();
}

// Returns false when no operation has this key. A true result can still come with no Lines, so the
// caller must test both.
bool TPaymentPanel::Load(TKelvoDataModules& modules, int32_t key, bool compras) {
  // Cleared before anything can fail, so a failed load does not leave the previous operation's
  // payments on view.
  ListaFormaPago->clear();
  Lines.clear();
  TotalRegistroCancelado = AFormadePago{};
  // DbAuxiliar: a private copy of the header table (of the period browsed),
  // so the browsed one keeps its index, range, filter and position. It and
  // the look-ups are closed on every path out.
  std::vector<std::unique_ptr<TNUXTORTable>> tables;
  struct TClose {
    std::vector<std::unique_ptr<TNUXTORTable>>& tables;
    // `close` is declared after `tables` and so is destroyed first, while the tables still exist.
    // The Active test covers a table whose opening failed, since the header table is added to the
    // vector before it is opened.
    ~TClose() {
      for (auto& table : tables)
        if (table->Active()) table->Close();
    }
  } close{tables};
  tables.push_back(std::make_unique<TNUXTORTable>());
  // Refers to the table itself, not to the vector's element, so it survives the tables
  // PagoContexto appends later.
  TNUXTORTable& DbAuxiliar = *tables.back();
  modules.SistemaFiles.Openfiles(DbAuxiliar, HistoryFile("SOperacionInv"), HistoryFolder(),
                                 HistoryDatabase(modules.SistemaFiles.qzDataBaseI), true);
  DbAuxiliar.SetIndexName("");
  if (!DbAuxiliar.FindKey({Variant(key)})) return false;
  auto text = [&](const char* field) { return DbAuxiliar.FieldByName(field)->AsString(); };
  // The last column's title names the operation, joining its three fields with hyphens.
  header_model_->setHeaderData(5, Qt::Horizontal,
                               Q("Detalle " + text("FTI_DOCUMENTO") + "-" + text("FTI_RESPONSABLE") + "-" +
                                 text("FTI_PERSONACONTACTO")));
  TotalRegistroCancelado = DecodeFormasdePago(DbAuxiliar.FieldByName("FTI_FORMADEPAGO")->AsBytes());
  const TPagoContexto context = PagoContexto(modules, DbAuxiliar.FieldByName("FTI_MONEDA")->AsInteger(),
                                             DbAuxiliar.FieldByName("FTI_MONEDAPAGO")->AsInteger(), compras, tables);
  // Has to run before this method returns: the context's look-ups read tables that close on the
  // way out. What they found stays in Lines.
  Lines = TSalesBrowserRules::LineasDePago(TotalRegistroCancelado, context);
  // One blank item per line gives the list its rows and selection; the delegate supplies the
  // texts.
  for (size_t i = 0; i < Lines.size(); ++i) ListaFormaPago->addItem(QString());
  if (!Lines.empty()) ListaFormaPago->setCurrentRow(0);
  return true;
}

void TPaymentPanel::Display(TKelvoInfoForm& browser, bool show) {
  if (show) {
    int natural = 24;
    for (int column : Layout.Widths) natural += column;
    // Limits the width to the browser's less 16: with a natural width of 700, a browser 600 wide
    // gives 584. The resize comes before the move, which centres on the new size.
    resize(std::min(natural, browser.width() - 16), height());
    move((browser.width() - width()) / 2, (browser.height() - height()) / 2);
    raise();
    // The parameter `show` hides the inherited method of that name, hence the qualified call.
    QFrame::show();
    ListaFormaPago->setFocus();
  } else {
    hide();
    browser.ListItems->setFocus();
  }
  // While the panel is up, the toolbar and the search are disabled and the titles hidden; closing
  // it reverses all three.
  browser.ToolBar1->setEnabled(!show);
  browser.TextSearch->setEnabled(!show);
  browser.Titulos->setVisible(!show);
}

void TPaymentPanel::DisplayFormaDePago(TKelvoInfoOperacionesForm& browser, bool compras) {
  // With no current row nothing happens, not even a message.
  const RegUnicoOperacion* row = browser.CurrentRow();
  if (row == nullptr) return;
  // Load must be the left operand, since it fills the Lines tested on the right. An operation that
  // is missing and one without payments give the same message, and the panel stays as it was.
  if (!Load(browser.Modules(), static_cast<int32_t>(row->NAutoInc), compras) || Lines.empty()) {
    UsersMessage(9);
    return;
  }
  Display(browser, true);
}
