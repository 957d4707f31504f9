// End to end: a gauge module rebuilt while the live page runs. panelhost
// serves a copy of the aircraft's panel with one more gauge, Reload_Lamp of
// the test module Reload.so; headless Chromium watches the page while the
// module file is replaced the way a linker replaces it (a new file renamed
// over the old one), as the other variant of the module, as a file that is
// no module at all, and as the first variant again.
//
//   node reload.test.mjs PANELHOST PANEL_DIR MODULES_DIR
//
// MODULES_DIR holds the test module built twice from one source, the same
// module and gauge in both: unlit/Reload.so draws the unlit warning lamp,
// lit/Reload.so the lit one. The aircraft's own modules are taken from beside
// PANELHOST. Exits non-zero on the first check that fails; prints the
// measured rename-to-picture times as JSON at the end.
import { startServer } from "./serve.mjs";
import { changedShare, check, pixelsOn, sleep } from "./page_tools.mjs";
import { chromium } from "playwright-core";
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

const [panelhost, panelDir, modulesDir] = process.argv.slice(2);
if (!panelhost || !panelDir || !modulesDir) {
  console.error("usage: node reload.test.mjs PANELHOST PANEL_DIR MODULES_DIR");
  process.exit(2);
}

// A generous bound on a loaded machine; the figures measured are printed.
const kPictureBoundMs = 3000;

// The panel folder: the aircraft's panel with the lamp placed on the main
// panel's free bottom right corner, at an explicit size so that both
// variants take the same box (a layout that changed would reload the page).
const folder = mkdtempSync(join(tmpdir(), "reload-e2e-"));
const panel = join(folder, "panel"), gauges = join(folder, "gauges");
mkdirSync(gauges);
cpSync(panelDir, panel, { recursive: true });
const config = readFileSync(join(panel, "panel.cfg"), "latin1");
const mainWindow = config.slice(config.indexOf("[Window00]"), config.indexOf("\n[", config.indexOf("[Window00]") + 1));
const lastGauge = [...mainWindow.matchAll(/^gauge(\d+)=.*$/gm)].pop();
const lampLine = `\ngauge${String(Number(lastGauge[1]) + 1).padStart(2, "0")}=Reload!Reload_Lamp, 900, 516, 76, 76`;
const lampAt = config.indexOf("[Window00]") + lastGauge.index + lastGauge[0].length;
writeFileSync(join(panel, "panel.cfg"), config.slice(0, lampAt) + lampLine + config.slice(lampAt), "latin1");
for (const module of ["Velan_Instr.so", "Winsel.so"]) copyFileSync(join(dirname(panelhost), module), join(gauges, module));
const installed = join(gauges, "Reload.so");
copyFileSync(join(modulesDir, "unlit", "Reload.so"), installed);
// As a linker writes its output: a new file beside, renamed over the old one.
const rebuild = (bytes) => {
  writeFileSync(installed + ".new", bytes);
  renameSync(installed + ".new", installed);
  return Date.now();
};
const variant = (name) => readFileSync(join(modulesDir, name, "Reload.so"));

