// End to end: panelhost serves the aircraft's panel; headless Chromium opens
// the page and works the panel with the mouse the way a designer would.
//
//   node live_panel.test.mjs PANELHOST PANEL_DIR
//
// The page takes its frames and state over the live channel (WebSocket
// /api/live). Exits non-zero on the first check that fails. Prints the measured frame
// rates and click-to-picture times as JSON at the end. LIVE_PANEL_FPS sets
// the host's frame rate (default: panelhost's).
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node live_panel.test.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function check(condition, what) {
  if (!condition) throw new Error("FAILED: " + what);
  console.log("ok: " + what);
}

// Starts `panelhost serve` on a free port and waits for its first line.
function startServer() {
  const fps = process.env.LIVE_PANEL_FPS ? ["--fps", process.env.LIVE_PANEL_FPS] : [];
  const server = spawn(panelhost, ["serve", panelDir, "--port", "0", ...fps], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("panelhost serve said nothing within 20 s")), 20000);
    createInterface({ input: server.stdout }).once("line", (line) => {
      clearTimeout(timer);
      const answer = JSON.parse(line);
      if (!answer.ok) reject(new Error("panelhost serve failed: " + answer.error));
      else resolve({ server, url: answer.url });
    });
    server.once("exit", (code) => reject(new Error("panelhost serve ended with " + code)));
  });
}

