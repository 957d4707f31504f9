// The simulator feed's line above the panel: where the stream comes from,
// how many packets were taken and refused, the console of the controls, and,
// when the stream stops, "no data from FlightGear for N s" (the gauges hold).
"use strict";

(() => {
  const line = document.getElementById("feed");
  function showFeed(state) {
    const feed = state.feed;
    if (!feed) { line.hidden = true; return; }
    const parts = [`FlightGear on UDP ${feed.listening}: ${feed.packets} packets`];
    if (feed.refused_total) parts.push(`${feed.refused_total} refused (${
      Object.entries(feed.refused).map(([reason, count]) => `${reason.replaceAll("_", " ")} ${count}`).join(", ")})`);
    if (feed.shown && feed.shown.bus_volts !== undefined) parts.push(`bus ${feed.shown.bus_volts.toFixed(1)} V`);
    if (feed.controls) parts.push(feed.controls.connected ? `controls to ${feed.controls.console}`
      : `controls: ${feed.controls.error || "not connected to " + feed.controls.console}`);
    line.textContent = (feed.message ? feed.message + ". " : "") + parts.join("; ");
    line.classList.toggle("stale", Boolean(feed.stale));
    line.hidden = false;
  }
  const previous = window.onPanelState;
  window.onPanelState = (state) => { if (previous) previous(state); showFeed(state); };
})();
