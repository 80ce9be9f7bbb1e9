/*
 * Shows two axes of matrix values, each with a title, a search field and a list, and lets the user
 * edit them. The lists, titles and selection live in model_; user input changes the model first,
 * and Refresh then copies it back to the widgets. Buttons and the Enter key act on one axis, the
 * one holding the focus or else the last one entered. The model's _ReadOnly flag is read on each
 * show, so it has to be set before the window opens.
 */
#include "inventory/editors/select_matriz.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "core/qt_text.h"

namespace {

constexpr int kMaxValue = 30;

}  // namespace

TSelectMatriz::TSelectMatriz(QWidget* parent) : TEForm(parent) {
  setObjectName("SelectMatriz");
  setWindowTitle(Q(Settings().NameMatrices));
  SetComponentTag(this, kSelectMatrizTag);
  RealHelpTopic = kSelectMatrizHelp;
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* titles[2] = {"EjeXEdit", "EjeYEdit"};
  const char* searches[2] = {"BuscarX", "BuscarY"};
  const char* lists[2] = {"EjeXArray", "EjeYArray"};
  for (int axis = 0; axis < 2; ++axis) {
    auto* caption = new QLabel("Titulo :", this);
    EjeEdit[axis] = new QLineEdit(this);
    EjeEdit[axis]->setObjectName(titles[axis]);
    EjeEdit[axis]->setMaxLength(kMaxValue);
    EjeEdit[axis]->setToolTip("Seleccione descripción para el eje de la matriz");
    // textEdited fires for typing only, not for setText, so Refresh can fill the titles without
    // writing them back into the model.
    connect(EjeEdit[axis], &QLineEdit::textEdited, this,
            [this, axis](const QString& text) { model_.Titles[axis] = text.toStdString(); });
    caption->setBuddy(EjeEdit[axis]);
    Buscar[axis] = new QLineEdit(this);
    Buscar[axis]->setObjectName(searches[axis]);
    Buscar[axis]->setMaxLength(kMaxValue);
    Buscar[axis]->setToolTip("Indique valor");
    SetComponentTag(Buscar[axis], axis);
    Buscar[axis]->installEventFilter(this);
    connect(Buscar[axis], &QLineEdit::textEdited, this, [this](const QString& text) {
      B_Borrar->setEnabled(false);
      B_Incluir->setEnabled(!text.isEmpty() && !model_._ReadOnly);
    });
    EjeArray[axis] = new QListWidget(this);
    EjeArray[axis]->setObjectName(lists[axis]);
    EjeArray[axis]->installEventFilter(this);
    connect(EjeArray[axis], &QListWidget::currentRowChanged, this, [this, axis](int row) {
      if (refreshing_) return;
      model_.Selected[axis] = row >= 0 ? std::optional<int>(row) : std::nullopt;
      // Borrar and Incluir exclude each other here: picking row 2 enables Borrar and disables
      // Incluir, and losing the selection (row -1) does the opposite. Typing in the search field
      // switches Borrar off again.
      B_Borrar->setEnabled(row >= 0 && !model_._ReadOnly);
      B_Incluir->setEnabled(!B_Borrar->isEnabled() && !model_._ReadOnly);
    });
    grid->addWidget(caption, 0, axis * 2);
    grid->addWidget(EjeEdit[axis], 0, axis * 2 + 1);
    grid->addWidget(Buscar[axis], 1, axis * 2, 1, 2);
    grid->addWidget(EjeArray[axis], 2, axis * 2, 1, 2);
  }
  auto* tools = new QHBoxLayout;
  const struct {
    QPushButton** button;
    const char* caption;
    const char* name;
    int tag;
  } buttons[] = {{&B_Incluir, "&Incluir", "B_Incluir", 0}, {&B_Borrar, "&Borrar", "B_Borrar", 1},
                 {&B_Ordenado, "Ordenado", "B_Ordenado", 2}, {&B_Importar, "I&mportar", "B_Importar", 4},
                 {&B_Salir, "&Salir", "B_Salir", 3}};
  // The tags, not the places in the row, choose the case in ButtonClick: B_Importar stands before
  // B_Salir but carries 4, while B_Salir carries 3.
  for (const auto& b : buttons) {
    *b.button = new QPushButton(b.caption, this);
    (*b.button)->setObjectName(b.name);
    (*b.button)->setAutoDefault(false);
    (*b.button)->setFocusPolicy(Qt::NoFocus);  // the focused list stays the one acted on
    SetComponentTag(*b.button, b.tag);
    tools->addWidget(*b.button);
    // Copied so that the lambda captures a plain number; `buttons` is local and gone once the
    // constructor returns.
    const int tag = b.tag;
    connect(*b.button, &QPushButton::clicked, this, [this, tag] { ButtonClick(tag); });
  }
  B_Ordenado->setCheckable(true);
  B_Incluir->setEnabled(false);
  B_Borrar->setEnabled(false);
  layout->addLayout(tools);
  layout->addLayout(grid, 1);
  resize(460, 400);
  FormCreate();
  model_.CleanForm();
  Refresh();
}

