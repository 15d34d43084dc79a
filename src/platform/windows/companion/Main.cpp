// The console companion's entry: see platform/windows/ConsoleCompanion.h.

#include "platform/windows/ConsoleCompanion.h"

int main() {
  return qi::RunCompanion();
}
