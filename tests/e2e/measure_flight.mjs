// Measures the live page flying the flight model in headless Chromium (no
// pass or fail: figures against their targets, printed as JSON on the last
// line):
//
//   node measure_flight.mjs PANELHOST PANEL_DIR
//
// `serve --flight jsbsim` at the default 18 frames per second, the aircraft
// started in the air (4000 ft, 110 kt).
// - stick input to changed pixels: 20 full deflections of the stick, right
//   and left in turn, each sent as the page's keys send it (a "stick"
//   message on the live channel) after the stick rested centred; timed from
//   the send to the first picture painted whose host frame shows the bank
//   moved at least 0.5° the commanded way from the bank at the send (the
//   host's state says the bank of each frame). Through the host, the
//   model's console, its next packets, the next host frame, the push and the
//   page. Hop by hop on the page's clock: stick to published (the host's
//   publish time of that picture, read from the system clock both share),
//   published to arrived, waiting for the pictures before it, its decode,
//   the draw, and the next frame the browser paints. A trial whose picture
//   is not painted within 700 ms is left out, and the count says so.
// - the same for the first picture of a frame whose state shows the ailerons
//   moved (5 % of full deflection): the path without the aircraft's answer.
// - the frame budget left at 18 frames/s: one minus the host's drawing,
//   comparing and encoding time of a frame over the frame's 55.6 ms (medians
//   of the figures of the pictures the page got while flying).
// - JSBSim's share of a core in real time: its CPU time over ten seconds of
//   flight (/proc), as a fraction of the wall time.
import { readFileSync, readdirSync } from "node:fs";
import { startServer } from "./serve.mjs";
import { chromium } from "playwright-core";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node measure_flight.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}
const kTrials = 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
const median = (values) => percentile([...values].sort((a, b) => a - b), 0.5);

