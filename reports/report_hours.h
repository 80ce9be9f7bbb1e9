// The time boxes of the sales launcher ("Hora Inicio :", "Hora Final :"):
// what a clerk typed becomes "hh" + separator + "mm" when the box is left.
#pragma once

#include <string>

// Hours from characters 1-2 and minutes from characters 4-5 of `text`; a
// part that is not a number is 0, hours above 12 are 12 and minutes of 60
// or more are 59. Written with two digits each and `separator`.
std::string NormalizeHora(const std::string& text, char separator = ':');
