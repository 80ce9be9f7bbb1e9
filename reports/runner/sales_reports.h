// Registers the codes of the sales library ("QZDLL03.DLL") built in code.
#pragma once

void RegisterSalesReports();
