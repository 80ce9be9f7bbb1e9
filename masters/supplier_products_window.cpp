/*
 * Shows the links of one supplier in a modal record browser, working on the caller's links table
 * rather than one of its own. Run saves the table's index and two field visibilities, limits the
 * table to the supplier, loads the grid and runs the window; a local guard undoes the settings on
 * leaving. While the window is open, search, delete and include act on that same table, so it must
 * outlive the window. ActivePrefijo carries the supplier code from Run to the search and the
 * delete. After an include, or a delete that leaves rows, the table is refreshed and the grid
 * rebuilt.
 */
#include "masters/supplier_products_window.h"

#include <QComboBox>
#include <QListView>
#include <QToolBar>
#include <QToolButton>

#include "core/filter_text.h"
#include "core/prompt_service.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"
#include "masters/master_screen_parts.h"

namespace {
constexpr int kHelpProducts = 40032;
constexpr int kTeal = 0x808000;  // BGR: blue 0x80, green 0x80
// Its key is the supplier code followed by the product code: Run ranges on the first part alone,
// and the delete passes both to FindKey.
constexpr const char* kIndex = "FTP_KEYLOAD";
}  // namespace

TKelvoInfoProvInvProveedor::TKelvoInfoProvInvProveedor(QWidget* parent, TSupplierProductsContext context)
    : TKelvoInfoForm(parent), context_(std::move(context)) {
  SourceFieldOrigen = "FTP_CODEPRODUCTO";
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpProducts);
  SetIntegerProperty(this, QStringLiteral("Color"), kTeal);
  TableSource = context_.Links;
  BuildColumns();
  AllowField = &Columns;
}

TKelvoInfoProvInvProveedor::~TKelvoInfoProvInvProveedor() {
  // The lookup tables, last first.
  while (!lookups_.empty()) {
    lookups_.back()->Close();
    lookups_.pop_back();
  }
}

void TKelvoInfoProvInvProveedor::BuildColumns() {
  std::vector<TBrowserColumn> columns = {{"FTP_CODEPRODUCTO", context_.InventoryCaption, kControlLookup},
                                         {"FTP_FECHACOMPRA", "Fecha de compra", kControlDate},
                                         {"FTP_DOCUMENTO", "Documento"},
                                         {"FTP_ULTCANTIDAD", "Cant. Ultima compra", kControlNumber},
                                         {"FTP_ULTCOSTO", "Costo. Ultima compra", kControlNumber}};
  if (context_.Monedas) {
    columns.push_back({"FTP_MONEDAOP", context_.CurrencyCaption, kControlLookup});
    columns.push_back({"FTP_FACTORCAMBIO", "Factor de cambio", kControlNumber});
  }
  // Added after the currency pair so that it stays last: eight columns with currencies, six
  // without.
  columns.push_back({"FTP_REFERENCIA", "Referencia"});
  Columns = BrowserColumns(columns);
  BindProductCurrencyLookups(Columns, "FTP_CODEPRODUCTO", context_.OpenTable, lookups_);
}

bool TKelvoInfoProvInvProveedor::Run() {
  nuxtor::TNUXTORTable& links = *context_.Links;
  const std::string index = links.IndexName();
  nuxtor::TField* kind = links.FieldByName("FTP_TIPO");
  nuxtor::TField* supplier = links.FieldByName("FTP_CODPROVEEDOR");
  const bool kind_visible = kind->Visible(), supplier_visible = supplier->Visible();
  // The destructor runs on every way out of Run, including an early false and an exception. It
  // holds index by reference, which works because index is declared earlier and so outlives it.
  struct TRestore {
    nuxtor::TNUXTORTable& links;
    const std::string& index;
    nuxtor::TField* kind;
    nuxtor::TField* supplier;
    bool kind_visible, supplier_visible;
    // An exception leaving a destructor would end the program, so failures stop here. The
    // visibilities are restored outside the try, so they return even when the table calls fail.
    ~TRestore() {
      try {
        links.CancelRange();
        links.SetFiltered(false);
        links.SetFilter("");
        links.SetFilterOptions({});
        if (links.IndexName() != index) links.SetIndexName(index);
        links.Refresh();
      } catch (...) {
        // Nothing can be reported from here; the next use sets them again.
      }
      kind->SetVisible(kind_visible);
      supplier->SetVisible(supplier_visible);
    }
  } restore{links, index, kind, supplier, kind_visible, supplier_visible};
  kind->SetVisible(false);
  supplier->SetVisible(false);
  SourceName = QString::fromStdString(context_.Title);
  links.SetFilterOptions({nuxtor::foNoPartialCompare});
  links.SetFilter("FTP_CODPROVEEDOR = " + FilterLiteral(context_.Supplier));
  links.SetFiltered(true);
  ActivePrefijo = context_.Supplier;
  links.SetIndexName(kIndex);
  links.SetRange({nuxtor::Variant(context_.Supplier)}, {nuxtor::Variant(context_.Supplier)});
  if (!InitForm(this)) return false;
  InicializarGrid();
  if (GetActualRecordCount() == 0) return false;
  LoadRegister(true);
  exec();
  return true;
}

