// The customer screen's rules that need no display: the code a new customer
// is saved under, a taxpayer-lookup result, the default-price names and
// the currency indexes kept as texts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The widest customer code the table keeps.
inline constexpr int kCustomerCodeSize = 30;

// The code a new customer typed as `typed` is saved under (without
// automatic codes): with `fill`, the typed code without the leading zeros
// its edit added, zero-filled to `length` − prefix length, after the
// branch prefix; else prefix + typed. None when the result is longer than
// kCustomerCodeSize (the field would cut it).
std::optional<std::string> CustomerCodeForSave(const std::string& typed, const std::string& prefix, bool fill,
                                               int length);
// "El código " + code + " excede la longitud permitida."
std::string CodigoExcedeText(const std::string& code);

// A taxpayer-lookup result: tab-separated fields; 1 the tax id, 2 the name,
// 3 the VAT withholding rate, 4 the detailed description; a fifth field
// holding "retención" (in any case) marks a special taxpayer. An absent
// field is empty.
struct TRifTercero {
  std::string Rif, Descripcion, Retencion, Detallada;
  bool Especial = false;
};
TRifTercero ParseRifTercero(std::string_view text);

// The items of the default-price list: the non-blank price names in price
// order ("Precio 1" alone when all six are blank).
std::vector<std::string> PreciosDeVenta(const std::array<std::string, 6>& names);

// An index kept as text: its number, 0 when it is not one.
int IndexFromText(const std::string& text);
