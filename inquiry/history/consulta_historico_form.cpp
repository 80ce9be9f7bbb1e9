/*
 * Asks for the dates, parties, document kinds and statuses of a history query and opens the result
 * in a display dialog. The constructor builds what is the same for every origin; Preparar runs at
 * the first show and adds what depends on OrigenModulo. Ticks live in Choices and are mirrored by
 * the check boxes, while the user and the cost centre are held as a shown text plus a separate
 * key. ElaborarReporte gathers all this into the display's filter, lends it the lookup tables and
 * runs it modally, after which the dialog is ready for another query.
 */
#include "inquiry/history/consulta_historico_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/menu_tables.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/leaf_chooser.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_date_edit.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/config_historico_form.h"
#include "inquiry/history/display_historico_form.h"
#include "inquiry/history/print_historico.h"

namespace {

constexpr const char* kStatusCaption = "Status Transacción";
// Indexed by row, in step with the edits, labels and buttons. The first three are used when the
// main menu has no caption of its own.
constexpr const char* kRowCaptions[5] = {"Cliente :", "Proveedor :", "Vendedor :", "Usuario :", "Centro de Costo :"};

// The main-menu item each group takes its caption from (Ventas, Compras,
// Inventario), and the option that opens each box's document kind.
constexpr const char* kGroupMenus[3] = {kMenuVentas, kMenuCompras, "Menu_Inventario"};

// Null means that no menu option governs the box: it is then not hidden by the user's menu and
// keeps its built-in caption. That holds for the whole status group.
const char* OptionOf(int group, uint8_t tag) {
  switch (group) {
    case kGrupoVentas:
      switch (tag) {
        case 9: return "Menu_Presupuestos";
        case 10: return "Menu_Pedidos";
        case 11: return "Menu_Facturas";
        case 14: return "Menu_Apartados";
        case 13: return "Menu_NotasdeEntrega";
        case 12: return "Menu_Devoluciones";
        default: return nullptr;
      }
    case kGrupoCompras:
      switch (tag) {
        case 5: return "Menu_OrdenesCompra";
        case 8: return "Menu_NotasProveedor";
        case 6: return "Menu_Compras";
        case 7: return "Menu_Devolucion_Compras";
        case 23: return "Menu_OrdenServicio";
        default: return nullptr;
      }
    case kGrupoInventario:
      switch (tag) {
        case 2: return "CargosOption";
        case 3: return "DescargosOption";
        case 1: return "TransferenciasOption";
        case 4: return "AjustesOption";
        default: return nullptr;
      }
    default: return nullptr;
  }
}

// The boxes' visual order inside each group (by tag); the control order of
// the settings line stays that of THistoryChoices.
const std::vector<uint8_t>& VisualOrder(int group) {
  // Preparar lays out only tags listed here, so a new box needs its tag added to get a place in
  // the group.
  static const std::vector<uint8_t> orders[4] = {
      {9, 10, 11, 12, 13, 14}, {5, 23, 6, 7, 8}, {1, 2, 3, 4}, {2, 4, 1, 5}};
  return orders[group];
}

// The caption of a main-menu item as a label's, or `fallback` for a name the
// menu does not have.
QString MenuLabel(const char* object_name, const char* fallback) {
  // An unknown menu name gives an empty caption, which is what selects the fallback.
  const std::string caption = MenuCaption(object_name);
  return caption.empty() ? QString::fromUtf8(fallback) : Q(caption);
}

// A lookup table of the rows over one of the data modules' tables, when open.
class TOpenLookup {
 public:
  // Whether the table is open is noted once, here; a table opened later is still reported as
  // missing by get().
  explicit TOpenLookup(nuxtor::TNUXTORTable& table) : lookup_(table), open_(table.Active()) {}
  THistoryLookupTable* get() { return open_ ? &lookup_ : nullptr; }

 private:
  TTableLookup lookup_;
  bool open_;
};

}  // namespace

