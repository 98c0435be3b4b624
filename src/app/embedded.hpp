#pragma once
// Tables generated at build time by vexo-embed-assets.
#include "platform/assets.hpp"

// The front end's build output (frontend/dist); empty when it was not built.
vexo::platform::AssetTable vexo_frontend_assets();
// The application icons (icons/).
vexo::platform::AssetTable vexo_icon_assets();
