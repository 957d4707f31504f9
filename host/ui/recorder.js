// The live page's flight recorder, replay and plot (docs/recordings.md): a
// record button whose recording the page saves as a CSV file; the replay of
// a recording (serve --replay FILE, or the one just recorded) with play,
// pause, speed and a scrubber; and a chart beside the panel of chosen
// variables over the recording or over the live session's last minutes,
// drawn by uPlot. A click in the chart moves the replay to its time.
// panel.js tells it of every new state with a "panelstate" event.
"use strict";

(() => {
  const post = async (body) => {
    const response = await fetch("/api/recorder", { method: "POST", headers: { "Content-Type": "application/json" },
                                                    body: JSON.stringify(body) });
    return response.json();
  };
  const element = (tag, properties = {}, children = []) => {
    const node = Object.assign(document.createElement(tag), properties);
    node.append(...children);
    return node;
  };
  const seconds = (value) => {
    const minutes = Math.floor(value / 60);
    return `${minutes}:${(value - minutes * 60).toFixed(1).padStart(4, "0")}`;
  };

  // ---- the side panel's section: recorder and replay controls.
  const section = document.getElementById("recorder");
  const recordButton = element("button", { id: "record", textContent: "Record" });
  const saveButton = element("button", { id: "record-save", textContent: "Save CSV", disabled: true });
  const replayRecorded = element("button", { id: "record-replay", textContent: "Replay it", disabled: true });
  const recordStatus = element("p", { id: "record-status", className: "note", textContent: "not recording" });
  const playButton = element("button", { id: "replay-play", textContent: "Play" });
  const speed = element("select", { id: "replay-speed", title: "Replay speed" },
    [0.25, 0.5, 1, 2, 4, 8].map((value) => element("option", { value, textContent: `${value}×`, selected: value === 1 })));
  const scrubber = element("input", { id: "replay-scrubber", type: "range", min: 0, max: 1, step: "any", value: 0 });
  const position = element("output", { id: "replay-time", textContent: "0:00.0" });
  const leave = element("button", { id: "replay-leave", textContent: "Back to live" });
  const replayBox = element("div", { id: "replay", hidden: true }, [
    element("p", { id: "replay-name", className: "note" }),
    element("div", { className: "replay-row" }, [playButton, speed, leave]),
    element("div", { className: "replay-row" }, [scrubber, position]),
  ]);
  const plotToggle = element("button", { id: "plot-toggle", textContent: "Show plot" });
  const picker = element("div", { id: "plot-variables" });
  section.append(element("h2", { textContent: "Flight recorder" }),
                 element("div", { className: "replay-row" }, [recordButton, saveButton, replayRecorded]), recordStatus,
                 replayBox, element("h2", { textContent: "Plot" }), plotToggle, picker);

  let state = null;
  recordButton.addEventListener("click", () => post({ action: state && state.recording.on ? "stop" : "record" }));
  saveButton.addEventListener("click", async () => {
    const answer = await post({ action: "save" });
    if (!answer.csv) return;
    const link = element("a", { href: URL.createObjectURL(new Blob([answer.csv], { type: "text/csv" })),
                                download: `flight-${new Date().toISOString().replace(/[:.]/g, "-").slice(0, 19)}.csv` });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });
  replayRecorded.addEventListener("click", () => post({ action: "replay-recorded" }));
  playButton.addEventListener("click", () => post({ action: state && state.replay && state.replay.playing ? "pause" : "play" }));
  speed.addEventListener("change", () => post({ action: "speed", speed: Number(speed.value) }));
  leave.addEventListener("click", () => post({ action: "leave" }));
  // Dragging the scrubber moves the replay; at most one move on its way at once.
  let seekBusy = false, seekNext = null;
  async function seek(time) {
    if (seekBusy) { seekNext = time; return; }
    seekBusy = true;
    try { await post({ action: "seek", time }); } finally { seekBusy = false; }
    if (seekNext !== null) { const next = seekNext; seekNext = null; seek(next); }
  }
  let scrubbing = false;
  scrubber.addEventListener("input", () => { scrubbing = true; seek(Number(scrubber.value)); });
  scrubber.addEventListener("change", () => { scrubbing = false; });

  document.addEventListener("panelstate", (event) => {
    state = event.detail;
    const recording = state.recording;
    recordButton.textContent = recording.on ? "Stop" : "Record";
    recordButton.classList.toggle("recording", recording.on);
    saveButton.disabled = replayRecorded.disabled = recording.rows === 0;
    recordStatus.textContent = (recording.on ? `recording: ${seconds(recording.seconds)}, ${recording.rows} rows`
      : recording.rows ? `recorded ${seconds(recording.seconds)}, ${recording.rows} rows` : "not recording") +
      (recording.full ? " (full)" : "") + (recording.file ? ` · every frame into ${recording.file} (${recording.file_rows} rows)` : "");
    const replay = state.replay;
    replayBox.hidden = !replay;
    if (replay) {
      document.getElementById("replay-name").textContent =
        `Replaying ${replay.name} (${replay.source}, ${replay.rows} rows): row ${replay.row}`;
      playButton.textContent = replay.playing ? "Pause" : "Play";
      scrubber.min = replay.start;
      scrubber.max = replay.end;
      if (!scrubbing) scrubber.value = replay.time;
      position.textContent = `${seconds(replay.time)} / ${seconds(replay.end)}`;
      if (Number(speed.value) !== replay.speed) speed.value = String(replay.speed);
    }
    plot.follow(replay);
  });

  // ---- the plot: a chart beside the panel.
  const pane = document.getElementById("chart");
  const chosen = new Set(["airspeed", "altitude", "load_factor", "engine_rpm"]);
  const colours = ["#f0c060", "#60b0f0", "#f07070", "#80e080", "#d090f0", "#f0a040", "#60e0d0", "#c0c0c0"];
  const plot = {
    chart: null, source: null, shownReplay: null, timer: null,
    // Reads the series and draws them again.
    async load() {
      const live = !(state && state.replay);
      const names = [...chosen].join(",");
      const response = await fetch(`/api/series?source=${live ? "live" : "replay"}&names=${names}`);
      const data = await response.json();
      if (!data.time) return;
      this.source = live ? "live" : "replay";
      this.showPicker(data.variables);
      this.draw(data);
    },
    showPicker(variables) {
      if (picker.dataset.variables === variables.join(",")) return;
      picker.dataset.variables = variables.join(",");
      picker.replaceChildren(...variables.map((name) => {
        const box = element("input", { type: "checkbox", checked: chosen.has(name) });
        box.dataset.name = name;
        box.addEventListener("change", () => {
          if (box.checked) chosen.add(name); else chosen.delete(name);
          this.load();
        });
        return element("label", {}, [box, ` ${name}`]);
      }));
    },
    draw(data) {
      const started = performance.now();
      const series = [{ label: "time (s)" }];
      const axes = [{ stroke: "#9aa4ad", grid: { stroke: "#2a3036" } }];
      data.series.forEach((one, i) => {
        series.push({ label: `${one.label}${one.unit ? " (" + one.unit + ")" : ""}`, stroke: colours[i % colours.length],
                      scale: one.name, width: 1.5 });
        if (i < 2) axes.push({ scale: one.name, stroke: colours[i], side: i === 0 ? 3 : 1, grid: { show: i === 0, stroke: "#2a3036" } });
      });
      const scales = { x: { time: false } };
      data.series.forEach((one) => { scales[one.name] = {}; });
      const options = {
        width: Math.max(pane.clientWidth - 8, 200), height: Math.max(pane.clientHeight - 40, 120),
        series, axes, scales, legend: { live: true },
        cursor: { drag: { x: false, y: false } },
        hooks: { draw: [(u) => this.mark(u)] },
      };
      if (this.chart) this.chart.destroy();
      this.chart = new uPlot(options, [data.time, ...data.series.map((one) => one.values)], pane);
      // A click in the chart moves the replay to the time under the pointer.
      this.chart.over.addEventListener("click", () => {
        if (!state || !state.replay || this.chart.cursor.left < 0) return;
        seek(this.chart.posToVal(this.chart.cursor.left, "x"));
      });
      window.panelStats.chartMs = performance.now() - started;
      window.panelStats.chartPoints = data.time.length * data.series.length;
    },
    // The replay's position as a line across the chart.
    mark(u) {
      if (!state || !state.replay || this.source !== "replay") return;
      const x = Math.round(u.valToPos(state.replay.time, "x", true));
      const context = u.ctx;
      context.save();
      context.strokeStyle = "#ffffff";
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(x, u.bbox.top);
      context.lineTo(x, u.bbox.top + u.bbox.height);
      context.stroke();
      context.restore();
    },
    follow(replay) {
      if (pane.hidden) return;
      const name = replay ? `${replay.name}:${replay.rows}` : null;
      if (name !== this.shownReplay) { this.shownReplay = name; this.load(); return; }
      if (this.chart && replay) this.chart.redraw(false, false);
    },
    show(shown) {
      pane.hidden = !shown;
      document.body.classList.toggle("chart-shown", shown);
      plotToggle.textContent = shown ? "Hide plot" : "Show plot";
      clearInterval(this.timer);
      window.dispatchEvent(new Event("resize"));
      if (!shown) return;
      this.shownReplay = null;
      this.load();
      // The live session's plot follows it every two seconds.
      this.timer = setInterval(() => { if (this.source === "live") this.load(); }, 2000);
    },
  };
  window.panelPlot = plot;
  plotToggle.addEventListener("click", () => plot.show(pane.hidden));
  new ResizeObserver(() => {
    if (plot.chart && !pane.hidden)
      plot.chart.setSize({ width: Math.max(pane.clientWidth - 8, 200), height: Math.max(pane.clientHeight - 40, 120) });
  }).observe(pane);
})();
