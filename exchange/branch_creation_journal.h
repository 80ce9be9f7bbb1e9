// The journal of a branch creation: what the register row will say, written
// once the new initialization package is whole and verified (still in the
// branch's work folder) and removed once the row, the package and the
// "REGISTRO\" copies are in place. A run killed before it is written left
// nothing of the new branch; one killed after it is finished by the next.
#pragma once

#include <optional>
#include <string>

#include "exchange/branch_register.h"

struct TCreacionPendiente {
  TBranchData Branch;
  bool Nuevo = true;
  std::string CodigoOriginal;
  std::string Clave;  // the branch's new key, 64 hex digits
};

// The journal's path in the folder of branch `code`.
std::string CreacionPendientePath(int code);

// Writes the journal whole (through a temporary name, flushed); raises
// EExchangeError when it cannot.
void EscribirCreacionPendiente(int code, const TCreacionPendiente& pending);

// The journal of branch `code`, when there is one that reads whole.
std::optional<TCreacionPendiente> LeerCreacionPendiente(int code);
