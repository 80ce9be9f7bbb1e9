// The base window's work on its controls: hints in the status bar, clearing
// input controls, and binding function keys to components.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "core/function_key_file.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"

namespace {

// The dynamic property that links a control to its function-key action.
constexpr const char* kActionProperty = "KelvoAction";

// The property is stored as a plain QObject pointer by BindFunctionKey, so it must be read as that
// type and then cast. A component that was never bound yields null, which callers take as "no
// linked action".
QAction* ActionOf(const QObject* component) {
  return qobject_cast<QAction*>(component->property(kActionProperty).value<QObject*>());
}

QString HintOf(const QWidget* control) {
  return GetBooleanProperty(control, QStringLiteral("ShowHint")) ? control->toolTip() : QString();
}

// Resets one input control; other widgets are left alone.
void ClearControl(QWidget* control) {
  // The first type that matches decides, so the specific edits are tested before the general
  // TKelvoEdit. Dates go back to the system date rather than to empty, and a combo without entries
  // is left as it is.
  if (auto* number = qobject_cast<TKelvoNumberEdit*>(control)) {
    number->SetInitText(Currency());
  } else if (auto* date = qobject_cast<TKelvoDateEdit*>(control)) {
    date->setText(QString::fromStdString(Settings().FechaSistema));
  } else if (auto* edit = qobject_cast<TKelvoEdit*>(control)) {
    edit->clear();
  } else if (auto* memo = qobject_cast<TMemoKelvo*>(control)) {
    memo->clear();
  } else if (auto* combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->count() > 0) {
    combo->setCurrentIndex(0);
  }
}

// Plain container widgets, cleared whole like frames.
bool IsFrame(const QWidget* widget) {
  // Comparing meta-objects accepts these two classes exactly, not their subclasses. A qobject_cast
  // to QFrame would also accept labels and text edits, which derive from QFrame, and
  // ClearControles would then search inside them instead of clearing them.
  return widget->metaObject() == &QFrame::staticMetaObject || widget->metaObject() == &QWidget::staticMetaObject;
}

}  // namespace

void ShowControlHint(QWidget* control) {
  if (control == nullptr) return;
  if (auto* form = qobject_cast<TEForm*>(control->window())) form->ForceHint(HintOf(control));
}

QString SinRaya(const QString& text) {
  const auto dash = text.indexOf(QLatin1Char('-'));
  // Cuts at the first dash, so "F5-Save" gives "Save" and "Save" stays whole. BindFunctionKey
  // relies on this to replace an earlier key prefix instead of stacking a second one.
  return dash < 0 ? text : text.mid(dash + 1).trimmed();
}

void QZEnabled(QWidget* control, bool flag) {
  if (control == nullptr) return;
  // For a bound control only the action is changed. Its changed signal then updates the control
  // through the connection made in BindFunctionKey, which keeps key and control in step.
  if (QAction* action = ActionOf(control)) {
    action->setEnabled(flag);
  } else {
    control->setEnabled(flag);
  }
}

void QZVisible(QObject* component, bool flag) {
  if (component == nullptr) return;
  if (QAction* action = ActionOf(component)) {
    // Showing a bound component also enables it, whatever its state was before, while an unbound
    // widget keeps its enabled state.
    action->setVisible(flag);
    action->setEnabled(flag);
  } else if (auto* control = qobject_cast<QWidget*>(component)) {
    control->setVisible(flag);
  }
}

void DisableMeter(QProgressBar* meter, QWidget* panel) {
  if (meter != nullptr) meter->hide();
  if (panel != nullptr) {
    // The width drops by one and comes back, for example 300, 299, 300, so the panel goes through
    // a size change. The second call reads the already reduced width.
    panel->resize(panel->width() - 1, panel->height());
    panel->resize(panel->width() + 1, panel->height());
    panel->update();
  }
}

void TEForm::ForceHint(const QString& text) {
  // The status bar is looked up once and kept. The text goes to the first label directly under it,
  // and without a bar or label the hint is dropped.
  if (PanelHint == nullptr) PanelHint = findChild<QStatusBar*>();
  if (PanelHint == nullptr) return;
  auto* panel = PanelHint->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  if (panel == nullptr) return;
  // Plain text keeps a hint containing angle brackets from being rendered as rich text.
  panel->setTextFormat(Qt::PlainText);
  panel->setText(text);
}

