// The window test's page: the bridge as the front end uses it, and a record of received events.
import * as bridge from "./bridge.js";

window.bridge = bridge;
window.received = [];
bridge.listen("test-event", (payload) => window.received.push(payload)).then(() => {
  window.ready = true;
});
