// Sound in the live page, through Web Audio:
//   - when the host hears a module play a sound, it names the wave (the
//     module's own, as the module loaded it from its resources); the page
//     fetches it once (GET /api/sound/NAME) and plays it;
//   - the stall warning sounds while the panel's stall lamp is lit (the
//     state's stall_lamp): a steady horn tone;
//   - the Sound button mutes and unmutes both, remembered in the browser.
// Browsers let a page make sound only after a touch, click or key: the
// audio context starts (or resumes) at the first one (unlock()); sounds
// before it are dropped, the stall horn starts then if the lamp is lit.
// window.panelAudio shows the graph's state to tests.
"use strict";

(function () {
  const audio = { context: null, master: null, muted: false, played: [], stallNode: null, waves: new Map(), stallLit: false };
  window.panelAudio = audio;
  const button = document.getElementById("mute");
  try { audio.muted = localStorage.getItem("panel.muted") === "yes"; } catch (error) { /* private mode */ }

  function showMute() {
    if (!button) return;
    button.textContent = audio.muted ? "Sound off" : "Sound on";
    button.setAttribute("aria-pressed", String(audio.muted));
  }
  function applyGain() {
    if (audio.master) audio.master.gain.value = audio.muted ? 0 : 1;
  }

  function unlock() {
    if (!audio.context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = new Context();
      audio.master = audio.context.createGain();
      audio.master.connect(audio.context.destination);
      applyGain();
    }
    if (audio.context.state === "suspended") audio.context.resume();
    stall(audio.stallLit);
  }

  async function waveBuffer(name) {
    if (!audio.waves.has(name)) {
      audio.waves.set(name, (async () => {
        const response = await fetch(`/api/sound/${encodeURIComponent(name)}`);
        if (!response.ok) throw new Error(`sound ${name}: ${response.status}`);
        return audio.context.decodeAudioData(await response.arrayBuffer());
      })());
    }
    return audio.waves.get(name);
  }

  async function play(name) {
    if (!audio.context || audio.context.state === "closed") return;  // before the first touch: silent
    try {
      const buffer = await waveBuffer(name);
      const source = audio.context.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.master);
      source.start();
      audio.played.push({ name, seconds: buffer.duration, channels: buffer.numberOfChannels, at: performance.now() });
      if (audio.played.length > 100) audio.played.shift();
    } catch (error) {
      audio.waves.delete(name);  // asked again next time
    }
  }

  // The stall horn: a square wave at 440 Hz through a low-pass, quiet.
  function stall(lit) {
    audio.stallLit = lit;
    if (!audio.context) return;
    if (lit && !audio.stallNode) {
      const tone = audio.context.createOscillator();
      tone.type = "square";
      tone.frequency.value = 440;
      const filter = audio.context.createBiquadFilter();
      filter.type = "lowpass";
      filter.frequency.value = 1800;
      const level = audio.context.createGain();
      level.gain.value = 0.15;
      tone.connect(filter).connect(level).connect(audio.master);
      tone.start();
      audio.stallNode = { tone, level };
    } else if (!lit && audio.stallNode) {
      audio.stallNode.tone.stop();
      audio.stallNode.level.disconnect();
      audio.stallNode = null;
    }
  }

  if (button) button.addEventListener("click", () => {
    audio.muted = !audio.muted;
    try { localStorage.setItem("panel.muted", audio.muted ? "yes" : "no"); } catch (error) { /* private mode */ }
    applyGain();
    showMute();
  });
  // The first gesture anywhere on the page lets sound start.
  for (const type of ["pointerdown", "keydown"]) document.addEventListener(type, unlock, { capture: true });
  showMute();
  window.panelSound = { play, stall, unlock };
})();
