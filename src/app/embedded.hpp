#pragma once
// Tables generated at build time by vexo-embed-assets.
#include "util/embedded_assets.hpp"

// The front end's build output (frontend/dist); empty when it was not built.
vexo::AssetTable vexo_frontend_assets();
// The application icons (icons/).
vexo::AssetTable vexo_icon_assets();
