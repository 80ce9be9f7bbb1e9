// The program's two list boxes. Both draw their items themselves: a selected
// item on the highlight colour in the highlight-text colour, others on the
// base colour, and never a focus rectangle. TKelvoList also always shows its
// vertical scroll bar (disabled while everything fits) and never a
// horizontal one.
#pragma once

#include <QListWidget>

class TKelvoListFocus : public QListWidget {
  Q_OBJECT

 public:
  explicit TKelvoListFocus(QWidget* parent = nullptr);
};

class TKelvoList : public TKelvoListFocus {
  Q_OBJECT

 public:
  explicit TKelvoList(QWidget* parent = nullptr);
};
