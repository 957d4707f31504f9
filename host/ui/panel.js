// The live panel page: draws the host's pictures as they are pushed over the
// live channel (a WebSocket: whole pictures and then only the rectangles that
// changed), scales the one host screen to fit the window, sends the pointer,
// the wheel and the arrow keys to the host in screen pixels over the same
// channel, shows the cursor and tooltip of the gauge under it, and drives
// variables, failures and the demo flight (JSON POSTs).
"use strict";

const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const tooltip = document.getElementById("tooltip");
// received: the pictures that came, newest last (frame, base, bytes, rects).
const stats = { shownFrame: 0, shown: [], clicks: [], serverFps: 0, renderMs: 0, received: [], receivedBytes: 0 };
window.panelStats = stats;
let layout = null;

async function postJson(path, body) {
  const response = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  return response.json();
}

// Screen pixels of a pointer event (the canvas is drawn scaled).
function screenPoint(event) {
  const rect = canvas.getBoundingClientRect();
  return { x: (event.clientX - rect.left) * canvas.width / rect.width, y: (event.clientY - rect.top) * canvas.height / rect.height };
}

// ---- scaling: the host screen as large as the window allows, keeping its
// shape, larger than its pixel size too.
const viewport = document.getElementById("viewport");
function fitScreen() {
  const scale = Math.min(viewport.clientWidth / canvas.width, viewport.clientHeight / canvas.height);
  if (!(scale > 0)) return;
  canvas.style.width = `${Math.floor(canvas.width * scale)}px`;
  canvas.style.height = `${Math.floor(canvas.height * scale)}px`;
}
new ResizeObserver(fitScreen).observe(viewport);

// ---- the side panel: hidden or shown with its button, remembered.
const sideToggle = document.getElementById("side-toggle");
function showSidePanel(shown) {
  document.body.classList.toggle("side-hidden", !shown);
  sideToggle.textContent = shown ? "Hide side panel" : "Show side panel";
  sideToggle.setAttribute("aria-expanded", String(shown));
  try { localStorage.setItem("panel.sidePanel", shown ? "shown" : "hidden"); } catch (error) { /* private mode */ }
}
sideToggle.addEventListener("click", () => showSidePanel(document.body.classList.contains("side-hidden")));
try { showSidePanel(localStorage.getItem("panel.sidePanel") !== "hidden"); } catch (error) { showSidePanel(true); }
document.getElementById("fullscreen").addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.querySelector("main").requestFullscreen().catch(() => {});
});

// ---- the push channel: pictures (binary), the state, and the answers to
// mouse and hover messages. Reopened after a break.
let socket = null;
let nextId = 1;
const waiting = new Map();  // message id -> resolve
let drawing = Promise.resolve();

function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return Promise.resolve(null);
  const id = nextId++;
  socket.send(JSON.stringify({ ...message, id }));
  return new Promise((resolve) => waiting.set(id, resolve));
}

function connect() {
  socket = new WebSocket(`ws://${location.host}/api/live`);
  socket.binaryType = "arraybuffer";
  socket.onmessage = (event) => {
    if (typeof event.data !== "string") {
      const picture = readPicture(event.data);
      if (picture) drawing = drawing.then(() => showPicture(picture));
      return;
    }
    const message = JSON.parse(event.data);
    if (message.type === "state") showState(message);
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  };
  socket.onclose = () => {
    for (const resolve of waiting.values()) resolve(null);
    waiting.clear();
    document.getElementById("stats").textContent = "host not answering";
    setTimeout(connect, 500);
  };
}

// One picture message (docs/live-panel.md): a header, the figures as JSON,
// then each rectangle with its PNG. Null when it is not one.
function readPicture(buffer) {
  const view = new DataView(buffer);
  if (buffer.byteLength < 32 || new TextDecoder().decode(new Uint8Array(buffer, 0, 4)) !== "PNLF") return null;
  const frame = Number(view.getBigUint64(4, true)), base = Number(view.getBigUint64(12, true));
  const width = view.getUint16(20, true), height = view.getUint16(22, true), count = view.getUint16(24, true);
  const figuresLength = view.getUint32(28, true);
  let offset = 32 + figuresLength;
  if (offset > buffer.byteLength) return null;
  const figures = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 32, figuresLength)));
  const rects = [];
  for (let i = 0; i < count; i++) {
    if (offset + 12 > buffer.byteLength) return null;
    const x = view.getUint16(offset, true), y = view.getUint16(offset + 2, true);
    const w = view.getUint16(offset + 4, true), h = view.getUint16(offset + 6, true);
    const length = view.getUint32(offset + 8, true);
    offset += 12;
    if (offset + length > buffer.byteLength) return null;
    rects.push({ x, y, w, h, png: new Blob([new Uint8Array(buffer, offset, length)], { type: "image/png" }) });
    offset += length;
  }
  return { frame, base, width, height, figures, rects, bytes: buffer.byteLength };
}

