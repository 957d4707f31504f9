// The live panel page: draws the host's frames, sends the pointer to the
// host in screen pixels, shows the cursor and tooltip of the gauge under it,
// and drives variables, failures and the demo flight.
"use strict";

const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const tooltip = document.getElementById("tooltip");
const stats = { shownFrame: 0, shown: [], clicks: [], serverFps: 0, renderMs: 0 };
window.panelStats = stats;
let layout = null;

async function postJson(path, body) {
  const response = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  return response.json();
}

// Screen pixels of a pointer event (the canvas may be drawn smaller).
function screenPoint(event) {
  const rect = canvas.getBoundingClientRect();
  return { x: (event.clientX - rect.left) * canvas.width / rect.width, y: (event.clientY - rect.top) * canvas.height / rect.height };
}

// ---- frames: one long-poll after another, each drawn as soon as it comes.
let pendingClick = null;  // { started, frame }: the press waiting for its picture
async function pumpFrames() {
  for (;;) {
    try {
      const response = await fetch("/api/frame?after=" + stats.shownFrame, { cache: "no-store" });
      const number = Number(response.headers.get("X-Frame"));
      const picture = await createImageBitmap(await response.blob());
      context.drawImage(picture, 0, 0);
      picture.close();
      stats.shownFrame = number;
      const now = performance.now();
      stats.shown.push(now);
      while (stats.shown.length > 1 && now - stats.shown[0] > 2000) stats.shown.shift();
      if (pendingClick && pendingClick.frame && number >= pendingClick.frame) {
        stats.clicks.push(now - pendingClick.started);
        pendingClick = null;
      }
    } catch (error) {
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

function pageFps() {
  const shown = stats.shown;
  return shown.length > 1 ? (shown.length - 1) * 1000 / (shown[shown.length - 1] - shown[0]) : 0;
}

// ---- pointer: press, drags (the newest position only), release.
let held = false;
let moveBusy = false, moveNext = null;
async function sendMove(point) {
  if (moveBusy) { moveNext = point; return; }
  moveBusy = true;
  try { await postJson("/api/mouse", { type: "move", x: point.x, y: point.y }); } finally { moveBusy = false; }
  if (moveNext && held) { const next = moveNext; moveNext = null; sendMove(next); }
}

canvas.addEventListener("pointerdown", async (event) => {
  if (event.button !== 0) return;
  canvas.setPointerCapture(event.pointerId);
  held = true;
  const point = screenPoint(event);
  const click = { started: performance.now(), frame: 0 };
  pendingClick = click;
  const answer = await postJson("/api/mouse", { type: "down", x: point.x, y: point.y });
  click.frame = answer.frame;
  if (answer.frame <= stats.shownFrame && pendingClick === click) {
    // The picture already came while the answer was on its way.
    stats.clicks.push(performance.now() - click.started);
    pendingClick = null;
  }
});
canvas.addEventListener("pointermove", (event) => {
  const point = screenPoint(event);
  if (held) sendMove(point);
  else hover(point, event);
});
async function release(event) {
  if (!held) return;
  held = false;
  moveNext = null;
  const point = screenPoint(event);
  await postJson("/api/mouse", { type: "up", x: point.x, y: point.y });
}
canvas.addEventListener("pointerup", release);
canvas.addEventListener("pointercancel", release);
canvas.addEventListener("pointerleave", () => { if (!held) tooltip.hidden = true; });

// ---- hover: cursor shape and tooltip of the mouse rectangle under the pointer.
let hoverBusy = false, hoverNext = null;
async function hover(point, event) {
  if (hoverBusy) { hoverNext = [point, event]; return; }
  hoverBusy = true;
  try {
    const answer = await (await fetch(`/api/hover?x=${point.x}&y=${point.y}`)).json();
    canvas.style.cursor = answer.cursor;
    if (answer.tooltip) {
      const stage = canvas.getBoundingClientRect();
      tooltip.textContent = answer.tooltip;
      tooltip.style.left = (event.clientX - stage.left + 14) + "px";
      tooltip.style.top = (event.clientY - stage.top + 18) + "px";
      tooltip.hidden = false;
    } else {
      tooltip.hidden = true;
    }
  } finally {
    hoverBusy = false;
  }
  if (hoverNext) { const [p, e] = hoverNext; hoverNext = null; hover(p, e); }
}

// ---- side panel.
const controlInputs = new Map();  // token -> { input, output, control }
function buildSidePanel() {
  const controls = document.getElementById("controls");
  for (const control of layout.controls) {
    const row = document.createElement("div");
    row.className = "control";
    const label = document.createElement("label");
    label.textContent = control.label;
    const input = document.createElement("input");
    Object.assign(input, { type: "range", min: control.min, max: control.max, step: control.step });
    input.dataset.token = control.token;
    const output = document.createElement("output");
    input.addEventListener("input", () => {
      output.textContent = `${input.value} ${control.unit}`;
      postJson("/api/set", { [control.token]: Number(input.value) * control.factor + control.offset });
    });
    row.append(label, input, output);
    controls.append(row);
    controlInputs.set(String(control.token), { input, output, control });
  }
  const failures = document.getElementById("failures");
  for (const failure of layout.failures) {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.dataset.key = failure.key;
    box.addEventListener("change", () => postJson("/api/failure", { key: failure.key, active: box.checked }));
    label.append(box, ` ${failure.key}: ${failure.label}`);
    failures.append(label);
  }
  for (const action of ["play", "stop", "restart"])
    document.getElementById(action).addEventListener("click", () => postJson("/api/flight", { action }));
}

// Window outlines over the picture (percentages, so they follow the canvas' size).
function showWindows(open) {
  const frames = document.getElementById("frames");
  const list = document.getElementById("windows");
  frames.replaceChildren();
  list.replaceChildren();
  layout.windows.forEach((window, index) => {
    const isOpen = open.includes(window.title);
    const item = document.createElement("li");
    item.textContent = `${window.title} (${window.ident_name || window.ident}): ${isOpen ? "open" : "closed"}`;
    list.append(item);
    if (!isOpen) return;
    const [x, y, w, h] = window.box;
    const frame = document.createElement("div");
    frame.className = "window-frame" + (index === 0 ? " main" : "");
    frame.dataset.ident = window.ident_name || String(window.ident);
    Object.assign(frame.style, { left: `${100 * x / layout.width}%`, top: `${100 * y / layout.height}%`,
                                 width: `${100 * w / layout.width}%`, height: `${100 * h / layout.height}%` });
    const title = document.createElement("span");
    title.className = "title";
    title.textContent = window.title;
    frame.append(title);
    frames.append(frame);
  });
}

let lastOpen = "";
async function pollState() {
  try {
    const state = await (await fetch("/api/state")).json();
    stats.serverFps = state.frames_per_second;
    stats.renderMs = state.render_ms;
    const open = JSON.stringify(state.open_windows);
    if (open !== lastOpen) { lastOpen = open; showWindows(state.open_windows); }
    for (const [token, value] of Object.entries(state.variables)) {
      const entry = controlInputs.get(token);
      if (!entry || document.activeElement === entry.input) continue;
      const shown = (value - entry.control.offset) / entry.control.factor;
      entry.input.value = shown;
      entry.output.textContent = `${Math.round(shown * 10) / 10} ${entry.control.unit}`;
    }
    for (const box of document.querySelectorAll("#failures input"))
      box.checked = state.failures.includes(Number(box.dataset.key));
    const flight = state.flight;
    document.getElementById("phase").textContent =
      `${flight.playing ? "playing" : "stopped"}: ${flight.phase}, ${flight.time.toFixed(1)} s of ${flight.length} s`;
    const clicks = stats.clicks;
    const lastClick = clicks.length ? `${clicks[clicks.length - 1].toFixed(0)} ms` : "–";
    document.getElementById("stats").textContent =
      `host ${state.frames_per_second.toFixed(1)} fps (render ${state.render_ms.toFixed(1)} ms, png ${state.encode_ms.toFixed(1)} ms, ` +
      `${(state.png_bytes / 1024).toFixed(0)} KiB) · page ${pageFps().toFixed(1)} fps · click to picture ${lastClick}`;
  } catch (error) {
    document.getElementById("stats").textContent = "host not answering";
  }
  setTimeout(pollState, 250);
}

async function start() {
  layout = await (await fetch("/api/layout")).json();
  canvas.width = layout.width;
  canvas.height = layout.height;
  window.panelLayout = layout;
  buildSidePanel();
  pumpFrames();
  pollState();
}
start();
