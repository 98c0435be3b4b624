// The outside addresses the page loads pictures from by itself. The account service's base is
// the first of the back end's account-service bases.
export const ACCOUNT_SERVICE_BASE = "https://api.vexorellium.example.com";

// Skin renders, tried in this order until one loads.
export const SKIN_RENDER_FULL = "https://vzge.me";
export const SKIN_RENDER_BODY = "https://mc-heads.net";
export const SKIN_RENDER_ARMOR = "https://minotar.net";
