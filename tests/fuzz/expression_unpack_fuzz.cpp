// Packed expression trees arrive from remote peers: unpacking any bytes must
// either build a tree that packs back to an equal tree or fail with the
// damaged-data error, never read or write outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sql/expression_tokens.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nuxtor::TExpToken* root = nullptr;
  try {
    const int32_t end = nuxtor::UnpackExpressionTokens(data, size, root);
    if (end < 0 || static_cast<size_t>(end) > size) std::abort();
  } catch (const nuxtor::ENUXTOREngineError& error) {
    if (error.ErrorCode != nuxtor::NUXTOR_UNCOMPRESS || root != nullptr) std::abort();
    return 0;
  }
  if (root) {
    nuxtor::TExpTokenTree tree(root);
    std::vector<uint8_t> block;
    nuxtor::PackExpressionTokens(tree.get(), block);
    nuxtor::TExpToken* again = nullptr;
    nuxtor::UnpackExpressionTokens(block.data(), block.size(), again);
    nuxtor::TExpTokenTree second(again);
    if (!nuxtor::CompareExpressionTokens(tree.get(), second.get())) std::abort();
    // What an old peer would receive back must also survive the round trip.
    nuxtor::UntranslateExpressionTokens(second.get());
    nuxtor::TExpTokenTree copy(nuxtor::CopyExpressionTokens(second.get()));
    if (!nuxtor::CompareExpressionTokens(copy.get(), second.get())) std::abort();
    (void)nuxtor::DumpExpressionTokens(copy.get(), true);
  }
  return 0;
}
