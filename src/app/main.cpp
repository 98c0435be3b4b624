// Placeholder entry until the desktop shell lands.
#include <iostream>

int main() {
  std::cerr << "VexoLauncher: the desktop shell is not built yet\n";
  return 1;
}
