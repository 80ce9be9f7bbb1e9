/*
 * Adds up the freight shares held by the other lines and keeps the edit between zero and what they
 * leave.
 */
#include "documents/purchases/freight_split.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

void FreightSplit::Abrir(const TDocumentEntries& entries, Currency edit) {
  Acumulado = Currency();
  Edit = edit;
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* line = entry.Item.get();
    if (line == nullptr) continue;
    if (!line->IsModify)
      Acumulado += line->PorcentFleteItem;
    else if (Edit == Currency())
      Edit = line->PorcentFleteItem;
  }
  Maximo = NoNegative(kCien - Acumulado, Currency());
  // Shares of 30 and 25 leave a Maximo of 45, and an edit still at 0 is offered those 45.
  if (Edit == Currency() && Maximo > Currency()) Edit = Maximo;
  SetEdit(Edit);
}

void FreightSplit::SetEdit(Currency typed) {
  Edit = typed < Currency() ? Currency() : (typed > Maximo ? Maximo : typed);
}

std::string FreightSplit::AcumuladoText() const { return FloatToStr(Acumulado.ToDouble()) + "%"; }
