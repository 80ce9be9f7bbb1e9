/*
 * Holds the common behaviour of the copy dialogs: it gathers a date and two directories and checks
 * them before the work starts. The first show fills the date and OriginPath, and relative
 * directory texts are resolved from OriginPath after that. A directory arrives either by typing,
 * checked when its edit loses the focus, or from a TCopyDirectorios chooser opened by a browse
 * button. "&Iniciar" goes to the derived class, which can collect the values through Chosen().
 */
#include "core/shell/copy_dialog.h"

#include <unistd.h>

#include <filesystem>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/copy_directorios.h"
#include "core/widgets/directory_lists.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kChooserWidth = 597;
constexpr int kChooserEditWidth = 553;

// textEdited is emitted for the user's own edits only, so the setText in the handler does not
// trigger it again. Text set by code is therefore not upper-cased here.
QLineEdit* UpperCaseEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    const int position = edit->cursorPosition();
    edit->setText(text.toUpper());
    // setText moves the cursor to the end. Typing "a" after "C:\D" in "C:\DTOS" leaves the cursor
    // at 5; without this line it would jump to 8.
    edit->setCursorPosition(position);
  });
  return edit;
}

}  // namespace

TCopyDialog::TCopyDialog(const QString& caption, const QString& date_caption, const QString& source_caption,
                         const QString& target_caption, QWidget* parent)
    : TEForm(parent) {
  setWindowTitle(caption);
  Fecha_Respaldo = new TKelvoDateEdit(this);
  Fecha_Respaldo->setObjectName("Fecha_Respaldo");
  Directorio_Source = UpperCaseEdit(this, "Directorio_Source");
  SetComponentTag(Directorio_Source, 1);
  Directorio_Target = UpperCaseEdit(this, "Directorio_Target");
  SetComponentTag(Directorio_Target, 2);
  for (QLineEdit* edit : {Directorio_Source, Directorio_Target}) edit->installEventFilter(this);
  Help_Source = new QPushButton("...", this);
  Help_Source->setObjectName("Help_Source");
  SetComponentTag(Help_Source, 1);
  Help_Target = new QPushButton("...", this);
  Help_Target->setObjectName("Help_Target");
  SetComponentTag(Help_Target, 2);
  Iniciar015 = new QPushButton("&Iniciar", this);
  Iniciar015->setObjectName("Iniciar015");
  Salir = new QPushButton("&Salir", this);
  Salir->setObjectName("Salir");
  // An auto-default button in a dialog can be pressed by Enter while an edit has the focus.
  for (QPushButton* button : {Help_Source, Help_Target, Iniciar015, Salir}) button->setAutoDefault(false);
  // A derived class hears of a new source only when the text really changed; the target's result
  // is not used.
  connect(Help_Source, &QPushButton::clicked, this, [this] {
    if (Help_SourceClick(Help_Source)) SourceChosen();
  });
  connect(Help_Target, &QPushButton::clicked, this, [this] { Help_SourceClick(Help_Target); });
  connect(Iniciar015, &QPushButton::clicked, this, [this] { Iniciar015Click(); });
  connect(Salir, &QPushButton::clicked, this, [this] { done(mrCancel); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(date_caption, this), 0, 0);
  grid->addWidget(Fecha_Respaldo, 0, 1);
  grid->addWidget(new QLabel(source_caption, this), 1, 0);
  grid->addWidget(Directorio_Source, 1, 1);
  grid->addWidget(Help_Source, 1, 2);
  grid->addWidget(new QLabel(target_caption, this), 2, 0);
  grid->addWidget(Directorio_Target, 2, 1);
  grid->addWidget(Help_Target, 2, 2);
  // Stays empty here. Derived constructors run later and find it in place between the grid and the
  // buttons.
  Extras = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Iniciar015);
  buttons->addWidget(Salir);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(Extras);
  layout->addLayout(buttons);
}

// FormActivate runs on the first show only, so hiding and showing the dialog again keeps a date
// the user typed.
void TCopyDialog::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (activated_) return;
  activated_ = true;
  FormActivate();
}

void TCopyDialog::FormActivate() {
  Fecha_Respaldo->setText(QString::fromStdString(Settings().FechaSistema));
  const std::filesystem::path current = std::filesystem::current_path();
  OriginPath = QString::fromStdString(WithBackslash(TPathMapper::ToStored(current.string())));
}

bool TCopyDialog::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == Directorio_Source || watched == Directorio_Target)) {
    Directorio_TargetExit(static_cast<QLineEdit*>(watched));
  }
  return TEForm::FormEventFilter(watched, event);
}

bool TCopyDialog::Directorio_TargetExit(QLineEdit* edit) {
  const std::string text = edit->text().trimmed().toStdString();
  // A disk is looked at only once its medium is asked for.
  if (text.empty() || DiskDrive(text) != 0 || ExistingDirectory(text, OriginPath.toStdString())) return true;
  // Cleared before the message appears: the message box takes the focus away again, and the then
  // empty text passes the check instead of raising a second message.
  edit->clear();
  edit->setFocus();
  MessageDlg(kDirectorioNoExiste, mtError, mbOK);
  return false;
}

bool TCopyDialog::Help_SourceClick(QPushButton* sender) {
  QLineEdit* edit = ComponentTag(sender) == 1 ? Directorio_Source : Directorio_Target;
  const QString before = edit->text();
  try {
    TCopyDirectorios chooser(this);
    chooser.SourcePath = OriginPath;
    chooser.resize(kChooserWidth, chooser.height());
    chooser.Data->setFixedWidth(kChooserEditWidth);
    chooser.Marcar->hide();
    chooser.Desmarcar->hide();
    chooser.FileListBox1->setEnabled(false);
    // "&Cancelar" leaves Original alone, so presetting it makes a cancelled choice hand back the
    // old text.
    chooser.Original = before;
    chooser.SetDirectory(before);
    chooser.exec();
    // Upper-cased here because setText does not emit textEdited.
    edit->setText(chooser.Original.toUpper());
  } catch (const std::exception&) {
    MessageDlg(kUnidadNoDisponible, mtError, mbOK);
  }
  return edit->text() != before;
}

// The directories are only trimmed, not checked again; either may be empty, and the caller has to
// deal with that.
TCopyDialog::TChosen TCopyDialog::Chosen() {
  TChosen chosen;
  chosen.fecha = FechaText();
  Fecha_Respaldo->setText(chosen.fecha);
  chosen.source = Directorio_Source->text().trimmed().toStdString();
  chosen.target = Directorio_Target->text().trimmed().toStdString();
  chosen.origin = OriginPath.toStdString();
  return chosen;
}

std::string TCopyDialog::DataDirectory() {
  const TKelvoSettings& settings = Settings();
  return settings.DATABASEPATH + settings.DATAPATH;
}

// Trimmed first, so a date edit holding only spaces also yields FechaSistema.
QString TCopyDialog::FechaText() const {
  const QString text = Fecha_Respaldo->text().trimmed();
  return text.isEmpty() ? QString::fromStdString(Settings().FechaSistema) : text;
}
