// TConfiguracionEstacion: the rules of the fiscal printer set-up page
// without a display. The page's controls hold plain values (TControlesEstacion);
// this class moves them to and from the station record's fields, says which
// controls a printer model enables, builds and reads the seven cheque digits
// and offers the cheque lists of a model.
//
// Invariants kept by AControles/ARegistro:
//  - a serial holds at most 15 characters, a city at most 25;
//  - counters and widths are whole numbers, never negative; the description
//    width fits one byte (0 to 255);
//  - HasarLaser is stored only while model 10 enables it; TipoFlag21 is
//    stored as 0 while its list is disabled;
//  - the hidden controls carry the values read back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fiscal/station_record.h"

// The printer models of the model list, by list index.
std::vector<std::string> ModelosImpresoraFiscal();
// The port choices "Serie A" to "Serie D" (COM1 to COM4).
std::vector<std::string> PuertosFiscales();
// The Flag-21 list of the Factory family.
std::vector<std::string> OpcionesFlag21();

// The cheque options of the station (`StringCheques` and `StringCiudad`).
struct TOpcionesCheque {
  bool Imprimir = false;      // CheckImpCheque
  bool NoEndosable = false;   // CheckEndoso
  // DbBeneficiario, DbFechas, DbEndosos, DbMonto, DbCantFecha: list indexes.
  std::array<int, 5> Espacios{};
  std::string Ciudad;         // EditCiudad
};

// What the model enables on the page.
struct TReglasModelo {
  bool ConfCheque = false;         // "&Conf. Cheque" (the model has a cheque tray)
  bool BMCDirect = false;          // models 4, 5, 11, 12
  bool Columnas80 = false;         // models 5, 9
  bool Hasar = false;              // model 10
  bool DescuentoParcial = false;   // models 3, 6
  bool Flag21 = false;             // models 5, 11, 12
};

// The values of the configuration page's controls.
struct TControlesEstacion {
  int Modelo = 0;                  // Edit_ModeloFiscal
  int Puerto = 0;                  // GroupPort
  std::string Serial;              // EditSerialPrinter
  std::string NumeroFiscal = "1";  // Edit_NumeroFiscal, as typed
  std::string ReporteZ = "1";      // Edit_ReporteZ, as typed
  std::string Items = "0";         // EditItems (disabled)
  std::string Caracteres = "0";    // EditCaracteres
  std::string MaxDescripcion = "0";  // EditMaxDescripcion
  int Flag21 = 0;                  // ComboFlag21 index
  bool Gaveta = false, Detallada = false, Preliminar = false, RecibosCaja = false, Seriales = false,
       Reimpresion = false, BMCDirect = false, IncludeCode = false, Columnas80 = false, Correlativo = false,
       Hasar = false, Generales = false, Firmware = false, DescuentoParcial = false, PasswordCorteX = false,
       PasswordCorteZ = false;
  std::string Sucursal, Terminal;  // hidden branch and terminal numbers
  TOpcionesCheque Cheques;
};

class TConfiguracionEstacion {
 public:
  // The enabling rules of a model.
  static TReglasModelo Reglas(int modelo);

  // The seven cheque digits: print, not endorsable (1 or 0), then the five
  // list indexes, each one digit ("1020513"). A list without selection
  // (index below 0) writes "0".
  static std::string StringCheques(const TOpcionesCheque& opciones);
  // Reads the digits into `opciones` one by one; the first character that
  // is not a digit ends the reading and leaves the rest unchanged, the city
  // included. A digit past a list's highest entry leaves that list as it is.
  static void LeerStringCheques(const std::string& digitos, const std::string& ciudad, int modelo,
                                TOpcionesCheque& opciones);
  // The highest spacing of the cheque lists: 9 for model 11, else 5.
  static int EspacioMaximo(int modelo);
  // The captions of the five cheque lists of a model (the last empty and
  // hidden, with the city shown instead, except for model 11).
  static std::array<std::string, 5> TitulosCheques(int modelo);
  // The entries of one cheque list: "Lineas de Separacion : n", 0 to highest.
  static std::vector<std::string> EntradasCheque(int modelo);

  // The controls from the record (LeerConfiguracionPunto).
  static TControlesEstacion AControles(const RegNodoEstacion& registro);
  // The record's set-up fields from the controls (GrabarConfiguracionPunto);
  // the other fields of `registro` are left as they are.
  static void ARegistro(const TControlesEstacion& controles, RegNodoEstacion& registro);

  // A typed whole number: its integer part, 0 for a negative or unreadable
  // text, at most `maximo`.
  static std::int32_t Entero(const std::string& texto, std::int32_t maximo = 2147483647);
  // Whether a whole-number control may hold `texto` as typed: digits only,
  // at most `maximo` (empty stands for 0). A key that would leave any other
  // text is refused, so what the control shows is what is saved.
  static bool EnteroAdmitido(const std::string& texto, std::int32_t maximo);
};