void TKelvoInfoProvInvProveedor::ApplyPrefijosAbstractos() {
  // The typed text is upper-cased, so "ab" searches as "AB"; while there is no search box the text
  // is empty.
  ApplyPrefixSearchRange(*context_.Links, kIndex, ActivePrefijo,
                         TextSearch != nullptr ? TextSearch->currentText().toUpper().toStdString() : std::string());
}

// LoadOthersButtons takes entries 4 and 3, shared images 7 and 5; until this has run the array
// holds zeros.
void TKelvoInfoProvInvProveedor::LoadImageListFromResource() { IconPositions = {4, 9, 38, 5, 7}; }

void TKelvoInfoProvInvProveedor::LoadOthersButtons(QWidget*, QToolBar* tool_bar, bool) {
  if (context_.SoloConsulta) return;
  auto add = [&](const char* name, const QString& caption, const QString& hint, int image) {
    auto* button = new QToolButton(tool_bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(Image16x16(IconPositions[static_cast<size_t>(image)]));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumSize(65, 38);
    tool_bar->addWidget(button);
    return button;
  };
  BotonBorrar = add("Boton_Borrar", QStringLiteral("&Borrar"), QStringLiteral("Borrar registro"), 4);
  BotonIncluir = add("Boton_Incluir", QStringLiteral("&Incluir"), QStringLiteral("Incluir nuevo"), 3);
  connect(BotonBorrar, &QToolButton::clicked, this, [this] { BorrarOperacion(); });
  connect(BotonIncluir, &QToolButton::clicked, this, [this] { IncludeNuevosProductos(); });
}

void TKelvoInfoProvInvProveedor::BorrarOperacion() {
  const QModelIndex current = ListItems->currentIndex();
  if (!current.isValid()) return;
  const size_t row = static_cast<size_t>(current.row());
  const auto& keys = Rows().RecordArray[1];
  if (row >= keys.size() || keys[row].empty()) return;
  const std::string product = keys[row][0];
  // The question names the first displayed column, or the product code when the row has no
  // columns.
  const std::string first_column = Rows().RecordArray[0][row].empty() ? product : Rows().RecordArray[0][row][0];
  if (MessageDlg("Eliminar registro " + first_column + "\r" + "Confirme su selección", mtConfirmation,
                 mbYes | mbNo) != mrYes)
    return;
  // Counted before the delete, so 1 closes the window, while 2 or more rebuilds the list.
  const int shown = GetActualRecordCount();
  nuxtor::TNUXTORTable& links = *context_.Links;
  if (links.FindKey({nuxtor::Variant(ActivePrefijo), nuxtor::Variant(product)})) links.Delete();
  if (shown < 2) {
    done(mrCancel);
    return;
  }
  links.Refresh();
  InicializarGrid();
  LoadRegister(true);
}

void TKelvoInfoProvInvProveedor::IncludeNuevosProductos() {
  if (context_.Include) context_.Include();
  // Refreshed after the callback returns, so that links it inserted are listed at once; the list
  // is rebuilt even when no callback is set.
  context_.Links->Refresh();
  InicializarGrid();
  LoadRegister(true);
}
