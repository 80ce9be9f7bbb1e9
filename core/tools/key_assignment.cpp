/*
 * Keeps which button sits on which of the keys F2 to F12, along with the texts shown for both.
 * Init loads the stored bindings, Drop and ClickCheck change them, and ComponentsByKey gives the
 * result to store. buttons_ and list_texts_ run in parallel, so an index into one serves the
 * other; keys_ holds F2 at index 0.
 */
#include "core/tools/key_assignment.h"

#include "core/kelvo_library.h"
#include "core/widgets/eform.h"

namespace {

QString WithoutAmpersand(const QString& text) { return QString::fromStdString(SinAmpersand(text.toStdString(), false)); }

}  // namespace

TKeyAssignment::TKeyAssignment(std::vector<TKeyButton> buttons) : buttons_(std::move(buttons)) {
  for (const TKeyButton& button : buttons_) list_texts_.push_back(WithoutAmpersand(button.caption));
  for (int number = 2; number <= 12; ++number) At(number).text = FreeText(number);
}

QString TKeyAssignment::FreeText(int key_number) { return QString("F%1-Libre").arg(key_number); }

void TKeyAssignment::Init(const std::vector<TFunctionKeyAssignment>& bindings) {
  for (const TFunctionKeyAssignment& binding : bindings) {
    // Other numbers are skipped, as At would throw for them.
    if (binding.key_number < 2 || binding.key_number > 12) continue;
    Key& key = At(binding.key_number);
    key.checked = true;
    key.button = -1;
    const QString name = QString::fromStdString(binding.component);
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i].name == name) {
        key.button = static_cast<int>(i);
        key.text = WithoutAmpersand(buttons_[i].caption);
        break;
      }
    }
  }
}

void TKeyAssignment::Free(int key_number) {
  Key& key = At(key_number);
  key.checked = false;
  key.button = -1;
  key.text = FreeText(key_number);
}

void TKeyAssignment::LosePrefix(int button) {
  TKeyButton& former = buttons_.at(static_cast<size_t>(button));
  // Changes the caption as well as the list text, since Drop builds its text from the caption.
  former.caption = SinRaya(former.caption);
  list_texts_.at(static_cast<size_t>(button)) = WithoutAmpersand(former.caption);
}

void TKeyAssignment::Drop(int button, int key_number) {
  const bool on_key = key_number >= 2 && key_number <= 12 && button >= 0 &&
                      static_cast<size_t>(button) < buttons_.size();
  if (on_key) {
    // A button sits on one key at most: dropping the button of F3 on F5 first turns F3 into
    // "F3-Libre". Dropped on its own key, it frees the target here and is not treated as displaced
    // below.
    for (int number = 2; number <= 12; ++number) {
      if (At(number).button == button) Free(number);
    }
    Key& target = At(key_number);
    if (target.button >= 0) LosePrefix(target.button);
    const QString text = QString("F%1-").arg(key_number) +
                         WithoutAmpersand(SinRaya(buttons_[static_cast<size_t>(button)].caption));
    target.button = button;
    target.text = text;
    target.checked = true;
    list_texts_[static_cast<size_t>(button)] = text;
  }
  // Runs for a drop outside the keys too, and clears the boxes Init left checked without a button.
  for (Key& key : keys_) {
    if (key.checked && key.button < 0) key.checked = false;
  }
}

void TKeyAssignment::ClickCheck(int key_number, bool checked_now) {
  if (key_number < 2 || key_number > 12) return;
  Key& key = At(key_number);
  if (checked_now) {
    if (key.button < 0) key.checked = false;  // a key is bound only by dropping a button on it
    return;
  }
  if (key.button >= 0) LosePrefix(key.button);
  Free(key_number);
}

std::vector<std::string> TKeyAssignment::ComponentsByKey() const {
  std::vector<std::string> components(13);
  for (int number = 2; number <= 12; ++number) {
    const Key& key = keys_[static_cast<size_t>(number - 2)];
    // The text must hold a dash as well, so a key whose text has none is left out even with a
    // button on it.
    if (key.checked && key.button >= 0 && key.text.contains(u'-')) {
      components[static_cast<size_t>(number)] = buttons_[static_cast<size_t>(key.button)].name.toStdString();
    }
  }
  return components;
}
