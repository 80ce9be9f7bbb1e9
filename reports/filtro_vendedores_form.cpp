/*
 * Builds a dialog that collects the filter of the sales-person reports and hands it over as one
 * TVendedoresFilterChoices. The constructor asks layout_ which rows, kinds and groups to show. The
 * eight text rows share one tag from 0 to 7, which indexes the widget arrays, the name table and
 * the lookup table alike. A pick runs from a row's button through chooser_ into layout_.Choose,
 * and the resulting text comes back from layout_.Texts. Choices() then joins what the widgets show
 * with the keys layout_ kept. The classification row appears only after ClasificacionCodes is
 * filled and ActivarOtros is called again.
 */
#include "reports/filtro_vendedores_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/qt_text.h"

namespace {

// Indexed by the numeric value of TSellerKind, because the constructor casts the loop index to
// that type. The order must follow the enum, not the order Choices() uses.
constexpr const char* kKindNames[] = {"CheckPresupuestos", "CheckFacturas",  "CheckFacturasLote", "CheckApartados",
                                      "CheckNotasEntrega", "CheckPedidos",   "CheckDevoluciones"};
// Indexed by tag. The label names derive from these by dropping the first four letters, so
// "EditZonas" gives "LEditZonas" and "Edit_CentroDeCosto" gives "LEdit_CentroDeCosto".
constexpr const char* kEditNames[] = {"EditCategoria", "EditInventario", "EditCliente", "EditDeposito",
                                      "EditZonas",     "EditTarjetas",   "EditUsuario", "Edit_CentroDeCosto"};
// The chooser of each tag.
constexpr TLookupKind kKinds[] = {TLookupKind::Departamentos, TLookupKind::Productos, TLookupKind::Clientes,
                                  TLookupKind::Depositos,     TLookupKind::Zonas,     TLookupKind::Tarjetas,
                                  TLookupKind::Usuarios,      TLookupKind::CentrosCosto};

}  // namespace

