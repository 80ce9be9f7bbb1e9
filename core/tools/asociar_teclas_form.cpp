/*
 * Runs the dialog that ties a window's buttons to function keys. AsociarTeclas fills it with two
 * LoadBotones calls, and the second ends in InitBotones, which creates keys_ from the collected
 * components and the key file. After that, drops and ticks go to keys_ and Refresh redraws both
 * lists from it, so the bindings live there and not in the widgets. components_ and objects_ share
 * one index, and offered_rows_ leads from a row of ListBotones to that index. Saving writes the
 * bindings back with the other lines read earlier.
 */
#include "core/tools/asociar_teclas_form.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <QAction>

#include "core/function_key_file.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/system_messages.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_prop.h"

namespace {

// "..." or blanks only are not a caption.
bool HasCaption(const QString& caption) {
  // The ampersand goes too, so "&..." counts as empty while "&Ver..." leaves "Ver".
  QString rest = caption;
  rest.remove(QLatin1Char(' '));
  rest.remove(QLatin1Char('.'));
  rest.remove(QLatin1Char('&'));
  return !rest.isEmpty();
}

// isHidden reads a widget's own state and not its parent's, hence the second test; a widget
// without a parent does not pass.
bool Shown(const QWidget* widget) {
  return !widget->isHidden() && widget->parentWidget() != nullptr && !widget->parentWidget()->isHidden();
}

// Only a named component can be written to the file and found again; the
// buttons Qt makes for itself are never offered.
bool Nameable(const QObject* component) {
  const QString name = component->objectName();
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

bool HasDropDown(const QToolButton* button) {
  return button->menu() != nullptr || (button->defaultAction() != nullptr && button->defaultAction()->menu() != nullptr);
}

}  // namespace

TKelvoAsociarTeclasForm::TKelvoAsociarTeclasForm(TEForm& source, QWidget* parent)
    : QDialog(parent), SourceForm(&source) {
  setObjectName(QStringLiteral("KelvoAsociarTeclasForm"));
  setWindowTitle(QStringLiteral("Asociar Teclas"));
  resize(460, 330);
  auto* outer = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  outer->addLayout(lists);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Botones"), this));
  ListBotones = new QListWidget(this);
  ListBotones->setObjectName(QStringLiteral("ListBotones"));
  ListBotones->setDragEnabled(true);
  ListBotones->setDragDropMode(QAbstractItemView::DragOnly);
  // A copy leaves the dragged entry in place; a completed move would make Qt remove its row, and
  // later rows would no longer match offered_rows_.
  ListBotones->setDefaultDropAction(Qt::CopyAction);
  left->addWidget(ListBotones);
  lists->addLayout(left);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Teclas"), this));
  CheckStatus = new QListWidget(this);
  CheckStatus->setObjectName(QStringLiteral("CheckStatus"));
  CheckStatus->setAcceptDrops(true);
  CheckStatus->viewport()->setAcceptDrops(true);
  // An item view receives its drag and drop events on the viewport, so the filter has to sit
  // there.
  CheckStatus->viewport()->installEventFilter(this);
  right->addWidget(CheckStatus);
  lists->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_Grabar = new QPushButton(QStringLiteral("&Guardar"), this);
  B_Grabar->setObjectName(QStringLiteral("B_Grabar"));
  B_Grabar->setAutoDefault(false);
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
  B_Cancelar->setAutoDefault(false);
  buttons->addWidget(B_Grabar);
  buttons->addWidget(B_Cancelar);
  outer->addLayout(buttons);
  connect(B_Grabar, &QPushButton::clicked, this, &TKelvoAsociarTeclasForm::B_GrabarClick);
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(CheckStatus, &QListWidget::itemChanged, this, &TKelvoAsociarTeclasForm::KeyChanged);
}

TKelvoAsociarTeclasForm::~TKelvoAsociarTeclasForm() = default;

// Returns the component's index. Both vectors must grow together, and an offered component must
// get its ListBotones row and its offered_rows_ entry in the same call, or a drop would bind the
// wrong button.
int TKelvoAsociarTeclasForm::AddComponent(QObject* component, const QString& caption, bool offered) {
  components_.push_back({component->objectName(), caption, offered});
  objects_.push_back(component);
  const int index = static_cast<int>(components_.size()) - 1;
  if (offered) {
    offered_rows_.push_back(index);
    ListBotones->addItem(QString::fromStdString(SinAmpersand(caption.toStdString(), false)));
  }
  return index;
}

bool TKelvoAsociarTeclasForm::LoadBotones(QWidget* container, int mode) {
  if (container != nullptr) {
    // Every level of frames is searched; entries keep the components' order.
    for (QAbstractButton* button : container->findChildren<QAbstractButton*>()) {
      // The command menu's own button is the window's, not one of its commands.
      if (!Nameable(button) || (!SourceForm.isNull() && button == SourceForm->CommandButton())) continue;
      if (mode == 0) {
        auto* tool = qobject_cast<QToolButton*>(button);
        if (tool == nullptr || !Shown(tool) || HasDropDown(tool)) continue;
        const QString hint = tool->toolTip();
        if (!hint.isEmpty()) {
          AddComponent(tool, hint, true);
        } else if (HasCaption(tool->text())) {
          AddComponent(tool, tool->text(), true);
        }
      } else {
        auto* push = qobject_cast<QPushButton*>(button);
        if (push == nullptr || !Shown(push) || !HasCaption(push->text()) || push->toolTip().contains(QLatin1Char('@'))) {
          continue;
        }
        AddComponent(push, push->text(), true);
      }
    }
  }
  // InitBotones hands the components collected so far to keys_, so mode 1 belongs in the last
  // call.
  if (mode == 1) InitBotones();
  return ListBotones->count() > 0;
}

// Without a source window keys_ is not filled here, and while it is empty Refresh, KeyChanged and
// DropOnKey do nothing.
void TKelvoAsociarTeclasForm::InitBotones() {
  if (SourceForm.isNull()) return;
  // A key already bound may name a component that is not offered (hidden
  // now): it is found among all of the window's named components.
  for (QObject* component : SourceForm->findChildren<QObject*>()) {
    if (!Nameable(component) || std::find(objects_.begin(), objects_.end(), component) != objects_.end()) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(component)) {
      AddComponent(button, button->text(), false);
    } else if (qobject_cast<QAction*>(component) != nullptr) {
      AddComponent(component, GetStringProperty(component, QStringLiteral("Caption")), false);
    }
  }
  keys_.emplace(components_);
  // Cleared before reading, so a path error leaves no lines from an earlier load for B_GrabarClick
  // to write.
  other_lines_.clear();
  try {
    TFunctionKeyFileContents file = ReadFunctionKeyFile(ResolvePath(FunctionKeyFilePath()), ComponentTag(SourceForm));
    other_lines_ = std::move(file.other_lines);
    keys_->Init(file.bindings);
  } catch (const EPathError&) {
    // A folder on an unmapped drive holds no file: every key starts free.
  }
  // Setting flags on an item already in the list emits itemChanged; refreshing_ makes KeyChanged
  // ignore it.
  refreshing_ = true;
  CheckStatus->clear();
  for (int number = 2; number <= 12; ++number) {
    auto* item = new QListWidgetItem(CheckStatus);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
  refreshing_ = false;
  Refresh();
}

// setText and setCheckState emit itemChanged as well, so without refreshing_ a redraw would come
// back through KeyChanged as if the user had clicked.
void TKelvoAsociarTeclasForm::Refresh() {
  if (!keys_) return;
  refreshing_ = true;
  for (int row = 0; row < static_cast<int>(offered_rows_.size()) && row < ListBotones->count(); ++row) {
    ListBotones->item(row)->setText(keys_->ListText(offered_rows_[static_cast<size_t>(row)]));
  }
  for (int number = 2; number <= 12 && number - 2 < CheckStatus->count(); ++number) {
    QListWidgetItem* item = CheckStatus->item(number - 2);
    item->setText(keys_->key(number).text);
    item->setCheckState(keys_->key(number).checked ? Qt::Checked : Qt::Unchecked);
  }
  refreshing_ = false;
}

void TKelvoAsociarTeclasForm::KeyChanged(QListWidgetItem* item) {
  if (refreshing_ || !keys_) return;
  // Row 0 is F2 and row 10 is F12. Refresh follows because keys_ decides the outcome, and the tick
  // on screen must show that.
  keys_->ClickCheck(CheckStatus->row(item) + 2, item->checkState() == Qt::Checked);
  Refresh();
}

void TKelvoAsociarTeclasForm::DropOnKey(int row, int key_row) {
  if (!keys_ || row < 0 || row >= static_cast<int>(offered_rows_.size())) return;
  // Row 3 becomes F5; a drop outside the eleven items, such as -1, is passed on as key 0.
  const int key_number = key_row >= 0 && key_row < 11 ? key_row + 2 : 0;
  keys_->Drop(offered_rows_[static_cast<size_t>(row)], key_number);
  Refresh();
}

bool TKelvoAsociarTeclasForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CheckStatus->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // The cast holds for DragEnter too, since QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only our own list's entries are taken.
        if (drag->source() == ListBotones) {
          drag->acceptProposedAction();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() != ListBotones) return true;
        QListWidgetItem* target = CheckStatus->itemAt(drop->position().toPoint());
        // Pressing an entry to drag it makes it current, so currentRow names the dragged button.
        DropOnKey(ListBotones->currentRow(), target != nullptr ? CheckStatus->row(target) : -1);
        drop->acceptProposedAction();
        return true;
      }
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TKelvoAsociarTeclasForm::B_GrabarClick() {
  OkLoad = true;
  if (keys_ && !SourceForm.isNull()) {
    std::string error;
    try {
      error = SaveFunctionKeyFile(ResolvePath(FunctionKeyFilePath()), other_lines_, ComponentTag(SourceForm),
                                  keys_->ComponentsByKey());
    } catch (const EPathError& e) {
      error = e.what();
    }
    if (!error.empty()) UsersMessage(41, windowTitle().toStdString());
  }
  accept();
}

void AsociarTeclas(TEForm& owner) {
  TKelvoAsociarTeclasForm dialog(owner, &owner);
  // Both results are taken before the test because a short-circuited || could skip the second call
  // and with it InitBotones. The dialog is a child of owner, so the search meets its buttons too;
  // Shown rejects them while the dialog is still hidden, so loading has to come before exec.
  const bool tools = dialog.LoadBotones(&owner, 0);
  const bool buttons = dialog.LoadBotones(&owner, 1);
  if (tools || buttons) dialog.exec();
}
