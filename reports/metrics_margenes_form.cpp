/*
 * Builds the margins dialog, fills it from a margins record and writes the edited values back.
 * SetValues only stores the values; the boxes receive them when the window is first shown, and the
 * defaults button refills them by the same route. Saving reads the boxes through Shown() and picks
 * the target file from the radio group. The five numbers keep one order everywhere: top, left,
 * right, bottom, font size.
 */
#include "reports/metrics_margenes_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_radio_group.h"

namespace {

// Each number box takes two decimals and values from 0 to 99; the font size box shares these
// limits with the margins.
TKelvoNumberEdit* NumberEdit(const QString& name, QWidget* parent) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->KelvoNumberObject().SetDecimales(2);
  edit->KelvoNumberObject().SetMinValor(Currency());
  edit->KelvoNumberObject().SetMaxValor(Currency::FromInteger(99));
  return edit;
}

// A value that Currency cannot take becomes zero, so one bad stored number does not stop the
// dialog from opening.
Currency FromValue(double value) {
  try {
    return Currency::FromDouble(value);
  } catch (const std::exception&) {
    return Currency();
  }
}

}  // namespace

TKelvoMetricsMargenesForm::TKelvoMetricsMargenesForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoMetricsMargenesForm"));
  setWindowTitle(QStringLiteral("Configuración de Márgenes"));
  NoInitDecimales = true;
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* captions[] = {"Margen Superior :", "Margen Izquierdo :", "Margen Derecho :", "Margen Inferior :"};
  const char* names[] = {"MargenSuperior", "MargenIzquierdo", "MargenDerecho", "MargenInferior", "TamanoFuente"};
  // Two label and box pairs fit on a row: for i = 3 the label goes to row 1, column 2 and its box
  // to row 1, column 3. The fifth box, the font size, is made below with the detail group as its
  // parent.
  for (int i = 0; i < 4; ++i) {
    Edits[i] = NumberEdit(QString::fromLatin1(names[i]), this);
    grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), i / 2, (i % 2) * 2);
    grid->addWidget(Edits[i], i / 2, (i % 2) * 2 + 1);
  }
  layout->addLayout(grid);

  auto* detalle = new QGroupBox(QStringLiteral("Detalle del Reporte"), this);
  auto* detail_grid = new QGridLayout(detalle);
  Edits[4] = NumberEdit(QString::fromLatin1(names[4]), detalle);
  Fuentes = new QComboBox(detalle);
  Fuentes->setObjectName(QStringLiteral("Fuentes"));
  Fuentes->setEditable(true);
  Fuentes->addItems(QFontDatabase::families());
  OcultarLogo = new QCheckBox(QStringLiteral("Ocultar Logo "), detalle);
  OcultarLogo->setObjectName(QStringLiteral("OcultarLogo"));
  detail_grid->addWidget(new QLabel(QStringLiteral("Tamaño Fuente :"), detalle), 0, 0);
  detail_grid->addWidget(Edits[4], 0, 1);
  detail_grid->addWidget(new QLabel(QStringLiteral("Fuentes :"), detalle), 1, 0);
  detail_grid->addWidget(Fuentes, 1, 1);
  detail_grid->addWidget(OcultarLogo, 2, 1);
  layout->addWidget(detalle);

  Opciones = new TKelvoRadioGroup(this);
  Opciones->setObjectName(QStringLiteral("Opciones"));
  Opciones->SetItems({QStringLiteral("Grabar para todos los reportes"),
                      QStringLiteral("Configuración Individual Grupo")});
  Opciones->SetItemIndex(1);
  layout->addWidget(Opciones);

  auto* buttons = new QHBoxLayout;
  B_Defecto = new QPushButton(QStringLiteral("&Valores Defecto"), this);
  B_Defecto->setObjectName(QStringLiteral("B_Defecto"));
  B_Grabar = new QPushButton(QStringLiteral("&Grabar"), this);
  B_Grabar->setObjectName(QStringLiteral("B_Grabar"));
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
  for (QPushButton* b : {B_Defecto, B_Grabar, B_Cancelar}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(B_Defecto, &QPushButton::clicked, this, &TKelvoMetricsMargenesForm::ValoresDefecto);
  connect(B_Grabar, &QPushButton::clicked, this, &TKelvoMetricsMargenesForm::Grabar);
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Call this before the window is shown: it changes only the stored start values, not the boxes.
// The list must follow the index order of Edits.
void TKelvoMetricsMargenesForm::SetValues(const TReportMargins& m) {
  InitValues = {m.TopMargin, m.LeftMargin, m.RightMargin, m.BottomMargin, m.FontSize};
  SourceFont = m.FontName;
  SourceLogo = m.HideLogo;
}

void TKelvoMetricsMargenesForm::ShowValues(const std::array<double, 5>& values, const std::string& font,
                                           bool logo) {
  for (std::size_t i = 0; i < values.size(); ++i) Edits[i]->SetInitText(FromValue(values[i]));
  const QString name = QString::fromStdString(font);
  // A stored font that this machine does not have is added to the list, so that it can still be
  // shown and saved again unchanged.
  if (Fuentes->findText(name) < 0) Fuentes->addItem(name);
  Fuentes->setCurrentText(name);
  OcultarLogo->setChecked(logo);
}

void TKelvoMetricsMargenesForm::showEvent(QShowEvent* event) {
  // The stored values go in only while HasShow is false; a later show must not overwrite what the
  // user has typed.
  if (!HasShow) ShowValues(InitValues, SourceFont, SourceLogo);
  TEForm::showEvent(event);
}

void TKelvoMetricsMargenesForm::ValoresDefecto() { ShowValues(DefaultValue, DefaultFont, false); }

TReportMargins TKelvoMetricsMargenesForm::Shown() const {
  TReportMargins m;
  // The pointers stand in the same order as Edits, so one loop copies the boxes to the record's
  // fields; a change of order in one needs the same change in the other.
  double* fields[] = {&m.TopMargin, &m.LeftMargin, &m.RightMargin, &m.BottomMargin, &m.FontSize};
  for (std::size_t i = 0; i < Edits.size(); ++i) *fields[i] = Edits[i]->Value().ToDouble();
  m.FontName = Fuentes->currentText().trimmed().toStdString();
  // A font box left blank, or holding only blanks, saves the default font instead of an empty
  // name.
  if (m.FontName.empty()) m.FontName = DefaultFont;
  m.HideLogo = OcultarLogo->isChecked();
  return m;
}

void TKelvoMetricsMargenesForm::Grabar() {
  // File 0 is the one for all reports. Any other state of the radio group, including no choice,
  // writes the file of SourceMetrics.
  const int number = Opciones->ItemIndex() == 0 ? 0 : SourceMetrics;
  if (!SaveReportMargins(number, Shown()).empty()) MessageDlg(kMargenesNoGrabados, mtError, mbOK);
  done(mrOk);
}

// The number is used twice, to load the values and as SourceMetrics for the save, so an individual
// save goes back to the file that was read.
void ShowMargenesDialog(QWidget* owner, uint8_t number) {
  TKelvoMetricsMargenesForm form(owner);
  form.SourceMetrics = number;
  form.SetValues(LoadReportMargins(number));
  form.exec();
}
