#include "closing/cierre_totales.h"

#include <vector>

#include "core/cost_record.h"
#include "core/data/sistema_files.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kStockRowKind = 4;
constexpr int kNotaEntregaCliente = 13;
constexpr int kNotaEntregaProveedor = 8;
constexpr int kStatusAbierta = 4;

Currency Per(Currency value, Currency per) { return per == Currency() ? Currency() : value / per; }

Currency Field(TNUXTORTable& table, const char* name) { return table.FieldByName(name)->AsCurrency(); }

TStatisticsRecord ReadStatistics(TNUXTORTable& fixed) {
  const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
  return TStatisticsRecord::FromBlob(std::string(bytes.begin(), bytes.end()));
}

void WriteStatistics(TNUXTORTable& fixed, const TStatisticsRecord& record) {
  const std::string blob = record.ToBlob();
  fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
}

void OpenData(TSistemaFiles& sistema, TNUXTORTable& table, const std::string& name) {
  const TKelvoSettings& s = Settings();
  sistema.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI, true);
}

}  // namespace

std::map<TStockRowKey, Currency> TCierreTotales::NotasAbiertas(TNUXTORTable& ventas, TNUXTORTable& compras) {
  std::map<TStockRowKey, Currency> notas;
  for (auto [table, kind] : {std::pair{&ventas, kNotaEntregaCliente}, std::pair{&compras, kNotaEntregaProveedor}}) {
    table->SetIndexName("FDI_KEYFECHA");
    table->SetRange({Variant(kind)}, {Variant(kind)});
    for (table->First(); !table->Eof(); table->Next()) {
      if (table->FieldByName("FDI_STATUS")->AsInteger() != kStatusAbierta) continue;
      if (!table->FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
      const Currency pending = Currency::FromDouble(table->FieldByName("FDI_CANTIDADPENDIENTE")->AsFloat());
      Currency change;
      if (kind == kNotaEntregaProveedor) {
        change = -pending;
      } else {
        const Currency q = table->FieldByName("FDI_UNDDETALLADA")->AsBoolean()
                               ? Per(pending, Field(*table, "FDI_UNDCAPACIDAD"))
                               : pending;
        change = Field(*table, "FDI_UNDDESCARGA") * q;
      }
      notas[{table->FieldByName("FDI_CODIGO")->AsString(), table->FieldByName("FDI_DEPOSITOSOURCE")->AsInteger(),
             table->FieldByName("FDI_LOTE")->AsString(), table->FieldByName("FDI_LOTERANDOM")->AsInteger()}] += change;
    }
    table->CancelRange();
  }
  return notas;
}

Currency TCierreTotales::GetTotalDepositos(TNUXTORTable& stock, TNUXTORTable* lotes, bool lot_managed,
                                           const std::string& code, Currency& units, Currency capacidad,
                                           Currency cost) {
  Currency total;
  units = Currency();
  stock.SetRange({Variant(kStockRowKind), Variant(code)}, {Variant(kStockRowKind), Variant(code)});
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    Currency e = Field(stock, "FT_EXISTENCIA");
    const Currency c = e;
    const Currency d = Per(Field(stock, "FT_EXISTENCIADETALLADA"), capacidad);
    const int32_t deposito = stock.FieldByName("FT_CODIGODEPOSITO")->AsInteger();
    const std::string lote = stock.FieldByName("FT_LOTE")->AsString();
    const int32_t lote_key = stock.FieldByName("FT_LOTEAUTOINCREMENT")->AsInteger();
    if (Options.AjustarNotasEntrega) {
      auto it = notas_.find({code, deposito, lote, lote_key});
      if (it != notas_.end()) e += it->second;
    }
    Currency row_cost = cost;
    if (lot_managed && lotes != nullptr &&
        lotes->FindKey({Variant(code), Variant(lote), Variant(lote_key)})) {
      row_cost = Field(*lotes, "FL_COSTO");
    }
    const Currency value = row_cost * e + row_cost * d;
    Depositos[std::to_string(deposito)] += value;
    if (Options.EscribirDepositos) {
      stock.Edit();
      stock.FieldByName("FT_INVENTARIOINICIALUND")->SetAsCurrency(e + d);
      stock.FieldByName("FT_INVENTARIOINICIALCIERRE")->SetAsCurrency(c + d);
      stock.FieldByName("FT_INVENTARIOINICIALBS")->SetAsCurrency(value);
      stock.FieldByName("FT_INVENTARIOINICIALBSCIERRE")->SetAsCurrency(row_cost * c + row_cost * d);
      stock.Post();
    }
    total += value;
    units += e + d;
  }
  stock.CancelRange();
  return total;
}

