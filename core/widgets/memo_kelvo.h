// TMemoKelvo: the program's memo. Enter inserts line breaks while it has the
// focus. Without a vertical scroll bar it does not scroll by itself, so an
// edit that would push text past the last visible line is refused; with
// MaxLineas above 0 it holds at most that many lines.
#pragma once

#include <cstdint>

#include <QPlainTextEdit>

class TMemoKelvo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemoKelvo(QWidget* parent = nullptr);

  int32_t MaxLineas = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Whether the text fits: within MaxLineas and, without a scroll bar,
  // within the visible lines.
  bool Fits() const;
};
