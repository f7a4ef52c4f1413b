// Program entry: reads the platform settings, attaches the terminal and runs
// the program; the one place where the program ends.
#include <cstdio>

int main() {
  std::puts("quillery: not yet assembled");
  return 0;
}
