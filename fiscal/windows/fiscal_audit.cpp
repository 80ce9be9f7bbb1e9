/*
 * Builds the query for the document numbers of a period and finds the gaps in the rows it returns.
 * Recorrer walks the rows and passes each jump in the numbering to Faltantes, which appends the
 * missing numbers and reports through two optional callbacks. The walk relies on rows coming in
 * the order that Sentencia asks for.
 */
#include "fiscal/windows/fiscal_audit.h"

#include <algorithm>

#include "core/prompt_service.h"
#include "core/whole_number.h"

namespace {

std::string Rellenado(std::int64_t numero, int ancho) {
  std::string texto = std::to_string(numero);
  if (static_cast<int>(texto.size()) < ancho) texto.insert(0, static_cast<std::size_t>(ancho) - texto.size(), '0');
  return texto;
}

}  // namespace

std::vector<std::string> TAuditoriaFiscal::SeriesActivas(const std::vector<std::string>& dummykeys) {
  // The check also keeps begin() + 1 from running past the end of an empty list.
  if (dummykeys.size() <= 1) return {};
  return {dummykeys.begin() + 1, dummykeys.end()};
}

std::string TAuditoriaFiscal::Sentencia(const std::string& prefijo, int tipo, bool con_serie) {
  const std::string k = std::to_string(tipo);
  std::string sql = "SELECT FTI_DOCUMENTO, FTI_FECHAEMISION FROM " + prefijo + "SOperacionInv" + " WHERE((FTI_TIPO=" + k +
                    ") OR (FTI_TIPO=" + k + ") ) AND  (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) ";
  sql += " AND (FTI_STATUS=1) ";
  sql += " AND (FTI_VISIBLE=True) ";
  // Leer binds :Serie under the same flag, so the condition and the binding must change together.
  if (con_serie) sql += " AND (FTI_SERIE=:Serie) ";
  return sql + "ORDER BY FTI_DOCUMENTO ";
}

bool TAuditoriaFiscal::Faltantes(std::int64_t n, std::int64_t esperado, TDateTime fecha,
                                 std::vector<TNodoAuditoria>& lista) const {
  const std::int64_t hueco = n - esperado;
  // A repeated or lower number lists nothing: after 8, a second 8 meets an expected 9 and the gap
  // is -1.
  if (hueco <= 0) return true;
  if (hueco > 100 && MessageDlg("Serán insertados un total de " + std::to_string(hueco) + ". Confirme su selección.",
                                mtConfirmation, mbYes | mbNo) != mrYes) {
    return false;
  }
  lista.reserve(lista.size() + static_cast<std::size_t>(hueco));
  for (std::int64_t k = 0; esperado + k < n; ++k) {
    lista.push_back({Rellenado(esperado + k, LenDocument), fecha});
    // Reports at every thousandth number and at the last one: a gap of 2,500 gives 40, 80 and 100
    // percent.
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
    // A number that does not convert takes no part, not even as the first;
    // document numbers are never negative.
    const std::optional<std::int64_t> numero = WholeNumber<std::int64_t>(fila.Numero);
    if (!numero || *numero < 0) continue;
    const std::int64_t n = *numero;
    if (!r.HayFilas) {
      r.HayFilas = true;
      r.Primero = fila.Numero;
      esperado = n;
    } else {
      ++esperado;
      // After 5 the expected number is 6; if 8 comes next, 6 and 7 are listed and the walk resumes
      // from 8.
      if (n != esperado) {
        Faltantes(n, esperado, fila.Fecha, r.Faltantes);
        esperado = n;
      }
    }
    r.Ultimo = fila.Numero;
  }
  // Stored numbers may lack padding, so gaps can be found out of order: "10", "12", "7", "9"
  // yields 11 before 8, and the sort puts 00000008 first.
  std::stable_sort(r.Faltantes.begin(), r.Faltantes.end(),
                   [](const TNodoAuditoria& a, const TNodoAuditoria& b) { return a.Numero < b.Numero; });
  return r;
}
