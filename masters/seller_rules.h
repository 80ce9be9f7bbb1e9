// The display-free rules of the seller screen: the captions of its
// commission buttons, whether customers still name the seller, and the
// removal of its commission cuts (SComisiones) with it.
//
// Every routine leaves the tables it uses as it found them (index, range,
// filter), an exception included; one that cannot do its work raises, and
// the caller refuses the delete (or the delete's transaction keeps it all).
#pragma once

#include <string>

namespace nuxtor {
class TNUXTORTable;
}

// The caption of a seller's user button: 10 "Ventas " + name, 11
// "Cobranzas " + name, 12 name + " por Volúmen", 13 "Utilidad " + name; any
// other tag keeps `text`. The name loses a trailing colon.
std::string SellerButtonCaption(int tag, const std::string& name_comision, const std::string& text);

// A customer (Sclientes) has the seller as its seller (FC_VENDEDOR) or, when
// none does, as its collector (FC_COBRADOR). Codes are compared whole: a
// quote or a "*" in a code is only itself.
bool SellerHasCustomers(nuxtor::TNUXTORTable& customers, const std::string& seller);

// Deletes the seller's rows of SComisiones (index FCU_KEYVENDEDOR, ranged on
// the code); the number deleted.
int DeleteSellerCommissions(nuxtor::TNUXTORTable& commissions, const std::string& seller);
