// The cost overlay: a "Costs" button under the panel toggles, over every
// gauge, what it cost the host in the last second (refresh time per frame,
// the module's value callbacks per frame) and its faults with the last
// message (the boxes let the pointer through to the gauges).
// Polls GET /api/profile once a second while shown and takes differences of
// its totals.
"use strict";

(() => {
  const stage = document.getElementById("stage");
  const layer = document.createElement("div");
  layer.id = "costs";
  layer.hidden = true;
  stage.append(layer);

  const button = document.createElement("button");
  button.id = "costs-toggle";
  button.title = "What each gauge costs per frame, and its faults";
  button.textContent = "Costs";
  button.setAttribute("aria-pressed", "false");
  document.getElementById("bar").append(button);

  let timer = null;
  let before = new Map();  // gauge key -> the totals of the poll before
  const key = (gauge) => `${gauge.window}:${gauge.line}`;

  function label(gauge, last) {
    const frames = gauge.frames - (last ? last.frames : 0);
    const nanoseconds = gauge.update_ns - (last ? last.update_ns : 0);
    const calls = gauge.calls - (last ? last.calls : 0);
    const perFrame = frames > 0 ? nanoseconds / frames / 1000 : 0;
    const text = frames > 0 ? `${perFrame.toFixed(perFrame < 10 ? 1 : 0)} µs · ${(calls / frames).toFixed(1)} calls` : "idle";
    return { text, perFrame };
  }

  async function poll() {
    let profile;
    try {
      profile = await (await fetch("/api/profile")).json();
    } catch (error) {
      return;  // the server went away; the next poll tries again
    }
    const layout = window.panelLayout;
    if (!layout || layer.hidden) return;
    layer.replaceChildren();
    const next = new Map();
    for (const gauge of profile.gauges) {
      next.set(key(gauge), gauge);
      const [x, y, w, h] = gauge.box;
      if (!(w > 0 && h > 0)) continue;
      const cost = label(gauge, before.get(key(gauge)));
      const box = document.createElement("div");
      box.className = "cost" + (gauge.faults > 0 ? " faulty" : cost.perFrame > 50 ? " slow" : "");
      Object.assign(box.style, { left: `${100 * x / layout.width}%`, top: `${100 * y / layout.height}%`,
                                 width: `${100 * w / layout.width}%`, height: `${100 * h / layout.height}%` });
      const figures = document.createElement("span");
      figures.textContent = (gauge.emulated ? "emulated · " : "") + cost.text +
        (gauge.faults > 0 ? ` · ${gauge.faults} faults: ${gauge.last_message || ""}` : "");
      figures.title = `${gauge.gauge}, panel.cfg line ${gauge.line}`;
      box.append(figures);
      layer.append(box);
    }
    before = next;
  }

  function show(on) {
    layer.hidden = !on;
    button.setAttribute("aria-pressed", String(on));
    clearInterval(timer);
    timer = null;
    if (on) {
      before = new Map();
      poll();
      timer = setInterval(poll, 1000);
    }
  }
  button.addEventListener("click", () => show(layer.hidden));
})();