TKelvoFiltroVendedoresForm::TKelvoFiltroVendedoresForm(const TSellerFilterFacts& facts,
                                                       std::array<std::string, kSellerKinds> kind_captions,
                                                       std::array<std::string, 8> row_titles,
                                                       std::string clasificacion, TChooser chooser, QWidget* parent)
    : TEForm(parent), layout_(facts), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("KelvoFiltroVendedoresForm"));
  auto* layout = new QVBoxLayout(this);

  // The field rows in their order; hidden ones take no room.
  auto* grid = new QGridLayout;
  const auto row_of = [](int tag) {
    // Layout order: categories, product, customer, warehouse, zone, card,
    // cost centre, user.
    constexpr int kOrder[] = {0, 1, 2, 3, 4, 5, 7, 6};
    for (int i = 0; i < 8; ++i)
      if (kOrder[i] == tag) return i;
    return 0;
  };
  // Widgets are created for hidden rows too, since Choices() reads the edit of each tag without
  // checking for null.
  for (int tag = 0; tag < 8; ++tag) {
    const std::size_t t = static_cast<std::size_t>(tag);
    const std::string& title = row_titles[t];
    // Tag 7 has a fixed caption and ignores its entry in row_titles. An empty title gives an empty
    // label instead of a lone colon.
    labels_[t] = new QLabel(Q(tag == 7 ? std::string("Centro de Costo :")
                                       : title.empty() ? std::string() : SinPuntos(title) + " : "),
                            this);
    labels_[t]->setObjectName(QStringLiteral("LEdit") + QString::fromUtf8(kEditNames[t]).mid(4));
    edits_[t] = new QLineEdit(this);
    edits_[t]->setObjectName(QString::fromUtf8(kEditNames[t]));
    edits_[t]->setMaxLength(60);
    edits_[t]->setReadOnly(TSellerFilterLayout::ReadOnly(tag));
    edits_[t]->setProperty("Tag", tag);
    // FormEventFilter compares the watched object with these edits to catch Backspace.
    edits_[t]->installEventFilter(this);
    auto* button = new QPushButton(QStringLiteral("..."), this);
    button->setObjectName(QStringLiteral("Detallar%1_006").arg(tag));
    // The tag is captured by value, as the loop variable is gone by the time the button is
    // clicked.
    connect(button, &QPushButton::clicked, this, [this, tag] { DetallarCategorias006Click(tag); });
    const int line = row_of(tag);
    grid->addWidget(labels_[t], line, 0);
    grid->addWidget(edits_[t], line, 1);
    grid->addWidget(button, line, 2);
    const bool shown = layout_.RowShown(static_cast<TSellerRow>(tag));
    for (QWidget* w : {static_cast<QWidget*>(labels_[t]), static_cast<QWidget*>(edits_[t]), static_cast<QWidget*>(button)})
      w->setVisible(shown);
  }
  L_Clasificacion = new QLabel(Q(clasificacion), this);
  L_Clasificacion->setObjectName(QStringLiteral("L_Clasificacion"));
  // The combo gets no items here. Whoever fills it must add them in the same order as
  // ClasificacionCodes, because Choices() uses one index for both.
  ComboOperacion = new QComboBox(this);
  ComboOperacion->setObjectName(QStringLiteral("ComboOperacion"));
  ComboOperacion->setToolTip(QStringLiteral("Seleccione clasificación de Operación"));
  CheckClasificacion = new QCheckBox(Q("Activar " + SinPuntos(clasificacion)), this);
  CheckClasificacion->setObjectName(QStringLiteral("CheckClasificacion"));
  grid->addWidget(L_Clasificacion, 8, 0);
  grid->addWidget(ComboOperacion, 8, 1);
  grid->addWidget(CheckClasificacion, 8, 2);
  layout->addLayout(grid);

  auto* groups = new QHBoxLayout;
  GroupTipoTransaccion = new QGroupBox(QStringLiteral("Tipo de Transacción"), this);
  GroupTipoTransaccion->setObjectName(QStringLiteral("GroupTipoTransaccion"));
  auto* tipos = new QVBoxLayout(GroupTipoTransaccion);
  for (std::size_t i = 0; i < kSellerKinds; ++i) {
    kinds_[i] = new QCheckBox(Q(kind_captions[i]), GroupTipoTransaccion);
    kinds_[i]->setObjectName(QString::fromUtf8(kKindNames[i]));
    const auto kind = static_cast<TSellerKind>(i);
    // Three kinds start ticked. Hiding a box on the next line leaves its tick alone, and Choices()
    // reads ticks without looking at visibility.
    kinds_[i]->setChecked(kind == TSellerKind::Facturas || kind == TSellerKind::Devoluciones ||
                          kind == TSellerKind::Apartados);
    kinds_[i]->setVisible(layout_.KindOffered(kind));
    tipos->addWidget(kinds_[i]);
  }
  // Without this policy Qt does not emit customContextMenuRequested, and the menu below would not
  // open.
  GroupTipoTransaccion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupTipoTransaccion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    const auto all = [this](bool on) {
      for (QCheckBox* box : kinds_) box->setChecked(on);
    };
    menu.addAction(QStringLiteral("Marcar Todas"), this, [all] { all(true); });
    menu.addAction(QStringLiteral("Desmarcar Todas"), this, [all] { all(false); });
    // The position arrives in the group box's own coordinates, while exec wants screen
    // coordinates. exec blocks until the menu closes, so the local menu outlives its actions.
    menu.exec(GroupTipoTransaccion->mapToGlobal(at));
  });
  GroupTipoTransaccion->setVisible(layout_.GroupTipoVisible());
  groups->addWidget(GroupTipoTransaccion);

  GroupStatus = new QGroupBox(QStringLiteral("Status de las transacciones"), this);
  GroupStatus->setObjectName(QStringLiteral("GroupStatus"));
  auto* status = new QVBoxLayout(GroupStatus);
  // Adds the box to the group's layout at once, so the order of the calls below is the order on
  // screen.
  const auto box = [&](const char* name, const char* caption, bool ticked) {
    auto* b = new QCheckBox(QString::fromUtf8(caption), GroupStatus);
    b->setObjectName(QString::fromUtf8(name));
    b->setChecked(ticked);
    status->addWidget(b);
    return b;
  };
  CheckTransito = box("CheckTransito", "Tránsito", false);
  CheckProcesadas = box("CheckProcesadas", "Procesadas", true);
  CheckPendientes = box("CheckPendientes", "Pendientes", false);
  CheckAnuladas = box("CheckAnuladas", "Anuladas", false);
  GroupStatus->setVisible(layout_.GroupStatusVisible());
  groups->addWidget(GroupStatus);
  layout->addLayout(groups);

  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  connect(B_Aceptar001, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(B_Aceptar001, 0, Qt::AlignRight);
  // Comes last because it touches the classification widgets. The code list is still empty here,
  // so the row starts hidden.
  ActivarOtros();
}

// The classification row needs three things at once: the layout allows it, the combo is enabled
// and there are codes. Call this again after changing the combo's state or the codes, as nothing
// updates the row by itself.
void TKelvoFiltroVendedoresForm::ActivarOtros() {
  const bool shown = layout_.RowShown(TSellerRow::Clasificacion) && ComboOperacion->isEnabled() &&
                     !ClasificacionCodes.empty();
  for (QWidget* w : {static_cast<QWidget*>(L_Clasificacion), static_cast<QWidget*>(ComboOperacion),
                     static_cast<QWidget*>(CheckClasificacion)})
    w->setVisible(shown);
}

