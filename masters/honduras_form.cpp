/*
 * Edits the additional document data: a code for establishment and emission point, five document
 * kinds with type, range and next number, a warning value and a transfers option.
 * GetDatosAdicionales loads the data for a code and keeps it in loaded_, and Show and Entered
 * convert between the data and the boxes. Accepting validates the entry and then saves it against
 * loaded_, so that copy must match what the user was shown. The window closes with mrOk only after
 * a successful save.
 */
#include "masters/honduras_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/menu_tables.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"

namespace {

// One index runs through these names, the captions, the edit arrays and the data's Tipos and
// Rangos. Index 3 is the delivery note everywhere, so a reordering has to be made in all of them.
const char* const kNumberNames[] = {"EditFactura", "EditNCredito", "EditNDebito", "EditNEntrega", "EditRetencion"};
const char* const kTipoNames[] = {"EditTipoFactura", "EditTipoNCredito", "EditTipoNDebito", "EditTipoNEntrega",
                                  "EditTipoRetencion"};

// An empty box counts as 0, because toLongLong gives 0 for text it cannot convert.
int32_t Number(const QLineEdit* edit) { return static_cast<int32_t>(edit->text().trimmed().toLongLong()); }

QLineEdit* NumberEdit(QWidget* parent, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(10);
  // The pattern accepts an empty text, so a box can be cleared while typing. The edit owns the
  // validator and frees it.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), edit));
  return edit;
}

// Only Backspace, "-" and the digits.
QLineEdit* CodeEdit(QWidget* parent, const QString& name, int length) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(length);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")), edit));
  return edit;
}

std::string DeliveryNotes() { return MenuCaption("Menu_NotasdeEntrega"); }

}  // namespace

TqzHondurasForm::TqzHondurasForm(nuxtor::TNUXTORTable& table, QWidget* parent) : TEForm(parent), table_(table) {
  setObjectName(QStringLiteral("qzHondurasForm"));
  setWindowTitle(QStringLiteral("Datos Adicionales"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  LabelPunto = new QLabel(QStringLiteral("Establecimiento y Punto de Emisión :"), this);
  EditPunto = CodeEdit(this, QStringLiteral("EditPunto"), 7);
  grid->addWidget(LabelPunto, 0, 0);
  grid->addWidget(EditPunto, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Tipo de Documento "), this), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Rangos del Documento"), this), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Hasta"), this), 0, 4);
  // The fourth caption is blank because its text comes from the menu caption, which showEvent puts
  // in.
  const char* captions[] = {"No. Factura :", "No. Nota de Crédito :", "No. Nota de Débito :", "",
                            "No. Comprobante Retención :"};
  for (std::size_t i = 0; i < 5; ++i) {
    const int row = static_cast<int>(i) + 1;
    const QString base = QString::fromLatin1(kNumberNames[i]);
    LabelNumero[i] = new QLabel(QString::fromUtf8(captions[i]), this);
    EditNumero[i] = NumberEdit(this, base);
    EditTipo[i] = CodeEdit(this, QString::fromLatin1(kTipoNames[i]), 2);
    // The range boxes take their names from the number box: EditFactura gives EditFacturaDesde and
    // EditFacturaHasta.
    EditDesde[i] = NumberEdit(this, base + QStringLiteral("Desde"));
    EditHasta[i] = NumberEdit(this, base + QStringLiteral("Hasta"));
    grid->addWidget(LabelNumero[i], row, 0);
    grid->addWidget(EditNumero[i], row, 1);
    grid->addWidget(EditTipo[i], row, 2);
    grid->addWidget(EditDesde[i], row, 3);
    grid->addWidget(EditHasta[i], row, 4);
  }
  grid->addWidget(new QLabel(QStringLiteral("Aviso :"), this), 6, 0);
  EditWarning = NumberEdit(this, QStringLiteral("EditWarning"));
  grid->addWidget(EditWarning, 6, 1);
  CheckTraslados = new QCheckBox(this);
  CheckTraslados->setObjectName(QStringLiteral("CheckTraslados"));
  grid->addWidget(CheckTraslados, 7, 0, 1, 5);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar001"));
  // Keeps Enter in an edit box from pressing a button, as a dialog does with its auto-default
  // buttons.
  B_Aceptar->setAutoDefault(false);
  auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  cancelar->setAutoDefault(false);
  buttons->addWidget(B_Aceptar);
  buttons->addWidget(cancelar);
  layout->addLayout(buttons);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] {
    // An exception must not pass through Qt's signal delivery, so it is caught here and handed to
    // the application's handler.
    try {
      B_Aceptar001Click();
    } catch (...) {
      HandleApplicationException(std::current_exception());
    }
  });
  connect(cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // Fills the boxes but not loaded_; GetDatosAdicionales sets that and has to run before the user
  // accepts.
  Show(DefaultHondurasData());
}