// Lays out both pages and the buttons. The kind and status groups stay empty, because their boxes
// depend on the origin and are made in Preparar.
TKelvoConsultaHistoricoForm::TKelvoConsultaHistoricoForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoConsultaHistoricoForm");
  setWindowTitle("Consulta de Histórico");
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  layout->addLayout(body);
  Paginas = new QStackedWidget(this);
  body->addWidget(Paginas, 1);

  // Page one: the range and the parties.
  TabBasico = new QWidget;
  TabBasico->setObjectName("TabBasico");
  auto* basico = new QGridLayout(TabBasico);
  const TKelvoSettings& s = Settings();
  FechaDesde = new TKelvoDateEdit(TabBasico);
  FechaDesde->setObjectName("FechaDesde");
  // The current period's dates; a company without them leaves the edits empty.
  TDateTime inicio = 0;
  TDateTime fin = 0;
  if (TryStrToDate(s.FechaInitPeriodo, inicio)) FechaDesde->SetDate(inicio);
  FechaHasta = new TKelvoDateEdit(TabBasico);
  FechaHasta->setObjectName("FechaHasta");
  if (TryStrToDate(s.FechaFinPeriodo, fin)) FechaHasta->SetDate(fin);
  basico->addWidget(new QLabel("Fecha Desde :", TabBasico), 0, 0);
  basico->addWidget(FechaDesde, 0, 1);
  basico->addWidget(new QLabel("Fecha Hasta :", TabBasico), 1, 0);
  basico->addWidget(FechaHasta, 1, 1);
  // The user and cost centre rows have no menu caption to borrow, so they take their fixed texts.
  const QString row_captions[5] = {MenuLabel("Menu_Clientes", kRowCaptions[0]),
                                   MenuLabel("Menu_Proveedores", kRowCaptions[1]),
                                   MenuLabel("Menu_Vendedores", kRowCaptions[2]), QString(kRowCaptions[3]),
                                   QString(kRowCaptions[4])};
  static constexpr const char* kEditNames[5] = {"EditCliente", "EditProveedor", "EditVendedor", "EditUsuario",
                                                "Edit_CentroDeCosto"};
  for (int r = 0; r < 5; ++r) {
    Etiquetas[r] = new QLabel(row_captions[r], TabBasico);
    Filas[r] = new QLineEdit(TabBasico);
    Filas[r]->setObjectName(kEditNames[r]);
    Filas[r]->setMaxLength(60);
    Buscar[r] = new QToolButton(TabBasico);
    Buscar[r]->setObjectName(QString("B_Buscar%1").arg(r));
    Buscar[r]->setText("...");
    // Clicking the button leaves the focus in the edit, and Tab goes from edit to edit.
    Buscar[r]->setFocusPolicy(Qt::NoFocus);
    connect(Buscar[r], &QToolButton::clicked, this, [this, r] { BuscarClick(r); });
    // The first two grid lines hold the dates, so row r sits on line r + 2.
    basico->addWidget(Etiquetas[r], r + 2, 0);
    basico->addWidget(Filas[r], r + 2, 1);
    basico->addWidget(Buscar[r], r + 2, 2);
  }
  // The user and the cost centre come only from their lookups.
  Filas[kFilaUsuario]->setReadOnly(true);
  Filas[kFilaCentro]->setReadOnly(true);
  // A read-only edit ignores Backspace by itself; the filter turns that key into clearing the row.
  Filas[kFilaUsuario]->installEventFilter(this);
  Filas[kFilaCentro]->installEventFilter(this);
  basico->setRowStretch(7, 1);
  Paginas->addWidget(TabBasico);

  // Page two: the kinds and statuses.
  TabOperaciones = new QWidget;
  TabOperaciones->setObjectName("TabOperaciones");
  auto* operaciones = new QGridLayout(TabOperaciones);
  for (int g = 0; g < 4; ++g) {
    Grupos[g] = new QGroupBox(g < 3 ? MenuLabel(kGroupMenus[g], "") : QString(kStatusCaption), TabOperaciones);
    // Constructing the layout with the group as parent installs it there; Preparar fetches it back
    // through layout() to add the boxes.
    new QVBoxLayout(Grupos[g]);
    // Owned by the group and not local, because popup returns at once while the menu is still
    // open.
    auto* menu = new QMenu(Grupos[g]);
    menu->addAction("Marcar Todas", this, [this, g] { MarcarGrupo(g, true); });
    menu->addAction("Desmarcar Todas", this, [this, g] { MarcarGrupo(g, false); });
    Grupos[g]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grupos[g], &QWidget::customContextMenuRequested, menu,
            [this, g, menu](const QPoint& at) { menu->popup(Grupos[g]->mapToGlobal(at)); });
  }
  operaciones->addWidget(Grupos[kGrupoVentas], 0, 0, 2, 1);
  operaciones->addWidget(Grupos[kGrupoCompras], 0, 1);
  operaciones->addWidget(Grupos[kGrupoInventario], 1, 1);
  operaciones->addWidget(Grupos[kGrupoStatus], 0, 2, 2, 1);
  Paginas->addWidget(TabOperaciones);

  auto* buttons = new QVBoxLayout;
  body->addLayout(buttons);
  // Each button carries a tag that BotonClick switches on, so the numbers here and the cases there
  // must agree.
  auto button = [&](const QString& caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Keeps Enter in an edit from pressing one of these buttons.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, tag] { BotonClick(tag); });
    buttons->addWidget(b);
    return b;
  };
  B_Iniciar = button("&Iniciar", "B_Iniciar", 0);
  // "&Atras" takes the place of "&Operaciones".
  B_Atras = button("&Atras", "B_Atras", 3);
  B_Operaciones = button("&Operaciones", "B_Operaciones", 1);
  B_Salir = button("&Salir", "B_Salir", 2);
  // The two buttons share one place: exactly one of them is shown, starting with the one that
  // leads to page two.
  B_Atras->hide();
  buttons->addStretch();
  Paginas->setCurrentWidget(TabBasico);

  // The settings command needs both the user value and an existing metrics folder; without either
  // it is not added.
  if (s.ActiveUser == "1" && DirectoryExists(s.EXECPATH + s.METRICSPATH))
    AddCommand("Configurar Ventana", kCmdVentanaInfo);
}

