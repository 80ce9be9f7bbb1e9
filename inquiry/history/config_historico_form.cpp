/*
 * Builds the dialog that edits a THistoryColumns object for one origin and saves it on request.
 * Config is filled first and the widgets are made from it; afterwards column moves go straight to
 * Config and the chosen list is redrawn, while font, orientation and check boxes stay in the
 * widgets until B_GrabarClick reads them back. Rows and boxes are matched to Config by position
 * alone, so both sides must keep the same order. Dragging, dropping and the list's context menu
 * are handled in eventFilter.
 */
#include "inquiry/history/config_historico_form.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/prompt_service.h"

namespace {

// An entry shows its title, from its sixth character.
QString Title(const std::string& entry) { return QString::fromStdString(entry.size() > 5 ? entry.substr(5) : ""); }

// Position is the group number used for Config.Groups, Grupos and Casillas.
const char* const kGroupTitles[] = {"Ventas", "Compras", "Inventario", "Status Transacción"};

}  // namespace

TKelvoConfigHistoricoForm::TKelvoConfigHistoricoForm(uint8_t origin, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KelvoConfigHistoricoForm"));
  setWindowTitle(QStringLiteral("Configuración de Histórico"));
  // Config must be complete before any widget is made: the boxes below are created from its groups
  // and the lists from its entries.
  Config.SetOrigin(origin);
  Config.InitForma();
  Config.ApplyOriginRules();

  auto* outer = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  outer->addWidget(pages, 1);

  auto* basico = new QWidget;
  auto* basico_layout = new QGridLayout(basico);
  basico_layout->addWidget(new QLabel(QStringLiteral("Campos Disponibles"), basico), 0, 0);
  basico_layout->addWidget(new QLabel(QStringLiteral("Campos Reporte"), basico), 0, 1);
  ListaDisponibles = new QListWidget(basico);
  ListaDisponibles->setObjectName(QStringLiteral("ListaDisponibles"));
  ListaDisponibles->setDragEnabled(true);
  // Entries can be dragged out but nothing can be dropped here, so the list keeps the order of
  // Config.ListaDisponibles.
  ListaDisponibles->setDragDropMode(QAbstractItemView::DragOnly);
  ListItems = new QListWidget(basico);
  ListItems->setObjectName(QStringLiteral("ListItems"));
  ListItems->setDragEnabled(true);
  ListItems->setAcceptDrops(true);
  ListItems->viewport()->setAcceptDrops(true);
  // Drag events reach the viewport of a list, while the context menu is caught on the list itself,
  // hence two filters.
  ListItems->viewport()->installEventFilter(this);
  ListItems->setContextMenuPolicy(Qt::DefaultContextMenu);
  ListItems->installEventFilter(this);
  basico_layout->addWidget(ListaDisponibles, 1, 0);
  basico_layout->addWidget(ListItems, 1, 1);
  auto* orientation = new QGroupBox(QStringLiteral("Orientación"), basico);
  auto* orientation_layout = new QVBoxLayout(orientation);
  Horizontal = new QRadioButton(QStringLiteral("Horizontal"), orientation);
  Vertical = new QRadioButton(QStringLiteral("Vertical"), orientation);
  orientation_layout->addWidget(Horizontal);
  orientation_layout->addWidget(Vertical);
  basico_layout->addWidget(orientation, 2, 0);
  auto* detalle = new QGroupBox(QStringLiteral("Detalle del Reporte"), basico);
  auto* detalle_layout = new QGridLayout(detalle);
  detalle_layout->addWidget(new QLabel(QStringLiteral("Tamaño Fuente :"), detalle), 0, 0);
  Edit_Font = new QSpinBox(detalle);
  Edit_Font->setObjectName(QStringLiteral("Edit_Font"));
  // The spin box clamps what it is given: a stored size of 14 shows as 12, and saving then stores
  // 12.
  Edit_Font->setRange(6, 12);
  detalle_layout->addWidget(Edit_Font, 0, 1);
  detalle_layout->addWidget(new QLabel(QStringLiteral("Fuentes :"), detalle), 1, 0);
  SelectFont = new QFontComboBox(detalle);
  SelectFont->setObjectName(QStringLiteral("SelectFont"));
  detalle_layout->addWidget(SelectFont, 1, 1);
  basico_layout->addWidget(detalle, 2, 1);
  pages->addTab(basico, QStringLiteral("Básico"));

  auto* operaciones = new QWidget;
  auto* operaciones_layout = new QHBoxLayout(operaciones);
  for (int g = 0; g < 4; ++g) {
    auto* group = new QGroupBox(QString::fromUtf8(kGroupTitles[g]), operaciones);
    group->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives on the stack, which works because exec returns after the chosen action has
    // run.
    connect(group, &QWidget::customContextMenuRequested, this, [this, g, group](const QPoint& at) {
      QMenu menu(group);
      menu.addAction(QStringLiteral("Marcar Todas"), this, [this, g] { MarcarGrupo(g, true); });
      menu.addAction(QStringLiteral("Desmarcar Todas"), this, [this, g] { MarcarGrupo(g, false); });
      menu.exec(group->mapToGlobal(at));
    });
    auto* layout = new QVBoxLayout(group);
    for (const THistoryKindBox& box : Config.Groups[static_cast<size_t>(g)]) {
      auto* check = new QCheckBox(QString::fromUtf8(box.Caption), group);
      layout->addWidget(check);
      // Pushed in the order of Config.Groups, which ShowBoxes and ReadBoxes rely on to pair box i
      // with entry i.
      Casillas[static_cast<size_t>(g)].push_back(check);
    }
    layout->addStretch();
    Grupos[static_cast<size_t>(g)] = group;
    operaciones_layout->addWidget(group);
    // A hidden group still has its boxes, so ReadBoxes copies their values back unchanged.
    group->setVisible(Config.GroupVisible(static_cast<THistoryKindGroup>(g)));
  }
  pages->addTab(operaciones, QStringLiteral("Operaciones"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_Grabar = new QPushButton(QStringLiteral("&Grabar"), this);
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  buttons->addWidget(B_Grabar);
  buttons->addWidget(B_Cancelar);
  outer->addLayout(buttons);
  connect(B_Grabar, &QPushButton::clicked, this, &TKelvoConfigHistoricoForm::B_GrabarClick);
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);

  Edit_Font->setValue(Config.EditFont);
  SelectFont->setCurrentFont(QFont(QString::fromStdString(Config.SelectFont)));
  (Config.RadioOrientation == 0 ? Horizontal : Vertical)->setChecked(true);
  // Filled once, since no action of this dialog changes the available entries.
  for (const std::string& entry : Config.ListaDisponibles) ListaDisponibles->addItem(Title(entry));
  ShowLists();
  ShowBoxes();
  resize(560, 420);
}

// Redraws the chosen list from Config and puts the selection back by position. After the last of
// five rows is deleted, the old row 4 is no longer below the count of 4 and is not selected again.
void TKelvoConfigHistoricoForm::ShowLists() {
  const int current = ListItems->currentRow();
  ListItems->clear();
  for (const std::string& entry : Config.ListItems) ListItems->addItem(Title(entry));
  if (current >= 0 && current < ListItems->count()) ListItems->setCurrentRow(current);
}

void TKelvoConfigHistoricoForm::ShowBoxes() {
  for (size_t g = 0; g < 4; ++g) {
    for (size_t i = 0; i < Casillas[g].size(); ++i) Casillas[g][i]->setChecked(Config.Groups[g][i].Checked);
  }
}

// The reverse of ShowBoxes, run when saving; until then ticks exist in the widgets alone and
// cancelling drops them.
void TKelvoConfigHistoricoForm::ReadBoxes() {
  for (size_t g = 0; g < 4; ++g) {
    for (size_t i = 0; i < Casillas[g].size(); ++i) Config.Groups[g][i].Checked = Casillas[g][i]->isChecked();
  }
}

// The row comes from currentRow, which is -1 when nothing is selected, so it is checked before it
// indexes the vector.
void TKelvoConfigHistoricoForm::DropDisponible(int row) {
  if (row < 0 || row >= static_cast<int>(Config.ListaDisponibles.size())) return;
  // A refused entry leaves the list, and with it the selection, untouched.
  if (Config.AddEntry(Config.ListaDisponibles[static_cast<size_t>(row)])) ShowLists();
}

void TKelvoConfigHistoricoForm::MoverEntrada(int from, int to) {
  if (Config.MoveEntry(from, to)) {
    ShowLists();
    // ShowLists selects the old position again; moving row 0 to 3 would leave the selection on 0
    // instead of on the moved entry.
    ListItems->setCurrentRow(to);
  }
}

void TKelvoConfigHistoricoForm::BorrarEntrada() {
  // The range check is left to DeleteEntry, whose false result skips the redraw.
  if (Config.DeleteEntry(ListItems->currentRow())) ShowLists();
}

void TKelvoConfigHistoricoForm::MarcarGrupo(int group, bool checked) {
  if (group < 0 || group > 3) return;
  // Changes the boxes on screen but not Config, so it can still be cancelled.
  for (QCheckBox* box : Casillas[static_cast<size_t>(group)]) box->setChecked(checked);
}

// Copies every widget value into Config before Grabar. A failed save shows its message and the
// dialog still closes as accepted, so the result code does not tell a caller whether the file was
// written.
void TKelvoConfigHistoricoForm::B_GrabarClick() {
  Config.EditFont = Edit_Font->value();
  Config.SelectFont = SelectFont->currentFont().family().toStdString();
  Config.RadioOrientation = Horizontal->isChecked() ? 0 : 1;
  ReadBoxes();
  std::string error;
  if (!Config.Grabar(&error)) MessageDlg(error, mtError, mbOK);
  accept();
}

bool TKelvoConfigHistoricoForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListItems && event->type() == QEvent::ContextMenu) {
    auto* context = static_cast<QContextMenuEvent*>(event);
    QMenu menu(ListItems);
    QAction* borrar = menu.addAction(QStringLiteral("&Borrar"), this, &TKelvoConfigHistoricoForm::BorrarEntrada);
    // Without a current row there is nothing to delete, so the item is shown but disabled.
    borrar->setEnabled(ListItems->count() > 0 && ListItems->currentRow() >= 0);
    menu.exec(context->globalPos());
    return true;
  }
  if (watched == ListItems->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // One cast serves both events because QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only the program's own lists are taken.
        if (drag->source() == ListaDisponibles || drag->source() == ListItems) {
          drag->acceptProposedAction();
        } else {
          drag->ignore();
        }
        // Consumed, so that the list's own drag handling does not decide again.
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() == ListaDisponibles) {
          DropDisponible(ListaDisponibles->currentRow());
        } else if (drop->source() == ListItems) {
          // A drop below the last entry hits no item and moves nothing.
          QListWidgetItem* target = ListItems->itemAt(drop->position().toPoint());
          if (target != nullptr) MoverEntrada(ListItems->currentRow(), ListItems->row(target));
        }
        // Reporting a copy keeps the source list from removing the dragged row itself, as Qt's
        // item views do after a move. ShowLists has already drawn the result.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
      }
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