void TKelvoFiltroVendedoresForm::DetallarCategorias006Click(int tag) {
  // Guards the array index, and also an empty chooser, since calling an empty std::function
  // throws.
  if (tag < 0 || tag > 7 || !chooser_) return;
  const std::size_t t = static_cast<std::size_t>(tag);
  // The customer field is emptied before its browser opens; the
  // described rows lose their text first.
  if (tag >= 2) edits_[t]->clear();
  const TLookupChoice chosen = chooser_(kKinds[t]);
  if (!chosen.Chosen()) return;
  // Choose must run before setText, because the edit shows what layout_ holds in Texts afterwards,
  // not the raw description.
  layout_.Choose(tag, chosen.Code, chosen.Description);
  edits_[t]->setText(Q(layout_.Texts[t]));
}

bool TKelvoFiltroVendedoresForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    for (int tag = 0; tag < 8; ++tag) {
      // The identity test comes first, so layout_.Backspace is asked only about the edit that got
      // the key. When it answers true the whole text goes and the key is consumed; when false the
      // key goes on to the base class.
      if (watched != edits_[static_cast<std::size_t>(tag)] || !layout_.Backspace(tag)) continue;
      edits_[static_cast<std::size_t>(tag)]->clear();
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

TVendedoresFilterChoices TKelvoFiltroVendedoresForm::Choices() const {
  TVendedoresFilterChoices f;
  // The block's order: Facturas, Devoluciones, Apartados, Presupuestos,
  // Pedidos, Facturas en lote, Notas de entrega.
  constexpr TSellerKind kOrder[] = {TSellerKind::Facturas,  TSellerKind::Devoluciones, TSellerKind::Apartados,
                                    TSellerKind::Presupuestos, TSellerKind::Pedidos, TSellerKind::FacturasLote,
                                    TSellerKind::NotasEntrega};
  // Position i in the result follows kOrder, not the enum, so KindCaptions[1] and Kinds[1]
  // describe Devoluciones.
  for (std::size_t i = 0; i < 7; ++i) {
    const QCheckBox* box = Kind(kOrder[i]);
    f.KindCaptions[i] = box->text().toStdString();
    f.Kinds[i] = box->isChecked();
  }
  // A hidden row yields an empty title, though its text is still copied below. A shown one keeps
  // the " : " ending the constructor gave the label.
  const auto title = [this](int tag) {
    return layout_.RowShown(static_cast<TSellerRow>(tag)) ? Label(tag)->text().toStdString() : std::string();
  };
  const auto text = [this](int tag) { return Edit(tag)->text().toStdString(); };
  f.TitleCategoria = title(0);
  f.TitleInventario = title(1);
  f.TitleCliente = title(2);
  f.TitleDeposito = title(3);
  f.TitleZonas = title(4);
  f.TitleUsuario = title(6);
  f.Categoria = text(0);
  f.Inventario = text(1);
  f.Cliente = text(2);
  f.Deposito = text(3);
  f.Zonas = text(4);
  f.Tarjetas = text(5);
  f.Usuario = text(6);
  f.CentroDeCosto = text(7);
  // Keys come from layout_ because the edits hold only the display text.
  f.KeyDeposito = layout_.KeyDeposito;
  f.KeyTarjetas = layout_.KeyTarjetas;
  f.KeyUsuario = layout_.KeyUsuario;
  f.KeyCentro = layout_.KeyCentro;
  // A disabled box counts as off even when ticked. Pendientes comes before Procesadas here, the
  // reverse of the screen, so the initial ticks with enabled boxes give false, false, true, false.
  f.Status = {CheckTransito->isChecked() && CheckTransito->isEnabled(),
              CheckPendientes->isChecked() && CheckPendientes->isEnabled(),
              CheckProcesadas->isChecked() && CheckProcesadas->isEnabled(),
              CheckAnuladas->isChecked() && CheckAnuladas->isEnabled()};
  const int index = ComboOperacion->currentIndex();
  // isVisibleTo ignores whether the form itself is on screen, so the choice can still be read
  // after the dialog closes. The index is -1 when nothing is selected, and the size test keeps it
  // inside ClasificacionCodes.
  if (ComboOperacion->isVisibleTo(this) && CheckClasificacion->isChecked() && index >= 0 &&
      static_cast<std::size_t>(index) < ClasificacionCodes.size())
    f.Clasificacion = std::pair{ComboOperacion->currentText().toStdString(),
                                ClasificacionCodes[static_cast<std::size_t>(index)]};
  return f;
}
