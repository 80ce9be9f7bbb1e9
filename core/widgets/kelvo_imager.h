// TKelvoImager: the picture control of master screens. It keeps the
// picture's bytes and their extension (".Bmp", ".jpg") as stored, draws them
// through its display options (TImagerOptions: effects and draw style), and
// tells a double click (which opens the picture editor). The drawn picture
// is made once per (options, size) and kept until one of them changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "core/widgets/imager_options.h"

class TKelvoImager : public QWidget {
  Q_OBJECT

 public:
  explicit TKelvoImager(QWidget* parent = nullptr);

  // Takes the bytes; answers whether they are a picture Qt reads. Bytes
  // that are not are still kept (nothing stored is lost), but nothing is
  // shown.
  bool SetPicture(const std::vector<uint8_t>& bytes, const std::string& extension);
  void Clear();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const std::string& Extension() const { return extension_; }
  bool Empty() const { return bytes_.empty(); }
  // The decoded picture (null when none).
  const QImage& Picture() const { return image_; }

  // The draw style is stretch (else normal).
  bool Stretch() const { return options_.DrawStyle == TImagerDrawStyle::dsStretch; }
  void SetStretch(bool stretch);

  const TImagerOptions& Options() const { return options_; }
  void SetOptions(const TImagerOptions& options);
  // The picture as drawn at the control's present size (made when needed).
  const QImage& Drawn();

 signals:
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::vector<uint8_t> bytes_;
  std::string extension_;
  QImage image_;
  TImagerOptions options_;
  // The drawn picture and what it was made for.
  QImage drawn_;
  TImagerOptions drawn_options_;
  QSize drawn_size_;
  bool drawn_valid_ = false;
};
