// The engine's table of error codes: constant names and English message
// texts, and the building of a message from an error context.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/error_context.h"

namespace nuxtor {

// Longest message handed out; longer texts are cut.
inline constexpr size_t kMaxErrorStringLength = 254;

// Text for a code without a message of its own.
inline constexpr std::string_view kUnknownErrorText = "An unknown error occurred";

// Context fields that fill the placeholders of a message, in order.
enum class TErrorField : uint8_t {
  RemoteName, UserName, DatabaseName, TableName, FieldName, IndexName, Message,
  ProcedureName, EventName, Line, Column, OSErrorNumber
};

// The message of `code` with its "%s" and "%u" placeholders filled from
// `context`, cut to kMaxErrorStringLength characters; kUnknownErrorText for
// a code without a message.
std::string FormatErrorMessage(uint16_t code, const TErrorContext& context);

// The constant name of `code` ("NUXTOR_KEYVIOL"), empty for a code without one.
std::string_view ErrorConstantName(uint16_t code);

// True when `code` is in the table (with or without a message of its own).
bool IsKnownErrorCode(uint16_t code);

// Every code of the table, in ascending order.
std::vector<uint16_t> KnownErrorCodes();

}  // namespace nuxtor
