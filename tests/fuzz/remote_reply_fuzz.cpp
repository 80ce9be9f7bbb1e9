// Replies arrive from whatever answers on the server's port: taking any
// bytes apart must either succeed or raise an engine error, never read or
// write outside the buffers nor allocate beyond the incoming limit.
// Modes: the items one by one, an error reply, a parameter block, and the
// table information and cursor counters of a remote cursor's open.
// Input: a mode byte, a flags byte, then the message from offset 16 on (the
// signature digest is put in front, so the fuzzer works past it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/remote_request.h"
#include "engine/storage/remote_session.h"

namespace {

constexpr int32_t kFuzzLimit = 1 << 20;

void TakeApart(nuxtor::TRemoteCodec& codec, uint8_t mode, nuxtor::TRemoteSession* remote,
               nuxtor::TDataDirectory* database) {
  codec.BeginUnpack();
  switch (mode % 4) {
    case 0:
      while (codec.RemainingReplySize() > 0) codec.SkipUnpack();
      break;
    case 1:
      codec.UnpackException("fuzz");
      break;
    case 2: {
      nuxtor::TParameterBlock block;
      remote->UnpackParameters(block);
      break;
    }
    default: {
      nuxtor::TDataTable* table = database->OpenDataTable("Fuzz", "", false, false, false, false, false, false);
      try {
        table->UnpackStaticTableInfo(codec.Reader());
        table->UnpackVariableTableInfo(codec.Reader());
      } catch (...) {
        database->CloseDataTable(table, true, false, false, false);
        throw;
      }
      database->CloseDataTable(table, true, false, false, false);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  nuxtor::TDataEngine* engine = nuxtor::DataEngine();
  static nuxtor::TDataSession session(engine);
  // A remote database opened without asking a server: its tables hold no files.
  static nuxtor::TDataDirectory* database = [] {
    session.SetIsRemote(true);
    return session.OpenDataDirectory("Fuzz", "", false, true, false);
  }();
  const nuxtor::TMD5Digest& signature = engine->SignatureDigest();
  std::vector<uint8_t> frame(signature.begin(), signature.end());
  frame.insert(frame.end(), data + 2, data + size);

  nuxtor::TRemoteCodec& codec = session.Remote().Codec();
  codec.SetIncomingLimit(kFuzzLimit);
  codec.SetRemoteEngineVersion((data[1] & 1) != 0 ? 40800 : 43200);
  codec.SetIsEncrypted((data[1] & 2) != 0);
  if ((data[1] & 2) != 0 && !codec.HasEncryptData()) codec.MakeEncryptData("key", 3);
  try {
    if (codec.SetIncoming(frame) == nuxtor::TIncomingState::Complete) TakeApart(codec, data[0], &session.Remote(), database);
  } catch (const nuxtor::ENUXTOREngineError&) {
    // Damage is reported as an engine error: that is the contract.
  }
  if (codec.ReceiveBufferSize() > static_cast<size_t>(kFuzzLimit) + nuxtor::kRemoteBufferStep) std::abort();
  codec.ShrinkBuffers();
  return 0;
}
