// The company's data the fiscal printer facade reads (SetDatosEmpresa): the
// additional payment forms of SFormasPago, the settings' MODO_IVA and the
// VAT-reduction scale, read from the company's open tables when asked.
#pragma once

#include <memory>
#include <string>

class TKelvoDataModules;
class TDatosFiscalesEmpresa;

// MODO_IVA as text ("0" when it cannot be read).
std::string ModoIvaEmpresa(TKelvoDataModules& modules);

// The facade's view of the company, over `modules` (which must outlive it).
std::unique_ptr<TDatosFiscalesEmpresa> CrearDatosFiscalesEmpresa(TKelvoDataModules& modules);
