/*
 * Lets the user pick phones and type a text, then queues that text as outbox rows. The constructor
 * builds the widgets, the first showEvent opens the outbox table and fills the check boxes, and
 * B_Iniciar015Click gathers the choices and hands them to the text_messages functions for
 * checking, building and writing. The check boxes themselves carry the phone numbers between those
 * steps, in their tooltips.
 */
#include "inquiry/mensajes_envios_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/data/sistema_files.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/text_message_outbox.h"

TqzMensajesEnviosForm::TqzMensajesEnviosForm(TSistemaFiles& sistema, QWidget* parent)
    : TEForm(parent), sistema_(sistema), TMensajesMov(std::make_unique<nuxtor::TNUXTORTable>()) {
  setObjectName(QStringLiteral("qzMensajesEnviosForm"));
  setWindowTitle(QStringLiteral("Mensajeria de Texto"));
  auto* layout = new QVBoxLayout(this);
  Destinatarios = new QGroupBox(QStringLiteral("Destinatarios"), this);
  auto* phones = new QVBoxLayout(Destinatarios);
  for (std::size_t n = 0; n < CheckPhone.size(); ++n) {
    CheckPhone[n] = new QCheckBox(Destinatarios);
    CheckPhone[n]->setObjectName(QStringLiteral("CheckPhone%1").arg(n + 1));
    phones->addWidget(CheckPhone[n]);
  }
  layout->addWidget(Destinatarios);
  layout->addWidget(new QLabel(QStringLiteral("Texto del mensaje :"), this));
  MemoDetalle = new QPlainTextEdit(this);
  MemoDetalle->setObjectName(QStringLiteral("MemoDetalle"));
  MemoDetalle->setToolTip(QStringLiteral("Indique detalle"));
  // Room for six lines of text plus 12 pixels: with a line spacing of 16 the height is 6 * 16 + 12
  // = 108.
  MemoDetalle->setFixedHeight(6 * MemoDetalle->fontMetrics().lineSpacing() + 12);
  layout->addWidget(MemoDetalle);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Iniciar015 = new QPushButton(QStringLiteral("&Enviar"), this);
  B_Iniciar015->setObjectName(QStringLiteral("B_Iniciar015"));
  B_Cancel002 = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancel002->setObjectName(QStringLiteral("B_Cancel002"));
  for (QPushButton* button : {B_Iniciar015, B_Cancel002}) {
    // In a dialog an auto-default button would be pressed by Enter, so sending has to be a
    // deliberate click or shortcut.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  layout->addWidget(new QStatusBar(this));
  connect(B_Cancel002, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(B_Iniciar015, &QPushButton::clicked, this, [this] { B_Iniciar015Click(); });
  connect(MemoDetalle, &QPlainTextEdit::textChanged, this, [this] {
    // At most 120 characters; an edited text may be sent again.
    const QString text = MemoDetalle->toPlainText();
    // A paste can overshoot the limit: 125 characters are cut to the first 120. The blocker keeps
    // setPlainText from running this handler again, and the cursor is moved to the end because
    // setPlainText resets it.
    if (text.size() > text_messages::kMaxText) {
      const QSignalBlocker blocker(MemoDetalle);
      MemoDetalle->setPlainText(text.left(text_messages::kMaxText));
      MemoDetalle->moveCursor(QTextCursor::End);
    }
    B_Iniciar015->setEnabled(true);
  });
}

TqzMensajesEnviosForm::~TqzMensajesEnviosForm() {
  // The table is inactive when the form was never shown.
  if (TMensajesMov->Active()) TMensajesMov->Close();
}

void TqzMensajesEnviosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The open table doubles as the mark of the first show. The phone list is laid out only then, so
  // TelefonosOrigen must be set before it, and a later show keeps the user's checks.
  if (!TMensajesMov->Active()) {
    const TKelvoSettings& s = Settings();
    sistema_.Openfiles(*TMensajesMov, "SMensajeriaMov" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                       &sistema_.qzDataBaseI, true);
    ArrangePhones();
  }
  MemoDetalle->setFocus();
}

void TqzMensajesEnviosForm::ArrangePhones() {
  const std::vector<TPhoneEntry> entries = text_messages::ArrangePhones(TelefonosOrigen);
  for (std::size_t n = 0; n < CheckPhone.size(); ++n) {
    const bool used = n < entries.size();
    CheckPhone[n]->setVisible(used);
    // Phones in use start checked, so the user unchecks the unwanted ones; with two entries, boxes
    // 1 and 2 are checked and 3 to 5 are hidden and unchecked.
    CheckPhone[n]->setChecked(used);
    if (!used) continue;
    CheckPhone[n]->setText(QString::fromStdString(entries[n].Name));
    // More than a hint: B_Iniciar015Click reads the number to send to from this tooltip, so it
    // must hold the phone and nothing else.
    CheckPhone[n]->setToolTip(QString::fromStdString(entries[n].Phone));
  }
}

void TqzMensajesEnviosForm::B_Iniciar015Click() {
  std::vector<std::string> phones;
  for (QCheckBox* check : CheckPhone)
    if (check->isVisibleTo(this) && check->isChecked()) phones.push_back(check->toolTip().toStdString());
  const std::string text = MemoDetalle->toPlainText().toStdString();
  const std::string problem = text_messages::OkEnviarMensaje(!phones.empty(), text);
  if (!problem.empty()) {
    MessageDlg(problem, mtInformation, mbOK);
    return;
  }
  // The whole form is disabled during the write, so a second click cannot queue the same rows
  // twice.
  setEnabled(false);
  try {
    text_messages::WriteRows(sistema_.qzDataBaseI, *TMensajesMov,
                             text_messages::BuildRows(OrigenMsg, SourceCode, phones, text));
  } catch (...) {
    // Nothing was written: "&Enviar" stays enabled and the error is shown.
    setEnabled(true);
    AppOnException(std::current_exception());
    return;
  }
  setEnabled(true);
  // This comes after the form is enabled again; the button then stays off until the textChanged
  // handler turns it on.
  B_Iniciar015->setEnabled(false);
  MessageDlg(text_messages::kEnviado, mtInformation, mbOK);
}

// The factory function keeps a reference to `sistema`, which must therefore outlive the
// registration. Each request gets a new form.
void RegisterMensajesEnviosForm(TSistemaFiles& sistema) {
  TWindowClass window;
  window.Subsystem = 16;
  window.Create = [&sistema](const TWindowRequest& request) -> QDialog* {
    return new TqzMensajesEnviosForm(sistema, request.Owner);
  };
  RegisterWindowClass("TqzMensajesEnviosForm", std::move(window));
}
