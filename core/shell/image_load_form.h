// TImageLoadForm, the picture editor ("Editor de Imagenes"): loads a
// picture file for a picture control and sets how it is drawn (the
// TImagerOptions of its TKelvoImager). The controls only move values to and
// from the editor imager's options; the picture is kept as the file's own
// bytes. The label "I m a g e n" shows exactly while there is no picture.
//
// Callers: give the picture (SetPicture) or a whole control's picture and
// options (SetImager), run it modally, and on OK take Picture(), Options()
// (or LoadProperties back to their control) and ActualExtension. Cancel
// leaves the caller's control as it was: nothing is written back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/widgets/imager_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class TKelvoImager;

class TImageLoadForm : public QDialog {
  Q_OBJECT

 public:
  explicit TImageLoadForm(QWidget* parent = nullptr);

  // The picture file chooser (parent, filter); empty when none was chosen.
  // Tests answer it.
  using TFileChooser = std::function<QString(QWidget*, const QString&)>;
  static void SetFileChooser(TFileChooser chooser);
  // "Imágenes (*.bmp *.jpg *.gif *.ico *.png)", matched without case.
  static QString FileFilter();

  // The caller's picture (empty: none), with the editor's own options.
  void SetPicture(const std::vector<uint8_t>& bytes);
  // A control's picture and options.
  void SetImager(const TKelvoImager& source);
  // The picture after OK (empty when it was removed) and its options.
  const std::vector<uint8_t>& Picture() const;
  const TImagerOptions& Options() const;
  // Every drawing option of `source` into `target` (not the picture).
  static void LoadProperties(const TKelvoImager& source, TKelvoImager& target);
  // Loads the picture file `file_name`; raises "La imagen no puede ser
  // cargada" when it cannot be read as a picture (the picture stays).
  void LoadFile(const QString& file_name);
  // "&Cargar": the chooser, then LoadFile.
  void CargarClick();
  // "B&orrar": no picture.
  void BorrarClick();
  // "&Valores Defecto": the controls as at the first show, no colour.
  void DefectoClick();
  // Every control from the imager's options.
  void InitValores();
  // Enables or disables the group buttons and the option controls.
  void ActivateControl(bool on);

  QString ActualExtension;         // extension of the last loaded file, with its dot
  bool DesactivarEstilo = false;   // the draw style stays disabled after the defaults
  TKelvoImager* Imagen = nullptr;  // the picture
  QLabel* LabelImagen = nullptr;   // "I m a g e n"
  QPushButton *B_Cargar = nullptr, *B_Borrar = nullptr, *B_Aceptar = nullptr, *B_Defecto = nullptr;
  QToolButton *B_Apariencia = nullptr, *B_Propiedades = nullptr, *B_Avanzados = nullptr;
  QSlider *Track_Lightness = nullptr, *Track_Contrast = nullptr, *Track_Saturation = nullptr,
          *Track_Sharpen = nullptr, *Track_GaussianBlur = nullptr, *Track_Sponge = nullptr;
  QComboBox *combo_Color = nullptr, *combo_DrawStyle = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QLineEdit *edit_Rotation_Angle = nullptr, *edit_Rotation_X = nullptr, *edit_Rotation_Y = nullptr,
            *edit_Wave_Ratio = nullptr, *edit_Wave_XDiv = nullptr, *edit_Wave_YDiv = nullptr;
  QCheckBox* checkbox_Wave_Wrap = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The controls' values (the first show's, for "&Valores Defecto").
  struct TValues {
    std::array<int, 6> Tracks{};
    int Color = 0;
    int DrawStyle = 0;
    std::array<bool, 5> Checks{};
    std::array<QString, 6> Edits;
    bool Wrap = false;
  };
  TValues Values() const;
  void SetValues(const TValues& values);
  std::array<QSlider*, 6> Tracks() const;
  std::array<QLineEdit*, 6> Edits() const;
  // The options from the controls (each control's change writes its own).
  void WriteOptions();
  void PictureShown(bool shown);

  std::optional<TValues> defaults_;
  bool loading_ = false;  // controls being set: no option writes
  QStackedWidget* pages_ = nullptr;
};
