// The one temporary message of the program: an option whose windows belong
// to a subsystem that has not been built yet tells the user so instead of
// doing nothing. It disappears subsystem by subsystem as their windows land.
#pragma once

#include <string>

// The Spanish name of subsystem 1 to 23 as users know it; empty for others.
std::string NombreSubsistema(int subsystem);

// "Opción en construcción: " + the subsystem's name + ". Todavía no está
// disponible en esta versión."
std::string OpcionEnConstruccionText(int subsystem);
// That text in an information box.
void OpcionEnConstruccion(int subsystem);
