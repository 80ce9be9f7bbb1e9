// Fixture of the annulment tests: a fresh copy of the demo company with the
// period of March 2026, documents written straight into the tables (a
// header, its lines, its receivable or payable entry), and a run whose
// reversal steps, until they are built, write real rows: the header marked
// annulled and its lines deleted.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "closing/anulacion_copia.h"
#include "closing/anulacion_run.h"
#include "core/data/module_support.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

// A run with stand-in steps that write real rows.
class TStandInRun : public TAnulacionRun {
 public:
  using TAnulacionRun::TAnulacionRun;
  std::function<void()> Inside;  // run last inside the transaction

 protected:
  bool AnularEncabezado() override {
    nuxtor::TNUXTORTable& h = Header();
    h.SetIndexName("");
    if (!h.FindKey({nuxtor::Variant(Ubicado()->Key)})) return false;
    posting::WriteRow(h, true, [&] {
      h.FieldByName("FTI_PERSONACONTACTO")->SetAsString(kContactoAnulado);
      h.FieldByName("FTI_DETALLECOMENTARIO")->SetAsString(motivo_);
    });
    return true;
  }
  void AnularDetalleOperacion() override {
    nuxtor::TNUXTORTable& items = Items();
    items.SetIndexName("FDI_KEYDELETE");
    const nuxtor::Variant key(Ubicado()->Key);
    items.SetRange({key}, {key});
    for (items.First(); !items.Eof(); items.First()) items.Delete();
    items.CancelRange();
    if (Inside) Inside();
  }
};

struct TDocLine {
  const char* Code = "P0001";
  const char* Cantidad = "1";
  bool Visible = true;
  int32_t Serial = 0;         // FDI_SERIALNUMBER; serials when not 0
  int32_t TipoOrigen = 0;     // FDI_TIPODOCUMENTOORIGEN
  int32_t StatusOrigen = 0;   // FDI_STATUSDOCUMENTOORIGEN
  const char* UndDescarga = "1";
  int32_t Deposito = 1;       // FDI_DEPOSITOSOURCE
  const char* Lote = "";
  int32_t LoteRandom = 0;
  const char* Costo = "0";    // FDI_COSTOOPERACION
};

struct TDoc {
  int Lado = 0;
  std::string Numero = "00000045";
  std::string Serie;
  std::string Responsable = "C0001";
  std::string Contacto = "CLIENTE MOSTRADOR";
  TDateTime Fecha = EncodeDate(2026, 3, 10);
  const char* Neto = "116";
  const char* Saldo = "0";
  const char* SaldoFinanciar = "0";
  const char* Factor = "1";
  int32_t TipoOrigen = 0;  // FTI_TIPOOPERACIONORIGEN
  std::vector<TDocLine> Lines = {TDocLine{}};
};

class AnulacionTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    TKelvoSettings& s = Settings();
    s.FechaInitPeriodo = "01/03/2026";
    s.FechaFinPeriodo = "31/03/2026";
    s.InTraining = false;
    TSistemaFiles& f = modules->SistemaFiles;
    nuxtor::TNUXTORDatabase* db = &f.qzDataBaseI;
    f.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), db, true);
    f.Openfiles(ventas, HistoryFile("SDetalleVenta"), HistoryFolder(), db, true);
    f.Openfiles(compras, HistoryFile("SDetalleCompra"), HistoryFolder(), db, true);
    f.Openfiles(cxc, HistoryFile("Scuentasxcobrar"), HistoryFolder(), db, true);
    f.Openfiles(cxp, HistoryFile("Scuentasxpagar"), HistoryFolder(), db, true);
    f.Openfiles(serials, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), db, true);
    f.Openfiles(parts, HistoryFile("SDetallePartes"), HistoryFolder(), db, true);
  }
  void TearDown() override {
    for (nuxtor::TNUXTORTable* t : {&header, &ventas, &compras, &cxc, &cxp, &serials, &parts}) t->Close();
    PostingTest::TearDown();
  }

 public:  // the cases of a table reach them
  // Writes `doc` (status 1); its header key.
  int32_t AddDocument(const TDoc& doc) {
    const int kind = TAnulacionRun::GetTipo(doc.Lado);
    header.Append();
    posting::TRowWriter w{header};
    w.S("FTI_DOCUMENTO", doc.Numero);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", 1);
    w.B("FTI_VISIBLE", true);
    w.S("FTI_SERIE", doc.Serie);
    w.S("FTI_RESPONSABLE", doc.Responsable);
    w.S("FTI_PERSONACONTACTO", doc.Contacto);
    w.S("FTI_RIFCLIENTE", "V-12345678");
    w.I("FTI_DEPOSITOSOURCE", 1);
    w.I("FTI_MONEDA", 1);
    w.I("FTI_MONEDAPAGO", 1);
    w.D("FTI_FECHAEMISION", doc.Fecha);
    w.C("FTI_TOTALNETO", Curr(doc.Neto));
    w.C("FTI_IMPUESTO1MONTO", Curr("16"));
    w.C("FTI_SALDOOPERACION", Curr(doc.Saldo));
    w.C("FTI_SALDOFINANCIAR", Curr(doc.SaldoFinanciar));
    w.C("FTI_FACTORCAMBIO", Curr(doc.Factor));
    w.I("FTI_TIPOOPERACIONORIGEN", doc.TipoOrigen);
    header.Post();
    const int32_t row = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable& items = doc.Lado < 2 ? ventas : compras;
    int n = 0;
    for (const TDocLine& line : doc.Lines) {
      items.Append();
      posting::TRowWriter l{items};
      l.I("FDI_TIPOOPERACION", kind);
      l.S("FDI_CODIGO", line.Code);
      l.I("FDI_LINEA", ++n);
      l.S("FDI_DOCUMENTO", doc.Numero);
      l.I("FDI_OPERACION_AUTOINCREMENT", row);
      l.I("FDI_STATUS", 1);
      l.B("FDI_VISIBLE", line.Visible);
      l.F("FDI_CANTIDAD", Curr(line.Cantidad).ToDouble());
      l.C("FDI_UNDDESCARGA", Curr(line.UndDescarga));
      l.I("FDI_DEPOSITOSOURCE", line.Deposito);
      l.S("FDI_LOTE", line.Lote);
      l.I("FDI_LOTERANDOM", line.LoteRandom);
      l.C("FDI_COSTOOPERACION", Curr(line.Costo));
      l.C("FDI_FACTORCAMBIO", Curr("1"));
      l.I("FDI_SERIALNUMBER", line.Serial);
      l.B("FDI_USASERIALES", line.Serial != 0);
      l.I("FDI_TIPODOCUMENTOORIGEN", line.TipoOrigen);
      l.I("FDI_STATUSDOCUMENTOORIGEN", line.StatusOrigen);
      items.Post();
    }
    return row;
  }
  // The document's own receivable (sales) or payable entry.
  void AddEntry(const TDoc& doc, int32_t row, const char* saldo, int type = 1, const char* monto = nullptr,
                const std::string& origen = "") {
    nuxtor::TNUXTORTable& t = doc.Lado < 2 ? cxc : cxp;
    const std::string p = TAnulacionRun::PrefixFile(doc.Lado);
    t.Append();
    t.FieldByName(p + "CODIGO")->SetAsString(doc.Responsable);
    t.FieldByName(p + "NUMERO")->SetAsString(doc.Numero);
    t.FieldByName(p + "NUMERO2")->SetAsString(std::to_string(row));
    t.FieldByName(p + "TIPOTRANSACCION")->SetAsInteger(type);
    t.FieldByName(p + "MONTODOCUMENTO")->SetAsCurrency(Curr(monto != nullptr ? monto : doc.Neto));
    t.FieldByName(p + "SALDODOCUMENTO")->SetAsCurrency(Curr(saldo));
    t.FieldByName(p + "DOCUMENTOORIGEN")->SetAsString(origen);
    t.Post();
  }
  // A voucher file of the data folder: its first record of `type` posted
  // up to `date`; `size` bytes.
  void AddVoucher(const std::string& name, uint8_t type, double date, std::size_t size = kRegComprobanteSize) {
    std::vector<char> bytes(size, 0);
    if (size > 1) bytes[1] = static_cast<char>(type);
    if (size >= kRegComprobanteSize) std::memcpy(bytes.data() + 2392, &date, sizeof(date));
    std::ofstream out(DataFile(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The rows of the tables an annulment may write, and of the copies.
  std::map<std::string, std::vector<std::string>> Snapshot() {
    std::map<std::string, std::vector<std::string>> rows;
    for (const char* name : {"SOperacionInv", "SDetalleVenta", "SDetalleCompra", "Scuentasxcobrar", "Scuentasxpagar",
                             "SFixed"})
      rows[name] = TableRows(*modules, name);
    const std::string annul = Settings().DATABASEPATH + Settings().DATAPATH + Settings().ANULARPATH;
    for (const char* name : {"SOperacionInv", "SDetalleInv", "SDetallePartes", "Sseriales"})
      rows[std::string("Anulaciones/") + name] = TableRows(*modules, name, annul);
    return rows;
  }

  // Invoice 00000125 of the posting tests posted whole on credit (without a
  // payment session nothing is paid), its products moving stock in their
  // warehouse, one unit per unit sold (3 × P0001, 1 × P0002).
  void PostCreditInvoice() {
    auto posting = CreditInvoice(*modules);
    posting->EncabezadoOperacion.Total_SaldoOperacion = Curr("148.77");
    posting->EncabezadoOperacion.Total_RegistroCancelado[0].MontoPago = Currency();
    for (TDocumentEntry& entry : posting->ListUpdate) {
      if (!entry.Item || entry.Item->TipoNodoItem != 0) continue;
      entry.Item->UsaDepositos = true;
      entry.Item->CantDescarga = Curr("1");
    }
    posting->DeriveSwitches();
    posting->Run();
    ASSERT_TRUE(posting->OkUpdate);
  }

  const std::string& Folder() const { return folder; }

  nuxtor::TNUXTORTable header, ventas, compras, cxc, cxp, serials, parts;
};
