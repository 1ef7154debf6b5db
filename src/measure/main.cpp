// quorvel-measure: the window's reading from a sound file. See measure/measure.h.
#include <iostream>
#include <string>
#include <vector>

#include "measure/measure.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorvel::measure::Run(args, std::cout, std::cerr);
}
