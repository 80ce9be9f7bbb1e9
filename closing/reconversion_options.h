// What a reconversion run was asked to do, captured once from the window
// (or, on a resume, from the journal) and handed to every step.
#pragma once

#include <string>
#include <vector>

// One foreign currency of the currency page.
struct TNodoMonedas {
  std::string CodeMoneda;
  std::string NameMoneda;
  double FactorActual = 0;
  double NewFactor = 0;
};

// A transit choice: the open documents of a kind are converted or deleted.
enum class TTransitChoice { Convertir = 0, Eliminar = 1 };

struct TReconversionOptions {
  bool Conversion = false;  // RadioTipo 1; false: a simulation on a copy
  int Zeros = 3;            // ComboConversion's item index + 1
  bool Historico = false;
  bool Puntos = false;
  bool Manager = false;
  bool Recalculo = false;
  bool Reporte = true;
  TTransitChoice Presupuestos = TTransitChoice::Convertir;
  TTransitChoice Pedidos = TTransitChoice::Convertir;
  TTransitChoice OrdenCompra = TTransitChoice::Convertir;
  TTransitChoice OrdenServicio = TTransitChoice::Convertir;
  std::string NameMoneda = "Bs.Soberanos";
  std::string SimboloMoneda = "Bs.S";
  std::vector<TNodoMonedas> Monedas;       // the foreign currencies
  std::vector<std::string> PuntosFolders;  // point-of-sale folders (stored form)
  std::string DirectorioRMA;
  std::string DirectorioImportacion;
  // The stored data folder of the company (DATABASEPATH + DATAPATH), the
  // local currency's code and the working date ("dd/mm/yyyy") of the run.
  std::string DataFolder;
  std::string LocalCurrency;
  std::string FechaTrabajo;

  // "1" followed by Zeros zeros.
  double Factor() const;
  // The new factor of a foreign currency, or `own` when it has no row.
  double NewFactorOf(const std::string& code, double own) const;
};

// The options as lines of "name\tvalue" and back; unknown names are
// ignored, and a value holds no line end or tab (they are escaped).
std::vector<std::string> OptionLines(const TReconversionOptions& options);
// False when a line cannot be read.
bool ReadOptionLine(const std::string& line, TReconversionOptions& options);

// "%" → "%25", tab → "%09", line end → "%0A", "|" → "%7C", and back.
std::string EscapeJournalText(const std::string& text);
std::string UnescapeJournalText(const std::string& text);
