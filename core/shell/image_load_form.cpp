#include "core/shell/image_load_form.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/shell/app_exception.h"
#include "core/widgets/image_loader.h"

namespace {

constexpr const char* kNoCargada = "La imagen no puede ser cargada";

}  // namespace

TImageLoadForm::TImageLoadForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImageLoadForm");
  setWindowTitle("Editor de Imagenes");
  Imagen = new QLabel(this);
  Imagen->setObjectName("Imagen");
  Imagen->setMinimumSize(240, 160);
  Imagen->setScaledContents(true);
  LabelImagen = new QLabel("I m a g e n", this);
  LabelImagen->setObjectName("LabelImagen");
  LabelImagen->setAlignment(Qt::AlignCenter);
  B_Cargar = new QPushButton("&Cargar", this);
  B_Cargar->setObjectName("B_Cargar");
  B_Borrar = new QPushButton("B&orrar", this);
  B_Borrar->setObjectName("B_Borrar");
  B_Aceptar = new QPushButton("&Aceptar", this);
  B_Aceptar->setObjectName("B_Aceptar");
  for (QPushButton* button : {B_Cargar, B_Borrar, B_Aceptar}) button->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(B_Cargar);
  buttons->addWidget(B_Borrar);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelImagen);
  layout->addWidget(Imagen);
  layout->addLayout(buttons);

  connect(B_Cargar, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, windowTitle(), QString(),
                                                      "|*.BMP||*.JPG||*.GIF||*.ICO||*.PNG");
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    RunHandler([this, &file] { LoadFile(file); });
  });
  connect(B_Borrar, &QPushButton::clicked, this, [this] { BorrarClick(); });
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  ShowPicture();
}

void TImageLoadForm::SetPicture(const std::vector<uint8_t>& bytes) {
  picture_ = bytes;
  ShowPicture();
}

void TImageLoadForm::LoadFile(const QString& file_name) {
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) throw ErrorMessages(kNoCargada);
  const QByteArray data = file.readAll();
  std::vector<uint8_t> bytes(data.begin(), data.end());
  QLabel probe;
  if (LoadImagen(probe, bytes) == 0) throw ErrorMessages(kNoCargada);
  ActualExtension = "." + QFileInfo(file_name).suffix();
  picture_ = std::move(bytes);
  ShowPicture();
}

void TImageLoadForm::BorrarClick() {
  picture_.clear();
  ShowPicture();
}

void TImageLoadForm::ShowPicture() {
  Imagen->clear();
  const bool shown = !picture_.empty() && LoadImagen(*Imagen, picture_) != 0;
  LabelImagen->setVisible(!shown);
  B_Borrar->setEnabled(shown);
}
