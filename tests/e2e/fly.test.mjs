// End to end: the page flies the JSBSim aircraft. panelhost serves the panel
// with `--flight jsbsim`; headless Chromium works the page as a pilot would:
//
//   node fly.test.mjs PANELHOST PANEL_DIR
//
// - started in the air, the keys' stick rolls the aircraft right and left:
//   the host's bank follows, and the attitude indicator's and
//   turn coordinator's pixels move on the page;
// - the stick pulled all the way back loops the aircraft: the load factor
//   passes 3 G and, back near the load factor of before, the G meter's face
//   is not the one it showed then: its memory needles stay where the loop
//   left them (in steady flight the face holds still);
// - on the runway with the engine stopped, the battery switch and the key
//   clicked on the panel start the engine, and with both tanks emptied from
//   the side panel it stops.
// Needs JSBSim (tools/setup installs it): without it the test fails and says so.
import { startServer } from "./serve.mjs";
import { changedShare, check, pixelsOn, sleep, toPage } from "./page_tools.mjs";
import { chromium } from "playwright-core";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node fly.test.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}

// Host variables by token (docs/variables.md), in the host's units.
const kAirspeed = 61, kBank = 80, kLoadFactor = 351, kRpm = 390;
const kG = 624;  // load factor units a G
// How far the bank went from `from` to `to` (left positive), through ±180°.
const rolled = (from, to) => ((to - from + 540) % 360) - 180;

