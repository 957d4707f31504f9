// End to end: panelhost serves the aircraft's panel; headless Chromium opens
// the page and works the panel with the mouse the way a designer would.
//
//   node live_panel.test.mjs PANELHOST PANEL_DIR
//
// The page takes its pictures (whole, then the changed rectangles) and state
// over the live channel (WebSocket /api/live). Exits non-zero on the first
// check that fails. Prints the measured frame
// rates and click-to-picture times as JSON at the end. LIVE_PANEL_FPS sets
// the host's frame rate (default: panelhost's).
import { startServer } from "./serve.mjs";
import { changedShare, check, checkSoon, pixelsOn, sleep, toPage as pagePoint } from "./page_tools.mjs";
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node live_panel.test.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}

// A POST from the page itself (its origin, as the side panel sends them).
const postFromPage = (page, path, body) =>
  page.evaluate(async ([path, body]) => {
    const response = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    return response.status;
  }, [path, body]);

const fps = process.env.LIVE_PANEL_FPS ? ["--fps", process.env.LIVE_PANEL_FPS] : [];
// The aircraft parked, whether or not JSBSim is installed: the host's own model.
const { server, url } = await startServer(panelhost, panelDir, [...fps, "--flight", "model"]);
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
  // The page draws the screen at its canvas' device pixels (the view's
  // scale, docs/live-panel.md "Views"); boxes and points here are in screen
  // pixels, the view's units.
  // Page coordinates of a screen point of the panel.
  const toPage = (x, y) => pagePoint(page, x, y);
  const pixels = (box) => pixelsOn(page, box);
  // A box of screen pixels in the picture's pixels (the changed rectangles').
  const inPixels = async (box) => {
    const scale = await page.evaluate(() => document.getElementById("panel").width / window.panelView.unit_width);
    return { x: box.x * scale, y: box.y * scale, width: box.width * scale, height: box.height * scale };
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

  // The host screen is scaled to fit the window, past its pixel size too.
  const canvasSize = () => page.evaluate(() => {
    const rect = document.getElementById("panel").getBoundingClientRect();
    return { width: rect.width, height: rect.height };
  });
  const shown = await canvasSize();
  check(Math.abs(shown.width / shown.height - layout.width / layout.height) < 0.01,
        `the screen keeps its shape when scaled (${shown.width.toFixed(0)} x ${shown.height.toFixed(0)})`);
  check(shown.width > layout.width, `the screen grows past its ${layout.width} pixels in a wide window`);

  const overlaps = (rect, box) => rect[0] < box.x + box.width && rect[0] + rect[2] > box.x &&
    rect[1] < box.y + box.height && rect[1] + rect[3] > box.y;
  // An idle page gets only the chronograph's ticking, nothing else: the
  // aircraft parked with its model off (the model moves the engine gauges
  // while they settle).
  const clock = await inPixels(boxOf("Main Panel", "Breguet_Timer"));
  const tiles = { x: Math.floor(clock.x / 32) * 32, y: Math.floor(clock.y / 32) * 32 };
  Object.assign(tiles, { width: Math.ceil((clock.x + clock.width) / 32) * 32 - tiles.x,
                         height: Math.ceil((clock.y + clock.height) / 32) * 32 - tiles.y });
  await page.click("#model");
  await page.waitForFunction(() => window.panelState && window.panelState.model === false, null, { timeout: 5000 });
  await sleep(1500);
  const idleFrom = await page.evaluate(() => window.panelStats.received.length);
  await sleep(2000);
  const idle = (await page.evaluate(() => window.panelStats.received)).slice(idleFrom);
  await page.click("#model");
  const outside = idle.flatMap((picture) => picture.rects).filter((rect) =>
    rect[0] < tiles.x || rect[1] < tiles.y || rect[0] + rect[2] > tiles.x + tiles.width || rect[1] + rect[3] > tiles.y + tiles.height);
  const idleBytes = idle.reduce((sum, picture) => sum + picture.bytes, 0);
  const gauges = await Promise.all(layout.windows[0].gauges.map(async (g) =>
    ({ gauge: g.gauge, box: await inPixels({ x: g.box[0], y: g.box[1], width: g.box[2], height: g.box[3] }) })));
  const gaugesAt = (rect) => gauges.filter((g) => overlaps(rect, g.box)).map((g) => g.gauge);
  check(outside.length === 0 && idle.every((picture) => picture.base !== 0),
        `an idle page receives only the clock's rectangle (${idle.length} pictures, ${idleBytes} bytes in 2 s` +
        (outside.length ? `; also ${JSON.stringify(outside.slice(0, 3))} over ${gaugesAt(outside[0]).join(", ")})` : ")"));

  // The beacon light switch: a click flips its lever, and the change comes as
  // a rectangle over the last picture, not a whole one.
  const beacon = boxOf("Main Panel", "Beacon_Lights");
  let before = await pixels(beacon);
  let point = await centre(beacon);
  const receivedBefore = await page.evaluate(() => window.panelStats.received.length);
  await page.mouse.click(point.x, point.y);
  check(await waitForChange(beacon, before) > 0.02, "a click on the beacon switch changes the lever's picture");
  const received = (await page.evaluate(() => window.panelStats.received)).slice(receivedBefore);
  const beaconPixels = await inPixels(beacon);
  const [pictureWidth, pictureHeight] = await page.evaluate(() => [document.getElementById("panel").width, document.getElementById("panel").height]);
  const carrier = received.find((picture) => picture.base !== 0 && picture.rects.some((rect) => overlaps(rect, beaconPixels)));
  check(carrier && carrier.rects.every((rect) => rect[2] * rect[3] < pictureWidth * pictureHeight / 4),
        "the lever's change arrives as changed rectangles over the last picture");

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

  // The wheel turns the altimeter's pressure knob, an arrow key the heading
  // indicator's drift knob: both through the knob's own mouse rectangles.
  const wheelKnob = async (gauge, notches) => {
    const box = boxOf("Main Panel", gauge);
    const turn = layout.windows[0].gauges.find((g) => g.gauge === gauge).turns.find((t) => t.step === 1);
    check(turn !== undefined, `${gauge} offers a knob to turn`);
    const before = await pixels(box);
    const [x, y, w, h] = turn.box;
    const at = await toPage(x + w / 2, y + h / 2);
    await page.mouse.move(at.x, at.y);
    return { box, before, at };
  };
  let knob = await wheelKnob("Altimeter");
  for (let i = 0; i < 6; i++) {
    await page.mouse.wheel(0, -100);
    await sleep(40);
  }
  check(await waitForChange(knob.box, knob.before, 0.002) > 0.002, "the mouse wheel turns the altimeter's pressure knob");
  knob = await wheelKnob("Directionnal_Gyro");
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press("ArrowRight");
    await sleep(40);
  }
  check(await waitForChange(knob.box, knob.before, 0.002) > 0.002, "an arrow key turns the heading indicator's drift knob");

  // The side panel hides and shows with its button, the screen taking the
  // room, and the page remembers it.
  const widthWithPanel = (await canvasSize()).width;
  await page.click("#side-toggle");
  await page.waitForFunction(() => document.getElementById("side").offsetParent === null, null, { timeout: 5000 });
  await page.waitForFunction((w) => document.getElementById("panel").getBoundingClientRect().width > w + 1,
                             widthWithPanel, { timeout: 5000 }).catch(() => {});
  check((await canvasSize()).width > widthWithPanel, "hiding the side panel gives its room to the screen");
  await page.reload();
  await page.waitForFunction(() => window.panelLayout && window.panelStats.shownFrame > 0, null, { timeout: 15000 });
  check(await page.isHidden("#side"), "the hidden side panel stays hidden after a reload");
  await page.click("#side-toggle");
  check(await page.isVisible("#side"), "the side panel shows again");
  await page.waitForFunction(() => window.panelState, null, { timeout: 5000 });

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
  await checkSoon(page, () => document.getElementById("panel").style.cursor === "pointer", null, "a switch shows the hand cursor");

  // A failure check box and a slider: the page's POSTs pass the host's
  // origin and content-type checks; the state comes back over the live channel.
  await page.click('#failures input[data-key="3"]');
  await checkSoon(page, () => window.panelState && window.panelState.failures.includes(3), null,
                  "a failure check box reaches the host");
  await page.click('#failures input[data-key="3"]');
  await page.waitForFunction(() => !window.panelState.failures.includes(3), null, { timeout: 5000 });
  await page.$eval('input[data-token="61"]', (input) => {
    input.value = "150";
    input.dispatchEvent(new Event("input"));
  });
  await checkSoon(page, () => Math.abs(window.panelState.variables["61"] - 150) < 1e-9, null,
                  "the airspeed slider sets the host's airspeed");
  // The bank slider reads right positive; a bank to the left shows as left
  // (the host's variable is positive for the left wing down).
  const bankShown = await page.$eval('input[data-token="80"]', (input) => {
    input.value = "-30";
    input.dispatchEvent(new Event("input"));
    return input.parentElement.querySelector("output").textContent;
  });
  await page.waitForFunction(() => Math.abs(window.panelState.variables["80"] - 30) < 1e-9, null, { timeout: 5000 });
  check(bankShown === "30 ° left", `a bank of 30 degrees to the left reads "30 ° left" (reads "${bankShown}")`);
  const levelShown = await page.$eval('input[data-token="80"]', (input) => {
    input.value = "0";
    input.dispatchEvent(new Event("input"));
    return input.parentElement.querySelector("output").textContent;
  });
  check(levelShown === "0 °", `wings level read "0 °", on neither side (reads "${levelShown}")`);
  // The heading turns the aircraft: the compass shows it, the directional
  // gyro shows it plus its drift (set first: 10 degrees).
  await postFromPage(page, "/api/set", { gyro_drift: "10deg" });
  await page.$eval('input[data-name="heading"]', (input) => {
    input.value = "120";
    input.dispatchEvent(new Event("input"));
  });
  await checkSoon(page, () => Math.abs(window.panelState.variables["83"] - 120) < 1e-6 &&
                              Math.abs(window.panelState.variables["84"] - 130) < 1e-6, null,
                  "the heading moves the compass and the gyro (with its drift) together");
  // An on/off value is a check box reading "on" or "off".
  await page.click('input[data-name="stall_warning"]');
  await page.waitForFunction(() => window.panelState.variables["67"] === 1, null, { timeout: 5000 });
  const stallShown = await page.$eval('input[data-name="stall_warning"]',
                                      (input) => [input.type, input.parentElement.querySelector("output").textContent]);
  check(stallShown[0] === "checkbox" && stallShown[1] === "on", `the stall warning is a switch reading "on" (${stallShown})`);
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
    diff_ms: state.diff_ms,
    encode_ms: state.encode_ms,
    frame_bytes: state.frame_bytes,
    click_to_picture_ms: { median: clicks[Math.floor(clicks.length / 2)], min: clicks[0], max: clicks[clicks.length - 1], count: clicks.length },
  }));

  // The flight recorder: a second or two of the live panel recorded from the
  // page and saved as the recording format.
  await page.click("#record");
  await page.waitForFunction(() => window.panelState.recording.on && window.panelState.recording.rows > 10, null, { timeout: 5000 });
  await page.click("#record");
  await page.waitForFunction(() => !window.panelState.recording.on, null, { timeout: 5000 });
  const saved = await (await fetch(url + "api/recorder", { method: "POST", headers: { "Content-Type": "application/json" },
                                                          body: JSON.stringify({ action: "save" }) })).json();
  check(saved.csv.startsWith("time [s],") && saved.csv.includes("airspeed [kt]") && saved.rows > 10,
        `the page records the panel's variables and saves them (${saved.rows} rows)`);

  // A recording of the demo flight replayed by serve --replay: the plot
  // shows beside the panel, and a click in it moves the replay there.
  const folder = mkdtempSync(join(tmpdir(), "replay-"));
  const recordingFile = join(folder, "flight.csv");
  execFileSync(panelhost, ["play-flight", panelDir, "--record", recordingFile, "--fps", "18", "--seconds", "120"], { stdio: "ignore" });
  const replaying = await startServer(panelhost, panelDir, ["--replay", recordingFile]);
  try {
    const replayPage = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await replayPage.goto(replaying.url);
    await replayPage.waitForFunction(() => window.panelState && window.panelState.replay && window.panelStats.shownFrame > 0,
                                     null, { timeout: 15000 });
    check(await replayPage.isVisible("#replay"), "serve --replay shows the replay controls");
    await replayPage.click("#plot-toggle");
    await replayPage.waitForFunction(() => window.panelPlot.chart && window.panelPlot.chart.data[0].length > 2000, null, { timeout: 10000 });
    const plotted = await replayPage.evaluate(() => ({ points: window.panelStats.chartPoints, ms: window.panelStats.chartMs,
                                                       series: window.panelPlot.chart.series.length - 1 }));
    check(plotted.series === 4 && plotted.points > 8000,
          `the plot shows ${plotted.series} variables over the recording (${plotted.points} points in ${plotted.ms.toFixed(1)} ms)`);
    const asi = (() => {
      const found = layout.windows[0].gauges.find((g) => g.gauge === "Airspeed_E" || g.gauge === "Airspeed_M");
      const [x, y, width, height] = found.box;
      return { x, y, width, height };
    })();
    const parked = await pixelsOn(replayPage, asi);
    const over = await replayPage.$eval("#chart .u-over", (node) => { const r = node.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; });
    await replayPage.mouse.move(over.x + over.width * 0.75, over.y + over.height / 2);
    await replayPage.mouse.click(over.x + over.width * 0.75, over.y + over.height / 2);
    const clicked = await replayPage.evaluate(() => window.panelPlot.chart.posToVal(window.panelPlot.chart.cursor.left, "x"));
    await replayPage.waitForFunction((time) => Math.abs(window.panelState.replay.time - time) < 0.01, clicked, { timeout: 5000 })
      .catch(() => {});
    const moved = await replayPage.evaluate(() => window.panelState.replay.time);
    check(clicked > 60 && Math.abs(moved - clicked) < 0.01, `a click in the plot moves the replay to ${clicked.toFixed(1)} s (at ${moved.toFixed(1)} s)`);
    let share = 0;
    for (let i = 0; i < 50 && share <= 0.004; i++) { await sleep(100); share = changedShare(parked, await pixelsOn(replayPage, asi)); }
    check(share > 0.004, `the airspeed indicator shows the flight at that time (${(share * 100).toFixed(1)} % of its pixels changed)`);
    await replayPage.click("#replay-play");
    await checkSoon(replayPage, (time) => window.panelState.replay.playing && window.panelState.replay.time > time + 0.5, moved,
                    "the replay plays on from there");
  } finally {
    replaying.server.kill("SIGTERM");
    rmSync(folder, { recursive: true, force: true });
  }
} catch (error) {
  failed = true;
  console.error(error.message);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
process.exit(failed ? 1 : 0);
