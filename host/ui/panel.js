// The live panel page: draws the host's frames as they are pushed over the
// live channel (a WebSocket), sends the pointer to the host in screen pixels
// over the same channel, shows the cursor and tooltip of the gauge under it,
// and drives variables, failures and the demo flight (JSON POSTs).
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

// ---- the push channel: frame notices with their pictures, the state, and
// the answers to mouse and hover messages. Reopened after a break.
let socket = null;
let nextId = 1;
const waiting = new Map();  // message id -> resolve
let frameNotice = null;     // the notice whose picture comes next
let drawing = Promise.resolve();

function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return Promise.resolve(null);
  const id = nextId++;
  socket.send(JSON.stringify({ ...message, id }));
  return new Promise((resolve) => waiting.set(id, resolve));
}

function connect() {
  socket = new WebSocket(`ws://${location.host}/api/live`);
  socket.binaryType = "blob";
  socket.onmessage = (event) => {
    if (typeof event.data !== "string") {
      const notice = frameNotice;
      frameNotice = null;
      if (notice) drawing = drawing.then(() => showFrame(notice, event.data));
      return;
    }
    const message = JSON.parse(event.data);
    if (message.type === "frame") frameNotice = message;
    else if (message.type === "state") showState(message);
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

let pendingClick = null;  // { started, frame }: the press waiting for its picture
async function showFrame(notice, blob) {
  try {
    const picture = await createImageBitmap(blob);
    context.drawImage(picture, 0, 0);
    picture.close();
  } catch (error) {
    return;  // a picture that does not decode: keep the last one
  }
  stats.shownFrame = notice.frame;
  const now = performance.now();
  stats.shown.push(now);
  while (stats.shown.length > 1 && now - stats.shown[0] > 2000) stats.shown.shift();
  if (pendingClick && pendingClick.frame && notice.frame >= pendingClick.frame) {
    stats.clicks.push(now - pendingClick.started);
    pendingClick = null;
  }
  if (notice.frames_per_second !== undefined) {
    stats.serverFps = notice.frames_per_second;
    stats.renderMs = notice.render_ms;
    const clicks = stats.clicks;
    const lastClick = clicks.length ? `${clicks[clicks.length - 1].toFixed(0)} ms` : "–";
    document.getElementById("stats").textContent =
      `host ${notice.frames_per_second.toFixed(1)} fps (render ${notice.render_ms.toFixed(1)} ms, png ${notice.encode_ms.toFixed(1)} ms, ` +
      `${(notice.png_bytes / 1024).toFixed(0)} KiB) · page ${pageFps().toFixed(1)} fps · click to picture ${lastClick}`;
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
  try { await send({ type: "mouse", kind: "move", x: point.x, y: point.y }); } finally { moveBusy = false; }
  if (moveNext && held) { const next = moveNext; moveNext = null; sendMove(next); }
}

canvas.addEventListener("pointerdown", async (event) => {
  if (event.button !== 0) return;
  canvas.setPointerCapture(event.pointerId);
  held = true;
  const point = screenPoint(event);
  const click = { started: performance.now(), frame: 0 };
  pendingClick = click;
  const answer = await send({ type: "mouse", kind: "down", x: point.x, y: point.y });
  if (!answer || answer.type === "error") { if (pendingClick === click) pendingClick = null; return; }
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
  await send({ type: "mouse", kind: "up", x: point.x, y: point.y });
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
    entry.input.value = shown;
    entry.output.textContent = `${Math.round(shown * 10) / 10} ${entry.control.unit}`;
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
  window.panelState = state;
}

async function start() {
  layout = await (await fetch("/api/layout")).json();
  canvas.width = layout.width;
  canvas.height = layout.height;
  window.panelLayout = layout;
  buildSidePanel();
  connect();
}
start();