const { server, url } = await startServer();
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.panelLayout && window.panelStats.shownFrame > 0, null, { timeout: 15000 });
  const layout = await page.evaluate(() => window.panelLayout);
  check(layout.messages.length === 0, "the panel loads with no message");

  const boxOf = (windowTitle, gauge) => {
    const window = layout.windows.find((w) => w.title === windowTitle);
    const found = window && window.gauges.find((g) => g.gauge === gauge);
    if (!found) throw new Error(`no ${gauge} in ${windowTitle}`);
    const [x, y, width, height] = found.box;
    return { x, y, width, height };
  };
  // Page coordinates of a screen point of the panel.
  const toPage = async (x, y) =>
    page.evaluate(([x, y]) => {
      const canvas = document.getElementById("panel");
      const rect = canvas.getBoundingClientRect();
      return { x: rect.left + x * rect.width / canvas.width, y: rect.top + y * rect.height / canvas.height };
    }, [x, y]);
  // The picture's pixels inside a box, as drawn on the page.
  const pixels = (box) =>
    page.evaluate(({ x, y, width, height }) => {
      const context = document.getElementById("panel").getContext("2d");
      return Array.from(context.getImageData(Math.round(x), Math.round(y), Math.round(width), Math.round(height)).data);
    }, box);
  const changedShare = (before, after) => {
    let changed = 0;
    for (let i = 0; i < before.length; i += 4)
      if (Math.abs(before[i] - after[i]) + Math.abs(before[i + 1] - after[i + 1]) + Math.abs(before[i + 2] - after[i + 2]) > 30) changed++;
    return changed / (before.length / 4);
  };
  // Waits until the box's picture differs from `before` by more than `share` of its pixels.
  const waitForChange = async (box, before, share = 0.02, timeout = 5000) => {
    const started = Date.now();
    let last = 0;
    while (Date.now() - started < timeout) {
      last = changedShare(before, await pixels(box));
      if (last > share) return last;
      await sleep(50);
    }
    return last;
  };
  const centre = (box) => toPage(box.x + box.width / 2, box.y + box.height / 2);

  // The beacon light switch: a click flips its lever.
  const beacon = boxOf("Main Panel", "Beacon_Lights");
  let before = await pixels(beacon);
  let point = await centre(beacon);
  await page.mouse.click(point.x, point.y);
  check(await waitForChange(beacon, before) > 0.02, "a click on the beacon switch changes the lever's picture");

  // The throttle: a drag moves the knob.
  const throttle = boxOf("Main Panel", "Throttle_Control");
  before = await pixels(throttle);
  point = await centre(throttle);
  const up = await toPage(throttle.x + throttle.width / 2, throttle.y + 5);
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  for (let step = 1; step <= 8; step++) {
    await page.mouse.move(point.x, point.y + (up.y - point.y) * step / 8);
    await sleep(30);
  }
  await page.mouse.up();
  check(await waitForChange(throttle, before) > 0.02, "a drag on the throttle moves the knob");

  // The QUAD window button opens the throttle quadrant pop-up.
  const quadrant = layout.windows.find((w) => w.ident_name === "THROTTLE_PANEL");
  const [qx, qy, qw, qh] = quadrant.box;
  const quadrantBox = { x: qx, y: qy, width: qw, height: qh };
  before = await pixels(quadrantBox);
  point = await centre(boxOf("Main Panel", "Button11"));
  await page.mouse.click(point.x, point.y);
  await page.waitForSelector('.window-frame[data-ident="THROTTLE_PANEL"]', { timeout: 5000 });
  check(await waitForChange(quadrantBox, before, 0.3) > 0.3, "the window button opens the throttle quadrant on the picture");

  // Hovering the altimeter shows its tooltip; a switch shows the hand cursor.
  const altimeter = boxOf("Main Panel", "Altimeter");
  point = await centre(altimeter);
  await page.mouse.move(point.x - 3, point.y - 3);
  await page.mouse.move(point.x, point.y);
  await page.waitForSelector("#tooltip:not([hidden])", { timeout: 5000 });
  await page.waitForFunction(() => document.getElementById("tooltip").textContent === "Altimeter", null, { timeout: 5000 })
    .catch(() => {});
  const tip = await page.textContent("#tooltip");
  check(tip === "Altimeter", `hovering the altimeter shows its tooltip (shows "${tip}")`);
  point = await centre(boxOf("Main Panel", "Nav_Lights"));
  await page.mouse.move(point.x, point.y);
  await page.waitForFunction(() => document.getElementById("panel").style.cursor === "pointer", null, { timeout: 5000 });
  check(true, "a switch shows the hand cursor");

  // A failure check box and a slider: the page's POSTs pass the host's
  // origin and content-type checks; the state comes back over the live channel.
  await page.click('#failures input[data-key="3"]');
  await page.waitForFunction(() => window.panelState && window.panelState.failures.includes(3), null, { timeout: 5000 });
  check(true, "a failure check box reaches the host");
  await page.click('#failures input[data-key="3"]');
  await page.waitForFunction(() => !window.panelState.failures.includes(3), null, { timeout: 5000 });
  await page.$eval('input[data-token="61"]', (input) => {
    input.value = "150";
    input.dispatchEvent(new Event("input"));
  });
  await page.waitForFunction(() => Math.abs(window.panelState.variables["61"] - 150) < 1e-9, null, { timeout: 5000 });
  check(true, "the airspeed slider sets the host's airspeed");
  check(await page.isHidden("#fault"), "no fault banner while the host's frames run well");

  // Figures: frames shown per second over three seconds with the demo
  // flight playing, and click-to-picture times of the beacon switch.
  await page.click("#play");
  await page.evaluate(() => { window.panelStats.clicks.length = 0; });
  point = await centre(beacon);
  for (let i = 0; i < 10; i++) {
    await page.mouse.click(point.x, point.y);
    await sleep(300);
  }
  const shownBefore = await page.evaluate(() => window.panelStats.shownFrame);
  await sleep(3000);
  const shownAfter = await page.evaluate(() => window.panelStats.shownFrame);
  const state = await (await fetch(url + "api/state")).json();
  const clicks = (await page.evaluate(() => window.panelStats.clicks)).sort((a, b) => a - b);
  check(shownAfter - shownBefore > 3, "frames keep coming while the demo flight plays");
  check(clicks.length >= 5, "click-to-picture times were measured");
  console.log(JSON.stringify({
    host_frames_per_second: state.frames_per_second,
    page_frames_per_second: (shownAfter - shownBefore) / 3,
    render_ms: state.render_ms,
    encode_ms: state.encode_ms,
    png_bytes: state.png_bytes,
    click_to_picture_ms: { median: clicks[Math.floor(clicks.length / 2)], min: clicks[0], max: clicks[clicks.length - 1], count: clicks.length },
  }));
} catch (error) {
  failed = true;
  console.error(error.message);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
process.exit(failed ? 1 : 0);
