// The live panel page: draws the host's pictures as they are pushed over the
// live channel (a WebSocket: whole pictures and then only the rectangles that
// changed), sends the pointer, the wheel and the arrow keys to the host over
// the same channel, shows the cursor and tooltip of the gauge under it, and
// drives windows, variables, failures and the demo flight.
//
// What it shows is a view (docs/live-panel.md, "Views"): the whole screen,
// ?window=IDENT|NUMBER|TITLE or ?gauge=Module!Gauge, asked of the host at the
// pixels the canvas takes on this screen (its CSS size times the device
// pixel ratio), so that the host draws it sharp at that size. Pointer
// positions go to the host in the view's units.
"use strict";

const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const tooltip = document.getElementById("tooltip");
// received: the pictures that came, newest last (frame, base, bytes, rects,
// the host's figures, and for measurements the page's times of each:
// arrived, its decode started, decoded, drawn, painted, and the host's
// publish time on the page's clock).
const stats = { shownFrame: 0, shown: [], clicks: [], serverFps: 0, renderMs: 0, received: [], receivedBytes: 0 };
window.panelStats = stats;
let layout = null;
// The view watched: what the host answered to the "view" message.
const params = new URLSearchParams(location.search);
const wanted = { window: params.get("window") || undefined, gauge: params.get("gauge") || undefined };
let view = null;

async function postJson(path, body) {
  const response = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  return response.json();
}

// The view's units (screen pixels) of a pointer event (the canvas is drawn scaled).
function unitSize() {
  return view ? { width: view.unit_width, height: view.unit_height } : { width: canvas.width, height: canvas.height };
}
function screenPoint(event) {
  const rect = canvas.getBoundingClientRect();
  const units = unitSize();
  return { x: (event.clientX - rect.left) * units.width / rect.width, y: (event.clientY - rect.top) * units.height / rect.height };
}

// ---- scaling: the view as large as the window allows, keeping its shape,
// drawn by the host at the device's pixels (sharp on any screen).
const viewport = document.getElementById("viewport");
function fitScreen() {
  const units = unitSize();
  const scale = Math.min(viewport.clientWidth / units.width, viewport.clientHeight / units.height);
  if (!(scale > 0)) return;
  canvas.style.width = `${Math.floor(units.width * scale)}px`;
  canvas.style.height = `${Math.floor(units.height * scale)}px`;
}
// The device pixels the view may take: the viewport's, within the host's
// pixel budget (layout.view_limits).
function wantedPixels() {
  const ratio = window.devicePixelRatio || 1;
  let width = Math.floor(viewport.clientWidth * ratio), height = Math.floor(viewport.clientHeight * ratio);
  // The view keeps its shape: ask for the pixels it will take, no more.
  const units = view ? { width: view.unit_width, height: view.unit_height }
    : wanted.window || wanted.gauge ? null : { width: layout.width, height: layout.height };
  if (units) {
    const scale = Math.min(width / units.width, height / units.height);
    width = Math.floor(units.width * scale);
    height = Math.floor(units.height * scale);
  }
  const limits = layout && layout.view_limits;
  if (limits) {
    const shrink = Math.min(1, Math.sqrt(limits.pixels / (width * height)), limits.side / width, limits.side / height);
    width = Math.floor(width * shrink);
    height = Math.floor(height * shrink);
  }
  return { width: Math.max(width, 16), height: Math.max(height, 16) };
}
let askedPixels = "";
async function askView() {
  if (!socket || socket.readyState !== WebSocket.OPEN || !layout) return;
  const pixels = wantedPixels();
  const key = `${pixels.width}x${pixels.height}`;
  if (key === askedPixels) return;
  askedPixels = key;
  const answer = await send({ type: "view", ...wanted, ...pixels });
  if (!answer) return;
  const viewError = document.getElementById("view-error");
  if (answer.type === "error") {
    // The page goes on showing what it showed (the whole screen at first).
    viewError.textContent = `This view cannot be shown: ${answer.error}. The whole screen is shown instead; ` +
      "the start page (Views) lists every view there is.";
    viewError.hidden = false;
    return;
  }
  viewError.hidden = true;
  view = answer;
  window.panelView = view;
  window.dispatchEvent(new CustomEvent("panel-view", { detail: view }));
  document.body.classList.toggle("single-view", view.kind !== "screen");
  document.title = view.kind === "screen" ? "Live panel" : `Live panel: ${wanted.window || wanted.gauge}`;
  fitScreen();
  if (window.panelState) { lastOpen = ""; showState(window.panelState); }
}
let resizeTimer = 0;
new ResizeObserver(() => {
  fitScreen();
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(askView, 150);
}).observe(viewport);

