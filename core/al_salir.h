// TAlSalir: runs a step on every way out of a scope (meters hidden, query
// sessions released), also when an error passes through.
#pragma once

#include <functional>
#include <utility>

class TAlSalir {
 public:
  explicit TAlSalir(std::function<void()> hecho) : hecho_(std::move(hecho)) {}
  // The step must not raise: it runs while an error may be passing.
  ~TAlSalir() { hecho_(); }
  TAlSalir(const TAlSalir&) = delete;
  TAlSalir& operator=(const TAlSalir&) = delete;

 private:
  std::function<void()> hecho_;
};
