// Routines over whole expression trees: deep copy, comparison, freeing,
// searching, the packed wire form and the token renumbering for old peers.
//
// Packed form: one contiguous block; each token is one record of 19 items,
// every item a 4-byte little-endian length followed by that many bytes; a
// token's record is followed by its left subtree, its right subtree and the
// subtrees of its arguments (pre-order). A record takes 111 + literal +
// field name + value bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/exp_token.h"

namespace nuxtor {

// Trees deeper than this are refused by unpacking (the parser stays well
// below it), so the recursive tree routines never exhaust the stack.
inline constexpr int32_t kMaxUnpackDepth = 1024;

// Engine version (times 10,000) up to which peers number token types the old way.
inline constexpr int64_t kLastOldTokenNumberingVersion = 40500;

// A deep copy of the tree; nullptr for nullptr. Parent links are copied as
// they are (they still name the source's parents until the tree is verified).
TExpToken* CopyExpressionTokens(const TExpToken* root);

// Structural equality; two empty trees are equal.
bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b);

// Frees the whole tree (operands and arguments) and clears the reference.
void FreeExpressionTokens(TExpToken*& root);

// Deleter so a tree can be held by std::unique_ptr while it is being built.
struct TExpTokenTreeDeleter {
  void operator()(TExpToken* root) const { FreeExpressionTokens(root); }
};
using TExpTokenTree = std::unique_ptr<TExpToken, TExpTokenTreeDeleter>;

// The first field token found depth-first, or nullptr.
TExpToken* GetFieldToken(TExpToken* token);
// The token whose position a general type error reports.
TExpToken* GetLeftMostToken(TExpToken* token);
// The aggregate operator named by `name` (any case); eoNOTDEFINED otherwise.
TExpOperator GetOperatorForAggregate(const std::string& name);

// Packs the tree into `buffer` (resized to exactly the packed size) and
// returns that size; an empty tree returns 0 and leaves the buffer alone.
// REQUIRES: every argument entry is present (an empty one packs as etNULL).
int32_t PackExpressionTokens(const TExpToken* root, std::vector<uint8_t>& buffer);

// Builds a new tree from the `size` bytes at `buffer` into `root` and
// returns the position after it. An empty block returns 0 and leaves `root`
// alone. A malformed block (a length that does not fit its item or the
// block, an impossible count, nesting past kMaxUnpackDepth) raises engine
// error 15002 without reading outside the block; `root` is then untouched.
int32_t UnpackExpressionTokens(const uint8_t* buffer, size_t size, TExpToken*& root);

// Renumber token types in place for a peer of version 4.05 or older, and back.
void TranslateExpressionTokens(TExpToken* root);
void UntranslateExpressionTokens(TExpToken* root);

// Packs for a peer of the given engine version (times 10,000); for old peers
// the renumbering is done on a private copy, so `root` is never changed.
int32_t PackExpressionTokensForPeer(const TExpToken* root, int64_t peer_version, std::vector<uint8_t>& buffer);
// Unpacks what a peer of the given version sent, renumbering back as needed;
// a token type this engine does not know raises 15002 and leaves `root` alone.
int32_t UnpackExpressionTokensFromPeer(const uint8_t* buffer, size_t size, int64_t peer_version,
                                       TExpToken*& root);

// Name of an operator without its prefix ("EQ", "SUBSTRING").
const char* ExpOperatorName(TExpOperator op);
// Name of a data type as the type checker prints it ("String", "LargeInt").
const char* DataTypeName(uint8_t data_type, uint8_t sub_type);

// One-line text of a tree for tools and tests; with `with_types` every node
// also shows its type, size and decimals.
std::string DumpExpressionTokens(const TExpToken* root, bool with_types = false);

}  // namespace nuxtor
