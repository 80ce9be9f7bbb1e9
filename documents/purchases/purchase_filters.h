// The filter texts of the supplier documents' look-ups, exactly as the
// table filters read them: products a supplier document accepts, the
// warehouses offered, and the warehouse condition added to the products.
#pragma once

#include <string>

// Products of every status when `status_p` is false (else active ones),
// classified as products, assemblies or services; composites are never
// bought. Ends with a blank, as the sub-filter is appended to it.
std::string FiltroProductosCompras(bool status_p);
// Active warehouses, or every warehouse when `status_d` is false.
std::string FiltroDepositosCompras(bool status_d);
// " AND FI_DEPOSITOS = True" when warehouses exist and products without
// warehouse are not wanted, " AND FI_DEPOSITOS = False" when no warehouse
// exists, else empty.
std::string SubFiltroDepositos(bool warehouses_exist, bool productos_sin_deposito);
// The purchase order's products: the same terms with one blank fewer
// before the second and third classification; with `bloquea_servicios`
// services (classification 1) are left out.
std::string FiltroOrdenCompra(bool status_p, bool bloquea_servicios);
// The service order's products: services (classification 1) only.
std::string FiltroOrdenServicio(bool status_p);
