// The hooks of TDataEngine and their built-in defaults.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

#include "engine/storage/blowfish.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/parameter_block.h"

namespace nuxtor {

namespace {

// Encrypt and Decrypt step through a buffer in units of this many bytes, so a host's block hook is
// handed exactly eight bytes per call.
constexpr size_t kCipherBlockSize = 8;

// Marks a session as working inside the engine while a host callback runs
// and puts the flag back afterwards, also when the callback throws: it is
// cleared again only if it was clear before.
class TInsideEngineScope {
 public:
  // FWasInside takes the flag's old value in the initializer list, before the body sets it. A null
  // session is accepted and turns the whole scope into a no-op.
  explicit TInsideEngineScope(TEngineCallbackSession* session)
      : FSession(session), FWasInside(session != nullptr && session->GetInsideEngine()) {
    if (FSession != nullptr) FSession->SetInsideEngine(true);
  }
  ~TInsideEngineScope() {
    // With nested scopes only the outermost one clears the flag. If a trigger callback leads to a
    // second callback on the same session, the inner scope sees the flag already set and leaves it
    // set for the outer one.
    if (FSession != nullptr && !FWasInside) FSession->SetInsideEngine(false);
  }
  TInsideEngineScope(const TInsideEngineScope&) = delete;
  TInsideEngineScope& operator=(const TInsideEngineScope&) = delete;

 private:
  TEngineCallbackSession* FSession;
  bool FWasInside;
};

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts to unsigned char matter because std::tolower is undefined for negative values
// other than EOF, which plain char can yield for bytes above 127.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void DeflateWhole(const uint8_t* input, size_t input_size, int32_t level, std::vector<uint8_t>& output) {
  // Only the explicit levels 0 to 9 are accepted, so zlib's own -1 for its default level is
  // refused here. Compress turns this exception into an engine error.
  if (level < 0 || level > 9 || input_size > std::numeric_limits<uLong>::max()) throw std::invalid_argument("level");
  // compressBound gives the worst-case size, so compress2 cannot run out of room for valid input.
  // The call then overwrites size with the real length, and the second resize cuts the vector down
  // to it.
  uLongf size = compressBound(static_cast<uLong>(input_size));
  output.resize(size);
  if (compress2(output.data(), &size, input, static_cast<uLong>(input_size), level) != Z_OK)
    throw std::runtime_error("deflate");
  output.resize(size);
}

// One whole zlib stream; anything short of a clean end with no bytes left
// over is damage.
void InflateWhole(const uint8_t* input, size_t input_size, std::vector<uint8_t>& output,
                  size_t output_limit = std::numeric_limits<size_t>::max()) {
  // avail_in is a uInt and is filled only once, so the whole input has to fit in it.
  if (input_size > std::numeric_limits<uInt>::max()) throw std::invalid_argument("size");
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflate");
  output.clear();
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(input_size);
  size_t produced = 0;
  int result = Z_OK;
  do {
    // The buffer grows only when it is full: first to 4096 bytes, then doubling, but never past
    // the ceiling. With a limit of 5000 the sizes are 4096 and then 5001; if all 5001 bytes fill
    // up and the stream still goes on, the next pass throws.
    if (produced == output.size()) {
      // One byte of room past the limit tells a stream that ends exactly
      // there from one that goes on.
      if (produced > output_limit) {
        inflateEnd(&stream);
        throw std::length_error("inflate");
      }
      // The default limit is the largest size_t, and adding one to it would wrap to zero, so it is
      // used as it stands.
      const size_t ceiling = output_limit == std::numeric_limits<size_t>::max() ? output_limit : output_limit + 1;
      output.resize(std::min(std::max<size_t>(output.size() * 2, 4096), ceiling));
    }
    // avail_out is a uInt too, so a larger free area is offered to zlib in pieces; produced keeps
    // the total across the passes.
    const size_t room = std::min<size_t>(output.size() - produced, std::numeric_limits<uInt>::max());
    stream.next_out = output.data() + produced;
    stream.avail_out = static_cast<uInt>(room);
    // Z_OK means there is more to do. Truncated input ends the loop with Z_BUF_ERROR once zlib can
    // make no more progress, and corrupt input with Z_DATA_ERROR; neither counts as a clean end
    // below.
    result = inflate(&stream, Z_NO_FLUSH);
    produced += room - stream.avail_out;
  } while (result == Z_OK);
  const bool clean = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!clean) throw std::runtime_error("inflate");
  output.resize(produced);
}

}  // namespace

