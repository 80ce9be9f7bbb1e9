#pragma once
// Text between the engine's UTF-8 strings and Qt's, for the libraries on Qt
// (plain core never includes this).
#include <QString>
#include <string>

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }
