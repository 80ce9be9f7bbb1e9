// Set-up shared by the tests of the receipt formatters, the mapping and the
// non-fiscal documents: a company folder with this station's file, a facade
// whose printer is a simulator, a fixed clock and working date, the sample
// documents of the golden transcripts, and each simulator's frames written
// as one printable line per frame.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/environment.h"
#include "core/settings.h"
#include "fiscal/qz_printer_fiscal.h"
#include "tests/fiscal/facade_line.h"
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/fiscal/printer_simulator_bematech.h"
#include "tests/fiscal/printer_simulator_bmc.h"
#include "tests/fiscal/printer_simulator_vmax.h"
#include "tests/support/temp_dir.h"

namespace fiscal_test {

// The company data the facade reads: payment forms, MODO_IVA, reductions.
class TEmpresaDePrueba : public TDatosFiscalesEmpresa {
 public:
  // Every call is counted, also for an unknown code, so a test can tell a cached name from a
  // second read. On a miss `descripcion` is left as it was.
  bool LeerFormaPago(int codigo, std::string& descripcion) override {
    ++Lecturas;
    auto forma = Formas.find(codigo);
    if (forma == Formas.end()) return false;
    descripcion = forma->second;
    return true;
  }
  std::string ModoIVA() override { return Modo; }
  // An empty list is reported as a null pointer, so a caller has to test for null. Otherwise the
  // pointer leads to this object's own list, which the object must outlive.
  const std::vector<TNodoReduccionFiscal>* ListaReduccionIVA() override {
    return Reducciones.empty() ? nullptr : &Reducciones;
  }

  std::map<int, std::string> Formas = {{5, "Pago Móvil"}};
  std::string Modo = "1";
  std::vector<TNodoReduccionFiscal> Reducciones;
  int Lecturas = 0;
};

// Station comes first in a test, then the facade, then the document. The helpers that add entries
// work on any facade and know nothing of the printer behind it.
class ReceiptTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    PathMapper().SetBaseDirectory(dir.path());
    // mkdir creates one level at a time, so parents come first.
    for (const char* folder : {"Empre001", "Empre001/Data", "Empre001/Data/FISCAL"})
      ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0755), 0);
    SetNombreEstacion("CAJA1");
    // The working date and the clock are set to the same day, so the printed dates do not depend
    // on when the tests run or on which of the two a formatter reads.
    Settings().FechaSistema = "14/03/2025";
    Settings().MtoIva1 = Amount("16");
    Environment().Now = [] { return EncodeDate(2025, 3, 14) + EncodeTime(10, 15, 30, 0); };
  }

  // Writes the station file; `ajustar` changes the record before it is stored.
  void Station(int model, const std::function<void(RegNodoEstacion&)>& ajustar = {}) {
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    r.ProximoNumeroFiscal = 100;
    r.ProximoReporteZ = 7;
    r.AnchoPrinter = 40;
    r.SerialPrinterFiscal = "ZPA1234567";
    // Runs after the defaults, so a test can override any of them, such as a width of 0. The check
    // is needed because calling an empty std::function throws.
    if (ajustar) ajustar(r);
    GrabarRegistroEstacion(ArchivoEstacion(), r);
    // Cleared so that the facade's values come from the file just written.
    RegEstacion = RegNodoEstacion();
  }

  // Reads the file itself and not the global record, to prove that a counter was saved.
  RegNodoEstacion Stored() {
    std::ifstream in(dir.File("Empre001/Data/FISCAL/CFGFISCALCAJA1.CFG"), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return DecodificarRegistroEstacion(bytes);
  }

  // Replaces a file that already exists, and binary mode keeps line ends as given. The folder must
  // be there already, or nothing is written.
  void WriteFile(const std::string& relative, const std::string& text) {
    std::ofstream(dir.File(relative), std::ios::binary) << text;
  }

  // The reference leads into an entry the facade owns. It is good until the document is emptied,
  // which printing does.
  static RegUnicoFiscal& Add(TqzPrinterFiscal& f) {
    return f.AgregarObjetoFiscal(std::make_unique<TqzObjectFiscal>()).RegistroFiscal;
  }

  static RegUnicoFiscal& AddItem(TqzPrinterFiscal& f, const char* name, const char* quantity, const char* price,
                                 const char* tax) {
    RegUnicoFiscal& item = Add(f);
    item.TipoRecord = 1;
    // "Arroz" gives "P-Arr". A shorter name is used whole, and an empty one gives just "P-".
    item.CodeProducto = "P-" + std::string(name).substr(0, 3);
    item.DetalleProducto = name;
    item.Cantidad = Amount(quantity);
    // Both prices are equal, so the line carries no discount of its own.
    item.PrecioSinDcto = item.PrecioConDcto = Amount(price);
    item.Iva1Producto = Amount(tax);
    return item;
  }

  // A two-line invoice with a 10 % discount, freight and two payments.
  static void FillInvoice(TqzPrinterFiscal& f) {
    // The amounts agree with each other. The lines make 2 x 10 + 5 = 25, less 10 % = 22.50. Tax is
    // 16 % of 18 = 2.88, and the freight is 3 + 0.48. That makes 28.86, paid as 20 + 8.86.
    // Changing one figure means working out the others again.
    RegUnicoFiscal& h = Add(f);
    h.CharOperacion = 'F';
    h.PersonaContacto = "María Gómez";
    h.RifCliente = "V-12345678";
    h.TelefonoCliente = "0212-5551234";
    h.DireccionLinea1 = "Av. Principal 1";
    h.DireccionLinea2 = "Caracas";
    h.VendedorDocumento = "Ana";
    AddItem(f, "Arroz", "2", "10", "16");
    AddItem(f, "Harina", "1", "5", "0");
    RegUnicoFiscal& t = Add(f);
    t.CharOperacion = 'F';
    t.PorcentDescuento = Amount("10");
    t.MontoDescuento = Amount("2.5");
    t.MontoFlete = Amount("3");
    t.IvaFlete = Amount("16");
    t.TotalOperacion = Amount("28.86");
    t.MontoCancelado = Amount("28.86");
    t.DetalleDePago[0].TipoPago = 0;
    t.DetalleDePago[0].MontoPago = Amount("20");
    t.DetalleDePago[1].TipoPago = 3;
    t.DetalleDePago[1].Detalle = "Visa 1234";
    t.DetalleDePago[1].MontoPago = Amount("8.86");
    t.PiePagina[0] = "Gracias por su compra";
  }

  // A return of one line of invoice 00000042, nothing refunded yet.
  static void FillReturn(TqzPrinterFiscal& f) {
    RegUnicoFiscal& h = Add(f);
    h.CharOperacion = 'D';
    h.PersonaContacto = "María Gómez";
    h.RifCliente = "V-12345678";
    h.NoCompDevolucion = "00000042";
    h.FechaCompDevolucion = "10/03/2025";
    AddItem(f, "Arroz", "1", "10", "16");
    RegUnicoFiscal& t = Add(f);
    t.CharOperacion = 'D';
    // One unit at 10 with 16 % tax: 10 + 1.60.
    t.TotalOperacion = Amount("11.6");
  }

  kelvo_test::TempDir dir;
};

// One printable line per frame: bytes outside 0x20..0x7E as \xNN.
inline std::string Printable(const std::string& bytes) {
  // The loop takes unsigned bytes, since a negative char would print as more than two hex digits.
  // The backslash is escaped as well, so "\x0A" in a transcript can only mean the byte and not
  // four typed characters.
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

inline std::string Recortado(const std::string& s) {
  // Only spaces are trimmed. A text of nothing but spaces has no first position, and substr would
  // throw on it, hence the early return. For "  ab " first is 2 and last is 3, so the length is 2.
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

inline std::string Joined(const std::vector<std::string>& fields) {
  std::string out;
  // The bar goes before every field but the first, so empty fields stay visible: "a", "" and "b"
  // give "a||b".
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + Printable(fields[i]);
  return out;
}

// The frames each simulator received, every checksum or LRC checked by the
// simulator's own arithmetic.
inline std::string Transcript(const TClassicPrinterSimulator& p) {
  std::ostringstream out;
  for (const TFrame& f : p.Frames) {
    // A bad checksum fails the test but does not stop the loop, so the whole transcript is still
    // there to compare.
    EXPECT_TRUE(f.ChecksumOk);
    out << Printable(f.Command) << " " << Joined(f.Fields) << "\n";
  }
  return out.str();
}
inline std::string Transcript(const TEpsonPrinterSimulator& p) {
  std::ostringstream out;
  for (const TFrame& f : p.Frames) {
    EXPECT_TRUE(f.ChecksumOk);
    // The extension has a column of its own between the command and the fields, escaped like them.
    out << Printable(f.Command) << " " << Printable(f.Extension) << " " << Joined(f.Fields) << "\n";
  }
  return out.str();
}
inline std::string Transcript(const TBematechPrinterSimulator& p) {
  std::ostringstream out;
  for (const TBematechFrame& f : p.Frames) {
    EXPECT_TRUE(f.ChecksumOk);
    // The command is printed as a decimal number, so tests look for "62 " and not for an escaped
    // byte.
    out << f.Command << " " << Printable(f.Parameters) << "\n";
  }
  return out.str();
}
inline std::string Transcript(const TBMCPrinterSimulator& p) {
  std::ostringstream out;
  for (const TBMCFrame& f : p.Frames) {
    EXPECT_TRUE(f.LrcOk);
    // An enquiry has no text to show but still takes a line, so a line's index stays equal to the
    // frame's.
    out << (f.Enquiry ? "ENQ" : Printable(f.Text)) << "\n";
  }
  return out.str();
}
inline std::string Transcript(const TVMaxPrinterSimulator& p) {
  std::ostringstream out;
  // The simulator keeps just the command texts, so there is no checksum to check here.
  for (const std::string& f : p.Frames) out << Printable(f) << "\n";
  return out.str();
}

}  // namespace fiscal_test
