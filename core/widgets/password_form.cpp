/*
 * Shows a name and key prompt and carries the controller's decisions out on screen. Accepting
 * passes the typed texts to the controller, and the outcome that comes back keeps the window open,
 * closes it, or swaps the padlock pictures and starts a timer whose first tick closes it. The
 * closes coded here go through done, which tells the controller once that the window has ended.
 * The function at the end runs the same window as a supervisor prompt and answers from the
 * controller's state, not from the dialog's result.
 */
#include "core/widgets/password_form.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/terminator.h"
#include "core/kelvo_library.h"
#include "core/startup/data_module_tables.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kPadlockSide = 48;
constexpr int kFieldSpacing = 6;

}  // namespace

TKelvoPasswordForm::TKelvoPasswordForm(TPasswordController& controller, QWidget* parent)
    : TEForm(parent), controller_(controller) {
  setWindowTitle(QString::fromStdString(controller.Caption));

  FrameUserName = new QFrame(this);
  FrameUserName->setObjectName("FrameUserName");
  LabelUserName = new QLabel("&Usuario :", FrameUserName);
  LabelUserName->setObjectName("LabelUserName");
  UserName = new TKelvoEdit(FrameUserName);
  UserName->setObjectName("UserName");
  UserName->setMaxLength(static_cast<int>(kUserNameCapacity));
  LabelUserName->setBuddy(UserName);
  auto* user_row = new QHBoxLayout(FrameUserName);
  user_row->setContentsMargins(0, 0, 0, 0);
  user_row->setSpacing(kFieldSpacing);
  user_row->addWidget(LabelUserName);
  user_row->addWidget(UserName);

  auto* key_label = new QLabel("&Clave :", this);
  UsersKey = new TKelvoEdit(this);
  UsersKey->setObjectName("UsersKey");
  UsersKey->setEchoMode(QLineEdit::Password);
  UsersKey->setMaxLength(255);
  key_label->setBuddy(UsersKey);
  // textEdited fires for user edits only, so the setText below does not call this again. setText
  // leaves the cursor at the end, hence the saved position: typing "b" inside "AC" gives "ABC"
  // with the cursor still after the B.
  connect(UsersKey, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!upper_case_key_) return;
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = UsersKey->cursorPosition();
    UsersKey->setText(upper);
    UsersKey->setCursorPosition(cursor);
  });

  ImageLocked = new QLabel(this);
  ImageLocked->setObjectName("ImageLocked");
  ImageLocked->setPixmap(KelvoPicture(TKelvoPicture::Locked, kPadlockSide));
  ImageUnlocked = new QLabel(this);
  ImageUnlocked->setObjectName("ImageUnlocked");
  ImageUnlocked->setPixmap(KelvoPicture(TKelvoPicture::Unlocked, kPadlockSide));
  ImageUnlocked->hide();
  LabelAnswer = new QLabel(this);
  LabelAnswer->setObjectName("LabelAnswer");

  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Cancelar002 = new QPushButton("&Cancelar", this);
  B_Cancelar002->setObjectName("B_Cancelar002");
  B_Inactivar031 = new QPushButton("&Inactivar", this);
  B_Inactivar031->setObjectName("B_Inactivar031");
  B_Inactivar031->hide();
  // Qt makes push buttons in a dialog auto-default, which lets Enter press one of them; that is
  // turned off here.
  for (QPushButton* button : {B_Aceptar001, B_Cancelar002, B_Inactivar031}) button->setAutoDefault(false);
  connect(B_Aceptar001, &QPushButton::clicked, this, &TKelvoPasswordForm::B_Aceptar001Click);
  connect(B_Cancelar002, &QPushButton::clicked, this, &TKelvoPasswordForm::B_Cancelar002Click);
  connect(B_Inactivar031, &QPushButton::clicked, this, &TKelvoPasswordForm::B_Inactivar031Click);

  TimerPassword = new QTimer(this);
  TimerPassword->setObjectName("TimerPassword");
  TimerPassword->setInterval(500);
  connect(TimerPassword, &QTimer::timeout, this, &TKelvoPasswordForm::TimerPasswordTimer);

  // Both fields start at one left edge: the labels share one width and the
  // frame's row spaces its label as the grid does.
  const int label_width = std::max(LabelUserName->sizeHint().width(), key_label->sizeHint().width());
  LabelUserName->setFixedWidth(label_width);
  key_label->setFixedWidth(label_width);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(kFieldSpacing);
  // Both padlocks share one cell spanning the two rows and have the same size, so swapping them
  // moves nothing else.
  fields->addWidget(ImageLocked, 0, 0, 2, 1);
  fields->addWidget(ImageUnlocked, 0, 0, 2, 1);
  fields->addWidget(FrameUserName, 0, 1, 1, 2);
  fields->addWidget(key_label, 1, 1);
  fields->addWidget(UsersKey, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(B_Inactivar031);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Cancelar002);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(LabelAnswer);
  layout->addLayout(buttons);
}

