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

  // Where each gauge of the profile (its box in screen pixels) lies in the
  // view watched (window.panelView, panel.js), in the view's units: the
  // screen as it is; a window alone moved by as much as the view moved its
  // windows; a gauge alone at the view's origin (its first line of that
  // name, as the host chose it). Null: the view does not show it.
  function placer(layout, view) {
    if (!view || view.kind === "screen") return (gauge) => gauge.box;
    if (view.kind === "gauge") {
      const shown = view.windows.length ? view.windows[0].gauges[0] : null;
      let taken = false;
      return (gauge) => {
        if (taken || !shown || gauge.gauge.toLowerCase() !== `${shown.module}!${shown.gauge}`.toLowerCase()) return null;
        taken = true;
        return [0, 0, gauge.box[2], gauge.box[3]];
      };
    }
    // A window view keeps its windows' sizes: the same title and size is
    // the same window.
    const moved = new Map();  // title -> [dx, dy]
    for (const shown of view.windows) {
      const screen = layout.windows.find((window) => window.title === shown.title &&
        window.box[2] === shown.box[2] && window.box[3] === shown.box[3]);
      if (screen && !moved.has(shown.title)) moved.set(shown.title, [shown.box[0] - screen.box[0], shown.box[1] - screen.box[1]]);
    }
    return (gauge) => {
      const by = moved.get(gauge.window);
      return by ? [gauge.box[0] + by[0], gauge.box[1] + by[1], gauge.box[2], gauge.box[3]] : null;
    };
  }

  async function poll() {
    let profile;
    try {
      profile = await (await fetch("/api/profile")).json();
    } catch (error) {
      return;  // the server went away; the next poll tries again
    }
    const layout = window.panelLayout, view = window.panelView;
    if (!layout || layer.hidden) return;
    layer.replaceChildren();
    const place = placer(layout, view);
    const width = view ? view.unit_width : layout.width, height = view ? view.unit_height : layout.height;
    const next = new Map();
    for (const gauge of profile.gauges) {
      next.set(key(gauge), gauge);
      const box = place(gauge);
      if (!box) continue;
      const [x, y, w, h] = box;
      if (!(w > 0 && h > 0)) continue;
      const cost = label(gauge, before.get(key(gauge)));
      const outline = document.createElement("div");
      outline.className = "cost" + (gauge.faults > 0 ? " faulty" : cost.perFrame > 50 ? " slow" : "");
      Object.assign(outline.style, { left: `${100 * x / width}%`, top: `${100 * y / height}%`,
                                     width: `${100 * w / width}%`, height: `${100 * h / height}%` });
      const figures = document.createElement("span");
      figures.textContent = (gauge.emulated ? "emulated · " : "") + cost.text +
        (gauge.faults > 0 ? ` · ${gauge.faults} faults: ${gauge.last_message || ""}` : "");
      figures.title = `${gauge.gauge}, panel.cfg line ${gauge.line}`;
      outline.append(figures);
      layer.append(outline);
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
