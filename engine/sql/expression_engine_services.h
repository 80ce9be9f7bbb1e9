// The expression engine behind the storage and cursor layers' seam
// (TExpressionServices): parsing, verifying, evaluating, packing and freeing
// the trees of filters, calculated fields, defaults and constraints.
#pragma once

#include <memory>

#include "engine/storage/expression_services.h"

namespace nuxtor {

class TDataEngine;

std::unique_ptr<TExpressionServices> MakeExpressionServices();

// Installs the expression engine on `engine`. REQUIRES: the engine is
// inactive (as for every engine setting).
void InstallExpressionServices(TDataEngine& engine);

}  // namespace nuxtor
