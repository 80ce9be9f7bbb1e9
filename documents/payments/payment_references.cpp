/*
 * Collects the verifiable references from a payment's lines, looks them up in a table and
 * registers them there. VerifiableReferences builds the list that FindTakenReference checks
 * without writing and RegisterReferences checks again row by row while appending. Both rely on the
 * same five-part key in Taken.
 */
#include "documents/payments/payment_references.h"

#include "core/data/table_state_guard.h"
#include "documents/payments/classic_payment_model.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Customer and date are not part of the key, so a reference used by one customer is also taken for
// another.
bool Taken(TNUXTORTable& table, const TPaymentReference& r) {
  return table.FindKey({Variant(r.Modulo), Variant(r.Code), Variant(r.Tipo), Variant(r.Banco), Variant(r.Referencia)});
}

}  // namespace

std::vector<TPaymentReference> VerifiableReferences(const ClassicPaymentModel& model, int32_t module,
                                                    const std::string& cliente, TDateTime fecha) {
  std::vector<TPaymentReference> references;
  for (const auto& line : model.Lines) {
    if (line->OrigenPago != 1) continue;
    // IndexComboPago is a position in model.Kinds; a line pointing outside that list has no kind
    // to check and is skipped.
    if (line->IndexComboPago < 0 || line->IndexComboPago >= static_cast<int32_t>(model.Kinds.size())) continue;
    const TNodoTipoPago& kind = model.Kinds[static_cast<std::size_t>(line->IndexComboPago)];
    if (!kind.SeVerifica) continue;
    TPaymentReference r;
    r.Modulo = module;
    r.Code = std::to_string(kind.Code);
    r.Tipo = kind.TipoValida;
    r.Banco = line->CodeBanco.str();
    r.Referencia = line->CodeDetalle.str();
    r.Cliente = cliente;
    r.Fecha = fecha;
    r.Nombre = kind.Nombre;
    r.DescripBanco = line->DescripBanco.str();
    references.push_back(r);
  }
  return references;
}

std::string ReferenciaIncluidaText(const TPaymentReference& r) {
  return "Las forma de pago ya han sido incluidas con anterioridad. <" + r.Nombre + " : " + r.DescripBanco + "  " +
         r.Referencia + ">";
}

// The result points into the caller's vector and is valid only while that vector is unchanged. A
// closed table also gives null, whereas RegisterReferences throws on it.
const TPaymentReference* FindTakenReference(TNUXTORTable& table, const std::vector<TPaymentReference>& references) {
  if (!table.Active()) return nullptr;
  TTableStateGuard guard(table);
  table.SetIndexName("");
  for (const TPaymentReference& r : references)
    if (Taken(table, r)) return &r;
  return nullptr;
}

void RegisterReferences(TNUXTORTable& table, const std::vector<TPaymentReference>& references) {
  if (references.empty()) return;
  if (!table.Active()) throw EReferenciaIncluida("La tabla de formas de pago verificadas no está abierta");
  TTableStateGuard guard(table);
  table.SetIndexName("");
  for (const TPaymentReference& r : references) {
    // Looking up each reference just before its append also catches one repeated within the list,
    // since the first is already posted. Rows posted before the throw stay until the caller's
    // transaction is rolled back.
    if (Taken(table, r)) throw EReferenciaIncluida(ReferenciaIncluidaText(r));
    table.Append();
    table.FieldByName("FPF_MODULOORIGEN")->SetAsInteger(r.Modulo);
    table.FieldByName("FPF_CODE")->SetAsString(r.Code);
    table.FieldByName("FPF_TIPO")->SetAsInteger(r.Tipo);
    table.FieldByName("FPF_CODEBANCO")->SetAsString(r.Banco);
    table.FieldByName("FPF_REFERENCIA")->SetAsString(r.Referencia);
    table.FieldByName("FPF_FECHA")->SetAsDateTime(r.Fecha);
    table.FieldByName("FPF_CODECLIENTE")->SetAsString(r.Cliente);
    table.Post();
  }
}
