// Payment references used once: a cheque, transfer or card voucher whose
// payment type is verified may pay one document only. The references of a
// document are checked before anything is printed or posted (writing
// nothing), then registered inside the posting's transaction, so a refused
// or failed document leaves none and a reference taken meanwhile fails the
// posting with the same message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/date_time.h"

class ClassicPaymentModel;
namespace nuxtor {
class TNUXTORTable;
}

struct TPaymentReference {
  int32_t Modulo = 0;
  std::string Code;  // the payment type's code as text
  int32_t Tipo = 0;  // the type's behaviour
  std::string Banco, Referencia, Cliente;
  TDateTime Fecha = 0;
  std::string Nombre, DescripBanco;  // for the message
};

// A reference already registered (its message).
class EReferenciaIncluida : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The references of the lines of user payment types that are verified.
std::vector<TPaymentReference> VerifiableReferences(const ClassicPaymentModel& model, int32_t module,
                                                    const std::string& cliente, TDateTime fecha);
// "Las forma de pago ya han sido incluidas con anterioridad. <…>"
std::string ReferenciaIncluidaText(const TPaymentReference& reference);
// The first reference already in the table SFormasPagoFlag; null when all are free.
const TPaymentReference* FindTakenReference(nuxtor::TNUXTORTable& table,
                                            const std::vector<TPaymentReference>& references);
// Registers every reference; raises EReferenciaIncluida on one taken.
void RegisterReferences(nuxtor::TNUXTORTable& table, const std::vector<TPaymentReference>& references);
