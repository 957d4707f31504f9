// End to end: the live panel's views in headless Chromium, as a home-cockpit
// builder uses them: the page at the sizes of a phone, a tablet, laptops and
// a 4K monitor, each drawn at the device's pixels; one window or one gauge
// alone by address; two clients in step; windows opened from the list and
// by key; touch (tap, drag on a lever, a knob turned by dragging) without
// the page scrolling or zooming; the modules' click and the stall warning
// through the page's audio graph.
//
//   node views.test.mjs PANELHOST PANEL_DIR
//
// VIEWS_PICTURES=DIR keeps a screenshot of each size there (docs/pictures).
import { startServer } from "./serve.mjs";
import { check, pixelsOn as pixelsAt, sleep, toPage } from "./page_tools.mjs";
import { chromium } from "playwright-core";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node views.test.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}
const figures = {};

// The host's own model, whether or not JSBSim is installed: the flight model
// would write the stall warning every frame over the one the test sets.
const { server, url } = await startServer(panelhost, panelDir, ["--flight", "model"]);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });

// A page at a size, shown and drawn at its view.
async function open(address, options) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  await page.goto(url.replace(/\/$/, "") + address);
  await page.waitForFunction(() => window.panelView && window.panelStats.shownFrame > 0 &&
    document.getElementById("panel").width === window.panelView.width, null, { timeout: 15000 });
  return { context, page };
}
const canvasFacts = (page) => page.evaluate(() => {
  const canvas = document.getElementById("panel");
  const rect = canvas.getBoundingClientRect();
  const area = document.getElementById("viewport").getBoundingClientRect();
  return { css: [rect.width, rect.height], pixels: [canvas.width, canvas.height], area: [area.width, area.height],
           window: [innerWidth, innerHeight], ratio: devicePixelRatio, view: window.panelView };
});
// Whether a click at the element's centre reaches the element itself, the
// element shown whole in the window.
const reachable = (page, selector) => page.evaluate((selector) => {
  // Scroll offsets snap to whole device pixels: an element scrolled to may
  // stand out of its panel by less than a pixel.
  const slack = 1;
  return [...document.querySelectorAll(selector)].filter((e) => e.offsetParent !== null).map((element) => {
    element.scrollIntoView({ block: "nearest" });  // a control below the fold is reached by scrolling its panel
    const rect = element.getBoundingClientRect();
    const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    const inside = rect.left >= -slack && rect.top >= -slack && rect.right <= innerWidth + slack &&
      rect.bottom <= innerHeight + slack;
    return { name: element.textContent.trim() || element.id, id: element.id, window: element.classList.contains("window-toggle"),
             ok: inside && (hit === element || element.contains(hit)) };
  });
}, selector);
// The buttons the side panel has besides one per window: its close button,
// the flight model's, the demo flight's and the recorder's (its replay
// controls show only while a replay runs).
const sideButtons = ["side-close", "flight-pause", "flight-runway", "flight-air", "play", "stop", "restart",
                     "record", "record-save", "record-replay", "plot-toggle"];
const differs = (a, b) => a.length !== b.length || a.some((value, i) => Math.abs(value - b[i]) > 40);
async function waitFor(condition, timeout = 10000) {
  const started = Date.now();
  while (Date.now() - started < timeout) {
    if (await condition()) return true;
    await sleep(50);
  }
  return false;
}