// Tests for the file on disk at each call, so the answer follows the paths currently set.
bool TKelvoConsultaHistoricoForm::ExisteContabInstalada() {
  const TKelvoSettings& s = Settings();
  return FileExists(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\" + std::string(FC_CUENTASCONTABLES) +
                    s.EXTDATOS);
}

void TKelvoConsultaHistoricoForm::SetRowVisible(int row, bool shown) {
  Etiquetas[row]->setVisible(shown);
  Filas[row]->setVisible(shown);
  Buscar[row]->setVisible(shown);
}

// Runs once, from the first showEvent. Order matters: choices are made for the origin, boxes the
// user may not open are hidden, stored values are loaded, and then the check boxes are created
// from the outcome.
void TKelvoConsultaHistoricoForm::Preparar() {
  prepared_ = true;
  // The loop below walks a copy of each group because HideBox changes Choices while the loop is
  // running.
  Choices = THistoryChoices(static_cast<uint8_t>(OrigenModulo));
  // A box whose option the user's menu hides is hidden and unchecked.
  for (int g = 0; g < 3; ++g)
    for (const auto& choice : std::vector<THistoryChoiceBox>(Choices.Groups[g]))
      if (const char* option = OptionOf(g, choice.Box.Tag); option != nullptr && !MenuOptionVisible(option))
        Choices.HideBox(static_cast<THistoryKindGroup>(g), choice.Box.Tag);
  Choices.LoadValoresOperaciones();
  for (int g = 0; g < 4; ++g) {
    // Sized to the group so that a box has the same index in Casillas as in Choices, whatever
    // place it takes on screen.
    Casillas[g].assign(Choices.Groups[g].size(), nullptr);
    for (std::size_t index = 0; index < Choices.Groups[g].size(); ++index) {
      const THistoryChoiceBox& choice = Choices.Groups[g][index];
      const char* option = OptionOf(g, choice.Box.Tag);
      auto* box = new QCheckBox(option != nullptr ? MenuLabel(option, choice.Box.Caption)
                                                  : QString::fromUtf8(choice.Box.Caption),
                                Grupos[g]);
      box->setChecked(choice.Box.Checked);
      // Connected after setChecked, so showing the initial value does not write it back. The index
      // is captured rather than a pointer to the entry.
      connect(box, &QCheckBox::toggled, this,
              [this, g, index](bool checked) { Choices.Groups[g][index].Box.Checked = checked; });
      Casillas[g][index] = box;
    }
    // Laid out in the visual order; hidden boxes take no place.
    for (uint8_t tag : VisualOrder(g))
      for (std::size_t index = 0; index < Choices.Groups[g].size(); ++index)
        if (Choices.Groups[g][index].Box.Tag == tag) {
          // Purchases are added in the order 5, 23, 6, 7, 8, so tag 23 comes second on screen
          // while Casillas keeps it under its own index.
          Grupos[g]->layout()->addWidget(Casillas[g][index]);
          Casillas[g][index]->setVisible(Choices.Groups[g][index].Visible);
        }
    // Added last, so the boxes stay together at the top of the group.
    static_cast<QVBoxLayout*>(Grupos[g]->layout())->addStretch();
    Grupos[g]->setVisible(Choices.GroupVisible(static_cast<THistoryKindGroup>(g)));
  }
  const bool accounting = ExisteContabInstalada();
  // Row visibility depends on the origin held in Choices and on whether the accounting file was
  // found.
  for (int r = 0; r < 5; ++r) SetRowVisible(r, Choices.RowVisible(static_cast<THistoryRow5>(r), accounting));
  // Row kFilaOtro names the other party: a supplier in a product's history, a product in the other
  // two.
  if (OrigenModulo != 0) Etiquetas[kFilaOtro]->setText(MenuLabel("Menu_Inventario", "Producto :"));
  // A product code handed in for a supplier history fills the row and disables its lookup button.
  if (OrigenModulo == 1 && !CodePlanifica.isEmpty()) {
    Filas[kFilaOtro]->setText(CodePlanifica);
    Buscar[kFilaOtro]->setEnabled(false);
  }
  FechaDesde->setFocus();
}

