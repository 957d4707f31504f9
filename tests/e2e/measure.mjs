// Measures the live page in headless Chromium (no pass or fail: figures
// against their targets, printed as JSON on the last line):
//
//   node measure.mjs PANELHOST PANEL_DIR
//
// - click to changed pixels: 30 clicks on the beacon switch, each from the
//   page's pointerdown to the first drawn picture whose pixels in the
//   switch's box differ from those before the press (median, 95th
//   percentile); the aircraft parked.
// - frames per second shown in the page during the demo flight with
//   `serve --fps 60`, over five seconds.
// - bytes received per second, idle and during the flight.
import { startServer } from "./serve.mjs";
import { chromium } from "playwright-core";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node measure.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));


const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
const { server, url } = await startServer(panelhost, panelDir, ["--fps", "60", "--flight", "model"]);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
let status = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.panelLayout && window.panelStats.shownFrame > 0, null, { timeout: 15000 });
  const layout = await page.evaluate(() => window.panelLayout);
  const beacon = layout.windows[0].gauges.find((g) => g.gauge === "Beacon_Lights").box;
  // In the page: the press time and the box's pixels at the press; on every
  // drawn picture, whether the box changed.
  await page.evaluate((box) => {
    const canvas = document.getElementById("panel");
    const context = canvas.getContext("2d");
    const [x, y, w, h] = box.map(Math.round);
    const grab = () => context.getImageData(x, y, w, h).data;
    window.clickTimes = [];
    window.wholeAgain = 0;  // whole pictures after the first: the page fell behind and started over
    let pending = null;
    canvas.addEventListener("pointerdown", () => { pending = { started: performance.now(), before: grab() }; }, true);
    canvas.addEventListener("picture", (event) => {
      if (event.detail.base === 0) window.wholeAgain++;
      if (!pending) return;
      const now = grab();
      for (let i = 0; i < now.length; i++)
        if (now[i] !== pending.before[i]) {
          window.clickTimes.push(performance.now() - pending.started);
          pending = null;
          return;
        }
    });
  }, beacon);
  const rect = await page.evaluate(() => {
    const r = document.getElementById("panel").getBoundingClientRect();
    return { left: r.left, top: r.top, scale: r.width / document.getElementById("panel").width };
  });
  const at = { x: rect.left + (beacon[0] + beacon[2] / 2) * rect.scale, y: rect.top + (beacon[1] + beacon[3] / 2) * rect.scale };
  const received = () => page.evaluate(() => window.panelStats.receivedBytes);
  let bytes = await received();
  await sleep(3000);
  const idleBytesPerSecond = (await received() - bytes) / 3;
  for (let i = 0; i < 30; i++) {
    await page.mouse.click(at.x, at.y);
    await sleep(250);
  }
  const clicks = (await page.evaluate(() => window.clickTimes)).sort((a, b) => a - b);
  const wholeAgain = await page.evaluate(() => window.wholeAgain);

  await page.click("#play");
  await sleep(1000);
  let count;
  await page.evaluate(() => {
    window.pictureCount = 0;
    document.getElementById("panel").addEventListener("picture", () => { window.pictureCount++; });
  });
  bytes = await received();
  await sleep(5000);
  count = await page.evaluate(() => window.pictureCount);
  const flightBytesPerSecond = (await received() - bytes) / 5;
  const state = await (await fetch(url + "api/state")).json();

  const result = {
    clicks: clicks.length,
    click_to_pixels_ms: { median: percentile(clicks, 0.5), p95: percentile(clicks, 0.95), min: clicks[0], max: clicks[clicks.length - 1] },
    whole_pictures_again: wholeAgain,
    page_frames_per_second_at_fps_60: count / 5,
    host_frames_per_second: state.frames_per_second,
    bytes_per_second: { idle: idleBytesPerSecond, flight: flightBytesPerSecond },
  };
  const verdict = (ok) => (ok ? "met" : "MISSED");
  console.log(`click to changed pixels, median of ${clicks.length}: ${result.click_to_pixels_ms.median.toFixed(1)} ms (target <= 30): ${verdict(result.click_to_pixels_ms.median <= 30)}`);
  console.log(`click to changed pixels, 95th percentile: ${result.click_to_pixels_ms.p95.toFixed(1)} ms (target <= 60): ${verdict(result.click_to_pixels_ms.p95 <= 60)}`);
  console.log(`frames per second shown in the page, flight at --fps 60: ${result.page_frames_per_second_at_fps_60.toFixed(1)} (target >= 50): ${verdict(result.page_frames_per_second_at_fps_60 >= 50)}`);
  console.log(`bytes received per second: idle ${(idleBytesPerSecond / 1024).toFixed(1)} KiB, flight ${(flightBytesPerSecond / 1024).toFixed(0)} KiB`);
  console.log(JSON.stringify(result));
} catch (error) {
  status = 1;
  console.error(error.message);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
process.exit(status);
