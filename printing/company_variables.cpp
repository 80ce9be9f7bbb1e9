/*
 * Writes company, working-date and inventory header values into layout components, and reads the
 * stock figures, warehouse names and memo lines that line routines use. The two Assign routines
 * pick a value by the call's index and pass it to a TValueBinder or straight to the caption or
 * lines. RegisterCompanyVariables puts them in the shared registry, through which they are
 * reached. The stock and warehouse helpers change a table's index while they read, so each holds a
 * TTableStateGuard for that time. GetExistenciasActuales leaves its results in the job's RegOtros
 * rather than returning them.
 */
#include "printing/company_variables.h"

#include <array>
#include <exception>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "core/qt_text.h"

namespace {

// Read with month − 1, so the entries must stay in calendar order: month 3 reads entry 2, "Marzo".
const std::array<const char*, 12> kMesActualD = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                                                 "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// Plain output: a bar code with EsBarra, else the text as it is (no "#" frame).
void AssignValor(TValueBinder& binder, const TVariableCall& call, LayoutComponent& component, const QString& text) {
  if (call.EsBarra) {
    binder.ElaborarCodigoBarra(component, text);
    return;
  }
  if (component.Class == ComponentClass::Memo) component.Lines = QStringList{text};
  else component.Caption = text;
}

// A "dd/mm/yyyy" setting as a date; 0 when it does not read as one.
TDateTime SettingDate(const std::string& text) {
  TDateTime date = 0;
  return TryStrToDate(text, date) ? date : 0;
}

// The address lines: a bar code of the setting, or the company record's memo.
void AssignAddress(TPrintJob& job, TValueBinder& binder, const TVariableCall& call, LayoutComponent& component,
                   const std::string& address, const char* memo_field) {
  // The bar code takes the address from the settings, while the plain output takes it from the
  // company record, so the two can differ when only one of them is changed.
  if (call.EsBarra) {
    binder.ElaborarCodigoBarra(component, Q(address));
    return;
  }
  CleanDataMemo(component);
  if (job.Data()) AddMemoField(false, job.Data()->SistemaFiles.FE_EMPRESA, component, 0, memo_field);
}

// The page-footer running total of an inventory variable, else the value.
Currency SubTotal(TPrintJob& job, int variable, const LayoutComponent& component, Currency value) {
  // Without a runner there is no document to total over, so the header's own figure is printed.
  if (!job.Runner()) return value;
  return TDocumentAmounts(job).GetSubTotal(variable, job.Runner()->Document(), component, value);
}

}  // namespace