// Choices is marked first and the boxes then copy the result. Each setChecked that changes a box
// fires its toggled handler, which writes the same value back.
void TKelvoConsultaHistoricoForm::MarcarGrupo(int group, bool checked) {
  Choices.MarkGroup(static_cast<THistoryKindGroup>(group), checked);
  for (std::size_t b = 0; b < Casillas[group].size(); ++b)
    Casillas[group][b]->setChecked(Choices.Groups[group][b].Box.Checked);
}

// Tags 1 and 3 switch the page and swap the two buttons that share a place; both steps must stay
// together or the user loses the way back.
void TKelvoConsultaHistoricoForm::BotonClick(int tag) {
  switch (tag) {
    case 0: ElaborarReporte(); break;
    case 1:
      Paginas->setCurrentWidget(TabOperaciones);
      B_Operaciones->hide();
      B_Atras->show();
      break;
    case 2: close(); break;
    case 3:
      Paginas->setCurrentWidget(TabBasico);
      B_Atras->hide();
      B_Operaciones->show();
      break;
    default: break;
  }
}

// Picks the browser for the row and puts the chosen code in its edit. The user and cost centre
// rows leave early, since they choose from a table and also keep a key.
void TKelvoConsultaHistoricoForm::BuscarClick(int row) {
  // The browsers of the other party: products in a supplier or customer
  // history, suppliers in a product's.
  const char* leaf = nullptr;
  QString title;
  switch (row) {
    case kFilaCliente:
      leaf = "TKelvoInfoClientesForm";
      title = Q(MenuCaption("Menu_Clientes"));
      break;
    case kFilaOtro:
      leaf = OrigenModulo == 0 ? "TKelvoInfoProveedoresForm" : "TKelvoInfoInventarioForm";
      title = Q(MenuCaption(OrigenModulo == 0 ? "Menu_Proveedores" : "Menu_Inventario"));
      // Cleared for the supplier browser's answer; until it exists the
      // typed code stays.
      if (OrigenModulo == 0 && FindWindowClass(leaf) != nullptr) Filas[row]->clear();
      break;
    case kFilaVendedor:
      leaf = "TKelvoInfoVendedoresForm";
      title = Q(MenuCaption("Menu_Vendedores"));
      break;
    case kFilaUsuario: BuscarUsuario(); return;
    case kFilaCentro: BuscarCentro(); return;
    default: return;
  }
  // Menu captions end in a blank, which is trimmed for the window title.
  const TLeafChoice choice = ChooseFromLeaf(this, leaf, {{"Title", title.trimmed()}});
  // Leaving the browser without a choice keeps the text as it was at this point.
  if (choice.Chosen()) Filas[row]->setText(choice.RecFile);
}