let pendingClick = null;  // { started, frame }: the press waiting for its picture
async function showPicture(picture) {
  let bitmaps;
  try {
    // Decoded together, drawn together: a picture shows whole or not at all.
    bitmaps = await Promise.all(picture.rects.map((rect) => createImageBitmap(rect.png)));
  } catch (error) {
    return;  // a picture that does not decode: keep the last one
  }
  if (picture.base === 0 && (canvas.width !== picture.width || canvas.height !== picture.height)) {
    canvas.width = picture.width;
    canvas.height = picture.height;
    fitScreen();
  }
  picture.rects.forEach((rect, i) => {
    context.drawImage(bitmaps[i], rect.x, rect.y);
    bitmaps[i].close();
  });
  stats.shownFrame = picture.frame;
  canvas.dispatchEvent(new CustomEvent("picture", { detail: { frame: picture.frame, base: picture.base } }));  // drawn: for measurements
  stats.receivedBytes += picture.bytes;
  stats.received.push({ frame: picture.frame, base: picture.base, bytes: picture.bytes,
                        rects: picture.rects.map((r) => [r.x, r.y, r.w, r.h]), at: performance.now() });
  if (stats.received.length > 600) stats.received.splice(0, stats.received.length - 600);
  const now = performance.now();
  stats.shown.push(now);
  while (stats.shown.length > 1 && now - stats.shown[0] > 2000) stats.shown.shift();
  if (pendingClick && pendingClick.frame && picture.frame >= pendingClick.frame) {
    stats.clicks.push(now - pendingClick.started);
    pendingClick = null;
  }
  const figures = picture.figures;
  if (figures.frames_per_second !== undefined) {
    stats.serverFps = figures.frames_per_second;
    stats.renderMs = figures.render_ms;
    const clicks = stats.clicks;
    const lastClick = clicks.length ? `${clicks[clicks.length - 1].toFixed(0)} ms` : "–";
    document.getElementById("stats").textContent =
      `host ${figures.frames_per_second.toFixed(1)} fps (render ${figures.render_ms.toFixed(1)} ms, ` +
      `compare ${figures.diff_ms.toFixed(1)} ms, png ${figures.encode_ms.toFixed(1)} ms, ` +
      `${figures.rects} rect${figures.rects === 1 ? "" : "s"}, ${(picture.bytes / 1024).toFixed(1)} KiB) · ` +
      `page ${pageFps().toFixed(1)} fps · click to picture ${lastClick}`;
  }
}

function pageFps() {
  const shown = stats.shown;
  return shown.length > 1 ? (shown.length - 1) * 1000 / (shown[shown.length - 1] - shown[0]) : 0;
}

// ---- wheel and arrow keys: turn the knob under the pointer by clicking its
// "turn right" (step up) or "turn left" (step down) mouse rectangle, the one
// nearest the pointer (layout: each gauge's "turns").
function turnAt(point, step) {
  if (!layout || !window.panelState) return false;
  const open = window.panelState.open_windows;
  const inside = ([x, y, w, h]) => point.x >= x && point.x < x + w && point.y >= y && point.y < y + h;
  for (const win of [...layout.windows].reverse()) {
    if (!open.includes(win.title) || !inside(win.box)) continue;
    const gauge = [...win.gauges].reverse().find((g) => inside(g.box));
    if (!gauge) return false;
    let best = null, bestDistance = Infinity;
    for (const turn of gauge.turns) {
      if (turn.step !== step) continue;
      const [x, y, w, h] = turn.box;
      const dx = Math.max(x - point.x, 0, point.x - (x + w)), dy = Math.max(y - point.y, 0, point.y - (y + h));
      const distance = Math.hypot(dx, dy);
      if (distance < bestDistance) { best = turn; bestDistance = distance; }
    }
    if (!best) return false;
    const [x, y, w, h] = best.box;
    startClick(send({ type: "mouse", kind: "click", x: x + w / 2, y: y + h / 2 }));
    return true;
  }
  return false;
}