// ---- Setters ------------------------------------------------------------------

#define NUXTOR_HOOK_SETTER(Setter, Field, Callback)            \
  void TDataEngine::Setter(void* client, Callback callback) { \
    Field.Client = client;                                     \
    Field.Function = callback;                                 \
  }

// Each line expands to one setter that stores the client pointer and the function as given. The
// pointer comes back as the first argument of each call to that hook, so whatever it points to
// must outlive the hook's use. Setting a hook again replaces the previous pair.
NUXTOR_HOOK_SETTER(SetCryptoInitCallback, FCryptoInit, TCryptoInitCallback)
NUXTOR_HOOK_SETTER(SetEncryptBlockCallback, FEncryptBlock, TCryptoBlockCallback)
NUXTOR_HOOK_SETTER(SetDecryptBlockCallback, FDecryptBlock, TCryptoBlockCallback)
NUXTOR_HOOK_SETTER(SetCryptoResetCallback, FCryptoReset, TCryptoResetCallback)
NUXTOR_HOOK_SETTER(SetCompressCallback, FCompress, TCompressCallback)
NUXTOR_HOOK_SETTER(SetDecompressCallback, FDecompress, TDecompressCallback)
NUXTOR_HOOK_SETTER(SetTextIndexFilterCallback, FTextIndexFilter, TTextIndexFilterCallback)
NUXTOR_HOOK_SETTER(SetTextIndexTokenFilterCallback, FTextIndexTokenFilter, TTextIndexTokenFilterCallback)
NUXTOR_HOOK_SETTER(SetCustomFunctionCallback, FCustomFunction, TCustomFunctionCallback)
NUXTOR_HOOK_SETTER(SetGetCustomFunctionsCallback, FGetCustomFunctions, TGetCustomFunctionsCallback)
NUXTOR_HOOK_SETTER(SetTriggerCallback, FTrigger, TTriggerCallback)
NUXTOR_HOOK_SETTER(SetErrorCallback, FError, TErrorCallback)
NUXTOR_HOOK_SETTER(SetServerStartCallback, FServerStart, TServerNotifyCallback)
NUXTOR_HOOK_SETTER(SetServerStopCallback, FServerStop, TServerNotifyCallback)
NUXTOR_HOOK_SETTER(SetServerLogEventCallback, FServerLogEvent, TServerLogEventCallback)
NUXTOR_HOOK_SETTER(SetServerLogCountCallback, FServerLogCount, TServerLogCountCallback)
NUXTOR_HOOK_SETTER(SetServerLogRecordCallback, FServerLogRecord, TServerLogRecordCallback)
NUXTOR_HOOK_SETTER(SetServerConnectCallback, FServerConnect, TServerConnectCallback)
NUXTOR_HOOK_SETTER(SetServerReconnectCallback, FServerReconnect, TServerReconnectCallback)
NUXTOR_HOOK_SETTER(SetServerLoginCallback, FServerLogin, TServerLoginCallback)
NUXTOR_HOOK_SETTER(SetServerLogoutCallback, FServerLogout, TServerLogoutCallback)
NUXTOR_HOOK_SETTER(SetServerDisconnectCallback, FServerDisconnect, TServerDisconnectCallback)
NUXTOR_HOOK_SETTER(SetServerScheduledEventCallback, FServerScheduledEvent, TServerScheduledEventCallback)
NUXTOR_HOOK_SETTER(SetServerProcedureCallback, FServerProcedure, TServerProcedureCallback)

#undef NUXTOR_HOOK_SETTER

// ---- Encryption ----------------------------------------------------------------

void TDataEngine::CryptoInit(const void* key, uint32_t key_size, void*& state, uint32_t& state_size) {
  // Both outputs are cleared first, so a hook that leaves them alone yields a null state and size
  // zero instead of the caller's old values.
  state = nullptr;
  state_size = 0;
  if (FCryptoInit)
    FCryptoInit.Function(FCryptoInit.Client, key, key_size, state, state_size);
  else
    BlowfishCryptoInit(key, key_size, state, state_size);
}

// Each of the four crypto methods checks only its own hook. A host that installs its own init hook
// should install the block and reset hooks as well, or the built-in Blowfish routines receive a
// state that the host laid out.
void TDataEngine::EncryptBlock(void* state, void* block) {
  if (FEncryptBlock)
    FEncryptBlock.Function(FEncryptBlock.Client, state, block);
  else
    BlowfishEncryptBlock(state, block);
}

