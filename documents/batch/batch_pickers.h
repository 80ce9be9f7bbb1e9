// The pickers the batch windows share: a product from the document
// windows' product window, and a customer's authorised person from the
// authorised-persons browser, an inactive one refused.
#pragma once

#include <string>

class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// The code chosen in the product window over `products` (its position
// kept); empty when none was chosen.
std::string ChooseProductCode(TKelvoDataModules& modules, QWidget* owner, nuxtor::TNUXTORTable& products);

struct TPersonChoice {
  bool Chosen = false;
  std::string Key;          // FCA_CODIGOAUTORIZADO as text
  std::string Descripcion;  // FCA_DESCRIPCION
};

// A person of `customer` chosen in its browser and found in `persons`
// (open). An inactive one is refused with the warning shown here.
TPersonChoice ChooseActivePerson(QWidget* owner, nuxtor::TNUXTORTable& persons, const std::string& customer);

// The name of the person `key` (FCA_DESCRIPCION), "Descripción no
// Disponible" when `persons` is closed or holds no such person.
std::string AuthorisedPersonName(nuxtor::TNUXTORTable* persons, const std::string& key);
