/*
 * Raises an engine error and checks that the exception caught carries the error code and table
 * name passed in.
 */
#include <gtest/gtest.h>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"

TEST(EngineError, RaiseCarriesCodeAndTable) {
  try {
    nuxtor::DataEngine()->RaiseError(10258, "", "", "", "t", "", "", "", "", "", 0, 0);
    FAIL();
  } catch (const nuxtor::ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, 10258);
    EXPECT_EQ(error.ErrorTableName, "t");
  }
}