void TDataEngine::DecryptBlock(void* state, void* block) {
  if (FDecryptBlock)
    FDecryptBlock.Function(FDecryptBlock.Client, state, block);
  else
    BlowfishDecryptBlock(state, block);
}

// Encrypt and Decrypt reach this through TChainResetGuard at the end of each buffer, so a host's
// reset hook must bring the state back to where it stood after initialization, without releasing
// it.
void TDataEngine::CryptoReset(void* state) {
  if (FCryptoReset)
    FCryptoReset.Function(FCryptoReset.Client, state);
  else
    BlowfishCryptoReset(state);
}

namespace {

// Restarts the chain when a buffer is done, also when a host's block hook
// throws: a state left mid-chain would garble every later buffer.
class TChainResetGuard {
 public:
  TChainResetGuard(TDataEngine& engine, void* state) : FEngine(engine), FState(state) {}
  // Destructors are noexcept by default, so without noexcept(false) an exception from the reset
  // hook would end the program even on the normal path, where it is meant to reach the caller of
  // Encrypt or Decrypt.
  ~TChainResetGuard() noexcept(false) {
    // While a hook's exception unwinds, a second one from the reset hook
    // must not terminate the program; the first is the one to report.
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FEngine.CryptoReset(FState);
      } catch (...) {
      }
    } else {
      FEngine.CryptoReset(FState);
    }
  }
  TChainResetGuard(const TChainResetGuard&) = delete;
  TChainResetGuard& operator=(const TChainResetGuard&) = delete;

 private:
  TDataEngine& FEngine;
  void* FState;
  // The count is taken at construction and compared in the destructor, so only an exception raised
  // during this guard's life counts. If Encrypt runs in cleanup code while another exception is
  // unwinding, the count is 1 at both ends and the reset takes its normal path.
  int FUncaught = std::uncaught_exceptions();
};

}  // namespace

// Works in place on whole blocks, in ascending order. A size of 20 gives 20 / 8 = 2 blocks at
// offsets 0 and 8, and bytes 16 to 19 stay as they were, so callers pass a multiple of eight when
// the entire buffer must be covered.
void TDataEngine::Encrypt(void* state, void* buffer, uint32_t size) {
  TChainResetGuard reset(*this, state);
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t block = 0; block < size / kCipherBlockSize; ++block) EncryptBlock(state, bytes + block * kCipherBlockSize);
}

// Mirrors Encrypt, including the untouched tail. Since both reset the state when they finish, each
// buffer is a chain of its own and must be decrypted with the same start and size it was encrypted
// with.
void TDataEngine::Decrypt(void* state, void* buffer, uint32_t size) {
  TChainResetGuard reset(*this, state);
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t block = 0; block < size / kCipherBlockSize; ++block) DecryptBlock(state, bytes + block * kCipherBlockSize);
}

// ---- Compression -----------------------------------------------------------------

std::vector<uint8_t> TDataEngine::Compress(const uint8_t* input, size_t input_size, int32_t level) {
  std::vector<uint8_t> output;
  try {
    if (FCompress)
      FCompress.Function(FCompress.Client, input, input_size, level, output);
    else
      DeflateWhole(input, input_size, level, output);
  } catch (...) {
    // Every failure ends up here, whether a bad level, a zlib error, lack of memory or an
    // exception from the host's hook. The original exception is dropped and only the engine's code
    // is reported.
    RaiseError(NUXTOR_COMPRESS, "", "", "", "", "", "", "", "", "", 0, 0);
  }
  return output;
}

// Sets no bound on the output size; the overload with output_limit is the one for callers that
// know how large the result may be.
std::vector<uint8_t> TDataEngine::Decompress(const uint8_t* input, size_t input_size) {
  std::vector<uint8_t> output;
  try {
    if (FDecompress)
      FDecompress.Function(FDecompress.Client, input, input_size, output);
    else
      InflateWhole(input, input_size, output);
  } catch (...) {
    RaiseError(NUXTOR_UNCOMPRESS, "", "", "", "", "", "", "", "", "", 0, 0);
  }
  return output;
}

