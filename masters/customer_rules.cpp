/*
 * Turns typed or looked-up text into the values the customer screen works with; each function
 * depends on its arguments alone and keeps nothing between calls.
 */
#include "masters/customer_rules.h"

#include <QString>

#include "core/whole_number.h"
#include "masters/auto_code.h"

std::optional<std::string> CustomerCodeForSave(const std::string& typed, const std::string& prefix, bool fill,
                                               int length) {
  std::string code = typed;
  if (fill) {
    // With prefix "A1", length 8 and "00042" typed, the code is cut to "42", filled to six
    // characters as "000042" and saved as "A1000042".
    std::size_t first = code.find_first_not_of('0');
    code = first == std::string::npos ? std::string() : code.substr(first);
    code = FillCodigoCeros(code, length - static_cast<int>(prefix.size()));
  }
  code = prefix + code;
  // The size is counted in bytes and includes the prefix; exactly 30 still passes.
  if (static_cast<int>(code.size()) > kCustomerCodeSize) return std::nullopt;
  return code;
}

std::string CodigoExcedeText(const std::string& code) {
  return "El código " + code + " excede la longitud permitida.";
}

TRifTercero ParseRifTercero(std::string_view text) {
  TRifTercero out;
  const QStringList fields = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split('\t');
  auto field = [&](int number) { return number <= fields.size() ? fields[number - 1].toStdString() : std::string(); };
  out.Rif = field(1);
  out.Descripcion = field(2);
  out.Retencion = field(3);
  out.Detallada = field(4);
  // The word searched for stops before the accented letter, so "Retención" and "RETENCION" both
  // match.
  out.Especial = fields.size() >= 5 && fields[4].toUpper().contains(QStringLiteral("RETENC"));
  return out;
}

std::vector<std::string> PreciosDeVenta(const std::array<std::string, 6>& names) {
  std::vector<std::string> items;
  // Blank names leave no gap, so a position in the list need not be the price's number.
  for (const std::string& name : names)
    if (!QString::fromStdString(name).trimmed().isEmpty()) items.push_back(name);
  if (items.empty()) items.push_back("Precio 1");
  return items;
}

int IndexFromText(const std::string& text) { return WholeNumber(text).value_or(0); }