void AssignVariablesGlobales(TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
  const TKelvoSettings& s = Settings();
  const RegEncOperacion& enc = job.FormatEnc;
  TValueBinder binder(job);
  const TDateTime working_date = SettingDate(s.FechaSistema);
  // These stay 0 when the working date does not read as a date. Cases 19 to 22 test working_date
  // again before using them, because month − 1 would otherwise index the month table at −1.
  int year = 0, month = 0, day = 0;
  if (working_date > 0) DecodeDate(working_date, year, month, day);
  auto plain = [&](const QString& text) { AssignValor(binder, call, component, text); };
  switch (call.Index) {
    case 0: plain(Q(s.Nombre_Empresa)); break;
    case 1: plain(Q(s.Siglas_Empresa)); break;
    case 2: AssignAddress(job, binder, call, component, s.Direccion01, "FE_DIRECCION1"); break;
    case 3: AssignAddress(job, binder, call, component, s.Direccion02, "FE_DIRECCION2"); break;
    case 4: plain(Q(s.NIT)); break;
    case 5: plain(Q(s.RIF)); break;
    case 6: plain(Q(s.Telefonos)); break;
    case 7: plain(Q(s.NumeroFax)); break;
    case 8: plain(Q(s.E_MailEmpresa)); break;
    case 9: plain(Q(s.WebSiteEmpresa)); break;
    case 10: plain(ConvertFecha(component, working_date)); break;
    case 11: plain(Q(s.ActiveUserName)); break;
    case 12: {
      // No product line is at hand in group 0, so the discount is asked for with a blank one and
      // taken off the first rate.
      const Currency rate = job.Rate1() - GetDescuentoIVA(0, enc, RegItemsProducto());
      plain(Q(Format(job.FormatNumero.toStdString(), {rate})).trimmed());
      break;
    }
    case 13: plain(Q(Format(job.FormatNumero.toStdString(), {job.Rate2()})).trimmed()); break;
    case 14: plain(ConvertFecha(component, SettingDate(s.FechaInitPeriodo))); break;
    case 15: plain(ConvertFecha(component, SettingDate(s.FechaFinPeriodo))); break;
    case 16: plain(Q(s.NamePeriodo)); break;
    case 17: plain(Q(s.MonedaLocal)); break;
    case 18: plain(Q(s.SimboloMonedaLocal)); break;
    // The day is padded to two digits: 5 prints as "05".
    case 19: plain(working_date > 0 ? QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')) : QString()); break;
    case 20: plain(working_date > 0 ? QString::fromLatin1(kMesActualD[month - 1]) : QString()); break;
    case 21: plain(working_date > 0 ? QString::number(year) : QString()); break;
    case 22: plain(working_date > 0 ? Q(s.DiaSemana[DayOfWeek(working_date) - 1]) : QString()); break;
    case 23: plain(job.FuenteDocumento); break;
    case 24: {
      // Stays 0 when there are no data modules or the lookup throws. The amount is still written
      // after the block, so the component does not keep its design text.
      double factor = 0;
      if (TKelvoDataModules* data = job.Data()) {
        try {
          const TMonedasAbiertas open(data->BancosFiles);
          factor = GetCambioDolar(data->BancosFiles.FM_MONEDAS);
        } catch (const std::exception&) {
          // Without the currencies the amount in dollars reads as none.
        }
      }
      binder.ReviewMontoLetras(component, Currency::FromDouble(factor), true, true, u' ', false);
      break;
    }
    // The month's two digits are cut from the setting's text: "05/03/2024" gives "03". Unlike
    // cases 19 to 22, this does not need the text to read as a date.
    case 25: plain(Q(s.FechaSistema).mid(3, 2)); break;
    case 26: plain(Q(enc.NumeroDocumento.str())); break;
    case 27: binder.ReviewBarDate(component, enc.TotalF_Emision); break;
    case 28: plain(Q(enc.Total_HoraEmision)); break;
    case 29: plain(Q(enc.Total_VendedorActivo.str())); break;
    case 30: plain(Q(enc.Total_ZonaActiva.str())); break;
    case 31: plain(Q(enc.Dep_SourceName)); break;
    case 32: plain(Q(enc.Proposito)); break;
    case 33: plain(Q(enc.AutorizadoPor)); break;
    case 34: binder.ReviewMontoLetras(component, enc.TotalCosto, false, false, u' ', false); break;
    case 35: binder.ReviewMontoLetras(component, enc.TotalCostoReal, true, false, u' ', false); break;
    case 36: plain(Q(enc.Total_PersonaContacto)); break;
    case 37: plain(Q(enc.Total_TelefonoContacto)); break;
    case 38: binder.AddMemoToComponent(false, component, enc.Total_DetalleComentario); break;
    case 39: plain(Q(enc.Total_ReciboCaja)); break;
    case 40: binder.ReviewBarCode(component, Q(enc.Total_XmlAutoriza)); break;
    case 41: binder.ReviewBarCode(component, Q(enc.Total_ClaveSRI)); break;
    default: break;
  }
}

void AssignVariablesOperacionInventario(TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
  try {
    const RegEncOperacion& enc = job.FormatEnc;
    TValueBinder binder(job);
    auto text = [&](const std::string& value) { binder.ReviewBarCode(component, Q(value)); };
    switch (call.Index) {
      case 0: text(enc.NumeroDocumento.str()); break;
      case 1: binder.ReviewBarDate(component, enc.TotalF_Emision); break;
      case 2:
        // The first number tells GetSubTotal which figure to total: 1 is the cost here, and case
        // 10 passes 0 for the item count. The header's value is handed over as well, and is what
        // prints when there is no runner.
        binder.ReviewMontoLetras(component, SubTotal(job, 1, component, enc.TotalCosto), true, true, u' ',
                                 false);
        break;
      case 3: text(enc.Dep_SourceName); break;
      case 4: text(enc.Dep_TargetName); break;
      case 5: text(enc.Responsable); break;
      case 6: text(enc.AutorizadoPor); break;
      case 7: text(enc.Proposito); break;
      case 8: text(enc.DescripClasify); break;
      case 9: binder.AddMemoToComponent(false, component, enc.Total_DetalleComentario); break;
      case 10:
        binder.ReviewMontoLetras(component, SubTotal(job, 0, component, Currency::FromInteger(enc.TotalItems)), false, false, u' ', false);
        break;
      case 11: text(enc.Total_CentroCosto); break;
      // A document without an hour shows the time of printing, so two printings of it can differ.
      // Case 28 of group 0 leaves the same value empty instead.
      case 12: text(enc.Total_HoraEmision.empty() ? TimeToStr(Now()) : enc.Total_HoraEmision); break;
      case 13: text(enc.Total_Establecimiento); break;
      case 14: text(enc.Total_TipoDocumento); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as it was.
  }
}

QString FindDeposito(nuxtor::TNUXTORTable& warehouses, int code) {
  if (code <= 0) return {};
  // Built before the index changes and destroyed after the returned text has been read, so the
  // description comes from the row found and the caller still gets its index back.
  TTableStateGuard restore(warehouses);
  warehouses.SetIndexName("");
  if (!warehouses.FindKey({nuxtor::Variant(static_cast<int32_t>(code))})) return {};
  return Q(warehouses.FieldByName("FDP_DESCRIPCION")->AsString());
}

QString GetDepositoDestino(TPrintJob& job, nuxtor::TNUXTORTable& warehouses, int code) {
  const RegEncOperacion& enc = job.FormatEnc;
  // The header's names are tried before the table, which saves a search for the document's own
  // warehouses. When source and target are the same code, the source name is returned.
  if (code == enc.Dep_Source) return Q(enc.Dep_SourceName);
  if (code == enc.Dep_Target) return Q(enc.Dep_TargetName);
  return FindDeposito(warehouses, code);
}

double GetTotalDepositos(nuxtor::TNUXTORTable& stock, bool evalua_code, const std::string& field, QString& puesto,
                         const std::string& batch, bool usa_depositos, const std::string& code, int warehouse,
                         bool get_all, const std::string& batch_filter) {
  // get_all outweighs usa_depositos: a product without warehouses still gets its total over the
  // whole table.
  if (!get_all && !usa_depositos) return 0;
  // The stock table has no index led by product, warehouse and batch: the
  // rows of one warehouse come by its (warehouse, product) index, those of
  // every warehouse by a pass over the table; the guard puts the index and
  // range back.
  TTableStateGuard restore(stock);
  stock.Refresh();
  if (get_all) {
    stock.SetIndexName("");
  } else {
    stock.SetIndexName("FT_KEYLOAD");
    // The key's parts must follow the index, warehouse first and product second. Using one key for
    // both ends keeps just the rows equal to it.
    const nuxtor::TKeyValues key = {nuxtor::Variant(static_cast<int32_t>(warehouse)), nuxtor::Variant(code)};
    stock.SetRange(key, key);
  }
  double sum = 0;
  bool first = true;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    // Needed for the pass over the whole table, which also meets the rows of other products;
    // within the range it holds already.
    if (stock.FieldByName("FT_CODIGOPRODUCTO")->AsString() != code) continue;
    const std::string lot = stock.FieldByName("FT_LOTE")->AsString();
    if (!get_all && !batch.empty() && lot != batch) continue;
    // The place comes from the first row that passes the batch test, before batch_filter and
    // FT_VISIBLE are looked at, so a row that adds nothing to the sum can still give it. With no
    // such row, puesto keeps the caller's value.
    if (!get_all && first) puesto = Q(stock.FieldByName("FT_PUESTO")->AsString());
    first = false;
    if (evalua_code && !batch_filter.empty() && lot != batch_filter) continue;
    // Rows of 5 visible, 3 not visible and 2 visible sum to 7.
    if (stock.FieldByName("FT_VISIBLE")->AsBoolean()) sum += stock.FieldByName(field)->AsFloat();
  }
  return sum;
}

bool GetExistenciasActuales(TPrintJob& job, nuxtor::TNUXTORTable& stock, int pos_item, int selector) {
  // The position is checked before it is used as an index: with 3 lines, 1 to 3 are read as
  // entries 0 to 2. Outside that range, or with the table closed, RegOtros keeps its earlier
  // values and the result is still true, so the caller cannot tell from it whether a figure was
  // read.
  if (!job.ArrayItems || pos_item < 1 || pos_item > static_cast<int>(job.ArrayItems->size())) return true;
  const RegItemsProducto* line = (*job.ArrayItems)[static_cast<std::size_t>(pos_item - 1)].Item.get();
  if (!line || !stock.Active()) return true;
  RegVariablesInv& otros = job.RegOtros;
  const std::string code = line->RealCode.str();
  const std::string batch = line->NloteMatriz.str();
  // Passes evalua_code as false, so batch_filter plays no part here. `place` is a reference into
  // RegOtros, so reading a warehouse's stock also fills in its place.
  const auto sum = [&](const char* field, int warehouse, const std::string& lot, QString& place, bool all) {
    return Currency::FromDouble(
        GetTotalDepositos(stock, false, field, place, lot, line->UsaDepositos, code, warehouse, all));
  };
  // Stands in for the place in the total, which has none; the get_all path does not write to it.
  QString unchanged;
  switch (selector) {
    // A place already known ends the case. Otherwise it falls through to the stock read, which
    // finds the place and also renews ExistDep1. Selector 5 does the same through 3 for the
    // destination.
    case 2:
      if (!otros.PuestoDep1.isEmpty()) break;
      [[fallthrough]];
    case 0: otros.ExistDep1 = sum("FT_EXISTENCIA", line->DepositoUpdateS, batch, otros.PuestoDep1, false); break;
    // The empty batch makes the detailed stock cover every batch of the product in that warehouse,
    // while selector 0 keeps to the line's batch.
    case 1: otros.ExistDetDep1 = sum("FT_EXISTENCIADETALLADA", line->DepositoUpdateS, {}, otros.PuestoDep1, false); break;
    case 5:
      if (!otros.PuestoDep2.isEmpty()) break;
      [[fallthrough]];
    case 3: otros.ExistDep2 = sum("FT_EXISTENCIA", line->DepositoUpdateD, batch, otros.PuestoDep2, false); break;
    case 4: otros.ExistDetDep2 = sum("FT_EXISTENCIADETALLADA", line->DepositoUpdateD, {}, otros.PuestoDep2, false); break;
    // With get_all set, neither the warehouse 0 nor the batch narrows the sum; it covers the
    // product's visible rows in every warehouse.
    case 6: otros.ExistTotal = sum("FT_EXISTENCIA", 0, batch, unchanged, true); break;
    default: break;
  }
  return true;
}

bool LoadRecordQuery(int origen, int32_t auto_incremento, nuxtor::TNUXTORTable* ventas, nuxtor::TNUXTORTable* cxc,
                     const std::string& prefijo) {
  // A query that is missing or closed gives false without being touched, and the other query is
  // not tried in its place.
  if (origen == 1 && ventas && ventas->Active())
    return ventas->Locate("FTI_AUTOINCREMENT", nuxtor::Variant(auto_incremento));
  if (origen == 2 && cxc && cxc->Active())
    return cxc->Locate(prefijo + "CODIGOUNICO", nuxtor::Variant(auto_incremento));
  return false;
}

void AddMemoDetalle(TPrintJob& job, int pos_item, const QString& primera_linea, const ArrayDetalle& lines,
                    LayoutComponent& component) {
  // Hides entry 0 by starting at 1. The label, the numbered memo and the full memo below all go by
  // this same bound.
  const std::size_t first = primera_linea.startsWith(u'?') ? 1 : 0;
  if (component.Class == ComponentClass::Label) {
    QString joined;
    // Entries are joined with nothing between them, so any space must already be in their text. A
    // label's Hint is not looked at.
    for (std::size_t i = first; i < lines.size(); ++i) joined += Q(lines[i].str());
    component.Caption = joined;
    return;
  }
  if (component.Class != ComponentClass::Memo) return;
  if (!component.Hint.isEmpty()) {
    bool ok = false;
    const int n = component.Hint.trimmed().toInt(&ok);
    // The test comes before the clearing, so a Hint that is no valid entry number leaves the
    // memo's text alone.
    if (!ok || n < 1 || n > static_cast<int>(lines.size())) return;
    component.Lines.clear();
    const std::size_t slot = static_cast<std::size_t>(n - 1);
    // The memo is already cleared, so a hidden or empty entry leaves it blank: Hint "1" with a
    // first line of "?" gives slot 0, below first = 1, and shows nothing.
    if (slot >= first && !lines[slot].str().empty()) component.Lines << Q(lines[slot].str());
    return;
  }
  component.Lines.clear();
  // The product's description goes in after the clearing and before the entries, so it stands
  // above them.
  if (job.DetallarDescripcion && job.Data())
    AddMemoField(false, job.Data()->DataModuleTrans.FSOURCE_INV, component, 1, "FI_DESCRIPCIONDETALLADA");
  for (std::size_t i = first; i < lines.size(); ++i)
    if (!lines[i].str().empty()) component.Lines << Q(lines[i].str());
  const int entries = job.ArrayItems ? static_cast<int>(job.ArrayItems->size()) : 0;
  if (!component.Lines.isEmpty() && pos_item < entries - 1) component.Lines << QStringLiteral(" ");
}

void RegisterCompanyVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  registry.RegisterGlobals(AssignVariablesGlobales);
  for (const int kind : {1, 2, 3, 4, 17, 30, 31}) {
    TVariableRoutines routines;
    // Starts from what the kind already has, so that registering it again changes the header
    // routine and passes the others on. A kind not yet known gets a header routine only.
    if (const TVariableRoutines* known = registry.Find(kind)) routines = *known;
    routines.Header = AssignVariablesOperacionInventario;
    registry.Register(kind, std::move(routines));
  }
}
