// A refusal of the branch exchange: its what() is the Spanish text the user
// reads.
#pragma once

#include <stdexcept>

class EExchangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
