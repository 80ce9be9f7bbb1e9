/*
 * Runs a dialog that loads a picture and edits how it is drawn; the embedded imager holds both the
 * bytes and the options. InitValores carries the imager's options into the controls, and a change
 * to any option control makes WriteOptions rebuild the whole set and hand it back. SetValues fills
 * all the controls under loading_, so that a single write follows. PictureShown enables the
 * controls only while there is a picture. The first show records the values the defaults button
 * returns to, so picture and options should be given before it.
 */
#include "core/shell/image_load_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_imager.h"

namespace {

constexpr const char* kNoCargada = "La imagen no puede ser cargada";

// The check list's items and the option each one sets, in order.
const char* const kTradeName[5] = {"Relieve", "Escala de Gris", "Voltear Horizontalmente", "Invertir",
                                   "Voltear Verticalmente"};
// The position in this list is the numeric value of the TImagerDrawStyle to which WriteOptions
// casts the combo index; a style added here also needs the clamp there raised.
const char* const kTextStyle[5] = {"Normal", "Centrado", "Ajustado", "Mosaico", "Proporcional"};

struct TNamedColor {
  const char* Name;
  QColor Color;
};
// The colour list; the first entry is no colour.
const TNamedColor kColors[] = {
    {"(Ninguno)", QColor()},           {"Negro", QColor(0, 0, 0)},        {"Marrón", QColor(128, 0, 0)},
    {"Verde oliva", QColor(128, 128, 0)}, {"Verde", QColor(0, 128, 0)},   {"Azul marino", QColor(0, 0, 128)},
    {"Púrpura", QColor(128, 0, 128)},  {"Gris", QColor(128, 128, 128)},   {"Plata", QColor(192, 192, 192)},
    {"Rojo", QColor(255, 0, 0)},       {"Lima", QColor(0, 255, 0)},       {"Amarillo", QColor(255, 255, 0)},
    {"Azul", QColor(0, 0, 255)},       {"Fucsia", QColor(255, 0, 255)},   {"Aguamarina", QColor(0, 255, 255)},
    {"Blanco", QColor(255, 255, 255)},
};

// Min and Max are both allowed values. With Wraps a step past one end lands on the other; without
// it the value stops at the end.
struct TRange {
  int Min, Max, Step;
  bool Wraps;
};
// The up-down ranges of the rotation and wave edits, in Edits() order.
constexpr TRange kEditRanges[6] = {{0, 350, 10, true}, {-1, 1000, 1, false}, {-1, 1000, 1, false},
                                   {0, 100, 1, false}, {0, 100, 1, false},   {0, 100, 1, false}};

// One chooser is shared by all the dialogs and made on first use. While it is empty CargarClick
// opens a QFileDialog; the returned reference lets SetFileChooser replace it.
TImageLoadForm::TFileChooser& Chooser() {
  static TImageLoadForm::TFileChooser chooser;
  return chooser;
}

// Anything that is not a whole int counts as 0: an empty edit, a lone "-" while a negative number
// is being typed, or a number too large for int. WriteOptions runs on each change of the text, so
// it meets such half-typed input regularly.
int ReadNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

QSlider* Track(QWidget* parent, const char* name, int min, int max, int step, int page, int start) {
  auto* track = new QSlider(Qt::Horizontal, parent);
  track->setObjectName(QString::fromLatin1(name));
  // The range has to be set before the value: a new slider runs from 0 to 99, so
  // Track_Saturation's start of -1 would be pulled up to 0.
  track->setRange(min, max);
  track->setSingleStep(step);
  track->setPageStep(page);
  track->setValue(start);
  return track;
}

}  // namespace

void TImageLoadForm::SetFileChooser(TFileChooser chooser) { Chooser() = std::move(chooser); }

QString TImageLoadForm::FileFilter() { return QStringLiteral("Imágenes (*.bmp *.jpg *.gif *.ico *.png)"); }