try {
  // ---- every screen size: the panel fills the limiting side, drawn at the
  // device's pixels, every button reachable.
  const sizes = [
    { name: "phone", width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
    { name: "tablet", width: 768, height: 1024, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
    { name: "laptop", width: 1280, height: 800, deviceScaleFactor: 1 },
    { name: "desktop", width: 1920, height: 1080, deviceScaleFactor: 1 },
    { name: "4k", width: 3840, height: 2160, deviceScaleFactor: 1 },
  ];
  figures.fill = {};
  for (const size of sizes) {
    const { context, page } = await open("/", { viewport: { width: size.width, height: size.height },
      deviceScaleFactor: size.deviceScaleFactor, hasTouch: !!size.hasTouch, isMobile: !!size.isMobile });
    const facts = await canvasFacts(page);
    const fill = Math.max(facts.css[0] / facts.area[0], facts.css[1] / facts.area[1]);
    const ofWindow = Math.max(facts.css[0] / facts.window[0], facts.css[1] / facts.window[1]);
    figures.fill[`${size.width}x${size.height}`] = { of_panel_area: +fill.toFixed(4), of_window: +ofWindow.toFixed(4),
      canvas_pixels: facts.pixels, css: facts.css.map((v) => +v.toFixed(1)), scale: +facts.view.scale.toFixed(3) };
    check(fill > 0.99, `${size.name} ${size.width}x${size.height}: the panel fills the limiting side of its area (${(fill * 100).toFixed(1)} %)`);
    check(Math.abs(facts.pixels[0] - facts.css[0] * facts.ratio) <= 2 && Math.abs(facts.pixels[1] - facts.css[1] * facts.ratio) <= 2,
          `${size.name}: drawn at the device's pixels (${facts.pixels.join(" x ")} for ${facts.css.map((v) => v.toFixed(0)).join(" x ")} CSS px at ratio ${facts.ratio})`);
    if (size.width < 900)
      check(ofWindow > 0.98, `${size.name}: the panel takes the whole width (${(ofWindow * 100).toFixed(1)} % of the window)`);
    let buttons = await reachable(page, "#bar button, #bar a");
    check(buttons.length >= 4 && buttons.every((b) => b.ok), `${size.name}: every button of the bar can be pressed (${buttons.map((b) => b.name).join(", ")})`);
    if (process.env.VIEWS_PICTURES) await page.screenshot({ path: `${process.env.VIEWS_PICTURES}/page-${size.name}-${size.width}x${size.height}.png` });
    if (size.width < 900) {
      await page.click("#side-toggle");
      await page.waitForSelector("#side", { state: "visible" });
      await page.waitForSelector("#windows button");
      buttons = await reachable(page, "#side button");
      const windows = await page.evaluate(() => window.panelLayout.windows.length);
      const missing = sideButtons.filter((id) => !buttons.some((b) => b.id === id));
      check(missing.length === 0 && buttons.filter((b) => b.window).length === windows &&
            buttons.length === sideButtons.length + windows,
            `${size.name}: the drawer has its ${sideButtons.length} buttons and one for each of the ${windows} windows ` +
            `(${buttons.map((b) => b.id || b.name).join(", ")}${missing.length ? `; missing ${missing.join(", ")}` : ""})`);
      check(buttons.every((b) => b.ok), `${size.name}: the drawer's ${buttons.length} buttons can be pressed ${JSON.stringify(buttons.filter((b) => !b.ok))}`);
      const beforeScroll = await page.evaluate(() => [scrollX, scrollY]);
      if (process.env.VIEWS_PICTURES) await page.screenshot({ path: `${process.env.VIEWS_PICTURES}/page-${size.name}-drawer.png` });
      await page.click("#side-close");
      await page.waitForSelector("#side", { state: "hidden" });
      check(beforeScroll[0] === 0 && beforeScroll[1] === 0, `${size.name}: the page itself does not scroll`);
    } else {
      buttons = await reachable(page, "#side button");
      check(buttons.length >= 8 && buttons.every((b) => b.ok), `${size.name}: the side panel's ${buttons.length} buttons can be pressed ${JSON.stringify(buttons.filter((b) => !b.ok))}`);
    }
    await context.close();
  }

  // ---- a view per address.
  const desktop = { viewport: { width: 1280, height: 800 } };
  const views = [
    { address: "/?window=GPS_PANEL", kind: "window", what: "the GPS by ident, though closed on the screen" },
    { address: "/?window=Throttle%20Quadrant", kind: "window", what: "the throttle quadrant by title" },
    { address: "/?window=2", kind: "window", what: "the radio by window number" },
    { address: "/?gauge=Velan_Instr!Altimeter", kind: "gauge", what: "the altimeter alone" },
  ];
  for (const item of views) {
    const { context, page } = await open(item.address, desktop);
    const facts = await canvasFacts(page);
    const shape = facts.view.unit_width / facts.view.unit_height;
    const fill = Math.max(facts.css[0] / facts.area[0], facts.css[1] / facts.area[1]);
    const colours = new Set();
    const data = await pixelsAt(page, { x: 0, y: 0, width: facts.view.unit_width, height: facts.view.unit_height });
    for (let i = 0; i < data.length; i += 64) colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    check(facts.view.kind === item.kind && Math.abs(facts.css[0] / facts.css[1] - shape) < 0.02 && fill > 0.99 && colours.size > 20,
          `${item.address}: ${item.what}, at ${facts.view.scale.toFixed(2)} pixels a unit, filling its area`);
    await context.close();
  }
  {
    const context = await browser.newContext(desktop);
    const page = await context.newPage();
    await page.goto(url.replace(/\/$/, "") + "/?window=NO_SUCH");
    check(await waitFor(() => page.evaluate(() => /cannot be shown.*no window/.test(document.getElementById("view-error").textContent))),
          "an unknown window is refused with a clear message");
    const answer = await page.evaluate(() => send({ type: "view", width: 9000, height: 9000 }));
    check(answer.type === "error" && /pixel/.test(answer.error), `a view past the pixel budget is refused: "${answer.error}"`);
    await context.close();
  }
  {
    const context = await browser.newContext(desktop);
    const page = await context.newPage();
    await page.goto(url.replace(/\/$/, "") + "/views");
    await page.waitForFunction(() => window.viewsListed, null, { timeout: 10000 });
    const listed = await page.evaluate(() => window.viewsListed);
    const thumbnail = await page.evaluate(async () => {
      const image = document.querySelector("a.view img");
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    });
    const idents = new Set((await page.evaluate(() => fetch("/api/layout").then((r) => r.json()))).windows.map((w) => w.ident));
    check(listed.windows === 1 + idents.size && listed.gauges > 30 && thumbnail[0] > 100,
          `the start page lists the screen, ${idents.size} windows and ${listed.gauges} gauges, with thumbnails (${thumbnail.join(" x ")})`);
    await context.close();
  }

  // ---- two clients in step: a tap on the tablet's switch shows on the monitor.
  const monitor = await open("/", { viewport: { width: 1600, height: 900 } });
  const tablet = await open("/?gauge=Velan_Instr!Beacon_Lights", { viewport: { width: 768, height: 1024 },
    deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  const layout = await monitor.page.evaluate(() => window.panelLayout);
  const beacon = layout.windows[0].gauges.find((g) => g.gauge === "Beacon_Lights").box;
  const beaconBox = { x: beacon[0], y: beacon[1], width: beacon[2], height: beacon[3] };
  let before = await pixelsAt(monitor.page, beaconBox);
  const tabletView = await tablet.page.evaluate(() => window.panelView);
  const tapAt = await toPage(tablet.page, tabletView.unit_width / 2, tabletView.unit_height / 2);
  await monitor.page.mouse.click(10, 10);  // the monitor's first gesture: its sound may start
  await tablet.page.touchscreen.tap(tapAt.x, tapAt.y);
  check(await waitFor(async () => differs(before, await pixelsAt(monitor.page, beaconBox))),
        "a tap on the tablet's beacon switch shows on the monitor's whole screen");
  // The click sound of the switch reaches the monitor's audio graph.
  check(await waitFor(() => monitor.page.evaluate(() => window.panelAudio.played.length > 0 &&
    window.panelAudio.context.state === "running")), "the switch's own click plays through the page's audio graph");
  const played = await monitor.page.evaluate(() => window.panelAudio.played[0]);
  check(played.seconds > 0.005 && played.seconds < 2 && /^wave-/.test(played.name),
        `the click is the module's wave (${played.name}, ${(played.seconds * 1000).toFixed(0)} ms)`);
  const wave = await monitor.page.evaluate(async (name) => {
    const bytes = new Uint8Array(await (await fetch(`/api/sound/${name}`)).arrayBuffer());
    return String.fromCharCode(...bytes.slice(0, 4)) + String.fromCharCode(...bytes.slice(8, 12));
  }, played.name);
  check(wave === "RIFFWAVE", "the wave is served as a RIFF WAVE file");

  // ---- the stall warning sounds while its lamp is lit; the mute button.
  const post = (path, body) => monitor.page.evaluate(([path, body]) => postJson(path, body), [path, body]);
  await post("/api/set", { 67: 1 });
  check(await waitFor(() => monitor.page.evaluate(() => window.panelState.stall_lamp && window.panelAudio.stallNode !== null)),
        "the stall horn sounds while the stall lamp is lit");
  await monitor.page.click("#mute");
  check(await monitor.page.evaluate(() => window.panelAudio.master.gain.value === 0), "the mute button silences the page");
  await monitor.page.click("#mute");
  await post("/api/set", { 67: 0 });
  check(await waitFor(() => monitor.page.evaluate(() => !window.panelState.stall_lamp && window.panelAudio.stallNode === null)),
        "the horn stops when the lamp goes out");

  // ---- windows from the list and by key.
  await monitor.page.click('#windows li[data-number="3"] .window-toggle');
  check(await waitFor(() => monitor.page.evaluate(() => window.panelState.open_windows.includes("GPS"))),
        "the list's Open button opens the GPS");
  await monitor.page.click("#panel", { position: { x: 5, y: 5 } });
  await monitor.page.keyboard.press("Shift+Digit2");
  check(await waitFor(() => monitor.page.evaluate(() => window.panelState.open_windows.includes("Throttle Quadrant"))),
        "Shift+2 opens the throttle quadrant ([Window01])");
  await monitor.page.keyboard.press("Shift+Digit4");
  check(await waitFor(() => monitor.page.evaluate(() => !window.panelState.open_windows.includes("GPS"))),
        "Shift+4 closes the GPS ([Window03])");
  await monitor.page.keyboard.press("Shift+Digit2");

  // ---- touch on the tablet: a knob turned by dragging, a lever dragged,
  // and the page neither scrolls nor zooms.
  const touchPage = (await open("/", { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true })).page;
  const cdp = await touchPage.context().newCDPSession(touchPage);
  const drag = async (from, to, steps = 10) => {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: from.x, y: from.y }] });
    for (let i = 1; i <= steps; i++) {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove",
        touchPoints: [{ x: from.x + (to.x - from.x) * i / steps, y: from.y + (to.y - from.y) * i / steps }] });
      await sleep(30);
    }
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  };
  const gaugeBox = (name) => {
    const [x, y, width, height] = layout.windows[0].gauges.find((g) => g.gauge === name).box;
    return { x, y, width, height };
  };
  const altimeter = gaugeBox("Altimeter");
  const turns = layout.windows[0].gauges.find((g) => g.gauge === "Altimeter").turns;
  const knob = turns[0].box;
  before = await pixelsAt(touchPage, altimeter);
  const knobCentre = await toPage(touchPage, knob[0] + knob[2] / 2, knob[1] + knob[3] / 2);
  await drag(knobCentre, { x: knobCentre.x, y: knobCentre.y - 120 });
  check(await waitFor(async () => differs(before, await pixelsAt(touchPage, altimeter))),
        "dragging a finger up on the altimeter's knob turns it");
  const throttle = gaugeBox("Throttle_Control");
  before = await pixelsAt(touchPage, throttle);
  const lever = await toPage(touchPage, throttle.x + throttle.width / 2, throttle.y + throttle.height / 2);
  const leverTop = await toPage(touchPage, throttle.x + throttle.width / 2, throttle.y + 5);
  await drag(lever, leverTop);
  check(await waitFor(async () => differs(before, await pixelsAt(touchPage, throttle))), "a finger drags the throttle lever");
  const still = await touchPage.evaluate(() => [scrollX, scrollY, visualViewport.scale]);
  check(still[0] === 0 && still[1] === 0 && still[2] === 1, "working the panel by touch neither scrolls nor zooms the page");
  const doubleTapped = await touchPage.evaluate(() => getComputedStyle(document.getElementById("panel")).touchAction);
  check(doubleTapped === "none", "the panel takes every touch (no double-tap zoom)");
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  console.log(JSON.stringify({ views: figures }));
  await browser.close();
  server.kill("SIGTERM");
}
