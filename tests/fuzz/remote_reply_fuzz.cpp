// Replies arrive from whatever answers on the server's port: taking any
// bytes apart must either succeed or raise an engine error, never read or
// write outside the buffers nor allocate beyond the incoming limit.
// Input: a mode byte, a flags byte, then the message from offset 16 on (the
// signature digest is put in front, so the fuzzer works past it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/remote_request.h"
#include "engine/storage/remote_session.h"

namespace {

constexpr int32_t kFuzzLimit = 1 << 20;

void TakeApart(nuxtor::TRemoteCodec& codec, uint8_t mode, nuxtor::TRemoteSession* remote) {
  codec.BeginUnpack();
  switch (mode % 3) {
    case 0:
      while (codec.RemainingReplySize() > 0) codec.SkipUnpack();
      break;
    case 1:
      codec.UnpackException("fuzz");
      break;
    default: {
      nuxtor::TParameterBlock block;
      remote->UnpackParameters(block);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  nuxtor::TDataEngine* engine = nuxtor::DataEngine();
  static nuxtor::TDataSession session(engine);
  const nuxtor::TMD5Digest& signature = engine->SignatureDigest();
  std::vector<uint8_t> frame(signature.begin(), signature.end());
  frame.insert(frame.end(), data + 2, data + size);

  nuxtor::TRemoteCodec& codec = session.Remote().Codec();
  codec.SetIncomingLimit(kFuzzLimit);
  codec.SetRemoteEngineVersion((data[1] & 1) != 0 ? 40800 : 43200);
  codec.SetIsEncrypted((data[1] & 2) != 0);
  if ((data[1] & 2) != 0 && !codec.HasEncryptData()) codec.MakeEncryptData("key", 3);
  try {
    if (codec.SetIncoming(frame) == nuxtor::TIncomingState::Complete) TakeApart(codec, data[0], &session.Remote());
  } catch (const nuxtor::ENUXTOREngineError&) {
    // Damage is reported as an engine error: that is the contract.
  }
  if (codec.ReceiveBufferSize() > static_cast<size_t>(kFuzzLimit) + nuxtor::kRemoteBufferStep) std::abort();
  codec.ShrinkBuffers();
  return 0;
}
