/*
 * Removes the accelerator mark first, then any blanks left at the end.
 */
#include "reports/plain_caption.h"

#include "core/kelvo_library.h"

std::string PlainCaption(const std::string& caption) {
  std::string text = SinAmpersand(caption, false);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
