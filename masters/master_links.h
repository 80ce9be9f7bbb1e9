// Mail and web links on the master window's edits: which texts become links,
// and the address the link opens.
#pragma once

#include <string>
#include <string_view>

enum class TLinkKind { None, Web, Mail };

// Web when the text holds "WWW." (any case), mail when it holds "@" and ".".
TLinkKind ClassifyLinkText(std::string_view text);

// The address to open: "mailto:" + the address in lower case for mail;
// for the web, "http://" + the text unless it already names a scheme, with
// its case kept (paths are case-sensitive on many servers).
std::string LinkTarget(std::string_view text, TLinkKind kind);
