// VexoLauncher: the launcher's entry.
#include "app/run.hpp"

int main() { vexo::app::run(); }
