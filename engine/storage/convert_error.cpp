/*
 * Expands the %s and %% marks of a message template in one left-to-right pass and throws the
 * result as EConvertError.
 */
#include "engine/storage/convert_error.h"

namespace nuxtor {

void ConvertErrorFmt(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string message;
  auto next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's') {
        // A %s with no argument left adds nothing.
        if (next != arguments.end()) message += *next++;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        message += '%';
        ++i;
        continue;
      }
    }
    message += format[i];
  }
  throw EConvertError(message);
}

}  // namespace nuxtor
