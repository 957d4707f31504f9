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
//   the send to the first drawn picture whose attitude indicator shows the
//   bank moved at least 0.5° the commanded way from the bank at the send
//   (the host's state says the bank of each picture). Through the host, the
//   model's console, its next packets and the next host frame.
// - the frame budget left at 18 frames/s: one minus the host's drawing,
//   comparing and encoding time of a frame over the frame's 55.6 ms (medians
//   of the state's figures while flying).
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

  // JSBSim's share of a core over ten seconds of flight.
  const cpuBefore = modelCpuSeconds(server.pid);
  const wallBefore = performance.now();
  const frameFigures = [];
  for (let i = 0; i < 20; i++) {
    await sleep(500);
    frameFigures.push(await (await fetch(url + "api/state")).json());
  }
  const cpuShare = (modelCpuSeconds(server.pid) - cpuBefore) / ((performance.now() - wallBefore) / 1000);
  const frameMs = median(frameFigures.map((s) => s.render_ms + s.diff_ms + s.encode_ms));
  const budgetLeft = 1 - frameMs / (1000 / 18);

  // Stick to changed pixels: in the page, the send time, the bank at the
  // send; each state after it says whether the bank moved; the first picture
  // after that is the one that shows it.
  await page.evaluate(() => {
    window.stickTimes = [];
    window.stickTrial = null;
    const canvas = document.getElementById("panel");
    canvas.addEventListener("picture", () => {
      const trial = window.stickTrial;
      if (!trial || !trial.moved) return;
      window.stickTimes.push(performance.now() - trial.sent);
      window.stickTrial = null;
    });
    window.stickWatch = setInterval(() => {
      const trial = window.stickTrial;
      if (!trial || trial.moved) return;
      // The host's bank variable: positive for the left wing down.
      const bank = -window.panelState.variables["80"];
      if ((bank - trial.bank) * trial.direction >= 0.5) trial.moved = true;
    }, 1);
    window.stickTry = (direction) => {
      window.stickTrial = { sent: performance.now(), bank: -window.panelState.variables["80"], direction, moved: false };
      send({ type: "stick", roll: direction, pitch: 0, yaw: 0, trim: 0 });
    };
    window.stickCentre = () => send({ type: "stick", roll: 0, pitch: 0, yaw: 0, trim: 0 });
  });
  for (let i = 0; i < 20; i++) {
    if (i % 6 === 0) { await startInAir(); await sleep(1500); }
    await page.evaluate(() => window.stickCentre());
    await sleep(600);
    await page.evaluate((direction) => window.stickTry(direction), i % 2 ? -1 : 1);
    await sleep(700);
  }
  await page.evaluate(() => window.stickCentre());
  const times = (await page.evaluate(() => window.stickTimes)).sort((a, b) => a - b);

  const result = {
    stick_trials: 20,
    stick_to_pixels_ms: times.length ? { median: percentile(times, 0.5), p95: percentile(times, 0.95), min: times[0], max: times[times.length - 1], count: times.length } : null,
    frame_ms_at_18_fps: frameMs,
    frame_budget_left_at_18_fps: budgetLeft,
    jsbsim_share_of_a_core: cpuShare,
  };
  const verdict = (ok) => (ok ? "met" : "MISSED");
  if (result.stick_to_pixels_ms) {
    console.log(`stick input to changed pixels, median of ${times.length}: ${result.stick_to_pixels_ms.median.toFixed(1)} ms (target <= 50): ${verdict(result.stick_to_pixels_ms.median <= 50)}`);
    console.log(`stick input to changed pixels, 95th percentile: ${result.stick_to_pixels_ms.p95.toFixed(1)} ms`);
  } else {
    console.log("stick input to changed pixels: no trial moved the bank (MISSED)");
  }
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