TSelectMatriz::~TSelectMatriz() = default;

void TSelectMatriz::Refresh() {
  // Clearing a list and setting its row both emit currentRowChanged. Without this flag the handler
  // would take the -1 sent by clear() as the user's choice and empty model_.Selected just before
  // it is read below to restore the row.
  refreshing_ = true;
  for (int axis = 0; axis < 2; ++axis) {
    // Setting equal text again would move the cursor to the end of a title the user is still
    // editing.
    if (EjeEdit[axis]->text().toStdString() != model_.Titles[axis]) EjeEdit[axis]->setText(Q(model_.Titles[axis]));
    QListWidget* list = EjeArray[axis];
    list->clear();
    for (const std::string& value : model_.Values(axis)) list->addItem(Q(value));
    if (model_.Selected[axis]) list->setCurrentRow(*model_.Selected[axis]);
  }
  refreshing_ = false;
}

void TSelectMatriz::CleanForm() {
  model_.CleanForm();
  HasShow = false;
  Refresh();
}

void TSelectMatriz::showEvent(QShowEvent* event) {
  const bool ro = model_._ReadOnly;
  for (int axis = 0; axis < 2; ++axis) {
    EjeEdit[axis]->setReadOnly(ro);
    Buscar[axis]->setReadOnly(ro);
    Buscar[axis]->clear();
  }
  // Read-only leaves just B_Salir visible, so nothing that edits the model can be clicked.
  for (QPushButton* button : {B_Incluir, B_Borrar, B_Ordenado, B_Importar}) button->setVisible(!ro);
  B_Incluir->setEnabled(false);
  B_Borrar->setEnabled(false);
  Refresh();
  TEForm::showEvent(event);
  model_.HasShow = true;
  Buscar[0]->setFocus();
}

// The buttons take no focus, so during a click the field or list being used still has it. When
// neither axis has it, for instance while a title is edited, the axis last entered counts.
int TSelectMatriz::FocusedAxis() const {
  for (int axis = 0; axis < 2; ++axis)
    if (Buscar[axis]->hasFocus() || EjeArray[axis]->hasFocus()) return axis;
  return axis_;
}

void TSelectMatriz::ButtonClick(int tag) {
  const int axis = FocusedAxis();
  switch (tag) {
    case 0:
      model_.Incluir(axis, Buscar[axis]->text().toStdString());
      if (B_Ordenado->isChecked()) model_.Ordenar();
      Buscar[axis]->clear();
      break;
    case 1:
      // A nonzero result is the number of the message to show; the window is then left as it is,
      // without a Refresh.
      if (const int message = model_.Borrar(axis); message != 0) {
        ::UsersMessage(message);
        return;
      }
      if (model_.Values(axis).empty()) {
        Buscar[axis]->clear();
        B_Borrar->setEnabled(false);
      } else {
        Buscar[axis]->setText(Q(model_.Values(axis)[0]));
      }
      break;
    case 2:
      // Unchecking the button leaves the present order; only later additions stop being sorted in.
      if (B_Ordenado->isChecked()) model_.Ordenar();
      break;
    case 4:
      if (ChooseCategory) {
        // With no chooser set, or nothing chosen, the model keeps its values.
        if (nuxtor::TNUXTORTable* chosen = ChooseCategory()) model_.LoadData(*chosen);
      }
      break;
    case 3: done(mrOk); return;
    default: break;
  }
  Refresh();
}

bool TSelectMatriz::FormEventFilter(QObject* watched, QEvent* event) {
  for (int axis = 0; axis < 2; ++axis) {
    if (watched != Buscar[axis] && watched != EjeArray[axis]) continue;
    if (event->type() == QEvent::FocusIn) axis_ = axis;
    if (watched == Buscar[axis] && event->type() == QEvent::KeyPress && !model_._ReadOnly) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // A handled Enter is consumed by returning true, so neither the field nor the form reacts to
      // it as well. With an empty field it goes on to the base class.
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Buscar[axis]->text().isEmpty()) {
        model_.Enter(axis, Buscar[axis]->text().toStdString());
        if (B_Ordenado->isChecked()) model_.Ordenar();
        Buscar[axis]->clear();
        Refresh();
        return true;
      }
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