// ---- the side panel: hidden or shown with its button, remembered.
// On a narrow screen it is a drawer over the panel, closed at first.
const sideToggle = document.getElementById("side-toggle");
const narrow = window.matchMedia("(max-width: 899px)");
const shade = document.getElementById("drawer-shade");
function sideShown() {
  return narrow.matches ? document.body.classList.contains("drawer-open") : !document.body.classList.contains("side-hidden");
}
function labelSideToggle() {
  const shown = sideShown();
  sideToggle.textContent = narrow.matches ? (shown ? "Close menu" : "Menu") : (shown ? "Hide side panel" : "Show side panel");
  sideToggle.setAttribute("aria-expanded", String(shown));
  shade.hidden = !(narrow.matches && shown);
}
function showSidePanel(shown) {
  if (narrow.matches) {
    document.body.classList.toggle("drawer-open", shown);
  } else {
    document.body.classList.toggle("side-hidden", !shown);
    try { localStorage.setItem("panel.sidePanel", shown ? "shown" : "hidden"); } catch (error) { /* private mode */ }
  }
  labelSideToggle();
}
sideToggle.addEventListener("click", () => showSidePanel(!sideShown()));
document.getElementById("side-close").addEventListener("click", () => showSidePanel(false));
shade.addEventListener("click", () => showSidePanel(false));
narrow.addEventListener("change", labelSideToggle);
try { if (localStorage.getItem("panel.sidePanel") === "hidden") document.body.classList.add("side-hidden"); } catch (error) { /* private mode */ }
labelSideToggle();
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

const statsLine = document.getElementById("stats");
let statusNote = "";
function showStatus(text) { statusNote = text; statsLine.textContent = text; }

function connect() {
  socket = new WebSocket(`ws://${location.host}/api/live`);
  socket.binaryType = "arraybuffer";
  socket.onopen = () => {
    showStatus("connected, waiting for the first picture");
    askedPixels = "";
    askView();
  };
  socket.onmessage = (event) => {
    if (typeof event.data !== "string") {
      const arrived = performance.now();
      const picture = readPicture(event.data);
      if (!picture) return;
      picture.arrived = arrived;
      // Its decoding starts now, beside that of the pictures still on their
      // way to the canvas; each is drawn after the one before (it applies
      // over it), as soon as both are ready.
      const decoded = decodePicture(picture);
      drawing = drawing.then(async () => showPicture(picture, await decoded));
      return;
    }
    const message = JSON.parse(event.data);
    if (message.type === "state") showState(message);
    if (message.type === "sound" && window.panelSound) for (const name of message.sounds) window.panelSound.play(name);
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  };
  socket.onclose = () => {
    for (const resolve of waiting.values()) resolve(null);
    waiting.clear();
    showStatus("host not answering; connecting again…");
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
    rects.push({ x, y, w, h, png: new Uint8Array(buffer, offset, length) });
    offset += length;
  }
  return { frame, base, width, height, figures, rects, bytes: buffer.byteLength };
}

// One rectangle's PNG as a bitmap (closed once drawn). An ImageDecoder
// reads the message's own bytes; without one (a page that is not a secure
// context has none) each PNG goes through a Blob, which costs the page a
// round trip to the browser's blob store, dozens of times a picture: about
// three times as long a picture. Its frame becomes a bitmap because a frame
// drawn as it is costs the draw ten times as much.
const imageDecoders = typeof ImageDecoder === "function";
async function decodeRect(png) {
  if (!imageDecoders) return createImageBitmap(new Blob([png], { type: "image/png" }));
  const decoder = new ImageDecoder({ data: png, type: "image/png" });
  let frame = null;
  try {
    frame = (await decoder.decode()).image;
    return await createImageBitmap(frame);
  } finally {
    if (frame) frame.close();
    decoder.close();
  }
}

// A picture's rectangles decoded, with when the decode started and ended;
// null bitmaps when one does not decode.
async function decodePicture(picture) {
  const started = performance.now();
  // Decoded together, drawn together: a picture shows whole or not at all.
  const results = await Promise.allSettled(picture.rects.map((rect) => decodeRect(rect.png)));
  const decoded = performance.now();
  if (results.every((result) => result.status === "fulfilled"))
    return { bitmaps: results.map((result) => result.value), started, decoded };
  for (const result of results) if (result.status === "fulfilled") result.value.close();
  return { bitmaps: null, started, decoded };
}

