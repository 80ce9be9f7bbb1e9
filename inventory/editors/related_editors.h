// The product screen's substitutes and composite-parts editors: one
// TSustitutosForm each (mode 0, and mode 1 without a limit on the parts)
// behind the screen's small interfaces. Both write only when shown since
// their last CleanForm, inside the product's save; a row they cannot write
// raises.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "inventory/editors/product_editors.h"

class TKelvoDataModules;
class TSustitutosForm;

// The product chooser of B_InfoInv006: the chosen code, empty when none.
using TProductChooser = std::function<std::string(QWidget* owner, nuxtor::TNUXTORTable& products)>;

std::unique_ptr<TSubstitutesEditor> SustitutosEditor(TKelvoDataModules& modules, TProductChooser chooser);
std::unique_ptr<TPartsEditor> PartesEditor(TKelvoDataModules& modules, TProductChooser chooser);
