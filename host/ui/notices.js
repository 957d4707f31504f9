// The host's messages where the user looks: the panel file's and the
// loader's messages in a strip over the panel (not only in the side panel's
// list), a word over the panel when it has nothing to draw, and a tooltip
// over each amber outline of a gauge the host could not load saying why;
// and what came of loading a changed file again (serve watches the modules,
// panel.cfg and the backgrounds): a short word when it loaded, the error
// when it broke (the panel loaded before keeps running). A reload that moved
// windows or resized the screen reloads the page; the flight goes on in the
// host. Reads what panel.js keeps: window.panelLayout (GET /api/layout) and
// window.panelState (the live channel's state).
"use strict";

(() => {
  const canvas = document.getElementById("panel");
  const stage = document.getElementById("stage");

  const strip = document.createElement("div");
  strip.id = "notices";
  strip.setAttribute("role", "status");
  strip.hidden = true;
  document.getElementById("viewport").before(strip);

  const tip = document.createElement("div");
  tip.id = "missing-tip";
  tip.hidden = true;
  stage.append(tip);

  const empty = document.createElement("div");
  empty.id = "nothing-drawn";
  empty.hidden = true;
  stage.append(empty);

  function showMessages(layout) {
    const messages = layout.messages || [];
    strip.replaceChildren();
    strip.hidden = messages.length === 0;
    if (!messages.length) return;
    const summary = document.createElement("button");
    summary.className = "summary";
    const list = document.createElement("ul");
    list.hidden = messages.length > 2;
    const word = messages.length === 1 ? "message" : "messages";
    const label = () => `The panel file: ${messages.length} ${word} ${list.hidden ? "(show)" : "(hide)"}`;
    summary.textContent = label();
    summary.addEventListener("click", () => { list.hidden = !list.hidden; summary.textContent = label(); });
    for (const text of messages) {
      const item = document.createElement("li");
      item.textContent = text;
      list.append(item);
    }
    strip.append(summary, list);
  }

  // Nothing to draw: the host's own message, over the grey screen.
  function showNothingDrawn(layout) {
    const drawn = layout.windows.some((window) => window.box[2] > 0 && window.box[3] > 0);
    empty.hidden = drawn;
    if (drawn) return;
    const reason = (layout.messages || []).find((text) => text.includes("nothing to draw"));
    empty.textContent = reason || "This panel has no window the host draws.";
  }

  // Missing gauges: their boxes in the units of the view watched (screen
  // pixels; window.panelView, panel.js), topmost window last.
  let missing = [];
  function screenPoint(event) {
    const rect = canvas.getBoundingClientRect();
    const view = window.panelView;
    const width = view ? view.unit_width : canvas.width, height = view ? view.unit_height : canvas.height;
    return { x: (event.clientX - rect.left) * width / rect.width, y: (event.clientY - rect.top) * height / rect.height };
  }
  function takeMissing() {
    const view = window.panelView;
    const windows = view && view.kind !== "screen" ? view.windows || [] : window.panelLayout ? window.panelLayout.windows : [];
    missing = windows.flatMap((window) => window.missing || []);
  }
  window.addEventListener("panel-view", takeMissing);
  function missingAt(point) {
    for (let i = missing.length - 1; i >= 0; i--) {
      const [x, y, w, h] = missing[i].box;
      // A line without a size is marked by a cross: a few pixels around it.
      const pad = w > 0 && h > 0 ? 0 : 8;
      if (point.x >= x - pad && point.x < x + Math.max(w, 0) + pad && point.y >= y - pad && point.y < y + Math.max(h, 0) + pad)
        return missing[i];
    }
    return null;
  }
  canvas.addEventListener("pointermove", (event) => {
    const gauge = missing.length ? missingAt(screenPoint(event)) : null;
    if (!gauge) { tip.hidden = true; return; }
    tip.textContent = `${gauge.label} is not drawn: ${gauge.reason}` + (gauge.line ? ` (panel.cfg line ${gauge.line})` : "");
    const stageBox = stage.getBoundingClientRect();
    tip.style.left = `${event.clientX - stageBox.left + 14}px`;
    tip.style.top = `${event.clientY - stageBox.top + 18}px`;
    tip.hidden = false;
  });
  canvas.addEventListener("pointerleave", () => { tip.hidden = true; });

  function showLayout(layout) {
    takeMissing();
    showMessages(layout);
    showNothingDrawn(layout);
  }
  window.addEventListener("panel-layout", (event) => showLayout(event.detail));
  if (window.panelLayout) showLayout(window.panelLayout);

  // ---- reloads.
  const reloadNote = document.createElement("div");
  reloadNote.id = "reload";
  reloadNote.setAttribute("role", "status");
  reloadNote.hidden = true;
  strip.after(reloadNote);
  let generation = null, lastReload = "";
  const shape = (layout) => JSON.stringify([layout.width, layout.height, layout.windows.map((w) => [w.box, w.gauges.map((g) => g.box)])]);
  async function takeLayout() {
    const layout = await (await fetch("/api/layout")).json();
    if (window.panelLayout && shape(layout) !== shape(window.panelLayout)) {
      location.reload();
      return;
    }
    window.panelLayout = layout;
    showLayout(layout);
  }
  setInterval(() => {
    const state = window.panelState;
    if (!state || state.generation === undefined) return;
    if (generation !== null && state.generation !== generation) takeLayout();
    generation = state.generation;
    const reload = state.reload;
    const text = reload ? JSON.stringify(reload) : "";
    if (text === lastReload) return;
    lastReload = text;
    reloadNote.className = reload.ok ? "loaded" : "broken";
    reloadNote.textContent = reload.ok
      ? `Loaded again at ${reload.at}: ${reload.files.join(", ")}`
      : `${reload.files.join(", ")} changed but did not load (${reload.at}): ${reload.error}`;
    reloadNote.hidden = false;
    if (reload.ok) setTimeout(() => { if (lastReload === text) reloadNote.hidden = true; }, 4000);
  }, 200);
})();
