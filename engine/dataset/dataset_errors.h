// The texts of the dataset layer's errors, the silent abort and the
// application's exception hook.
//
// Errors of the dataset layer are EDatabaseError (engine errors are its
// descendant ENUXTOREngineError); EAbort ends an operation silently: the
// application's handler ignores it.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/storage/engine_error.h"

namespace nuxtor {

class TComponent;
// The engine's silent abort (engine/storage/engine_error.h).
class EAbort;

// Raises EAbort.
[[noreturn]] void Abort();

inline constexpr std::string_view kDataSetClosedText = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view kDataSetOpenText = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kDataSetEmptyText = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view kDataSetReadOnlyText = "Cannot modify a read-only dataset";
inline constexpr std::string_view kNotEditingText = "Dataset not in edit or insert mode";
inline constexpr std::string_view kRecordNotFoundText = "Record not found";
inline constexpr std::string_view kCircularDataLinkText = "Circular datalinks are not allowed";
inline constexpr std::string_view kFieldNotFoundText = "Field '%s' not found";
inline constexpr std::string_view kFieldRequiredText = "Field '%s' must have a value";
inline constexpr std::string_view kFieldReadOnlyText = "Field '%s' cannot be modified";
inline constexpr std::string_view kNotIndexFieldText = "Field '%s' is not in the current index";
inline constexpr std::string_view kFieldAccessText = "Cannot access field '%s' as type %s";
inline constexpr std::string_view kDuplicateFieldText = "Duplicate field name '%s'";
inline constexpr std::string_view kFieldCharacterText = "Field '%s' cannot hold the character '%s'";
inline constexpr std::string_view kInvalidIntegerText = "'%s' is not a valid integer value for field '%s'";
inline constexpr std::string_view kInvalidFloatText = "'%s' is not a valid floating point value for field '%s'";
inline constexpr std::string_view kInvalidBoolText = "'%s' is not a valid boolean value for field '%s'";
inline constexpr std::string_view kFieldRangeText = "%s is not a valid value for field '%s'. The allowed range is %s to %s";

// `format` with each "%s", left to right, replaced by the next argument.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> arguments);

// Raises EDatabaseError with the formatted text, led by "<name>: " when
// `component` is given and named.
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string_view> arguments,
                                   const TComponent* component = nullptr);

// What the application does with an exception that a dataset could not pass
// on (a destructor's notification, a handler of its own): the default writes
// its text to standard error; EAbort is always ignored.
using TApplicationExceptionHandler = std::function<void(const std::exception& error)>;
// Installs `handler` (an empty one restores the default) and returns the
// previous one.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
// Hands the exception being handled to the application's handler.
// REQUIRES: called inside a catch block.
void HandleApplicationException();

}  // namespace nuxtor
