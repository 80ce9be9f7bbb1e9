/*
 * Shows a modal price history over a table the caller keeps open, so what it changes there is
 * borrowed and given back. The constructor lays out the columns and binds their lookup tables. Run
 * then switches index, ranges the rows, fills the grid and runs the dialog, while a local guard
 * undoes the changes on the way out. Searching re-ranges the same table through
 * ApplyPrefijosAbstractos, and the statistics button calls back into the context.
 */
#include "masters/info_clie_inv.h"

#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include "core/system_messages.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {
constexpr int kHelpHistory = 40032;
constexpr int kTeal = 0x808000;  // BGR: blue 0x80, green 0x80
constexpr const char* kIndex = "FHC_KEYLOAD";
constexpr const char* kProductField = "FHC_CODEPRODUCTO";
}  // namespace

TKelvoInfoClieInv::TKelvoInfoClieInv(QWidget* parent, TPriceHistoryContext context)
    : TKelvoInfoForm(parent), context_(std::move(context)) {
  SourceFieldOrigen = kProductField;
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpHistory);
  SetIntegerProperty(this, QStringLiteral("Color"), kTeal);
  TableSource = context_.History;
  std::vector<TBrowserColumn> columns = {{kProductField, context_.InventoryCaption, kControlLookup},
                                         {"FHC_FECHAVENTA", "Fecha de Venta", kControlDate},
                                         {"FHC_DOCUMENTO", "Documento"},
                                         {"FHC_ULTCANTIDAD", "Cant. Ultima Venta", kControlNumber},
                                         {"FHC_PRECIOSINIMPUESTO", "Precio sin Impuesto", kControlNumber},
                                         {"FHC_PRECIOCONIMPUESTO", "Precio con Impuesto", kControlNumber},
                                         {"FHC_DESCUENTO", "Descuento", kControlNumber},
                                         {"FHC_OFERTADESCRIPCION", "Oferta o Presentación"}};
  // Appended last, so without currencies the list simply ends at the offer column.
  if (context_.Monedas) {
    columns.push_back({"FHC_MONEDAOP", context_.CurrencyCaption, kControlLookup});
    columns.push_back({"FHC_FACTORCAMBIO", "Factor de cambio", kControlNumber});
  }
  Columns = BrowserColumns(columns);
  BindProductCurrencyLookups(Columns, kProductField, context_.OpenTable, lookups_);
  // AllowField points into this object, so Columns has to stay a member and live as long as the
  // window.
  AllowField = &Columns;
}

TKelvoInfoClieInv::~TKelvoInfoClieInv() {
  // CloseLocalFile: the lookup tables, last first.
  while (!lookups_.empty()) {
    lookups_.back()->Close();
    lookups_.pop_back();
  }
}

bool TKelvoInfoClieInv::Run() {
  nuxtor::TNUXTORTable& history = *context_.History;
  // A copy, because SetIndexName below changes what IndexName gives back.
  const std::string index = history.IndexName();
  nuxtor::TField* kind = history.FieldByName("FHC_Tipo");
  nuxtor::TField* product = history.FieldByName(kProductField);
  const std::string product_label = product->DisplayLabel();
  // Declared after the locals it refers to, so it is destroyed before them and its references
  // still hold on each return and on an exception.
  struct TRestore {
    nuxtor::TNUXTORTable& history;
    const std::string& index;
    nuxtor::TField* kind;
    nuxtor::TField* product;
    const std::string& product_label;
    ~TRestore() {
      kind->SetVisible(true);
      product->SetDisplayLabel(product_label);
      // A destructor must not let an exception out: during another one's unwinding that would end
      // the program.
      try {
        history.CancelRange();
        if (history.IndexName() != index) history.SetIndexName(index);
        history.Refresh();
      } catch (...) {
        // Nothing can be reported from here; the next use sets them again.
      }
    }
  } restore{history, index, kind, product, product_label};
  kind->SetVisible(false);
  product->SetDisplayLabel(context_.InventoryCaption);
  SourceName = QString::fromStdString(context_.Title);
  if (!InitForm(this)) return false;
  ActivePrefijo = context_.Customer;
  // The index comes before the range, since SetRange takes its values as keys of the current
  // index.
  history.SetIndexName(kIndex);
  history.Refresh();
  // The same key at both ends keeps just this customer's rows.
  history.SetRange({nuxtor::Variant(context_.Customer)}, {nuxtor::Variant(context_.Customer)});
  InicializarGrid();
  if (GetActualRecordCount() == 0) {
    UsersMessage(9);
    return false;
  }
  LoadRegister(true);
  exec();
  return true;
}

void TKelvoInfoClieInv::ApplyPrefijosAbstractos() {
  // Without a search box the typed part is empty and only the customer's prefix is passed.
  ApplyPrefixSearchRange(*context_.History, kIndex, ActivePrefijo,
                         TextSearch != nullptr ? TextSearch->currentText().toUpper().toStdString() : std::string());
}

void TKelvoInfoClieInv::LoadImageListFromResource() {
  // LoadOthersButtons picks from these by position: image 3 gives icon 15 and image 2 gives icon
  // 16.
  if (context_.Estadisticas) IconPositions = {4, 9, 16, 15};
  else TKelvoInfoForm::LoadImageListFromResource();
}

void TKelvoInfoClieInv::LoadOthersButtons(QWidget*, QToolBar* tool_bar, bool) {
  // Both button pointers stay null in this case.
  if (!context_.Estadisticas) return;
  auto add = [&](const char* name, const QString& caption, int image, int tag, bool visible) {
    auto* button = new QToolButton(tool_bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(QStringLiteral("Estadísticas"));
    button->setIcon(Image16x16(IconPositions[static_cast<size_t>(image)]));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumSize(65, 38);
    SetComponentTag(button, tag);
    // Visibility is set on the action addWidget returns, because a tool bar shows and hides its
    // widgets through their actions.
    tool_bar->addWidget(button)->setVisible(visible);
    connect(button, &QToolButton::clicked, this, [this, tag] { EstadisticasClick(tag); });
    return button;
  };
  BotonResumen = add("Boton_Resumen", QStringLiteral("&Resúmen"), 3, 2, false);
  BotonEstadisticas = add("Boton_Estadisticas", QStringLiteral("&Estadísticas"), 2, 1, true);
}

void TKelvoInfoClieInv::EstadisticasClick(int tag) {
  // Tag 2, the sales summary, does nothing.
  if (tag == 1 && context_.Estadisticas) context_.Estadisticas();
}
