/*
 * Decides whether an edit's text is a mail or web link and builds the address to open.
 * ClassifyLinkText picks the kind, and LinkTarget turns that kind and the same text into the
 * target, empty for None.
 */
#include "masters/master_links.h"

#include <cctype>

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "scheme:" at the start: letters, digits, '+', '-', '.' before "://".
bool HasScheme(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

TLinkKind ClassifyLinkText(std::string_view text) {
  const std::string lower = Lower(text);
  if (lower.find("www.") != std::string::npos) return text.find('@') != std::string_view::npos ? TLinkKind::Mail : TLinkKind::Web;
  if (text.find('@') != std::string_view::npos && text.find('.') != std::string_view::npos) return TLinkKind::Mail;
  return TLinkKind::None;
}

std::string LinkTarget(std::string_view text, TLinkKind kind) {
  switch (kind) {
    case TLinkKind::Mail: return "mailto:" + Lower(text);
    case TLinkKind::Web: return HasScheme(text) ? std::string(text) : "http://" + std::string(text);
    case TLinkKind::None: break;
  }
  return {};
}