const { server, url } = await startServer(panelhost, panel, ["--gauges", gauges, "--flight", "model"]);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
let failed = false;
try {
  // Wide and tall: the screen is fitted to the viewport's width, so the
  // reload note over it does not change the scale the host draws at.
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await page.goto(url);
  await page.waitForFunction(() => window.panelLayout && window.panelView && window.panelStats.shownFrame > 0, null,
                             { timeout: 15000 });
  const layout = await page.evaluate(() => window.panelLayout);
  check(layout.messages.length === 0, "the panel with the test lamp loads with no message");
  const boxOf = (gauge) => {
    const found = layout.windows[0].gauges.find((g) => g.gauge === gauge);
    if (!found) throw new Error(`no ${gauge} on the main panel`);
    const [x, y, width, height] = found.box;
    return { x, y, width, height };
  };
  const lamp = boxOf("Reload_Lamp"), airspeed = boxOf("Airspeed_E"), altimeter = boxOf("Altimeter");
  // Set on the page once: still there at the end, the page was never reloaded.
  await page.evaluate(() => { window.reloadTestMark = "kept"; });

  const pixels = (box) => pixelsOn(page, box);
  const meanRed = (data) => {
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += data[i];
    return sum / (data.length / 4);
  };
  // Watches the lamp in the page until its picture is `reference` (changed
  // share below 1 %) or, with `away`, until it is no longer (over 15 %);
  // answers when the page first showed it (Date.now(), null: not within
  // `timeout`) and the share last seen. The lit lamp differs from the unlit
  // one in about a third of the box's pixels (its black corners are
  // transparent in both).
  const watchLamp = (reference, away, timeout) =>
    page.evaluate(({ box, reference, away, timeout }) => new Promise((resolve) => {
      const canvas = document.getElementById("panel");
      const started = Date.now();
      const look = () => {
        const scale = canvas.width / window.panelView.unit_width;
        const data = canvas.getContext("2d").getImageData(Math.round(box.x * scale), Math.round(box.y * scale),
          Math.max(1, Math.round(box.width * scale)), Math.max(1, Math.round(box.height * scale))).data;
        let changed = 0;
        const count = Math.min(data.length, reference.length) / 4;
        for (let i = 0; i < count * 4; i += 4)
          if (Math.abs(reference[i] - data[i]) + Math.abs(reference[i + 1] - data[i + 1]) + Math.abs(reference[i + 2] - data[i + 2]) > 30) changed++;
        const share = data.length === reference.length ? changed / count : 1;
        if (away ? share > 0.15 : share < 0.01) resolve({ at: Date.now(), share });
        else if (Date.now() - started > timeout) resolve({ at: null, share });
        else setTimeout(look, 5);
      };
      look();
    }), { box: lamp, reference, away, timeout });
  const state = () => page.evaluate(() => window.panelState);
  const note = () => page.evaluate(() => {
    const node = document.getElementById("reload");
    return { hidden: node.hidden, kind: node.className, text: node.textContent };
  });

  // The demo flight, into its take-off roll: the airspeed needle moves all
  // through it, the altimeter's through the climb that follows (on a slow
  // machine the checks below may reach it).
  const played = await page.evaluate(async () => (await fetch("/api/flight", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ action: "play" }),
  })).status);
  check(played === 200, "the demo flight starts");
  await page.waitForFunction(() => window.panelState && window.panelState.flight.time > 18, null, { timeout: 30000 });
  const unlit = await pixels(lamp);
  check(!layout.windows[0].missing.length && (await state()).generation === 1,
        "the first variant's lamp is loaded and drawn with the rest of the panel");

  // The flight goes on across a reload: the flight time rises, the needles
  // move, the page stays the same page.
  const flightGoesOn = async (before, what) => {
    const now = await state();
    const speed = changedShare(before.airspeed, await pixels(airspeed));
    const height = changedShare(before.altimeter, await pixels(altimeter));
    check(now.flight.playing && now.flight.time > before.time + 0.5 && Math.max(speed, height) > 0.004,
          `${what}: the flight goes on (flight time ${before.time.toFixed(1)} -> ${now.flight.time.toFixed(1)} s; ` +
          `pixels changed: ${(speed * 100).toFixed(1)} % of the airspeed indicator's, ${(height * 100).toFixed(1)} % of the altimeter's)`);
    check(await page.evaluate(() => window.reloadTestMark) === "kept", `${what}: the page was not reloaded`);
  };
  const flightNow = async () => ({ time: (await state()).flight.time, airspeed: await pixels(airspeed),
                                   altimeter: await pixels(altimeter) });
  const figures = {};

  // 1. The second variant renamed over the first: the page shows the lit lamp.
  let before = await flightNow();
  let renamed = rebuild(variant("lit"));
  let seen = await watchLamp(unlit, true, 10000);
  check(seen.at !== null, `the rebuilt module's lamp shows on the page (${(seen.share * 100).toFixed(0)} % of its pixels changed)`);
  figures.rename_to_picture_ms = [seen.at - renamed];
  check(seen.at - renamed < kPictureBoundMs, `it shows ${seen.at - renamed} ms after the rename`);
  await sleep(300);
  const lit = await pixels(lamp);
  check(meanRed(lit) > meanRed(unlit) + 15,
        `it is the second variant's picture, the lit lamp (mean red ${meanRed(unlit).toFixed(0)} -> ${meanRed(lit).toFixed(0)})`);
  let now = await state();
  check(now.generation === 2 && now.reload && now.reload.ok && now.reload.files.includes("Reload.so"),
        `the host says it loaded Reload.so again (${JSON.stringify(now.reload)})`);
  await page.waitForFunction(() => document.getElementById("reload").className === "loaded", null, { timeout: 5000 });
  let shown = await note();
  check(!shown.hidden && shown.text.includes("Reload.so"), `the page says so: "${shown.text}"`);
  await sleep(700);
  await flightGoesOn(before, "the module loaded again");

  // 2. A broken build renamed over it: the page shows the error, the lamp
  // stays lit, the flight goes on.
  before = await flightNow();
  renamed = rebuild("this is not a gauge module, only text\n");
  await page.waitForFunction(() => document.getElementById("reload").className === "broken", null, { timeout: 5000 });
  figures.rename_to_error_ms = Date.now() - renamed;
  shown = await note();
  now = await state();
  check(now.reload.ok === false && /\bReload\b/.test(now.reload.error),
        `the host names the module that did not load: "${now.reload.error}"`);
  check(!shown.hidden && shown.text.includes("Reload.so") && shown.text.includes(now.reload.error),
        `the page shows the error (${figures.rename_to_error_ms} ms after the rename): "${shown.text}"`);
  await sleep(700);
  check((await watchLamp(lit, false, 0)).at !== null, "the lamp keeps showing the second variant");
  now = await state();
  check(now.generation === 2 && now.reload.ok === false, "the panel loaded before keeps running");
  await flightGoesOn(before, "the broken module");

  // 3. The first variant again: it loads, the lamp is unlit again.
  before = await flightNow();
  renamed = rebuild(variant("unlit"));
  seen = await watchLamp(unlit, false, 10000);
  check(seen.at !== null, "the mended module's lamp shows on the page: the first variant's picture again");
  figures.rename_to_picture_ms.push(seen.at - renamed);
  check(seen.at - renamed < kPictureBoundMs, `it shows ${seen.at - renamed} ms after the rename`);
  await page.waitForFunction(() => document.getElementById("reload").className === "loaded", null, { timeout: 5000 });
  now = await state();
  check(now.generation === 3 && now.reload.ok, "the host loaded it (generation 3)");
  await sleep(700);
  await flightGoesOn(before, "the first variant again");
  check(await page.isHidden("#fault"), "no fault banner through the reloads");
  console.log(JSON.stringify(figures));
} catch (error) {
  failed = true;
  console.error(error.message);
} finally {
  await browser.close();
  server.kill("SIGTERM");
  rmSync(folder, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