let pendingClick = null;  // { started, frame }: the press waiting for its picture
function showPicture(picture, { bitmaps, started, decoded }) {
  if (!bitmaps) return;  // a picture that does not decode: keep the last one
  if (picture.base !== 0 && (canvas.width !== picture.width || canvas.height !== picture.height)) {
    for (const bitmap of bitmaps) bitmap.close();
    return;  // of a view left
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
  // The host sends a view's next picture once this one is drawn (at most two
  // on their way): a page that draws slowly gets fewer, fresher pictures
  // instead of a queue of stale ones.
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ type: "drawn", frame: picture.frame }));
  const now = performance.now();
  stats.receivedBytes += picture.bytes;
  // The host's time of the picture on this page's clock (both read the
  // machine's system clock).
  const published = typeof picture.figures.published_at_ms === "number"
    ? picture.figures.published_at_ms - performance.timeOrigin : null;
  const entry = { frame: picture.frame, base: picture.base, bytes: picture.bytes,
                  rects: picture.rects.map((r) => [r.x, r.y, r.w, r.h]), at: now,
                  published, arrived: picture.arrived, started, decoded, drawn: now, painted: null,
                  figures: picture.figures };
  stats.received.push(entry);
  // On the screen with the next frame the browser paints.
  requestAnimationFrame(() => { entry.painted = performance.now(); });
  if (stats.received.length > 600) stats.received.splice(0, stats.received.length - 600);
  stats.shown.push(now);
  while (stats.shown.length > 1 && now - stats.shown[0] > 2000) stats.shown.shift();
  if (pendingClick && pendingClick.frame && picture.frame >= pendingClick.frame) {
    stats.clicks.push(now - pendingClick.started);
    pendingClick = null;
  }
  // The line says what the page shows, whole pictures and still panels too.
  const figures = picture.figures;
  const clicks = stats.clicks;
  const lastClick = clicks.length ? `${clicks[clicks.length - 1].toFixed(0)} ms` : "–";
  const size = `${picture.width} x ${picture.height}` + (view && view.scale !== 1 ? ` at ${view.scale.toFixed(2)}x` : "");
  let text = `frame ${picture.frame} · ${size}`;
  if (figures.frames_per_second !== undefined) {
    stats.serverFps = figures.frames_per_second;
    stats.renderMs = figures.render_ms;
    text += ` · host ${figures.frames_per_second.toFixed(1)} fps (render ${figures.render_ms.toFixed(1)} ms, ` +
      `compare ${figures.diff_ms.toFixed(1)} ms, png ${figures.encode_ms.toFixed(1)} ms, ` +
      `${figures.rects} rect${figures.rects === 1 ? "" : "s"}, ${(picture.bytes / 1024).toFixed(1)} KiB)`;
  }
  statsLine.textContent = `${text} · page ${pageFps().toFixed(1)} fps · click to picture ${lastClick}`;
}
// An idle panel sends nothing: the line still tells that the page is live.
setInterval(() => {
  if (socket && socket.readyState === WebSocket.OPEN && stats.shownFrame && stats.shown.length &&
      performance.now() - stats.shown[stats.shown.length - 1] > 2000)
    statsLine.textContent = `connected · frame ${stats.shownFrame} · the panel is still (nothing changed)`;
}, 1000);

function pageFps() {
  const shown = stats.shown;
  return shown.length > 1 ? (shown.length - 1) * 1000 / (shown[shown.length - 1] - shown[0]) : 0;
}

