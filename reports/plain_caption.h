// A caption as the report dialogs show it beside a text of their own: the
// accelerator mark removed (SinAmpersand) and no trailing blank.
#pragma once

#include <string>

std::string PlainCaption(const std::string& caption);