// JSBSim's CPU seconds: the server's child process.
function modelCpuSeconds(serverPid) {
  for (const task of readdirSync(`/proc/${serverPid}/task`)) {
    for (const child of readFileSync(`/proc/${serverPid}/task/${task}/children`, "utf8").split(" ").filter(Boolean)) {
      const stat = readFileSync(`/proc/${child}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (!stat.includes("(JSBSim)")) continue;
      return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, clock ticks of 1/100 s
    }
  }
  return null;
}

const { server, url } = await startServer(panelhost, panelDir, ["--flight", "jsbsim"]);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
let status = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.panelLayout && window.panelStats.shownFrame > 0 && window.panelState, null, { timeout: 15000 });
  const startInAir = () => fetch(url + "api/flight", { method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ action: "start", where: "air", height_ft: 4000, airspeed_kt: 110 }) });
  await startInAir();
  await page.waitForFunction(() => window.panelState.flight_model.status === "running" && window.panelState.flight_model.time > 1,
    null, { timeout: 15000 });

  // JSBSim's share of a core over ten seconds of flight, and the host's
  // figures of the pictures the page got meanwhile (those of the view it
  // watches: the state's are the host's own screen, not drawn for it).
  const cpuBefore = modelCpuSeconds(server.pid);
  const wallBefore = performance.now();
  const pageFrom = await page.evaluate(() => performance.now());
  await sleep(10000);
  const cpuShare = (modelCpuSeconds(server.pid) - cpuBefore) / ((performance.now() - wallBefore) / 1000);
  const frameFigures = await page.evaluate((from) => window.panelStats.received
    .filter((picture) => picture.arrived >= from && picture.figures.render_ms !== undefined)
    .map((picture) => picture.figures), pageFrom);
  const frameMs = frameFigures.length ? median(frameFigures.map((f) => f.render_ms + f.diff_ms + f.encode_ms)) : NaN;
  const budgetLeft = 1 - frameMs / (1000 / 18);

  // Stick to changed pixels, hop by hop. The page records every state (the
  // host frame it is of, the bank, the ailerons) and every picture (its host
  // frame, the host's publish time on the page's clock, and the page's
  // arrival, decode start, decoded, drawn and painted times).
  const visibility = await page.evaluate(() => document.visibilityState);
  if (visibility !== "visible") throw new Error(`the page is ${visibility}: its timers and frames would be throttled`);
  await page.evaluate(() => {
    window.flightStates = [];
    document.addEventListener("panelstate", (event) => {
      const state = event.detail;
      if (state.host_frame === undefined || !state.flight_model || !state.flight_model.surfaces) return;
      // The host's bank variable: positive for the left wing down.
      window.flightStates.push({ at: performance.now(), frame: state.host_frame, bank: -state.variables["80"],
                                 aileron: state.flight_model.surfaces.aileron });
      if (window.flightStates.length > 4000) window.flightStates.splice(0, 2000);
    });
    window.stickTry = (direction) => {
      const state = window.panelState;
      const trial = { sent: performance.now(), bank: -state.variables["80"], aileron: state.flight_model.surfaces.aileron,
                      direction };
      window.stickTrial = trial;
      send({ type: "stick", roll: direction, pitch: 0, yaw: 0, trim: 0 }).then(() => { trial.answered = performance.now(); });
      return trial;
    };
    window.stickCentre = () => send({ type: "stick", roll: 0, pitch: 0, yaw: 0, trim: 0 });
    window.trialRecords = (sent) => ({
      answered: window.stickTrial.answered,
      states: window.flightStates.filter((state) => state.at >= sent),
      pictures: window.panelStats.received.filter((picture) => picture.arrived >= sent),
    });
  });
  // For each criterion, the picture that shows it: the first drawn whose host
  // frame is that of the first state after the send meeting it, or later.
  const bankTimes = [], surfaceTimes = [];
  for (let i = 0; i < kTrials; i++) {
    if (i % 6 === 0) { await startInAir(); await sleep(1500); }
    await page.evaluate(() => window.stickCentre());
    await sleep(600);
    const trial = await page.evaluate((direction) => window.stickTry(direction), i % 2 ? -1 : 1);
    await sleep(700);
    const { answered, states, pictures } = await page.evaluate((sent) => window.trialRecords(sent), trial.sent);
    const shown = (meets) => {
      const state = states.find(meets);
      const picture = state && pictures.find((p) => p.frame >= state.frame);
      return picture && picture.painted !== null ? { sent: trial.sent, answered, ...picture } : null;
    };
    const bank = shown((state) => (state.bank - trial.bank) * trial.direction >= 0.5);
    const surface = shown((state) => state.aileron !== null && trial.aileron !== null &&
                                     Math.abs(state.aileron - trial.aileron) >= 0.05);
    if (bank) bankTimes.push(bank);
    if (surface) surfaceTimes.push(surface);
  }
  await page.evaluate(() => window.stickCentre());
  const pictureRate = await page.evaluate(() => {
    const received = window.panelStats.received.filter((p) => p.arrived !== undefined);
    return received.length > 1 ? (received.length - 1) * 1000 / (received.at(-1).arrived - received[0].arrived) : 0;
  });

  // The hops of a picture, from the send.
  const hopNames = [
    ["stick to the host's answer (the input taken in; beside the hops below)", (t) => t.answered - t.sent],
    ["stick to published (the host's frame)", (t) => t.published - t.sent],
    ["published to arrived in the page (push)", (t) => t.arrived - t.published],
    ["arrived to its decode started (waiting its turn)", (t) => t.started - t.arrived],
    ["its decode (the PNGs of its rectangles)", (t) => t.decoded - t.started],
    ["decoded to drawn (waiting for the pictures before)", (t) => t.drawn - t.decoded],
    ["drawn to painted (the next frame the browser paints)", (t) => t.painted - t.drawn],
    ["the page's share: published to painted", (t) => t.painted - t.published],
    ["stick to drawn", (t) => t.drawn - t.sent],
    ["stick to painted (end to end)", (t) => t.painted - t.sent],
  ];
  const spread = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return { median: percentile(sorted, 0.5), p95: percentile(sorted, 0.95), min: sorted[0], max: sorted.at(-1) };
  };
  const hops = (times) => times.length && times.every((t) => t.published !== null)
    ? Object.fromEntries(hopNames.map(([name, of]) => [name, spread(times.map(of))]))
    : null;
  const endToEnd = (times) => (times.length ? { ...spread(times.map((t) => t.painted - t.sent)), count: times.length } : null);

  const result = {
    stick_trials: kTrials,
    stick_to_pixels_ms: endToEnd(bankTimes),
    stick_to_pixels_hops_ms: hops(bankTimes),
    stick_to_ailerons_shown_ms: endToEnd(surfaceTimes),
    stick_to_ailerons_shown_hops_ms: hops(surfaceTimes),
    pictures_per_second: pictureRate,
    frame_ms_at_18_fps: frameMs,
    frame_budget_left_at_18_fps: budgetLeft,
    jsbsim_share_of_a_core: cpuShare,
  };
  const verdict = (ok) => (ok ? "met" : "MISSED");
  const ms = (value) => `${value.toFixed(1)} ms`;
  const report = (title, figures, hopFigures) => {
    if (!figures) { console.log(`${title}: no trial met it`); return; }
    console.log(`${title}, median of the ${figures.count} of ${kTrials} trials that showed it within 700 ms: ` +
      `${ms(figures.median)}, 95th percentile ${ms(figures.p95)}, quickest ${ms(figures.min)}`);
    if (!hopFigures) { console.log("  (the host sent no publish times: no hops)"); return; }
    for (const [name, hop] of Object.entries(hopFigures))
      console.log(`  ${name}: ${ms(hop.median)} / ${ms(hop.p95)} (median / 95th percentile)`);
  };
  report("stick input to changed pixels in the page (the bank moved 0.5°)", result.stick_to_pixels_ms,
         result.stick_to_pixels_hops_ms);
  if (result.stick_to_pixels_ms)
    console.log(`  target <= 50 ms median: ${verdict(result.stick_to_pixels_ms.median <= 50)}`);
  report("stick input to the first picture of a state with the ailerons moved (no physics)",
         result.stick_to_ailerons_shown_ms, result.stick_to_ailerons_shown_hops_ms);
  console.log(`pictures drawn per second while flying: ${pictureRate.toFixed(1)}`);
  console.log(`JSBSim in real time: ${(cpuShare * 100).toFixed(1)} % of a core (target <= 10 %): ${verdict(cpuShare <= 0.1)}`);
  console.log(`host frame while flying: ${frameMs.toFixed(1)} ms, frame budget left at 18 frames/s: ${(budgetLeft * 100).toFixed(0)} %`);
  console.log(JSON.stringify(result));
} catch (error) {
  status = 1;
  console.error(error.message);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
process.exit(status);
