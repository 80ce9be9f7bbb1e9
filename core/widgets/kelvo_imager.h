// TKelvoImager: the picture control of master screens. It keeps the
// picture's bytes and their extension (".Bmp", ".jpg") as stored, shows them
// stretched to its size or at their own size, and tells a double click
// (which opens the picture editor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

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

  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);

 signals:
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::vector<uint8_t> bytes_;
  std::string extension_;
  QImage image_;
  bool stretch_ = false;
};
