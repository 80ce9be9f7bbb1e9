#include "printing/document_variables.h"

#include "printing/account_variables.h"
#include "printing/company_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/purchase_variables.h"
#include "printing/sales_variables.h"

void RegisterDocumentVariables() {
  // Each one keeps the routines already registered for a kind it shares
  // (the company header of the inventory kinds, the sales header of the
  // guide), so the order only decides who fills a slot first.
  RegisterCompanyVariables();
  RegisterSalesVariables();
  RegisterPurchaseVariables();
  RegisterAccountVariables();
  RegisterInventoryLineVariables();
}