// ---- wheel and arrow keys: turn the knob under the pointer by clicking its
// "turn right" (step up) or "turn left" (step down) mouse rectangle, the one
// nearest the pointer (layout: each gauge's "turns").
// The gauge under a point when it turns with the wheel (it has "turns").
function knobAt(point) {
  if (!layout) return null;
  const inside = ([x, y, w, h]) => point.x >= x && point.x < x + w && point.y >= y && point.y < y + h;
  const open = window.panelState ? window.panelState.open_windows : [];
  for (const win of [...viewWindows()].reverse()) {
    if (!((view && view.kind !== "screen") || open.includes(win.title)) || !inside(win.box)) continue;
    const gauge = [...win.gauges].reverse().find((g) => inside(g.box));
    return gauge && gauge.turns.length ? gauge : null;
  }
  return null;
}
function viewWindows() {
  return view && view.windows ? view.windows : layout.windows;
}
function turnAt(point, step) {
  if (!layout || !window.panelState) return false;
  const open = window.panelState.open_windows;
  const inside = ([x, y, w, h]) => point.x >= x && point.x < x + w && point.y >= y && point.y < y + h;
  for (const win of [...viewWindows()].reverse()) {
    // A window or gauge view shows its windows whatever the host's screen has open.
    const shown = (view && view.kind !== "screen") || open.includes(win.title);
    if (!shown || !inside(win.box)) continue;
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

// Shift+1 … Shift+9 open and close the panel's windows [Window00] …
// [Window08], as a simulator's pilot expects (every window sharing the
// ident follows).
function windowByNumber(number) {
  return layout && layout.windows.find((w) => w.number === number);
}
document.addEventListener("keydown", (event) => {
  if (!event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
  const digit = /^Digit([1-9])$/.exec(event.code);
  if (!digit) return;
  const target = document.activeElement;
  if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable)) return;
  const win = windowByNumber(Number(digit[1]) - 1);
  if (!win || win.ident === null) return;
  event.preventDefault();
  setWindow(win, !(window.panelState && window.panelState.open_windows.includes(win.title)));
});
function setWindow(win, open) {
  return send({ type: "window", ident: win.ident, open });
}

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

function press(point) {
  held = true;
  startClick(send({ type: "mouse", kind: "down", x: point.x, y: point.y }));
}
// What a finger does is decided by touch.js (a tap, a hold, a drag on a
// lever, a knob turned by dragging); a mouse presses at once.
const fingers = window.panelTouch ? window.panelTouch({
  knobAt: (point) => knobAt(point),
  press, move: (point) => { if (held) sendMove(point); }, release: (point) => releaseAt(point),
  click: (point) => startClick(send({ type: "mouse", kind: "click", x: point.x, y: point.y })),
  turn: (point, step) => turnAt(point, step),
}) : null;
canvas.addEventListener("pointerdown", (event) => {
  if (event.button !== 0) return;
  canvas.setPointerCapture(event.pointerId);
  canvas.focus({ preventScroll: true });
  if (window.panelSound) window.panelSound.unlock();
  const point = screenPoint(event);
  if (fingers && event.pointerType !== "mouse") { fingers.down(event, point); return; }
  press(point);
});
canvas.addEventListener("pointermove", (event) => {
  const point = screenPoint(event);
  if (fingers && event.pointerType !== "mouse") { fingers.move(event, point); return; }
  pointerOver = point;
  if (held) sendMove(point);
  else hover(point, event);
});
// No long-press menu or text selection over the panel.
canvas.addEventListener("contextmenu", (event) => event.preventDefault());
async function releaseAt(point) {
  if (!held) return;
  held = false;
  moveNext = null;
  await send({ type: "mouse", kind: "up", x: point.x, y: point.y });
}
async function release(event) {
  if (fingers && event.pointerType !== "mouse") { fingers.up(event, screenPoint(event)); return; }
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
// The list: each window with a button that opens or closes it (and its key),
// and a link to it alone.
function showWindows(open) {
  const frames = document.getElementById("frames");
  const list = document.getElementById("windows");
  frames.replaceChildren();
  list.replaceChildren();
  layout.windows.forEach((window, index) => {
    const isOpen = open.includes(window.title);
    const item = document.createElement("li");
    item.dataset.number = window.number;
    const name = document.createElement("span");
    name.className = "name";
    const key = window.number < 9 ? ` · Shift+${window.number + 1}` : "";
    name.textContent = `${window.title} (${window.ident_name || window.ident})${key}`;
    const toggle = document.createElement("button");
    toggle.className = "window-toggle";
    toggle.textContent = isOpen ? "Close" : "Open";
    toggle.setAttribute("aria-pressed", String(isOpen));
    toggle.disabled = window.ident === null;
    toggle.addEventListener("click", () => setWindow(window, !isOpen));
    const alone = document.createElement("a");
    alone.className = "button";
    alone.textContent = "Alone";
    alone.title = "This window alone, on a page of its own (for a tablet or a second monitor)";
    alone.href = `/?window=${encodeURIComponent(window.ident_name || window.title)}`;
    item.append(name, toggle, alone);
    list.append(item);
    if (!isOpen || (view && view.kind !== "screen")) return;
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
let shownGeneration = null;
function showState(state) {
  // The panel loaded again (its files changed): the host laid the view out
  // again over it; asking for it again brings its new layout, or why it is
  // gone.
  if (state.generation !== undefined) {
    if (shownGeneration !== null && state.generation !== shownGeneration && view) { askedPixels = ""; askView(); }
    shownGeneration = state.generation;
  }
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
  // With JSBSim, Play first has the model fly the demo script (about a second).
  document.getElementById("phase").textContent = flight.preparing ? `${flight.phase} …` :
    `${flight.playing ? "playing" : "stopped"}: ${flight.phase}, ${flight.time.toFixed(1)} s of ${Math.round(flight.length)} s` +
    (flight.note ? ` (${flight.note})` : "");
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
  if (window.panelSound) window.panelSound.stall(Boolean(state.stall_lamp));
  document.dispatchEvent(new CustomEvent("panelstate", { detail: state }));  // recorder.js
  if (window.onPanelState) window.onPanelState(state);  // page features in files of their own
}

async function start() {
  layout = await (await fetch("/api/layout")).json();
  if (!wanted.window && !wanted.gauge) {
    canvas.width = layout.width;
    canvas.height = layout.height;
  }
  fitScreen();
  window.panelLayout = layout;
  window.dispatchEvent(new CustomEvent("panel-layout", { detail: layout }));
  buildSidePanel();
  connect();
}
start();
