/*
 * Ties a combo to a payment look-up: binding hands over its table, field and columns, showing
 * copies its selected row, and refusing an unlisted entry returns both to the first row.
 */
#include "documents/payments/payment_lookup_combo.h"

#include <QTimer>

#include "core/widgets/kelvo_lookup_combo.h"

void BindPaymentLookup(TKelvoLookupCombo& combo, TPaymentLookup& lookup) {
  combo.SetLookupTable(&lookup.Table);
  combo.SetLookupField(lookup.LookupField);
  combo.SetSelected(lookup.Columns);
}

void ShowPaymentLookup(TKelvoLookupCombo& combo, const TPaymentLookup& lookup) {
  if (lookup.Empty) {
    combo.Clear();
    combo.setText(QStringLiteral("Archivo sin información"));
  } else if (combo.Value() != lookup.Selected) {
    combo.SetValue(lookup.Selected);
  }
}

// The look-up is captured by reference, so it must outlive the combo, whose destruction ends the
// connection.
void RefuseUnlistedPaymentLookup(TKelvoLookupCombo& combo, TPaymentLookup& lookup) {
  QObject::connect(&combo, &TKelvoLookupCombo::NotInList, &combo, [&combo, &lookup](const QString&, bool& accept) {
    accept = false;
    const std::string first = lookup.SelectFirst();
    // After the combo has put its own text back.
    QTimer::singleShot(0, &combo, [&combo, first] { combo.SetValue(first); });
  });
}