QString TKelvoPasswordForm::TypedKey() const { return UsersKey->text(); }

void TKelvoPasswordForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // FormShow runs before the caption, the button's visibility and the proposed name are read, so
  // any change it makes to them reaches the screen.
  controller_.FormShow();
  setWindowTitle(QString::fromStdString(controller_.Caption));
  B_Inactivar031->setVisible(controller_.InactivarVisible());
  // With a local key to verify, no user name is asked for: its row is hidden and the key field
  // takes the focus.
  if (!controller_.LocalKeyVerify.empty()) {
    FrameUserName->hide();
    SetFocusHInt(UsersKey);
    return;
  }
  if (UserName->text().isEmpty()) UserName->setText(QString::fromStdString(controller_.DefaultUserName));
  // The proposed user is typed over, not added to.
  UserName->selectAll();
}

void TKelvoPasswordForm::B_Aceptar001Click() {
  Follow(controller_.Aceptar(ComponentTag(B_Aceptar001), UserName->text().toStdString(),
                             UsersKey->text().toStdString()));
}

void TKelvoPasswordForm::Follow(TPasswordOutcome outcome) {
  // A termination request outranks the outcome: the window ends as cancelled even on Unlock.
  if (controller_.TerminateRequested()) {
    done(mrCancel);
    return;
  }
  switch (outcome) {
    case TPasswordOutcome::Stay:
      SetFocusHInt(UsersKey);
      UsersKey->selectAll();
      break;
    case TPasswordOutcome::Close:
      // The || binds before the ?:, so a tag of 1 on the accept button gives mrOk even when OkKey
      // is false.
      done(controller_.OkKey || ComponentTag(B_Aceptar001) == 1 ? mrOk : mrCancel);
      break;
    case TPasswordOutcome::Unlock:
      ActivarUnlock();
      break;
  }
}

void TKelvoPasswordForm::ActivarUnlock() {
  // Painting is held back during the swap, so both padlocks are not seen side by side.
  setUpdatesEnabled(false);
  TimerPassword->start();
  ImageUnlocked->show();
  ImageLocked->hide();
  setUpdatesEnabled(true);
}

void TKelvoPasswordForm::TimerPasswordTimer() {
  // A QTimer repeats by default; stopping it makes the first tick the only one.
  TimerPassword->stop();
  done(mrOk);
}

void TKelvoPasswordForm::B_Cancelar002Click() {
  controller_.Cancelar();
  done(mrCancel);
}

void TKelvoPasswordForm::B_Inactivar031Click() {
  controller_.Inactivar();
  done(mrCancel);
}

void TKelvoPasswordForm::done(int result) {
  if (!finished_) {
    finished_ = true;
    // Closing during the padlock delay must also cancel the pending tick, which would otherwise
    // call done again.
    TimerPassword->stop();
    controller_.FormClose();
  }
  TEForm::done(result);
}

bool MasterPassWordTransaction(TKelvoDataModules& modules, const std::string& caption, uint8_t autoriza,
                               TOpInventario kind, QWidget* parent) {
  TRecordingTerminator terminator;
  TDataModuleStartupTables tables(modules, terminator);
  TPasswordController controller(tables);
  if (!controller.FormCreate()) return false;
  // Set before the window is built, because its constructor already reads Caption.
  controller.Caption = caption.empty() ? "Operación restringida. Clave requerida" : caption;
  controller.InsideOperation = true;
  controller.ActiveModulo = 0;
  controller.ActiveAutoriza = autoriza;
  controller.PassWordOperation = MathUsersTransaccion(kind);
  TKelvoPasswordForm form(controller, parent);
  // When the window is not shown, the answer is OkKey as the controller holds it.
  if (controller.OkFileInstaled) form.exec();
  return controller.OkKey;
}
