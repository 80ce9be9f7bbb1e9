// TImageLoadForm, the picture editor ("Editor de Imagenes"), in the part
// the company logo needs: load a picture file, remove the picture, accept.
// The picture is kept as the file's own bytes, the form the logo is stored
// in; the label "I m a g e n" shows exactly while there is no picture.
#pragma once

#include <cstdint>
#include <vector>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TImageLoadForm : public QDialog {
  Q_OBJECT

 public:
  explicit TImageLoadForm(QWidget* parent = nullptr);

  // The caller's picture (empty: none).
  void SetPicture(const std::vector<uint8_t>& bytes);
  // The picture after OK (empty when it was removed).
  const std::vector<uint8_t>& Picture() const { return picture_; }
  // Loads the picture file `file_name`; raises "La imagen no puede ser
  // cargada" when it cannot be read as a picture.
  void LoadFile(const QString& file_name);
  // "B&orrar": no picture.
  void BorrarClick();

  QString ActualExtension;  // extension of the last loaded file, with its dot
  QLabel* Imagen = nullptr;       // the picture
  QLabel* LabelImagen = nullptr;  // "I m a g e n"
  QPushButton *B_Cargar = nullptr, *B_Borrar = nullptr, *B_Aceptar = nullptr;

 private:
  void ShowPicture();
  std::vector<uint8_t> picture_;
};