const { server, url } = await startServer(panelhost, panelDir, ["--flight", "jsbsim"]);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.panelLayout && window.panelStats.shownFrame > 0, null, { timeout: 15000 });
  let model = null;
  for (const started = Date.now(); Date.now() - started < 20000; await sleep(100)) {
    model = await page.evaluate(() => window.panelState && window.panelState.flight_model);
    if (model && model.status === "running") break;
  }
  check(model && model.status === "running", `JSBSim flies the aircraft (the page's flight model: ${JSON.stringify(model)})`);

  const layout = await page.evaluate(() => window.panelLayout);
  const boxOf = (gauge) => {
    const found = layout.windows[0].gauges.find((g) => g.gauge === gauge);
    if (!found) throw new Error(`no ${gauge} on the main window`);
    const [x, y, width, height] = found.box;
    return { x, y, width, height };
  };
  const variable = (token) => page.evaluate((token) => window.panelState.variables[token] ?? 0, token);
  const pixels = (box) => pixelsOn(page, box);
  const pageCentre = (box) => toPage(page, box.x + box.width / 2, box.y + box.height / 2);
  // Waits for a condition on the host's state, as the page has it.
  const until = async (what, holds, timeout) => {
    const started = Date.now();
    while (Date.now() - started < timeout) {
      if (await page.evaluate(holds)) return true;
      await sleep(50);
    }
    throw new Error(`FAILED: ${what} within ${timeout / 1000} s`);
  };
  // A short push of a stick key: with the stick over the aircraft rolls at
  // some 240°/s, so a pilot taps it.
  const tap = async (key) => {
    await page.keyboard.down(key);
    await sleep(150);
    await page.keyboard.up(key);
    await sleep(900);
  };
  const startInTheAir = async (heightFt, speedKt) => {
    await page.fill("#flight-height", String(heightFt));
    await page.fill("#flight-speed", String(speedKt));
    await page.evaluate(() => document.activeElement.blur());  // the keys fly only outside the text boxes
    const starts = await page.evaluate(() => window.panelState.flight_model.starts);
    await page.click("#flight-air");
    await until("a start in the air", `window.panelState.flight_model.starts > ${starts} &&
      window.panelState.flight_model.status === "running" && window.panelState.variables[${kAirspeed}] > ${speedKt - 15}`, 15000);
    await sleep(500);  // the picture catches up with the new start
  };

  // ---- the stick rolls the aircraft ----------------------------------------
  await startInTheAir(4000, 110);
  const attitude = boxOf("Attitude"), turn = boxOf("Turn_Coordinator");
  const shot = async () => ({ attitude: await pixels(attitude), turn: await pixels(turn), bank: await variable(kBank) });
  const level = await shot();
  // Trimmed, hands off, the aircraft still drifts a little: each roll
  // is judged against the bank just before it.
  await tap("a");
  const left = await shot();
  check(rolled(level.bank, left.bank) > 4, `stick left: the aircraft rolls left (${level.bank.toFixed(1)}° to ${left.bank.toFixed(1)}°)`);
  check(changedShare(level.attitude, left.attitude) > 0.015,
        `stick left: the attitude indicator banks on the page (${(changedShare(level.attitude, left.attitude) * 100).toFixed(1)} % of it changed)`);
  // The turn coordinator shows the rate of turn, which swings both ways
  // while the aircraft rolls in (adverse yaw): its picture moves.
  check(changedShare(level.turn, left.turn) > 0.01,
        `stick left: the turn coordinator moves on the page (${(changedShare(level.turn, left.turn) * 100).toFixed(1)} % of it changed)`);
  await tap("d");
  await tap("d");
  const right = await shot();
  check(rolled(left.bank, right.bank) < -4, `stick right: the aircraft rolls right (${left.bank.toFixed(1)}° to ${right.bank.toFixed(1)}°)`);
  check(changedShare(left.attitude, right.attitude) > 0.015 && changedShare(left.turn, right.turn) > 0.01,
        "stick right: both instruments turn the other way on the page");

  // ---- a loop moves the G meter's memory needles ----------------------------
  await startInTheAir(6000, 160);
  const gMeter = boxOf("Accelerometer");
  await sleep(1500);
  const beforeLoad = await variable(kLoadFactor) / kG;
  const beforeLoop = await pixels(gMeter);
  await sleep(500);
  const steady = changedShare(beforeLoop, await pixels(gMeter));
  let highest = beforeLoad;
  await page.keyboard.down("s");
  for (const started = Date.now(); Date.now() - started < 3000; await sleep(50))
    highest = Math.max(highest, await variable(kLoadFactor) / kG);
  await page.keyboard.up("s");
  check(highest > 3, `a full pull loads the aircraft to ${highest.toFixed(1)} G`);
  // Back near the load factor of before: the needle where it was, the memory needles not.
  await page.keyboard.press("c");
  await until("the load factor back near 1 G",
              `Math.abs(window.panelState.variables[${kLoadFactor}] / ${kG} - ${beforeLoad}) < 0.15`, 20000);
  const afterLoop = changedShare(beforeLoop, await pixels(gMeter));
  check(afterLoop > steady + 0.01,
        `after the loop the G meter shows its memory (${(afterLoop * 100).toFixed(1)} % of it changed; ${(steady * 100).toFixed(1)} % in level flight)`);

  // ---- the key starts the engine; without fuel it stops ------------------------
  // On the runway the key is at OFF: the engine JSBSim starts turning runs down.
  const starts = await page.evaluate(() => window.panelState.flight_model.starts);
  await page.click("#flight-runway");
  await until("a start on the runway", `window.panelState.flight_model.starts > ${starts} &&
    window.panelState.flight_model.status === "running"`, 20000);
  let stoodSince = Date.now();
  for (const started = Date.now(); Date.now() - stoodSince < 2000; await sleep(100)) {
    const rpm = await variable(kRpm);
    if (Date.now() - started > 40000)
      throw new Error(`FAILED: the engine stands after a start on the runway within 40 s (${rpm.toFixed(0)} rpm; ` +
                      JSON.stringify(await page.evaluate(() => window.panelState.flight_model)) + ") " +
                      JSON.stringify(await page.evaluate(async () => {
                        const answer = await (await fetch("/api/series?source=live&names=left_magneto,right_magneto,starter,battery_master,engine_rpm")).json();
                        return answer.series.map((s) => [s.name, s.values ? s.values.slice(-400).filter((v, i) => i % 40 === 0) : s]);
                      })));
    if (rpm >= 100) stoodSince = Date.now();
  }
  // The battery master on, as the side panel sets it.
  const battery = await page.evaluate(async () =>
    (await fetch("/api/set", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ battery_master: 1 }) })).status);
  check(battery === 200, "the battery master is switched on");
  // The key's right half turns it towards START a position a frame while
  // held: held, it runs to START and cranks; let go, it springs back to BOTH.
  const key = boxOf("Starter");
  const keyAtOff = await pixels(key);
  const keyPoint = await pageCentre(key);
  const scale = await page.evaluate(() => document.getElementById("panel").getBoundingClientRect().width / window.panelView.unit_width);
  await page.mouse.move(keyPoint.x + 0.35 * key.width * scale, keyPoint.y);
  await page.mouse.down();
  await sleep(2500);
  const cranked = await variable(kRpm);
  await page.mouse.up();
  await sleep(3000);
  const runningRpm = await variable(kRpm);
  check(changedShare(keyAtOff, await pixels(key)) > 0.02, "the key turned on the page");
  check(runningRpm > 500, `the key starts the engine (${cranked.toFixed(0)} rpm at START, ` +
        `${runningRpm.toFixed(0)} rpm three seconds after the key sprang back)`);
  await page.fill("#control-fuel_forward", "0");
  await page.dispatchEvent("#control-fuel_forward", "change");
  await page.fill("#control-fuel_aft", "0");
  await page.dispatchEvent("#control-fuel_aft", "change");
  await until("the engine stopped without fuel", `window.panelState.variables[${kRpm}] < 200`, 40000);
  console.log(`ok: with both tanks empty the engine stops (${(await variable(kRpm)).toFixed(0)} rpm)`);
} catch (error) {
  failed = true;
  console.error(error.message);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
process.exit(failed ? 1 : 0);