void TKelvoConsultaHistoricoForm::BuscarUsuario() {
  // Cleared before the chooser opens, so cancelling leaves no user in the filter. BuscarCentro, by
  // contrast, keeps the earlier choice.
  Filas[kFilaUsuario]->clear();
  KeyUsuario.clear();
  nuxtor::TNUXTORTable& users = modules_.SistemaFiles.F_USUARIOS;
  // With no table or no rows there is nothing to choose from, so a message takes the place of an
  // empty chooser.
  if (!users.Active() || users.IsEmpty()) {
    UsersMessage(9);
    return;
  }
  TRecordChoice request;
  request.SourceName = "INFORMACION DE USUARIOS";
  request.Table = &users;
  request.KeyField = "Code";
  const std::string key = ChooseRecord(this, request);
  if (key.empty()) return;
  // The users table is shared with the rest of the program, so its index is remembered and set
  // back after the search.
  const std::string index = users.IndexName();
  users.SetIndexName("CODIGO");
  if (users.FindKey({nuxtor::Variant(key)})) {
    Filas[kFilaUsuario]->setText(Q(users.FieldByName("Nombre")->AsString()));
    // The key is stored only together with a name found in the table, so the two cannot disagree.
    KeyUsuario = users.FieldByName("Code")->AsString();
  }
  users.SetIndexName(index);
}

void TKelvoConsultaHistoricoForm::BuscarCentro() {
  nuxtor::TNUXTORTable& centros = modules_.SistemaFiles.DbCentros;
  // Opened on first use and left open in the shared module.
  if (!centros.Active()) modules_.SistemaFiles.OpenCentrosDeCosto(centros);
  if (!centros.Active() || centros.IsEmpty()) {
    UsersMessage(9);
    return;
  }
  TRecordChoice request;
  request.SourceName = "INFORMACION DE CENTROS DE COSTO";
  request.Table = &centros;
  request.MinWidth = 200;
  const std::string key = ChooseRecord(this, request);
  // A cancelled choice or a key that is not found returns before the text and key are touched.
  if (key.empty() || !centros.FindKey({nuxtor::Variant(key)})) return;
  KeyCentro = key;
  // Key "01" described as "Ventas" shows as "01-Ventas"; the filter uses KeyCentro, not this text.
  Filas[kFilaCentro]->setText(Q(key + "-" + centros.FieldByName("DESCRIPCION")->AsString()));
}

