// Texts put into filter expressions. A text (a code, a document number, a
// lot) enters a filter only as a literal made here: between single quotes,
// each embedded "'" doubled, so a product "AB'1" neither ends the literal
// early nor changes the expression around it.
#pragma once

#include <string>
#include <string_view>

// "'" + text with every "'" doubled + "'": FilterLiteral("AB'1") is 'AB''1'.
std::string FilterLiteral(std::string_view text);