let wheelRest = 0;  // pixels of wheel travel not yet turned (one notch: 100)
canvas.addEventListener("wheel", (event) => {
  const point = screenPoint(event);
  const pixels = event.deltaMode === 1 ? event.deltaY * 33 : event.deltaMode === 2 ? event.deltaY * 100 : event.deltaY;
  wheelRest += pixels;
  const notches = Math.trunc(wheelRest / 100);
  wheelRest -= notches * 100;
  event.preventDefault();  // the page itself does not scroll
  // Up (away from the user) turns up; at most ten steps per event.
  for (let i = 0; i < Math.min(Math.abs(notches), 10); i++) turnAt(point, notches < 0 ? 1 : -1);
}, { passive: false });

let pointerOver = null;  // the screen point under the pointer while it is over the panel
document.addEventListener("keydown", (event) => {
  if (!pointerOver || event.altKey || event.ctrlKey || event.metaKey) return;
  if (document.activeElement && document.activeElement !== canvas && document.activeElement !== document.body) return;
  const step = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[event.key];
  if (step && turnAt(pointerOver, step)) event.preventDefault();
});

// A click sent: its time to the picture that shows it is measured.
async function startClick(answerPromise) {
  const click = { started: performance.now(), frame: 0 };
  pendingClick = click;
  const answer = await answerPromise;
  if (!answer || answer.type === "error") { if (pendingClick === click) pendingClick = null; return answer; }
  click.frame = answer.frame;
  if (answer.frame <= stats.shownFrame && pendingClick === click) {
    // The picture already came while the answer was on its way.
    stats.clicks.push(performance.now() - click.started);
    pendingClick = null;
  }
  return answer;
}

// ---- pointer: press, drags (the newest position only), release.
let held = false;
let moveBusy = false, moveNext = null;
async function sendMove(point) {
  if (moveBusy) { moveNext = point; return; }
  moveBusy = true;
  try { await send({ type: "mouse", kind: "move", x: point.x, y: point.y }); } finally { moveBusy = false; }
  if (moveNext && held) { const next = moveNext; moveNext = null; sendMove(next); }
}

canvas.addEventListener("pointerdown", (event) => {
  if (event.button !== 0) return;
  canvas.setPointerCapture(event.pointerId);
  canvas.focus({ preventScroll: true });
  held = true;
  const point = screenPoint(event);
  startClick(send({ type: "mouse", kind: "down", x: point.x, y: point.y }));
});
canvas.addEventListener("pointermove", (event) => {
  const point = screenPoint(event);
  pointerOver = point;
  if (held) sendMove(point);
  else hover(point, event);
});
async function release(event) {
  if (!held) return;
  held = false;
  moveNext = null;
  const point = screenPoint(event);
  await send({ type: "mouse", kind: "up", x: point.x, y: point.y });
}
canvas.addEventListener("pointerup", release);
canvas.addEventListener("pointercancel", release);
canvas.addEventListener("pointerleave", () => {
  pointerOver = null;
  if (!held) tooltip.hidden = true;
});

// ---- hover: cursor shape and tooltip of the mouse rectangle under the pointer.
let hoverBusy = false, hoverNext = null;
async function hover(point, event) {
  if (hoverBusy) { hoverNext = [point, event]; return; }
  hoverBusy = true;
  try {
    const answer = await send({ type: "hover", x: point.x, y: point.y });
    if (answer && answer.type === "hover") {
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
    }
  } finally {
    hoverBusy = false;
  }
  if (hoverNext) { const [p, e] = hoverNext; hoverNext = null; hover(p, e); }
}

