// The hooks through which the host replaces or observes parts of the engine.
// A hook is a pair of a client-data object and a callback; the callback gets
// the client data first. While a hook is unset the engine uses its default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/server_services.h"

namespace nuxtor {

class TDataDirectory;
class TDataCursor;
struct TFieldDefinition;
struct TParameterBlock;

// What the engine needs of a session while a host callback runs for it: the
// flag that marks the session as working inside the engine. The session
// class implements it.
class TEngineCallbackSession {
 public:
  virtual bool GetInsideEngine() const = 0;
  virtual void SetInsideEngine(bool inside) = 0;

 protected:
  ~TEngineCallbackSession() = default;
};

// Trigger types.
inline constexpr uint8_t kTriggerBeforeInsert = 0;  // record number -1
inline constexpr uint8_t kTriggerAfterInsert = 1;
inline constexpr uint8_t kTriggerBeforeUpdate = 2;
inline constexpr uint8_t kTriggerAfterUpdate = 3;
inline constexpr uint8_t kTriggerBeforeDelete = 4;
inline constexpr uint8_t kTriggerAfterDelete = 5;

// Error types of the record-change error hook.
inline constexpr uint8_t kErrorTypeAppend = 0;  // record number -1
inline constexpr uint8_t kErrorTypeModify = 1;
inline constexpr uint8_t kErrorTypeDelete = 3;

// Answers of the record-change error hook.
inline constexpr uint8_t kErrorAnswerRaise = 0;  // re-raise the exception
inline constexpr uint8_t kErrorAnswerAbort = 1;  // abort silently
inline constexpr uint8_t kErrorAnswerRetry = 2;  // retry the operation

// Most custom function definitions the engine keeps (numbered from 1), and
// the limit it passes to the host, one less.
inline constexpr uint16_t kMaxFunctionDefinitions = 1024;
inline constexpr uint16_t kFunctionDefinitionLimit = 1023;
inline constexpr size_t kMaxFunctionNameLength = 128;
inline constexpr size_t kMaxFunctionParams = 64;

struct TParamDefinition {
  uint8_t DataType = 0;  // field type code
  uint8_t SubType = 0;
};

// A custom SQL function the host offers.
struct TFunctionDefinition {
  std::string FunctionName;  // at most 128 characters
  uint8_t ResultType = 0;
  uint8_t ResultSubType = 0;
  uint8_t ParamCount = 0;    // at most 64
  std::array<TParamDefinition, kMaxFunctionParams> ParamDefinitions{};
};

// Cipher state: an opaque block allocated with std::malloc/std::calloc by
// whoever initialises it; the receiver frees it with std::free.
using TCryptoInitCallback = void (*)(void* client, const void* key, uint32_t key_size, void*& state,
                                     uint32_t& state_size);
// One 8-byte block in place.
using TCryptoBlockCallback = void (*)(void* client, void* state, void* block);
using TCryptoResetCallback = void (*)(void* client, void* state);

// Compress the whole input at `level` (0-9) into `output`.
using TCompressCallback = void (*)(void* client, const uint8_t* input, size_t input_size, int32_t level,
                                   std::vector<uint8_t>& output);
// Inflate one whole compressed stream into `output`.
using TDecompressCallback = void (*)(void* client, const uint8_t* input, size_t input_size,
                                     std::vector<uint8_t>& output);

// May replace `text`, the value of a field about to be indexed for full text.
using TTextIndexFilterCallback = void (*)(void* client, std::string_view table_name, std::string_view field_name,
                                          std::string& text);
// Decides whether `token` goes into the full-text index (`include` starts true).
using TTextIndexTokenFilterCallback = void (*)(void* client, std::string_view table_name,
                                               std::string_view field_name, std::string_view token, bool& include);

// Fills `definitions` with at most `limit` custom function definitions.
using TGetCustomFunctionsCallback = void (*)(void* client, uint16_t limit,
                                             std::vector<TFunctionDefinition>& definitions);
// Computes a custom function; leaving `result` empty (std::nullopt) makes it null.
using TCustomFunctionCallback = void (*)(void* client, std::string_view function_name, uint16_t argument_count,
                                         const TFieldDefinition* argument_fields, int32_t argument_limit,
                                         const uint8_t* argument_record, uint8_t result_type,
                                         uint8_t result_subtype, std::optional<std::vector<uint8_t>>& result);

using TTriggerCallback = void (*)(void* client, uint8_t trigger_type, TEngineCallbackSession* session,
                                  TDataDirectory* database, TDataCursor* cursor, int32_t record_number,
                                  uint8_t* record_buffer, const uint8_t* previous_record_buffer);

// Sets `answer` to kErrorAnswerRaise, kErrorAnswerAbort or kErrorAnswerRetry.
using TErrorCallback = void (*)(void* client, uint8_t error_type, TEngineCallbackSession* session,
                                TDataDirectory* database, TDataCursor* cursor, int32_t record_number,
                                uint8_t* record_buffer, const std::exception& error, uint8_t& answer);

// Server events (called only in server mode).
using TServerNotifyCallback = void (*)(void* client);
using TServerLogEventCallback = void (*)(void* client, const TDataLogRecord& record);
using TServerLogCountCallback = void (*)(void* client, int32_t& count);
using TServerLogRecordCallback = void (*)(void* client, int32_t number, TDataLogRecord& record);
using TServerConnectCallback = void (*)(void* client, bool encrypted, std::string_view client_address,
                                        void*& user_data);
using TServerReconnectCallback = void (*)(void* client, void* user_data, std::string_view client_address);
using TServerLoginCallback = void (*)(void* client, std::string_view user_name, void* user_data);
using TServerLogoutCallback = void (*)(void* client, std::string_view user_name, void* user_data);
using TServerDisconnectCallback = void (*)(void* client, void* user_data, std::string_view last_client_address);
using TServerScheduledEventCallback = void (*)(void* client, std::string_view event_name, bool& completed);
// Runs a server procedure for a client's session: parameters in, results
// out (empty at the call). What it raises is the client's error.
using TServerProcedureCallback = void (*)(void* client, TEngineCallbackSession* session,
                                          std::string_view procedure_name, const TParameterBlock& parameters,
                                          TParameterBlock& results);

// A hook: client data and callback, both null while unset.
template <typename Callback>
struct THook {
  void* Client = nullptr;
  Callback Function = nullptr;
  explicit operator bool() const { return Function != nullptr; }
};

}  // namespace nuxtor
