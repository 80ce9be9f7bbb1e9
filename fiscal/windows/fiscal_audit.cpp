#include "fiscal/windows/fiscal_audit.h"

#include <algorithm>
#include <cctype>

#include "core/prompt_service.h"

namespace {

// A stored number as a whole number: digits with blanks around them.
bool Entero(const std::string& texto, std::int64_t& valor) {
  std::size_t i = texto.find_first_not_of(' ');
  const std::size_t fin = texto.find_last_not_of(' ');
  if (i == std::string::npos) return false;
  std::int64_t v = 0;
  for (; i <= fin; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(texto[i]))) return false;
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (texto[i] - '0');
  }
  valor = v;
  return true;
}

std::string Rellenado(std::int64_t numero, int ancho) {
  std::string texto = std::to_string(numero);
  if (static_cast<int>(texto.size()) < ancho) texto.insert(0, static_cast<std::size_t>(ancho) - texto.size(), '0');
  return texto;
}

}  // namespace

std::vector<std::string> TAuditoriaFiscal::SeriesActivas(const std::vector<std::string>& dummykeys) {
  if (dummykeys.size() <= 1) return {};
  return {dummykeys.begin() + 1, dummykeys.end()};
}

std::string TAuditoriaFiscal::Sentencia(const std::string& prefijo, int tipo, bool con_serie) {
  const std::string k = std::to_string(tipo);
  std::string sql = "SELECT FTI_DOCUMENTO, FTI_FECHAEMISION FROM " + prefijo + "SOperacionInv" + " WHERE((FTI_TIPO=" + k +
                    ") OR (FTI_TIPO=" + k + ") ) AND  (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) ";
  sql += " AND (FTI_STATUS=1) ";
  sql += " AND (FTI_VISIBLE=True) ";
  if (con_serie) sql += " AND (FTI_SERIE=:Serie) ";
  return sql + "ORDER BY FTI_DOCUMENTO ";
}

bool TAuditoriaFiscal::Faltantes(std::int64_t n, std::int64_t esperado, TDateTime fecha,
                                 std::vector<TNodoAuditoria>& lista) const {
  const std::int64_t hueco = n - esperado;
  if (hueco <= 0) return true;
  if (hueco > 100 && MessageDlg("Serán insertados un total de " + std::to_string(hueco) + ". Confirme su selección.",
                                mtConfirmation, mbYes | mbNo) != mrYes) {
    return false;
  }
  lista.reserve(lista.size() + static_cast<std::size_t>(hueco));
  for (std::int64_t k = 0; esperado + k < n; ++k) {
    lista.push_back({Rellenado(esperado + k, LenDocument), fecha});
    if ((k + 1) % 1000 == 0 || esperado + k + 1 == n) {
      if (Progreso) Progreso(static_cast<int>((k + 1) * 100 / hueco));
      if (ProcesarMensajes) ProcesarMensajes();
    }
  }
  return true;
}

TResultadoAuditoria TAuditoriaFiscal::Recorrer(const std::vector<TFilaAuditoria>& filas) const {
  TResultadoAuditoria r;
  std::int64_t esperado = 0;
  for (const TFilaAuditoria& fila : filas) {
    std::int64_t n = 0;
    // A number that does not convert takes no part, not even as the first.
    if (!Entero(fila.Numero, n)) continue;
    if (!r.HayFilas) {
      r.HayFilas = true;
      r.Primero = fila.Numero;
      esperado = n;
    } else {
      ++esperado;
      if (n != esperado) {
        Faltantes(n, esperado, fila.Fecha, r.Faltantes);
        esperado = n;
      }
    }
    r.Ultimo = fila.Numero;
  }
  std::stable_sort(r.Faltantes.begin(), r.Faltantes.end(),
                   [](const TNodoAuditoria& a, const TNodoAuditoria& b) { return a.Numero < b.Numero; });
  return r;
}
