/*
 * Builds and raises the dataset layer's errors, and routes exceptions that could not be passed on
 * to one handler shared by the whole process. A mutex guards that handler while it is swapped or
 * copied. With none installed, the text goes to standard error.
 */
#include "engine/dataset/dataset_errors.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "engine/dataset/component.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {

namespace {

std::mutex handler_mutex;
TApplicationExceptionHandler application_handler;

void WriteToStandardError(const std::exception& error) { std::fprintf(stderr, "%s\n", error.what()); }

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  auto next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      // A placeholder without an argument vanishes and surplus arguments are ignored. Inserted
      // text is not scanned again, so a "%s" inside a value stays as it is.
      if (next != arguments.end()) text += *next++;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string_view> arguments,
                      const TComponent* component) {
  std::string text = FormatText(format, arguments);
  // Added after formatting, so a "%s" in the component's name is not taken for a placeholder.
  if (component != nullptr && !component->Name().empty()) text = component->Name() + ": " + text;
  throw EDatabaseError(text);
}

void Abort() { throw EAbort(); }

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex);
  return std::exchange(application_handler, std::move(handler));
}

void HandleApplicationException() {
  TApplicationExceptionHandler handler;
  {
    std::lock_guard<std::mutex> lock(handler_mutex);
    // Working on a copy lets the handler itself call SetApplicationExceptionHandler; under the
    // lock that would lock a non-recursive mutex twice.
    handler = application_handler;
  }
  try {
    // Rethrows the current exception to sort it by type; with none being handled this ends in
    // std::terminate.
    throw;
  } catch (const EAbort&) {
    // The silent abort is never shown.
  } catch (const std::exception& error) {
    if (handler) handler(error); else WriteToStandardError(error);
  } catch (...) {
    const std::runtime_error unknown("Unknown exception");
    if (handler) handler(unknown); else WriteToStandardError(unknown);
  }
}

}  // namespace nuxtor