TqzHondurasForm::~TqzHondurasForm() = default;

void TqzHondurasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  const std::string notes = DeliveryNotes();
  LabelNumero[3]->setText(QString::fromStdString("No ." + notes + ":"));
  CheckTraslados->setText(QString::fromStdString("Utilizar para los traslados el documento de " + notes));
  // The transfers option shows only for an empty code, so ActualSerial must be set before the
  // window is shown.
  CheckTraslados->setVisible(ActualSerial.empty());
}

void TqzHondurasForm::GetDatosAdicionales(const std::string& code) {
  // Trimming makes a code of blanks equal to the empty one, which showEvent tests for.
  ActualSerial = QString::fromStdString(code).trimmed().toStdString();
  THondurasData data = DefaultHondurasData();
  if (LoadHondurasData(table_, ActualSerial, data)) Show(data);
  loaded_ = data;
}

void TqzHondurasForm::Show(const THondurasData& data) {
  EditPunto->setText(QString::fromStdString(data.Establecimiento));
  for (std::size_t i = 0; i < 5; ++i) {
    EditTipo[i]->setText(QString::fromStdString(data.Tipos[i]));
    EditNumero[i]->setText(QString::number(data.Rangos[i].Next));
    EditDesde[i]->setText(QString::number(data.Rangos[i].First));
    EditHasta[i]->setText(QString::number(data.Rangos[i].Last));
  }
  EditWarning->setText(QString::number(data.Aviso));
  CheckTraslados->setChecked(data.IgualarTraslados);
}

THondurasData TqzHondurasForm::Entered() const {
  THondurasData data;
  data.Establecimiento = EditPunto->text().toStdString();
  for (std::size_t i = 0; i < 5; ++i) {
    data.Tipos[i] = EditTipo[i]->text().toStdString();
    // The order here is first, last, next, while on screen the next number comes first. Boxes of
    // 125, 1 and 500 become {1, 500, 125}.
    data.Rangos[i] = {Number(EditDesde[i]), Number(EditHasta[i]), Number(EditNumero[i])};
  }
  data.Aviso = Number(EditWarning);
  data.IgualarTraslados = CheckTraslados->isChecked();
  return data;
}

bool TqzHondurasForm::OkDatosAdicionales() {
  // The leading :: reaches the free function, which this method's own name would otherwise hide.
  // It answers with the caption of the field at fault, or an empty text when all is valid.
  const std::string caption = ::OkDatosAdicionales(Entered(), LabelPunto->text().toStdString(), DeliveryNotes());
  if (caption.empty()) return true;
  MessageDlg(DatoNoValidoText(caption), mtWarning, mbOK);
  return false;
}

void TqzHondurasForm::UpdateDatosAdicionales() {
  THondurasData fresh;
  const TCounterWrite outcome = SaveHondurasData(
      table_, ActualSerial, loaded_, Entered(),
      [](int32_t stored) { return MessageDlg(CounterLowerQuestion(stored), mtConfirmation, mbYes | mbNo) == mrYes; },
      fresh);
  // Message 44 is for Changed alone; any other unsaved outcome goes straight on to showing the
  // counters again.
  if (outcome == TCounterWrite::Changed) ::UsersMessage(44);
  if (outcome != TCounterWrite::Saved) {
    // The stored counters are shown again; the rest stays as typed.
    for (std::size_t i = 0; i < 5; ++i) EditNumero[i]->setText(QString::number(fresh.Rangos[i].Next));
    // Only the counters move to the fresh values, so the next attempt compares with the numbers
    // now on screen. If 120 was loaded and 125 is stored, both the box and loaded_ become 125,
    // while the other loaded fields stay as first read.
    THondurasData now = loaded_;
    for (std::size_t i = 0; i < 5; ++i) now.Rangos[i].Next = fresh.Rangos[i].Next;
    loaded_ = now;
    return;
  }
  UpdateDone = true;
  done(mrOk);
}

void TqzHondurasForm::B_Aceptar001Click() {
  // The save runs only once validation passes; otherwise the warning has been shown and the window
  // stays open.
  if (OkDatosAdicionales()) UpdateDatosAdicionales();
}