std::vector<uint8_t> TDataEngine::Decompress(const uint8_t* input, size_t input_size, size_t output_limit) {
  std::vector<uint8_t> output;
  try {
    if (FDecompress)
      FDecompress.Function(FDecompress.Client, input, input_size, output);
    else
      InflateWhole(input, input_size, output, output_limit);
  } catch (...) {
    RaiseError(NUXTOR_UNCOMPRESS, "", "", "", "", "", "", "", "", "", 0, 0);
  }
  // The host's hook is not told the limit, so its result is measured here. The built-in path needs
  // the check as well: with a limit of 100 InflateWhole offers 101 bytes, and a stream that ends
  // exactly at 101 leaves its loop without throwing.
  if (output.size() > output_limit) RaiseError(NUXTOR_UNCOMPRESS, "", "", "", "", "", "", "", "", "", 0, 0);
  return output;
}

// ---- Full-text filters ----------------------------------------------------------

std::string TDataEngine::TextIndexFilter(std::string_view table_name, std::string_view field_name,
                                         std::string_view input) {
  // The hook edits this copy in place, so the caller's input stays intact and can still be
  // returned if the hook fails halfway.
  std::string text(input);
  if (!FTextIndexFilter) return text;
  try {
    FTextIndexFilter.Function(FTextIndexFilter.Client, table_name, field_name, text);
  } catch (...) {
    // A failing host filter must not stop the indexing: index the value as it is.
    return std::string(input);
  }
  return text;
}

bool TDataEngine::TextIndexTokenFilter(std::string_view table_name, std::string_view field_name,
                                       std::string_view token) {
  // Tokens are included unless the hook says otherwise, so a hook only has to act on those it
  // wants left out.
  bool include = true;
  if (!FTextIndexTokenFilter) return include;
  try {
    FTextIndexTokenFilter.Function(FTextIndexTokenFilter.Client, table_name, field_name, token, include);
  } catch (...) {
    // Returns a fixed true instead of include, because the hook may have set include to false
    // before it threw.
    return true;
  }
  return include;
}

// ---- Custom functions -----------------------------------------------------------

void TDataEngine::GetFunctions() {
  // The old list goes first, so the engine ends up with no custom functions if the hook is missing
  // or throws. Unlike the text filters, an exception from this hook passes on to the caller.
  // Pointers handed out earlier by the two lookup methods become invalid here.
  FreeFunctions();
  if (!FGetCustomFunctions) return;
  std::vector<TFunctionDefinition> definitions;
  FGetCustomFunctions.Function(FGetCustomFunctions.Client, kFunctionDefinitionLimit, definitions);
  // The hook is told the limit but could still return more, so the surplus at the end of the list
  // is cut off. Names and parameter counts are then held to their maximums before the list is put
  // in place.
  if (definitions.size() > kFunctionDefinitionLimit) definitions.resize(kFunctionDefinitionLimit);
  for (TFunctionDefinition& definition : definitions) {
    if (definition.FunctionName.size() > kMaxFunctionNameLength) definition.FunctionName.resize(kMaxFunctionNameLength);
    if (definition.ParamCount > kMaxFunctionParams) definition.ParamCount = kMaxFunctionParams;
  }
  FFunctionDefinitions = std::move(definitions);
}

void TDataEngine::FreeFunctions() { FFunctionDefinitions.clear(); }

// Positions count from 1: position 1 is element 0, while 0 and anything past the end give null.
// The engine owns the definition, and the pointer holds only until the next GetFunctions or
// FreeFunctions.
const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(uint16_t position) const {
  if (position < 1 || position > FFunctionDefinitions.size()) return nullptr;
  return &FFunctionDefinitions[position - 1];
}

// A linear search in which the first match wins if two names differ only in case. Names were
// shortened to kMaxFunctionNameLength on loading, so a longer name finds nothing.
const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(std::string_view name) const {
  for (const TFunctionDefinition& definition : FFunctionDefinitions)
    if (SameTextIgnoringCase(definition.FunctionName, name)) return &definition;
  return nullptr;
}

std::optional<std::vector<uint8_t>> TDataEngine::CustomFunction(std::string_view function_name,
                                                                uint16_t argument_count,
                                                                const TFieldDefinition* argument_fields,
                                                                int32_t argument_limit,
                                                                const uint8_t* argument_record, uint8_t result_type,
                                                                uint8_t result_subtype) {
  // An empty optional means that no hook is set or that the hook gave no result, which differs
  // from a result holding an empty vector.
  std::optional<std::vector<uint8_t>> result;
  if (FCustomFunction)
    FCustomFunction.Function(FCustomFunction.Client, function_name, argument_count, argument_fields, argument_limit,
                             argument_record, result_type, result_subtype, result);
  return result;
}

// ---- Triggers and record-change errors -----------------------------------------

