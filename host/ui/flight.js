// The live page's flight controls: the stick, rudder and trim from the
// keyboard, a game controller (the browser's Gamepad API) or an on-screen
// stick on touch screens, sent to the host as "stick" messages over the live
// channel (panel.js's send); the flight model's state, pause, and starting
// again on the runway or in the air. The panel's own levers, key and
// switches act on the model through the host: nothing of them is here.
//
// Keys (none of them turns a knob: the arrows and the wheel do that):
//   W / S   stick forward (nose down) / back (nose up)
//   A / D   stick left / right
//   Q / E   rudder left / right
//   R / F   trim nose up / nose down (a step per press)
//   C       stick, rudder and trim to the centre
//   P       pause or resume the flight model
// A held key moves its axis all the way in kRampSeconds; released, the stick
// springs back to the centre. A controller's axes win while they are moved.
"use strict";

(() => {
  const kRampSeconds = 0.35;
  const kTrimStep = 0.05;
  const kDeadZone = 0.06;
  const kKeys = {
    KeyW: ["pitch", -1], KeyS: ["pitch", 1], KeyA: ["roll", -1], KeyD: ["roll", 1], KeyQ: ["yaw", -1], KeyE: ["yaw", 1],
  };
  const held = new Set();  // codes of the axis keys held down
  const keyAxes = { roll: 0, pitch: 0, yaw: 0 };
  const touchAxes = { roll: 0, pitch: 0, yaw: 0, active: false };
  let trim = 0;
  let lastSent = "";
  let lastTime = performance.now();
  let padActive = false;

  // ---- the side panel's section ------------------------------------------
  const section = document.createElement("section");
  section.id = "flight";
  section.innerHTML = `
    <h2>Flight model</h2>
    <p id="flight-status" role="status">…</p>
    <p>
      <button id="flight-pause">Pause</button>
      <button id="flight-runway" title="Start again on the runway, engine cold">Start on the runway</button>
    </p>
    <p>
      <button id="flight-air" title="Start again in the air, engine running">Start in the air</button>
      at <input id="flight-height" type="number" min="50" max="15000" step="50" value="3000" size="5"> ft,
      <input id="flight-speed" type="number" min="40" max="250" step="5" value="110" size="4"> kt
    </p>
    <div id="flight-stick-row">
      <div id="flight-stick" title="Stick: drag the knob"><div id="flight-knob"></div></div>
      <div id="flight-readout"></div>
    </div>
    <label class="note"><input type="checkbox" id="flight-touch"> On-screen stick (shown on touch screens)</label>
    <input id="flight-rudder" type="range" min="-1" max="1" step="0.01" value="0" title="Rudder" hidden>
    <details>
      <summary class="note">Keys</summary>
      <p class="note">Over the page (not in a text box): <b>W</b>/<b>S</b> stick forward/back,
        <b>A</b>/<b>D</b> stick left/right, <b>Q</b>/<b>E</b> rudder, <b>R</b>/<b>F</b> trim nose up/down,
        <b>C</b> centre, <b>P</b> pause. A game controller's left stick rolls and pitches, its right stick's
        sideways axis (or the triggers) works the rudder. The arrow keys and the wheel still turn the knob under
        the pointer; the key switch, levers, boost pump and fuel act on the model as on the panel.</p>
    </details>`;
  const side = document.getElementById("side");
  side.insertBefore(section, side.querySelector("section"));  // below the drawer's close button
  const status = document.getElementById("flight-status");
  const pauseButton = document.getElementById("flight-pause");
  const stick = document.getElementById("flight-stick");
  const knob = document.getElementById("flight-knob");
  const rudder = document.getElementById("flight-rudder");
  const touch = document.getElementById("flight-touch");
  const readout = document.getElementById("flight-readout");

  const style = document.createElement("style");
  style.textContent = `
    #flight-stick-row { display: flex; gap: 10px; align-items: center; }
    #flight-stick { position: relative; width: 110px; height: 110px; border-radius: 50%; background: #2a3036;
                    border: 1px solid #48525a; touch-action: none; flex: none; }
    #flight-stick[hidden] { display: none; }
    #flight-knob { position: absolute; width: 30px; height: 30px; margin: -15px 0 0 -15px; border-radius: 50%;
                   background: #c8d2dc; left: 50%; top: 50%; pointer-events: none; }
    #flight-readout { font-family: monospace; font-size: 11px; white-space: pre; }
    #flight-rudder { width: 110px; }
    #flight-status.bad { color: #ffb0a0; }`;
  document.head.append(style);

  const coarse = window.matchMedia && window.matchMedia("(pointer: coarse)").matches;
  touch.checked = coarse;
  const showTouch = () => { stick.hidden = !touch.checked; rudder.hidden = !touch.checked; };
  touch.addEventListener("change", showTouch);
  showTouch();

  const post = (body) => postJson("/api/flight", body);
  pauseButton.addEventListener("click", () => {
    const model = window.panelState && window.panelState.flight_model;
    post({ action: model && model.paused ? "resume" : "pause" });
  });
  document.getElementById("flight-runway").addEventListener("click", () => { trim = 0; post({ action: "start", where: "runway" }); });
  document.getElementById("flight-air").addEventListener("click", () => {
    trim = 0;
    // The host trims the start for level flight; the page's trim takes it up.
    post({ action: "start", where: "air", height_ft: Number(document.getElementById("flight-height").value),
           airspeed_kt: Number(document.getElementById("flight-speed").value) })
      .then((answer) => { if (answer && typeof answer.trim === "number") trim = answer.trim; });
  });

  // ---- keyboard ----------------------------------------------------------
  const typing = () => {
    const active = document.activeElement;
    return active && (active.tagName === "INPUT" && active.type !== "range" && active.type !== "checkbox" ||
                      active.tagName === "TEXTAREA");
  };
  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || typing()) return;
    if (kKeys[event.code]) { held.add(event.code); event.preventDefault(); return; }
    if (event.repeat && event.code !== "KeyR" && event.code !== "KeyF") return;
    if (event.code === "KeyR") trim = Math.min(1, trim + kTrimStep);
    else if (event.code === "KeyF") trim = Math.max(-1, trim - kTrimStep);
    else if (event.code === "KeyC") { trim = 0; for (const axis of Object.keys(keyAxes)) keyAxes[axis] = 0; }
    else if (event.code === "KeyP") pauseButton.click();
    else return;
    event.preventDefault();
  });
  document.addEventListener("keyup", (event) => held.delete(event.code));
  window.addEventListener("blur", () => held.clear());

  // ---- on-screen stick ---------------------------------------------------
  let stickPointer = null;
  const moveStick = (event) => {
    const box = stick.getBoundingClientRect();
    const x = ((event.clientX - box.left) / box.width) * 2 - 1;
    const y = ((event.clientY - box.top) / box.height) * 2 - 1;
    touchAxes.roll = Math.max(-1, Math.min(1, x));
    touchAxes.pitch = Math.max(-1, Math.min(1, y));  // drawn towards the pilot: nose up
  };
  stick.addEventListener("pointerdown", (event) => {
    stickPointer = event.pointerId;
    stick.setPointerCapture(event.pointerId);
    touchAxes.active = true;
    moveStick(event);
  });
  stick.addEventListener("pointermove", (event) => { if (event.pointerId === stickPointer) moveStick(event); });
  const releaseStick = (event) => {
    if (event.pointerId !== stickPointer) return;
    stickPointer = null;
    touchAxes.active = false;
    touchAxes.roll = touchAxes.pitch = 0;
  };
  stick.addEventListener("pointerup", releaseStick);
  stick.addEventListener("pointercancel", releaseStick);
  rudder.addEventListener("input", () => { touchAxes.yaw = Number(rudder.value); });
  rudder.addEventListener("change", () => { rudder.value = 0; touchAxes.yaw = 0; });

  // ---- game controller ---------------------------------------------------
  const dead = (value) => (Math.abs(value) < kDeadZone ? 0 : value);
  function readPad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      const axes = pad.axes;
      const triggers = pad.buttons.length > 7 ? (pad.buttons[7].value - pad.buttons[6].value) : 0;
      const values = { roll: dead(axes[0] || 0), pitch: dead(axes[1] || 0), yaw: dead(axes.length > 2 ? axes[2] : 0) || dead(triggers) };
      if (values.roll || values.pitch || values.yaw) { padActive = true; return values; }
      if (padActive) { padActive = false; return { roll: 0, pitch: 0, yaw: 0 }; }
    }
    return null;
  }

  // ---- each animation frame: combine, send when changed ------------------
  function ramp(axis, direction, seconds) {
    const step = seconds / kRampSeconds;
    const value = keyAxes[axis];
    if (direction) keyAxes[axis] = Math.max(-1, Math.min(1, value + direction * step * (Math.sign(value) === -direction ? 3 : 1)));
    else keyAxes[axis] = Math.abs(value) <= step * 1.5 ? 0 : value - Math.sign(value) * step * 1.5;
  }
  function tick(now) {
    const seconds = Math.min(0.1, (now - lastTime) / 1000);
    lastTime = now;
    for (const axis of ["roll", "pitch", "yaw"]) {
      let direction = 0;
      for (const [code, [name, sign]] of Object.entries(kKeys)) if (name === axis && held.has(code)) direction += sign;
      ramp(axis, direction, seconds);
    }
    const pad = readPad();
    const source = pad || (touchAxes.active || touchAxes.yaw ? touchAxes : keyAxes);
    const position = { roll: source.roll, pitch: source.pitch, yaw: source.yaw || (pad ? 0 : keyAxes.yaw), trim };
    const text = JSON.stringify(position, (key, value) => (typeof value === "number" ? Math.round(value * 100) / 100 : value));
    // panel.js's live channel; a position not sent goes once it is open again.
    if (text !== lastSent && typeof socket !== "undefined" && socket && socket.readyState === WebSocket.OPEN) {
      send({ type: "stick", ...JSON.parse(text) });
      lastSent = text;
      window.flightInput = { at: performance.now(), position };  // for the page measurement
    }
    knob.style.left = `${50 + position.roll * 45}%`;
    knob.style.top = `${50 + position.pitch * 45}%`;
    readout.textContent = `roll  ${position.roll.toFixed(2)}\npitch ${position.pitch.toFixed(2)}\n` +
      `rudder ${position.yaw.toFixed(2)}\ntrim  ${trim.toFixed(2)}`;
    showModel(window.panelState && window.panelState.flight_model);
    requestAnimationFrame(tick);
  }

  let shownModel = "";
  function showModel(model) {
    const text = JSON.stringify(model || null);
    if (text === shownModel) return;
    shownModel = text;
    if (!model) { status.textContent = "…"; return; }
    const bad = model.status && !["running", "paused", "starting"].includes(model.status);
    status.classList.toggle("bad", Boolean(bad || model.note));
    if (!model.status) {
      status.textContent = model.note ||
        (model.source === "demo" ? "The demo flight flies the panel (serve --flight jsbsim flies the model)."
                                 : "The host's engine model runs; the aircraft stands (serve --flight jsbsim flies it).");
    } else {
      status.textContent = `JSBSim ${model.status}, ${model.time.toFixed(1)} s` +
        (model.message && model.message !== model.status ? `: ${model.message}` : "");
    }
    pauseButton.textContent = model.paused ? "Resume" : "Pause";
    for (const id of ["flight-pause", "flight-runway", "flight-air"])
      document.getElementById(id).disabled = !model.status;
  }
  requestAnimationFrame(tick);
})();