TImageLoadForm::TImageLoadForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImageLoadForm");
  setWindowTitle("Editor de Imagenes");

  // The picture panel.
  auto* panel = new QFrame(this);
  panel->setObjectName("PanelImagen");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setMinimumSize(240, 200);
  auto* stack = new QGridLayout(panel);
  Imagen = new TKelvoImager(panel);
  Imagen->setObjectName("Imagen");
  LabelImagen = new QLabel("I m a g e n", panel);
  LabelImagen->setObjectName("LabelImagen");
  LabelImagen->setAlignment(Qt::AlignCenter);
  stack->addWidget(Imagen, 0, 0);
  stack->addWidget(LabelImagen, 0, 0);

  // The three groups.
  B_Apariencia = new QToolButton(this);
  B_Propiedades = new QToolButton(this);
  B_Avanzados = new QToolButton(this);
  pages_ = new QStackedWidget(this);
  const std::array<QToolButton*, 3> groups = {B_Apariencia, B_Propiedades, B_Avanzados};
  const char* const group_names[3] = {"Apariencia", "Propiedades", "Avanzados"};
  auto* group_row = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    groups[static_cast<size_t>(i)]->setObjectName(QStringLiteral("B_") + group_names[i]);
    groups[static_cast<size_t>(i)]->setText(group_names[i]);
    groups[static_cast<size_t>(i)]->setCheckable(true);
    // Auto-exclusive works among buttons with the same parent, so all three belong to the dialog
    // and just one stays down. A button's index is also its page's index, so the pages must be
    // added in the order of this array.
    groups[static_cast<size_t>(i)]->setAutoExclusive(true);
    group_row->addWidget(groups[static_cast<size_t>(i)]);
    connect(groups[static_cast<size_t>(i)], &QToolButton::clicked, this, [this, i] { pages_->setCurrentIndex(i); });
  }
  B_Apariencia->setChecked(true);

  auto* appearance = new QWidget(pages_);
  auto* form = new QFormLayout(appearance);
  Track_Lightness = Track(appearance, "Track_Lightness", -100, 100, 10, 10, 0);
  Track_Contrast = Track(appearance, "Track_Contrast", -255, 255, 10, 25, 0);
  combo_Color = new QComboBox(appearance);
  combo_Color->setObjectName("combo_Color");
  for (const TNamedColor& color : kColors) combo_Color->addItem(QString::fromUtf8(color.Name), color.Color);
  Track_Saturation = Track(appearance, "Track_Saturation", -1, 1000, 10, 50, -1);
  Track_Sharpen = Track(appearance, "Track_Sharpen", 0, 10, 1, 1, 0);
  Track_GaussianBlur = Track(appearance, "Track_GaussianBlur", 0, 5, 1, 1, 0);
  Track_Sponge = Track(appearance, "Track_Sponge", 0, 10, 1, 3, 0);
  combo_DrawStyle = new QComboBox(appearance);
  combo_DrawStyle->setObjectName("combo_DrawStyle");
  for (const char* style : kTextStyle) combo_DrawStyle->addItem(style);
  form->addRow("&Brillo:", Track_Lightness);
  form->addRow("&Contraste:", Track_Contrast);
  form->addRow("C&olor:", combo_Color);
  form->addRow("&Saturación:", Track_Saturation);
  form->addRow("&Nitidez:", Track_Sharpen);
  form->addRow("&Nublar:", Track_GaussianBlur);
  form->addRow("&Esponjar:", Track_Sponge);
  form->addRow("Es&tilo:", combo_DrawStyle);
  pages_->addWidget(appearance);

  auto* properties = new QWidget(pages_);
  auto* properties_layout = new QVBoxLayout(properties);
  CheckListBox1 = new QListWidget(properties);
  CheckListBox1->setObjectName("CheckListBox1");
  for (const char* name : kTradeName) {
    auto* item = new QListWidgetItem(QString::fromLatin1(name), CheckListBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  properties_layout->addWidget(CheckListBox1);
  pages_->addWidget(properties);

  auto* advanced = new QWidget(pages_);
  auto* advanced_layout = new QVBoxLayout(advanced);
  const auto number_edit = [this](QWidget* parent, const char* name, const QString& start) {
    auto* edit = new QLineEdit(start, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->installEventFilter(this);
    return edit;
  };
  auto* rotation = new QGroupBox("&Rotación", advanced);
  auto* rotation_form = new QFormLayout(rotation);
  edit_Rotation_Angle = number_edit(rotation, "edit_Rotation_Angle", "0");
  edit_Rotation_X = number_edit(rotation, "edit_Rotation_X", "-1");
  edit_Rotation_Y = number_edit(rotation, "edit_Rotation_Y", "-1");
  rotation_form->addRow("&Angulo:", edit_Rotation_Angle);
  rotation_form->addRow("&Eje X :", edit_Rotation_X);
  rotation_form->addRow("Ej&e Y:", edit_Rotation_Y);
  auto* wave = new QGroupBox("&Ondular", advanced);
  auto* wave_form = new QFormLayout(wave);
  edit_Wave_Ratio = number_edit(wave, "edit_Wave_Ratio", "0");
  edit_Wave_XDiv = number_edit(wave, "edit_Wave_XDiv", "0");
  edit_Wave_YDiv = number_edit(wave, "edit_Wave_YDiv", "0");
  checkbox_Wave_Wrap = new QCheckBox("E&nvolver", wave);
  checkbox_Wave_Wrap->setObjectName("checkbox_Wave_Wrap");
  wave_form->addRow("&Radio:", edit_Wave_Ratio);
  wave_form->addRow("&Eje X:", edit_Wave_XDiv);
  wave_form->addRow("Ej&e Y:", edit_Wave_YDiv);
  wave_form->addRow(checkbox_Wave_Wrap);
  advanced_layout->addWidget(rotation);
  advanced_layout->addWidget(wave);
  pages_->addWidget(advanced);

  B_Cargar = new QPushButton("&Cargar", this);
  B_Cargar->setObjectName("B_Cargar");
  B_Borrar = new QPushButton("B&orrar", this);
  B_Borrar->setObjectName("B_Borrar");
  B_Defecto = new QPushButton("&Valores Defecto", this);
  B_Defecto->setObjectName("B_Defecto");
  B_Aceptar = new QPushButton("&Aceptar", this);
  B_Aceptar->setObjectName("B_Aceptar");
  // Push buttons in a dialog are auto-default, so Enter in a number edit would click one of them;
  // this turns that off.
  for (QPushButton* button : {B_Cargar, B_Borrar, B_Defecto, B_Aceptar}) button->setAutoDefault(false);

  auto* options = new QVBoxLayout;
  options->addLayout(group_row);
  options->addWidget(pages_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(panel, 1);
  top->addLayout(options);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(B_Cargar);
  buttons->addWidget(B_Borrar);
  buttons->addWidget(B_Defecto);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);

  // Connected last, since WriteOptions reads every option control and all of them must exist by
  // then. The start values set above therefore cause no writes.
  for (QSlider* track : Tracks()) connect(track, &QSlider::valueChanged, this, [this] { WriteOptions(); });
  for (QLineEdit* edit : Edits()) connect(edit, &QLineEdit::textChanged, this, [this] { WriteOptions(); });
  connect(combo_Color, &QComboBox::currentIndexChanged, this, [this] { WriteOptions(); });
  connect(combo_DrawStyle, &QComboBox::currentIndexChanged, this, [this] { WriteOptions(); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { WriteOptions(); });
  connect(checkbox_Wave_Wrap, &QCheckBox::toggled, this, [this] { WriteOptions(); });
  // LoadFile reports failure by throwing, and Qt does not support exceptions passing through its
  // signal delivery, so this click goes through RunHandler.
  connect(B_Cargar, &QPushButton::clicked, this, [this] { RunHandler([this] { CargarClick(); }); });
  connect(B_Borrar, &QPushButton::clicked, this, [this] { BorrarClick(); });
  connect(B_Defecto, &QPushButton::clicked, this, [this] { DefectoClick(); });
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  // Created with the normal draw style, nothing to edit yet.
  Imagen->SetOptions(TImagerOptions());
  PictureShown(false);
}

std::array<QSlider*, 6> TImageLoadForm::Tracks() const {
  return {Track_Lightness, Track_Contrast, Track_Saturation, Track_Sharpen, Track_GaussianBlur, Track_Sponge};
}

// InitValores lists its numbers in this same order, and eventFilter uses the position to pick the
// entry of kEditRanges.
std::array<QLineEdit*, 6> TImageLoadForm::Edits() const {
  return {edit_Rotation_Angle, edit_Rotation_X, edit_Rotation_Y, edit_Wave_Ratio, edit_Wave_XDiv, edit_Wave_YDiv};
}

const std::vector<uint8_t>& TImageLoadForm::Picture() const { return Imagen->Bytes(); }

const TImagerOptions& TImageLoadForm::Options() const { return Imagen->Options(); }

void TImageLoadForm::LoadProperties(const TKelvoImager& source, TKelvoImager& target) {
  target.SetOptions(source.Options());
}

void TImageLoadForm::SetPicture(const std::vector<uint8_t>& bytes) {
  Imagen->SetPicture(bytes, ActualExtension.toStdString());
  PictureShown(!Imagen->Picture().isNull());
  if (!Imagen->Picture().isNull()) InitValores();
}

// An empty source changes nothing, so the editor keeps what it had. The options are copied before
// InitValores, which fills the controls from the imager.
void TImageLoadForm::SetImager(const TKelvoImager& source) {
  if (source.Empty()) return;
  Imagen->SetPicture(source.Bytes(), source.Extension());
  LoadProperties(source, *Imagen);
  PictureShown(true);
  InitValores();
}

// B_Cargar and B_Aceptar are left alone, so without a picture the user can still load one, or
// accept and so give the caller an empty picture.
void TImageLoadForm::PictureShown(bool shown) {
  B_Borrar->setEnabled(shown);
  B_Defecto->setEnabled(shown);
  LabelImagen->setVisible(!shown);
  ActivateControl(shown);
}

void TImageLoadForm::ActivateControl(bool on) {
  for (QToolButton* group : {B_Apariencia, B_Propiedades, B_Avanzados}) group->setEnabled(on);
  for (QSlider* track : Tracks()) track->setEnabled(on);
  for (QLineEdit* edit : Edits()) edit->setEnabled(on);
  for (QWidget* control : std::initializer_list<QWidget*>{combo_Color, combo_DrawStyle, CheckListBox1, checkbox_Wave_Wrap})
    control->setEnabled(on);
}

// Gathers the options into a TValues and hands it to SetValues. That ends in WriteOptions, so
// showing the options also rewrites them from the controls.
void TImageLoadForm::InitValores() {
  const TImagerOptions& o = Imagen->Options();
  TValues values;
  values.Tracks = {o.Lightness, o.Contrast, o.Saturation, o.Sharpen, o.GaussianBlur, o.Sponge};
  values.Color = 0;
  if (o.Color.isValid()) {
    const int found = combo_Color->findData(o.Color);
    values.Color = found >= 0 ? found : 0;
  }
  values.DrawStyle = static_cast<int>(o.DrawStyle);
  // The order is that of kTradeName, which the check list and WriteOptions share.
  values.Checks = {o.Embossed, o.GrayScale, o.HorizontallyFlipped, o.Inverted, o.VerticallyFlipped};
  const int numbers[6] = {o.RotationAngle, o.RotationCenterX, o.RotationCenterY, o.WaveRatio, o.WaveXDiv, o.WaveYDiv};
  for (size_t i = 0; i < 6; ++i) values.Edits[i] = QString::number(numbers[i]);
  values.Wrap = o.WaveWrap;
  // The controls show the options; a colour outside the list stays.
  const TImagerOptions kept = o;
  // The reference o points at the imager's own options, which this call overwrites, hence the
  // copy. For a colour of RGB 10, 20, 30 the combo goes to entry 0 and WriteOptions stores an
  // invalid colour; the block below then puts the kept one back.
  SetValues(values);
  if (kept.Color.isValid() && values.Color == 0) {
    TImagerOptions options = Imagen->Options();
    options.Color = kept.Color;
    Imagen->SetOptions(options);
  }
}

TImageLoadForm::TValues TImageLoadForm::Values() const {
  TValues values;
  const auto tracks = Tracks();
  for (size_t i = 0; i < tracks.size(); ++i) values.Tracks[i] = tracks[i]->value();
  values.Color = combo_Color->currentIndex();
  values.DrawStyle = combo_DrawStyle->currentIndex();
  for (int i = 0; i < 5; ++i) values.Checks[static_cast<size_t>(i)] = CheckListBox1->item(i)->checkState() == Qt::Checked;
  const auto edits = Edits();
  for (size_t i = 0; i < edits.size(); ++i) values.Edits[i] = edits[i]->text();
  values.Wrap = checkbox_Wave_Wrap->isChecked();
  return values;
}

// Each control set would otherwise trigger a WriteOptions with a mix of old and new values. The
// flag holds those back and the call at the end does the one write. That call is needed even when
// no control changes, because then no signal comes.
void TImageLoadForm::SetValues(const TValues& values) {
  loading_ = true;
  const auto tracks = Tracks();
  for (size_t i = 0; i < tracks.size(); ++i) tracks[i]->setValue(values.Tracks[i]);
  combo_Color->setCurrentIndex(values.Color);
  combo_DrawStyle->setCurrentIndex(values.DrawStyle);
  for (int i = 0; i < 5; ++i)
    CheckListBox1->item(i)->setCheckState(values.Checks[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  const auto edits = Edits();
  for (size_t i = 0; i < edits.size(); ++i) edits[i]->setText(values.Edits[i]);
  checkbox_Wave_Wrap->setChecked(values.Wrap);
  loading_ = false;
  WriteOptions();
}

void TImageLoadForm::WriteOptions() {
  if (loading_) return;
  TImagerOptions o;
  o.Lightness = Track_Lightness->value();
  o.Contrast = Track_Contrast->value();
  o.Color = combo_Color->currentData().value<QColor>();
  o.Saturation = Track_Saturation->value();
  o.Sharpen = Track_Sharpen->value();
  o.GaussianBlur = Track_GaussianBlur->value();
  o.Sponge = Track_Sponge->value();
  // The index is -1 when nothing is selected; the clamp turns that into 0, the normal style.
  o.DrawStyle = static_cast<TImagerDrawStyle>(std::clamp(combo_DrawStyle->currentIndex(), 0, 4));
  const auto checked = [this](int i) { return CheckListBox1->item(i)->checkState() == Qt::Checked; };
  o.Embossed = checked(0);
  o.GrayScale = checked(1);
  o.HorizontallyFlipped = checked(2);
  o.Inverted = checked(3);
  o.VerticallyFlipped = checked(4);
  o.RotationAngle = ReadNumber(edit_Rotation_Angle->text());
  o.RotationCenterX = ReadNumber(edit_Rotation_X->text());
  o.RotationCenterY = ReadNumber(edit_Rotation_Y->text());
  o.WaveRatio = ReadNumber(edit_Wave_Ratio->text());
  o.WaveXDiv = ReadNumber(edit_Wave_XDiv->text());
  o.WaveYDiv = ReadNumber(edit_Wave_YDiv->text());
  o.WaveWrap = checkbox_Wave_Wrap->isChecked();
  Imagen->SetOptions(o);
}

void TImageLoadForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows leave the record alone. If SetImager ran before the dialog opened, the defaults
  // are that control's options as the controls showed them, not the values set in the constructor.
  if (!defaults_) defaults_ = Values();  // the first show's state
}

// SetValues restores and writes everything; the colour is then set to none even if the first show
// had one. ActivateControl enables the draw style too, so DesactivarEstilo has to be applied after
// it. Before the first show there is no record, and only the colour is reset.
void TImageLoadForm::DefectoClick() {
  if (defaults_) SetValues(*defaults_);
  combo_Color->setCurrentIndex(0);
  ActivateControl(true);
  if (DesactivarEstilo) combo_DrawStyle->setEnabled(false);
}

// A cancelled choice (empty name) and a name that does not exist both end quietly; the error is
// kept for files that exist but cannot be opened or decoded.
void TImageLoadForm::CargarClick() {
  const QString file = Chooser() ? Chooser()(this, FileFilter())
                                 : QFileDialog::getOpenFileName(this, windowTitle(), QString(), FileFilter(), nullptr,
                                                                QFileDialog::DontUseNativeDialog);
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  LoadFile(file);
}

// Both checks come before any member changes, so a failed load leaves picture and extension as
// they were. QImage only tests that the data decodes; the imager receives the file's own bytes.
void TImageLoadForm::LoadFile(const QString& file_name) {
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) throw ErrorMessages(kNoCargada);
  const QByteArray data = file.readAll();
  if (QImage::fromData(data).isNull()) throw ErrorMessages(kNoCargada);
  // Only the part after the last dot is taken, in its own case: "foto.v2.PNG" gives ".PNG".
  ActualExtension = "." + QFileInfo(file_name).suffix();
  Imagen->SetPicture(std::vector<uint8_t>(data.begin(), data.end()), ActualExtension.toStdString());
  PictureShown(true);
}

void TImageLoadForm::BorrarClick() {
  Imagen->Clear();
  PictureShown(false);
}

bool TImageLoadForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto edits = Edits();
  const auto found = std::find(edits.begin(), edits.end(), watched);
  if (found == edits.end()) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  QLineEdit* edit = *found;
  if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
    // The up-down: a step within the range; the angle goes round.
    const TRange& range = kEditRanges[found - edits.begin()];
    int value = ReadNumber(edit->text()) + (key->key() == Qt::Key_Up ? range.Step : -range.Step);
    // The angle runs from 0 to 350 in steps of 10: Up at 350 gives 360, which becomes 0, and Down
    // at 0 gives -10, which becomes 350.
    if (range.Wraps) {
      if (value > range.Max) value = range.Min;
      if (value < range.Min) value = range.Max;
    }
    // The other edits stop at their limits: Down at -1 in edit_Rotation_X gives -2, clamped back
    // to -1. Changing the text raises textChanged, so the options follow at once.
    edit->setText(QString::number(std::clamp(value, range.Min, range.Max)));
    return true;
  }
  const QString text = key->text();
  // Returning false passes the key on to the edit. Keys such as Left have no text, and Ctrl
  // combinations such as paste give a control character, so they keep working.
  if (key->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint()) return false;
  // Only digits and '-' are typed.
  return !(text.size() == 1 && (text.at(0).isDigit() || text.at(0) == '-'));
}