// ---- side panel.
// A value in its unit; a unit naming a side ("° right") shows a negative
// value as the other side ("30 ° left"), as a pilot reads a bank or a turn,
// and zero as no side at all ("0 °").
const otherSide = { right: "left", left: "right" };
function shownValue(value, unit) {
  const rounded = Math.round(value * 10) / 10;
  const side = unit.match(/ ?(right|left)$/);
  if (side && rounded === 0) return `0 ${unit.slice(0, side.index)}`;
  if (side && rounded < 0) return `${-rounded} ${unit.slice(0, side.index)} ${otherSide[side[1]]}`;
  return `${rounded} ${unit}`;
}
const controlInputs = new Map();  // token -> { input, output, control }
function buildSidePanel() {
  const controls = document.getElementById("controls");
  for (const control of layout.controls) {
    const row = document.createElement("div");
    row.className = "control";
    const label = document.createElement("label");
    label.textContent = control.label;
    const input = document.createElement("input");
    input.id = `control-${control.name}`;
    label.htmlFor = input.id;
    input.dataset.token = control.token;
    input.dataset.name = control.name;
    const output = document.createElement("output");
    // The page sets variables by name, in the host's unit (POST /api/set).
    const set = (shown) => postJson("/api/set", { [control.name]: shown * control.factor + control.offset });
    if (control.switch) {
      // Off or on: a check box.
      input.type = "checkbox";
      input.addEventListener("change", () => {
        output.textContent = input.checked ? "on" : "off";
        set(input.checked ? 1 : 0);
      });
    } else {
      Object.assign(input, { type: "range", min: control.min, max: control.max, step: control.step });
      input.addEventListener("input", () => {
        output.textContent = shownValue(Number(input.value), control.unit);
        set(Number(input.value));
      });
    }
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
  const model = document.getElementById("model");
  model.addEventListener("change", () => postJson("/api/flight", { action: model.checked ? "model-on" : "model-off" }));
  // The loader's messages: one per missing module, gauge or unread section.
  const messages = document.getElementById("messages");
  for (const text of layout.messages) {
    const item = document.createElement("li");
    item.textContent = text;
    messages.append(item);
  }
  document.getElementById("panel-file").hidden = layout.messages.length === 0;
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
function showState(state) {
  const open = JSON.stringify(state.open_windows);
  if (open !== lastOpen) { lastOpen = open; showWindows(state.open_windows); }
  for (const [token, value] of Object.entries(state.variables)) {
    const entry = controlInputs.get(token);
    if (!entry || document.activeElement === entry.input) continue;
    const shown = (value - entry.control.offset) / entry.control.factor;
    if (entry.control.switch) {
      entry.input.checked = shown !== 0;
      entry.output.textContent = shown !== 0 ? "on" : "off";
    } else {
      entry.input.value = shown;
      entry.output.textContent = shownValue(shown, entry.control.unit);
    }
  }
  for (const box of document.querySelectorAll("#failures input"))
    box.checked = state.failures.includes(Number(box.dataset.key));
  document.getElementById("model").checked = state.model;
  const flight = state.flight;
  document.getElementById("phase").textContent =
    `${flight.playing ? "playing" : "stopped"}: ${flight.phase}, ${flight.time.toFixed(1)} s of ${flight.length} s`;
  // A fault of the host's frames: the picture stays the last good one.
  const banner = document.getElementById("fault");
  if (state.fault) {
    banner.textContent = `The host's frames fail (${state.fault.count} times since ${state.fault.first_at}, ` +
      `last at ${state.fault.last_at}): ${state.fault.message}`;
    banner.hidden = false;
  } else {
    banner.hidden = true;
  }
  // Emulated modules whose workers stopped: their gauges keep their last
  // picture until the user starts them again.
  const stopped = state.stopped_modules || [];
  if (stopped.length) {
    const names = stopped.map(entry => `${entry.module} (${entry.reason})`).join("; ");
    banner.textContent = `Stopped: ${names}. `;
    const restart = document.createElement("button");
    restart.id = "restart-modules";
    restart.textContent = "Restart";
    restart.addEventListener("click", () => postJson("/api/restart-modules", {}));
    banner.append(restart);
    banner.hidden = false;
  }
  window.panelState = state;
  document.dispatchEvent(new CustomEvent("panelstate", { detail: state }));  // recorder.js
  if (window.onPanelState) window.onPanelState(state);  // page features in files of their own
}

async function start() {
  layout = await (await fetch("/api/layout")).json();
  canvas.width = layout.width;
  canvas.height = layout.height;
  fitScreen();
  window.panelLayout = layout;
  window.dispatchEvent(new CustomEvent("panel-layout", { detail: layout }));
  buildSidePanel();
  connect();
}
start();
