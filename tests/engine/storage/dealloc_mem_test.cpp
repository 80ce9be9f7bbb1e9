#include "engine/storage/dealloc_mem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nuxtor {
namespace {

TEST(DeAllocMem, FreesOnceThenDoesNothing) {
  char* block = static_cast<char*>(std::malloc(16));
  ASSERT_NE(block, nullptr);
  DeAllocMem(block);
  EXPECT_EQ(block, nullptr);
  DeAllocMem(block);  // a second free would be caught by the address sanitizer
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace nuxtor
