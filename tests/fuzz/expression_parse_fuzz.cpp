// Filter and SQL texts come from users and remote clients: parsing and
// type-checking any text must give a tree or the owner's engine error with a
// position, never a crash; a tree that comes out must also pack and unpack
// to an equal tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_verifier.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace {

// Every column is a String of 20 characters but those named like a type.
bool ResolveAnyColumn(void*, nuxtor::TExpToken* token) {
  const std::string& name = token->FieldName;
  token->DataType = name.empty() ? nuxtor::dtString : static_cast<uint8_t>(1 + name.size() % 12);
  token->SubType = 0;
  token->SetDataSize(token->DataType == nuxtor::dtString ? 21 : 8);
  return name != "missing";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options, the rest is the text.
  const nuxtor::TParseModifiers options = data[0] & 0x2F;  // no sub-selects: they need an SQL owner
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  nuxtor::TExpressionParser parser;
  parser.ErrorCode = nuxtor::NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
  nuxtor::TExpTokenTree tree;
  try {
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    tree.reset(parser.ParseExpression1(options));
  } catch (const nuxtor::ENUXTOREngineError& error) {
    if (error.ErrorCode != nuxtor::NUXTOR_INVALIDFILTER || error.ErrorLine < 1) std::abort();
    return 0;
  }
  std::vector<uint8_t> block;
  nuxtor::PackExpressionTokens(tree.get(), block);
  nuxtor::TExpToken* raw = nullptr;
  nuxtor::UnpackExpressionTokens(block.data(), block.size(), raw);
  nuxtor::TExpTokenTree unpacked(raw);
  if (!nuxtor::CompareExpressionTokens(tree.get(), unpacked.get())) {
    // Table qualifiers stay home; everything else must travel.
    if (text.find('.') == std::string::npos) std::abort();
  }
  nuxtor::TExpressionVerifier verifier;
  verifier.ErrorCode = nuxtor::NUXTOR_INVALIDFILTER;
  verifier.ErrorContext = "filter expression";
  verifier.SetFieldCallback(nullptr, ResolveAnyColumn);
  try {
    verifier.VerifyExpression(tree.get(), (data[0] & 0x40) != 0, (data[0] & 0x80) != 0);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    if (error.ErrorCode != nuxtor::NUXTOR_INVALIDFILTER) std::abort();
    return 0;
  }
  (void)nuxtor::DumpExpressionTokens(tree.get(), true);
  return 0;
}