void TCierreTotales::ProcessFixed() {
  const std::string& prefijo = Settings().PREFIJOINV;
  TNUXTORTable productos, stock, lotes, ventas, compras;
  OpenData(sistema_, productos, "Sinventario" + prefijo);
  OpenData(sistema_, stock, "SinvDep" + prefijo);
  OpenData(sistema_, lotes, "Sinvlote" + prefijo);
  if (Options.AjustarNotasEntrega) {
    OpenData(sistema_, ventas, "SDetalleVenta");
    OpenData(sistema_, compras, "SDetalleCompra");
    notas_ = NotasAbiertas(ventas, compras);
  }
  Departamentos.clear();
  Depositos.clear();
  TNUXTORTable& fixed = sistema_.FX_FIXED;
  fixed.Refresh();
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    fixed.Edit();
    const bool producto = fixed.FieldByName("FX_TIPO")->AsString() == "B";
    if (producto) {
      const std::string code = fixed.FieldByName("FX_CODIGO")->AsString();
      bool lot_managed = false, valued = true;
      Currency cost, capacidad;
      std::string departamento;
      // A row whose product is missing is valued at cost 0 with no package.
      if (productos.FindKey({Variant(code)})) {
        lot_managed = productos.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 1;
        const int32_t clase = productos.FieldByName("FI_CLASIFICACION")->AsInteger();
        valued = clase == 0 || clase == 3;
        departamento = productos.FieldByName("FI_CATEGORIA")->AsString();
        capacidad = Field(productos, "FI_CAPACIDAD");
        if (!lot_managed && valued) {
          RegCostos costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
          ReadFixedCostos(costos);
          cost = costos.CostoPromedioBs;
        }
      }
      if (valued) {
        Currency units;
        const Currency value = GetTotalDepositos(stock, &lotes, lot_managed, code, units, capacidad, cost);
        fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(value);
        fixed.FieldByName("FX_EXISTENCIAINICIAL")->SetAsCurrency(units);
        Departamentos[departamento] += value;
      }
    }
    if (Options.CheckEstadisticas) {
      TStatisticsRecord record = ReadStatistics(fixed);
      record.RotatePeriod();
      if (producto) record.Set(0, 16, 0, Field(fixed, "FX_COSTOINICIALINV").ToDouble());
      WriteStatistics(fixed, record);
    }
    fixed.Post();
  }
  if (Options.CheckEstadisticas) {
    UpdateInventarioInicial("1", Departamentos);
    UpdateInventarioInicial("3", Depositos);
  }
}

void TCierreTotales::UpdateInventarioInicial(const char* tipo, const std::map<std::string, Currency>& sums) {
  TNUXTORTable& fixed = sistema_.FX_FIXED;
  // Found by kind and code: the primary index, whatever the module set.
  const std::string index = fixed.IndexName();
  fixed.SetIndexName("");
  for (const auto& [code, value] : sums) {
    if (!fixed.FindKey({Variant(std::string(tipo)), Variant(code)})) continue;
    fixed.Edit();
    TStatisticsRecord record = ReadStatistics(fixed);
    record.Set(0, 16, 0, value.ToDouble());
    WriteStatistics(fixed, record);
    fixed.Post();
  }
  fixed.SetIndexName(index);
}

int TCierreTotales::ProcessConvenios(TDateTime start) {
  TNUXTORTable convenios;
  OpenData(sistema_, convenios, "Sconvenios");
  int hidden = 0;
  for (convenios.First(); !convenios.Eof(); convenios.Next()) {
    const TDateTime fin = convenios.FieldByName("FCV_FECHAFIN")->AsDateTime();
    if (!convenios.FieldByName("FCV_VISIBLE")->AsBoolean() || !(fin > 0) || !(fin < start)) continue;
    convenios.Edit();
    convenios.FieldByName("FCV_VISIBLE")->SetAsBoolean(false);
    convenios.Post();
    ++hidden;
  }
  return hidden;
}

int TCierreTotales::ProcessOfertas(TDateTime start) {
  TNUXTORTable ofertas, codigos;
  OpenData(sistema_, ofertas, "SInvOferta");
  OpenData(sistema_, codigos, "SCodeBar");
  codigos.SetIndexName("KEY_PRODUCTO");
  int hidden = 0;
  for (ofertas.First(); !ofertas.Eof(); ofertas.Next()) {
    const TDateTime fin = ofertas.FieldByName("FO_FECHAFINAL")->AsDateTime();
    if (!ofertas.FieldByName("FO_VISIBLE")->AsBoolean() || ofertas.FieldByName("FO_TIPOPRECIO")->AsInteger() != 0 ||
        !(fin > 0) || !(fin < start)) {
      continue;
    }
    ofertas.Edit();
    ofertas.FieldByName("FO_VISIBLE")->SetAsBoolean(false);
    ofertas.Post();
    ++hidden;
    const std::string producto = ofertas.FieldByName("FO_PRODUCTO")->AsString();
    const int32_t kind = ofertas.FieldByName("FO_CODE")->AsInteger();
    codigos.SetRange({Variant(producto)}, {Variant(producto)});
    for (codigos.First(); !codigos.Eof();) {
      if (codigos.FieldByName("FBARRA_TIPO")->AsInteger() == kind) {
        codigos.Delete();
      } else {
        codigos.Next();
      }
    }
    codigos.CancelRange();
  }
  return hidden;
}
