// What the key-assignment dialog does with a window's buttons and the keys
// F2 … F12, without a display: the initial bindings, a button dropped on a
// key, a key's box clicked, and the components to store per key. The dialog
// only shows this state and forwards its drag, drop and click events here.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QString>

#include "core/function_key_file.h"

struct TKeyButton {
  QString name;          // the component's Name
  QString caption;       // its caption as it is now (may start "F5-")
  bool offered = false;  // listed in ListBotones
};

class TKeyAssignment {
 public:
  struct Key {
    int button = -1;  // index into buttons(), -1 when free
    bool checked = false;
    QString text;     // "F5-Libre" or "F5-Aceptar "
  };

  explicit TKeyAssignment(std::vector<TKeyButton> buttons);

  // InitBotones: the window's bindings read from the file. A binding whose
  // component is not among the buttons leaves its key checked without a
  // button, so that it is not written back.
  void Init(const std::vector<TFunctionKeyAssignment>& bindings);
  // A ListBotones entry dropped on key F<key_number>; 0 for a drop outside
  // the keys.
  void Drop(int button, int key_number);
  // The box of F<key_number> after a click: checked or not.
  void ClickCheck(int key_number, bool checked_now);
  // Per key number (0 … 12) the Name to store, empty for a free key.
  std::vector<std::string> ComponentsByKey() const;

  const Key& key(int key_number) const { return keys_.at(static_cast<size_t>(key_number - 2)); }
  const std::vector<TKeyButton>& buttons() const { return buttons_; }
  // The ListBotones text of a button.
  const QString& ListText(int button) const { return list_texts_.at(static_cast<size_t>(button)); }

  static QString FreeText(int key_number);

 private:
  Key& At(int key_number) { return keys_.at(static_cast<size_t>(key_number - 2)); }
  void Free(int key_number);
  void LosePrefix(int button);

  std::vector<TKeyButton> buttons_;
  std::vector<QString> list_texts_;
  std::array<Key, 11> keys_;
};