// Runs the query with everything on the form. The display holds pointers to lookups that are
// locals of this method, which is sound because exec does not return until the display is closed.
void TKelvoConsultaHistoricoForm::ElaborarReporte() {
  TSistemaFiles& files = modules_.SistemaFiles;
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable operaciones;
  nuxtor::TNUXTORTable centros;
  // Closes both tables on any way out, exceptions included. Declared before the view and the
  // lookups, it is destroyed after them, so the tables stay open as long as those exist.
  struct TCloseTables {
    nuxtor::TNUXTORTable& a;
    nuxtor::TNUXTORTable& b;
    ~TCloseTables() {
      if (a.Active()) a.Close();
      if (b.Active()) b.Close();
    }
  } close_tables{operaciones, centros};

  TKelvoDisplayHistoricoForm view(files, this);
  view.Filter.OrigenDisplay = static_cast<uint8_t>(OrigenModulo);
  view.setWindowTitle(windowTitle());
  TDateTime desde = 0;
  TDateTime hasta = 0;
  FechaDesde->Date(desde);
  FechaHasta->Date(hasta);
  view.Cursor.RFilterDesde = desde;
  view.Cursor.RFilterHasta = hasta;
  view.Filter.RFilterCliente = S(Filas[kFilaCliente]->text());
  // The text of row kFilaOtro is passed here for each origin, also when the row holds a product
  // code.
  view.Filter.RFilterProveedor = S(Filas[kFilaOtro]->text());
  view.Filter.RFilterVendedor = S(Filas[kFilaVendedor]->text());
  view.Filter.CodeProducto = S(SourceCode);
  // The shown text decides whether the key counts, so an empty edit means no restriction.
  if (!Filas[kFilaUsuario]->text().isEmpty()) view.Filter.RFilterUsuario = KeyUsuario;
  if (!Filas[kFilaCentro]->text().isEmpty()) {
    view.Filter.RFilterCtoCosto = KeyCentro;
    view.RNameCtoCosto = S(Filas[kFilaCentro]->text());
  }
  // Adds the ticked kinds and statuses to the filter that already holds the origin and the
  // parties.
  Choices.InitFilter(view.Filter);

  // These tables belong to the data modules and are used as they are; one that is closed gives a
  // null lookup.
  TOpenLookup depositos(modules_.InventarioFiles.FDP_DEPOSITO);
  TOpenLookup vendedores(modules_.ClientesFiles.FV_VENDEDORE);
  TOpenLookup productos(modules_.InventarioFiles.FI_INVENTARIOS);
  TOpenLookup usuarios(files.F_USUARIOS);
  view.Rows.SourceDepositoFile = depositos.get();
  view.Rows.SourceVendedorFile = vendedores.get();
  // Both product sources share one lookup over the same table.
  view.Rows.SourceInventarioFile = productos.get();
  view.Rows.SourceProductoFile = productos.get();
  view.Rows.SourceUserFile = usuarios.get();
  // isHidden tells whether the row itself was hidden. isVisible would also be false while page two
  // is in front, and the cost centres would then stay unopened.
  if (!Filas[kFilaCentro]->isHidden()) files.OpenCentrosDeCosto(centros);
  TTableLookup centro_lookup(centros);
  // Left unset when the table did not open, so the display gets no cost centre lookup.
  if (centros.Active()) view.Rows.SourceCentroFile = &centro_lookup;
  // A cursor of its own, so reading operations for the display does not move one that other
  // windows use.
  files.Openfiles(operaciones, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &files.qzDataBaseI, true);
  TTableLookup operaciones_lookup(operaciones);
  view.Rows.SourceDataOp = &operaciones_lookup;
  // Noted before the display takes the focus, so that the user returns to the same field.
  QWidget* focus = focusWidget();
  view.exec();
  // Back for another query: the keys come here again, not to the screen
  // that opened the dialog.
  activateWindow();
  // focusWidget may have been null when nothing had the focus yet.
  if (focus != nullptr) focus->setFocus();
}

// Edits the settings for the current origin. The boxes of this window are already built by then
// and are not loaded again here.
void TKelvoConsultaHistoricoForm::ConfigurarVentanaInfo() {
  TKelvoConfigHistoricoForm config(static_cast<uint8_t>(OrigenModulo), this);
  config.exec();
}

bool TKelvoConsultaHistoricoForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Backspace clears the user and the cost centre (nothing else is typed there).
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    // Text and key are cleared together: a key left behind would be harmless while the text is
    // empty, but the pair is meant to change as one.
    if (watched == Filas[kFilaUsuario]) {
      Filas[kFilaUsuario]->clear();
      KeyUsuario.clear();
      return true;
    }
    if (watched == Filas[kFilaCentro]) {
      Filas[kFilaCentro]->clear();
      KeyCentro.clear();
      return true;
    }
  }
  // Other keys and other widgets go on to the base form.
  return TEForm::FormEventFilter(watched, event);
}

void TKelvoConsultaHistoricoForm::showEvent(QShowEvent* event) {
  // Done at the first show and not in the constructor, because the creator can still set
  // OrigenModulo and CodePlanifica in between. Later shows skip it, or the boxes would be added
  // twice.
  if (!prepared_) Preparar();
  TEForm::showEvent(event);
}

// Makes the query window available by class name and installs the print action of the display.
// Both lambdas keep a reference to `modules`, which must therefore outlive any window created or
// printed through them.
void RegisterHistoryWindows(TKelvoDataModules& modules) {
  TWindowClass consulta;
  consulta.Subsystem = 16;
  consulta.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    auto* dialog = new TKelvoConsultaHistoricoForm(modules, request.Owner);
    // An empty caption in the request leaves the title set by the constructor.
    if (!request.Caption.isEmpty()) dialog->setWindowTitle(request.Caption);
    return dialog;
  };
  RegisterWindowClass("TKelvoConsultaHistoricoForm", consulta);
  SetHistoryPrintHandler([&modules](TKelvoDisplayHistoricoForm& view) { PrintHistorico(view, modules); });
}