void TEForm::DisplayHint(QObject* sender) {
  auto* control = qobject_cast<QWidget*>(sender);
  auto* active = qobject_cast<TEForm*>(QApplication::activeWindow());
  if (control == nullptr || active == nullptr) return;
  // The long form of a hint is the part after "|".
  const QString hint = control->toolTip();
  // "Save|Stores the record" shows "Stores the record"; a hint without a bar is shown whole.
  const auto bar = hint.indexOf(QLatin1Char('|'));
  active->ForceHint(bar < 0 ? hint : hint.mid(bar + 1));
}

void TEForm::SetFocusHInt(QWidget* control) {
  if (control == nullptr) return;
  control->setFocus();
  // A control with ShowHint off gives an empty text, which erases the hint of the previous
  // control.
  ForceHint(HintOf(control));
}

void TEForm::ClearSelection(QObject* component) {
  if (component == nullptr) return;
  for (QWidget* control : component->findChildren<QWidget*>()) ClearControl(control);
}

void TEForm::ClearControles(QWidget* container) {
  if (container == nullptr) return;
  // Frames are cleared at every depth through ClearSelection. Any other child gets only
  // ClearControl, so inputs nested in a different kind of container, such as a group box, keep
  // their values.
  for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (IsFrame(child)) {
      ClearSelection(child);
    } else {
      ClearControl(child);
    }
  }
}

void TEForm::LoadBotonesSource(bool clear, bool /*inherited*/, int32_t window_tag) {
  if (clear) {
    // Clearing comes before the checks below, so the tags are reset even when loading is switched
    // off. Only the tags change; existing connections stay.
    for (QAction* action : action_teclas_) SetComponentTag(action, 0);
  }
  if (!Settings().AllowLoadAsociar || window_tag <= 0 || !FileExists(FunctionKeyFilePath())) return;
  const QList<QObject*> components = findChildren<QObject*>();
  for (const TFunctionKeyAssignment& assignment : LoadFunctionKeyAssignments(window_tag)) {
    const QString name = QString::fromStdString(assignment.component);
    for (QObject* component : components) {
      // Names match regardless of case. The window's own key actions are excluded, since binding
      // one to itself would make its trigger call itself.
      if (component->objectName().compare(name, Qt::CaseInsensitive) == 0 &&
          !action_teclas_.contains(qobject_cast<QAction*>(component))) {
        BindFunctionKey(FunctionKeyAction(assignment.key_number), component);
      }
    }
  }
}

void TEForm::BindFunctionKey(QAction* action, QObject* component) {
  auto* control = qobject_cast<QWidget*>(component);
  action->setToolTip(component->objectName());
  SetComponentTag(action, ComponentTag(component));
  // Drops every receiver of triggered, so one press runs only the component bound last.
  // Connections to the changed signal are not affected.
  disconnect(action, &QAction::triggered, nullptr, nullptr);
  if (auto* button = qobject_cast<QAbstractButton*>(component)) {
    connect(action, &QAction::triggered, button, &QAbstractButton::click);
  } else if (auto* item = qobject_cast<QAction*>(component)) {
    connect(action, &QAction::triggered, item, &QAction::trigger);
  }
  // isHidden tells whether the control itself was hidden. isVisible would also be false for every
  // control of a window not yet shown, and the actions would all be switched off.
  const bool shown = control == nullptr || !control->isHidden();
  action->setEnabled((control == nullptr || control->isEnabled()) && shown);
  action->setVisible(shown);
  component->setProperty(kActionProperty, QVariant::fromValue<QObject*>(action));
  // With the control as context, Qt removes the connection when the control is destroyed, so the
  // lambda cannot run on a dead pointer.
  if (control != nullptr) {
    // The control follows its action, as a linked control does.
    connect(action, &QAction::changed, control, [action, control] {
      control->setEnabled(action->isEnabled());
      control->setVisible(action->isVisible());
    });
  }
  const QString caption = GetStringProperty(component, QStringLiteral("Caption"));
  if (auto* button = qobject_cast<QPushButton*>(component)) {
    // With action text "F6", a caption of "F5-Save" becomes "F6-Save".
    button->setText(action->text() + QLatin1Char('-') + SinRaya(caption));
    QFont small = button->font();
    small.setFamily(QStringLiteral("Arial"));
    small.setPointSize(7);
    button->setFont(small);
    return;
  }
  if (control != nullptr) {
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    control->setToolTip(action->text() + QLatin1Char('-') + plain + QLatin1Char(' '));
    // HintOf returns the tooltip only while ShowHint is set.
    SetBooleanProperty(control, QStringLiteral("ShowHint"), true);
  }
  SetStringProperty(component, QStringLiteral("Caption"), action->text() + QLatin1Char('-') + SinRaya(caption));
}
