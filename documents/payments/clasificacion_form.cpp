/*
 * Asks for the description of a new classification and appends it as one row. The caller must fill
 * ClasificaTexto before the dialog is shown, because showEvent copies it into the disabled name
 * field and opens the table. Accepting closes the dialog with mrOk only after the row is posted.
 */
#include "documents/payments/clasificacion_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/memo_kelvo.h"
#include "engine/dataset/fields.h"

TClasificacion::TClasificacion(TKelvoDataModules& modules, QWidget* parent) : TEForm(parent), modules_(modules) {
  setWindowTitle(QStringLiteral("Clasificación"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EditNombre = new QLineEdit(this);
  EditNombre->setObjectName(QStringLiteral("EditNombre"));
  EditNombre->setEnabled(false);
  form->addRow(QStringLiteral("Nombre :"), EditNombre);
  MemoDescripcion = new TMemoKelvo(this);
  MemoDescripcion->setObjectName(QStringLiteral("MemoDescripcion"));
  MemoDescripcion->MaxLineas = 4;
  // Fits the four lines allowed above plus 12 pixels: a line spacing of 16 gives a height of 76.
  MemoDescripcion->setFixedHeight(MemoDescripcion->fontMetrics().lineSpacing() * 4 + 12);
  form->addRow(QStringLiteral("Descripción :"), MemoDescripcion);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  AceptarBtn001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  AceptarBtn001->setObjectName(QStringLiteral("AceptarBtn001"));
  CancelarBtn002 = new QPushButton(QStringLiteral("&Cancelar"), this);
  CancelarBtn002->setObjectName(QStringLiteral("CancelarBtn002"));
  for (QPushButton* b : {AceptarBtn001, CancelarBtn002}) {
    // Keeps Enter from pressing a button by itself in the dialog.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(AceptarBtn001, &QPushButton::clicked, this, [this] { AceptarBtn001Click(); });
  connect(CancelarBtn002, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TClasificacion::~TClasificacion() { table_.Close(); }

void TClasificacion::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.Openfiles(table_, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  // A table that did not open skips the index, and accepting then does nothing.
  if (table_.Active()) table_.SetIndexName("FCL_KEYNOMBRE");
  EditNombre->setText(QString::fromStdString(ClasificaTexto));
  MemoDescripcion->setFocus();
}

void TClasificacion::AceptarBtn001Click() {
  if (!table_.Active()) return;
  try {
    table_.Append();
    table_.FieldByName("FCL_NOMBRE")->SetAsString(ClasificaTexto);
    table_.FieldByName("FCL_DESCRIPCION")->SetAsString(MemoDescripcion->toPlainText().toStdString());
    table_.Post();
  } catch (const std::exception& error) {
    // A failed Post can leave the new row pending; cancelling it lets the user correct the
    // description and accept again with a fresh Append.
    if (table_.State() != nuxtor::dsBrowse) table_.Cancel();
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  done(mrOk);
}
