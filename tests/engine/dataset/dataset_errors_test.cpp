/*
 * Checks that dataset error texts are filled in and led by the component's name, and that the
 * application handler receives errors but not aborts.
 */
#include "engine/dataset/dataset_errors.h"

#include <gtest/gtest.h>

#include "engine/dataset/component.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {
namespace {

TEST(DatasetErrors, MessagesAreFormattedAndLedByTheComponent) {
  EXPECT_EQ(FormatText(kFieldRangeText, {"9", "Cantidad", "0", "5"}),
            "9 is not a valid value for field 'Cantidad'. The allowed range is 0 to 5");
  TComponent named;
  named.SetName("Clientes");
  try {
    DatabaseErrorFmt(kFieldNotFoundText, {"Año"}, &named);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Clientes: Field 'Año' not found");
  }
  EXPECT_THROW(Abort(), EAbort);
}

TEST(DatasetErrors, ApplicationHandlerGetsErrorsButNeverTheSilentAbort) {
  std::vector<std::string> seen;
  auto previous = SetApplicationExceptionHandler([&](const std::exception& error) { seen.push_back(error.what()); });
  try {
    throw EDatabaseError("uno");
  } catch (...) {
    // Takes no argument, so it has to run inside the catch block, while the exception is still the
    // current one.
    HandleApplicationException();
  }
  try {
    Abort();
  } catch (...) {
    HandleApplicationException();
  }
  // The lambda refers to the local `seen`, so the previous handler goes back before that vector
  // dies.
  SetApplicationExceptionHandler(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"uno"}));
}

}  // namespace
}  // namespace nuxtor
