// The inventory filter as a worksheet asks it: the filter window of the
// report launchers implements this when it lands and is reached through
// the window factory; until then no filter exists and every product
// passes.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {
class TNUXTORTable;
}

class IWorksheetFilter {
 public:
  virtual ~IWorksheetFilter() = default;
  // Whether the current product passes every active filter and the range;
  // sets `stop` when the record lies past the range.
  virtual bool VerifyParameters(nuxtor::TNUXTORTable& products, bool& stop, int32_t warehouse) = 0;
  // The range's ends in the worksheet's order (Edit_Desde, Edit_Hasta).
  virtual std::string Desde() const = 0;
  virtual std::string Hasta() const = 0;
  // The worksheet's reference title is hidden (LocalHideReferencia).
  virtual void SetHideReferencia(bool hide) = 0;
};