void TDataEngine::Trigger(uint8_t trigger_type, TEngineCallbackSession* session, TDataDirectory* database,
                          TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer,
                          const uint8_t* previous_record_buffer) {
  // Without a hook the session's flag is not touched at all. With one, the scope object lives
  // until the method returns, so it covers the whole callback.
  if (!FTrigger) return;
  TInsideEngineScope inside(session);
  FTrigger.Function(FTrigger.Client, trigger_type, session, database, cursor, record_number, record_buffer,
                    previous_record_buffer);
}

// Without a hook answer keeps the value it came in with, so the caller has to preset the default
// it wants.
void TDataEngine::Error(uint8_t error_type, TEngineCallbackSession* session, TDataDirectory* database,
                        TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer,
                        const std::exception& error, uint8_t& answer) {
  if (!FError) return;
  TInsideEngineScope inside(session);
  FError.Function(FError.Client, error_type, session, database, cursor, record_number, record_buffer, error,
                  answer);
}

// ---- Server events ------------------------------------------------------------------

void TDataEngine::ServerStart() {
  // Server hooks fire only when the engine runs as a server; a hook set on an engine in any other
  // mode is stored but not called.
  if (FIsServer && FServerStart) FServerStart.Function(FServerStart.Client);
}

void TDataEngine::ServerStop() {
  if (FIsServer && FServerStop) FServerStop.Function(FServerStop.Client);
}

void TDataEngine::LogServerEvent(const TDataLogRecord& record) {
  if (!FIsServer || !FServerLogEvent) return;
  const TDataLogRecord copy = record;  // the host gets its own copy
  FServerLogEvent.Function(FServerLogEvent.Client, copy);
}

// Zero stands both for an empty log and for the absence of a server or hook.
int32_t TDataEngine::GetServerLogCount() {
  int32_t count = 0;
  if (FIsServer && FServerLogCount) FServerLogCount.Function(FServerLogCount.Client, count);
  return count;
}

void TDataEngine::GetServerLogRecord(int32_t number, TDataLogRecord& record) {
  // Reset first, so the caller gets a blank record, not leftovers from an earlier call, when no
  // hook fills it.
  record = TDataLogRecord();
  if (FIsServer && FServerLogRecord) FServerLogRecord.Function(FServerLogRecord.Client, number, record);
}

// Returns whatever pointer the hook stores, or null. The engine does not look inside it; the
// reconnect, login, logout and disconnect methods take it as user_data and hand it back to the
// host.
void* TDataEngine::ServerConnect(bool encrypted, std::string_view client_address) {
  void* user_data = nullptr;
  if (FIsServer && FServerConnect) FServerConnect.Function(FServerConnect.Client, encrypted, client_address, user_data);
  return user_data;
}

void TDataEngine::ServerReconnect(void* user_data, std::string_view client_address) {
  if (FIsServer && FServerReconnect) FServerReconnect.Function(FServerReconnect.Client, user_data, client_address);
}

void TDataEngine::ServerLogin(std::string_view user_name, void* user_data) {
  if (FIsServer && FServerLogin) FServerLogin.Function(FServerLogin.Client, user_name, user_data);
}

void TDataEngine::ServerLogout(std::string_view user_name, void* user_data) {
  if (FIsServer && FServerLogout) FServerLogout.Function(FServerLogout.Client, user_name, user_data);
}

void TDataEngine::ServerDisconnect(void* user_data, std::string_view last_client_address) {
  if (FIsServer && FServerDisconnect)
    FServerDisconnect.Function(FServerDisconnect.Client, user_data, last_client_address);
}

void TDataEngine::ServerScheduledEvent(std::string_view event_name, bool& completed) {
  // An event that no hook handles is reported as not completed.
  completed = false;
  if (FIsServer && FServerScheduledEvent)
    FServerScheduledEvent.Function(FServerScheduledEvent.Client, event_name, completed);
}

void TDataEngine::ServerProcedure(TEngineCallbackSession* session, std::string_view procedure_name,
                                  const TParameterBlock& parameters, TParameterBlock& results) {
  // Emptied before the checks, so results from an earlier call cannot survive when there is no
  // hook. For the same reason parameters and results must be separate objects, or the input would
  // be wiped before the hook sees it.
  results = TParameterBlock{};
  if (!FIsServer || !FServerProcedure) return;
  TInsideEngineScope inside(session);
  FServerProcedure.Function(FServerProcedure.Client, session, procedure_name, parameters, results);
}

}  // namespace nuxtor
