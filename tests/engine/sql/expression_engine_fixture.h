// The engine with its expression services installed for one test, put back
// as it was found afterwards (conversions and filters need the services).
#pragma once

#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_engine.h"

namespace sql_test {

struct ExpressionEngine {
  ExpressionEngine() : was_initialized(nuxtor::DataEngine()->Initialized()) {
    if (was_initialized) nuxtor::DataEngine()->Reset();
    nuxtor::InstallExpressionServices(*nuxtor::DataEngine());
    nuxtor::DataEngine()->Initialize("");
  }
  ~ExpressionEngine() {
    nuxtor::DataEngine()->Reset();
    nuxtor::DataEngine()->SetExpressionServices(nullptr);
    if (was_initialized) nuxtor::DataEngine()->Initialize("");
  }
  ExpressionEngine(const ExpressionEngine&) = delete;
  ExpressionEngine& operator=(const ExpressionEngine&) = delete;
  bool was_initialized;
};

}  // namespace sql_test
