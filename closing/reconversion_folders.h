// The folders a reconversion converts besides the company's: the data of
// the point-of-sale program at its stations and managers, and, at a head
// office, the local data each branch keeps there.
#pragma once

#include <string>
#include <vector>

struct TReconversionContext;
class TReconversionUnits;

inline constexpr const char* kPuntoNoInstalado = "No existe un punto de Venta instalado en el directorio especificado.";

// IncluirPunto: adds `folder` (as typed) to `list`, upper case with a
// trailing delimiter, once. The message, or empty when it was accepted
// (also when it was listed already).
std::string IncluirPunto(std::vector<std::string>& list, const std::string& folder);
// Whether `folder` holds the point-of-sale manager (else a station).
bool EsManager(const std::string& folder);

// ProcesarPuntosDeVenta: every listed folder without a marker in its
// "VUZAZU\": its tables (a manager's three, a station's six), each a unit;
// then its "SPTOMAIN.CFG"; then its marker.
void ProcesarPuntosDeVenta(TReconversionContext& context, TReconversionUnits& units);

// The "DATALOCAL\" folders of the branches in the head office's register
// (stored form), in register order; none for a company that is not a head
// office or has no register.
std::vector<std::string> CarpetasDeSucursales(const std::string& data_folder);
// ProcesarSucursalesInstaladas: the document tables of each branch folder,
// each a unit; no marker (the journal covers them).
void ProcesarSucursalesInstaladas(TReconversionContext& context, TReconversionUnits& units);
