/*
 * Formats an amount within the control's own number range and hands the text to its SetText.
 */
#include "core/widgets/control_access.h"

#include "core/pascal_format.h"

void TControlAccess::SetAmount(Currency value, bool percent) {
  // Built once, for controls that give no range.
  static const TKelvoNumberObject kDefaultRange;
  const TKelvoNumberObject* range = NumberRange();
  std::string text = NumberDisplayText(value, range != nullptr ? *range : kDefaultRange, Numero, false, "",
                                       FormatSettings());
  if (percent) text += "%";
  SetText(text);
}
