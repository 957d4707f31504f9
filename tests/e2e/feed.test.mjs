// End to end: a real FlightGear's stream drives the panel in the page, and
// the panel's throttle goes back to FlightGear's console.
//
//   node feed.test.mjs PANELHOST PANEL_DIR
//
// panelhost serve takes FlightGear's packets on a loopback UDP port of its
// choosing and sends the panel's controls to a stand-in console this test
// runs on loopback. A UDP socket replays the recorded take-off
// (tests/fixtures/flightgear/takeoff.udp) at its recorded times; the page
// must show the airspeed needle move and count the packets, then, once the
// stream stops, say "no data from FlightGear for N s" with the gauges held.
// A drag on the throttle lever must reach the console as the command that
// sets FlightGear's throttle to the lever's new place. Exits non-zero on the
// first check that fails.
import { startServer } from "./serve.mjs";
import { changedShare, check, pixelsOn, sleep, toPage } from "./page_tools.mjs";
import { chromium } from "playwright-core";
import { createSocket } from "node:dgram";
import { readFileSync } from "node:fs";
import { createServer } from "node:net";

const [panelhost, panelDir] = process.argv.slice(2);
if (!panelhost || !panelDir) {
  console.error("usage: node feed.test.mjs PANELHOST PANEL_DIR");
  process.exit(2);
}


// The recorded take-off: "SECONDS PAYLOAD" lines after a comment line.
const fixture = readFileSync(new URL("../fixtures/flightgear/takeoff.udp", import.meta.url), "utf8")
  .split("\n").filter((line) => line && !line.startsWith("#"))
  .map((line) => { const space = line.indexOf(" "); return { at: Number(line.slice(0, space)), payload: line.slice(space + 1) + "\n" }; });

// The stand-in of FlightGear's telnet console: keeps every line it is sent.
const consoleLines = [];
const standIn = createServer((socket) => {
  let text = "";
  socket.on("data", (data) => {
    text += data;
    for (let end; (end = text.indexOf("\r\n")) >= 0; text = text.slice(end + 2)) consoleLines.push(text.slice(0, end));
  });
});
await new Promise((resolve) => standIn.listen(0, "127.0.0.1", resolve));
const consolePort = standIn.address().port;

const { server, url } = await startServer(panelhost, panelDir,
  ["--feed", "flightgear:127.0.0.1:0", "--feed-controls", `127.0.0.1:${consolePort}`]);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
const sender = createSocket("udp4");
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.panelLayout && window.panelStats.shownFrame > 0 && window.panelState &&
                             window.panelState.feed, null, { timeout: 15000 });
  const layout = await page.evaluate(() => window.panelLayout);
  const feedState = () => page.evaluate(() => window.panelState.feed);
  const feedLine = () => page.textContent("#feed");
  const listening = (await feedState()).listening;
  const feedPort = Number(listening.slice(listening.lastIndexOf(":") + 1));
  check(listening.startsWith("127.0.0.1:") && feedPort > 0, `the feed listens on loopback (${listening})`);
  check((await feedState()).controls.console === `127.0.0.1:${consolePort}`,
        `the controls go to the stand-in console (127.0.0.1:${consolePort})`);

  const boxOf = (gauges) => {
    const found = layout.windows[0].gauges.find((g) => gauges.includes(g.gauge));
    if (!found) throw new Error(`none of ${gauges.join(", ")} on the main panel`);
    const [x, y, width, height] = found.box;
    return { x, y, width, height };
  };
  const pixels = (box) => pixelsOn(page, box);

  const asi = boxOf(["Airspeed_E", "Airspeed_M"]);
  const parked = await pixels(asi);

  // The take-off at its recorded times.
  const started = Date.now();
  let sent = 0, moved = 0, movedAt = null;
  for (const packet of fixture) {
    const wait = packet.at * 1000 - (Date.now() - started);
    if (wait > 0) await sleep(wait);
    await new Promise((resolve, reject) => sender.send(packet.payload, feedPort, "127.0.0.1", (error) => error ? reject(error) : resolve()));
    sent++;
    if (sent % 20 === 0 && movedAt === null) {
      moved = changedShare(parked, await pixels(asi));
      if (moved > 0.004) movedAt = packet.at;
    }
  }
  await page.waitForFunction((sent) => window.panelState.feed.packets >= sent, sent, { timeout: 5000 }).catch(() => {});
  const fed = await feedState();
  check(fed.packets === sent && fed.refused_total === 0,
        `every packet of the take-off is taken (${fed.packets} of ${sent}, ${fed.refused_total} refused)`);
  check((await feedLine()).includes(`FlightGear on UDP ${listening}: ${sent} packets`),
        `the feed line counts them: "${await feedLine()}"`);
  await sleep(500);
  const flown = await pixels(asi);
  moved = changedShare(parked, flown);
  check(movedAt !== null && moved > 0.004,
        `the airspeed needle moves with the take-off (from ${movedAt} s of ${fixture.at(-1).at.toFixed(0)} s; ` +
        `${(moved * 100).toFixed(1)} % of the dial's pixels changed)`);
  const state = await page.evaluate(() => window.panelState.variables);
  const lastAirspeed = Number(fixture.at(-1).payload.split(",")[0]);
  check(Math.abs(state["61"] - lastAirspeed) < 0.01,
        `the airspeed variable holds the last packet's ${lastAirspeed} kt (${state["61"]})`);

  // The stream stops: the line says so, the gauges hold.
  const held = await pixels(asi);
  await page.waitForFunction(() => /no data from FlightGear for [0-9]+ s/.test(document.getElementById("feed").textContent),
                             null, { timeout: 6000 }).catch(() => {});
  const stale = await feedLine();
  check(/no data from FlightGear for [2-9] s/.test(stale) && (await feedState()).stale,
        `the feed line says the stream stopped: "${stale}"`);
  await sleep(1000);
  const still = changedShare(held, await pixels(asi));
  check(still === 0, `the airspeed needle holds while no data comes (${(still * 100).toFixed(2)} % changed)`);

  // The simulator's own moves of its controls are not sent back.
  check(consoleLines.length === 0, `nothing went to the console while FlightGear moved the throttle (${JSON.stringify(consoleLines)})`);

  // A drag down pulls the throttle lever back from full, where FlightGear
  // put it: the knob moves and the console hears each new place.
  const throttle = boxOf(["Throttle_Control"]);
  const knob = await pixels(throttle);
  const from = await toPage(page, throttle.x + throttle.width / 2, throttle.y + throttle.height / 2);
  const to = await toPage(page, throttle.x + throttle.width / 2, throttle.y + throttle.height - 3);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let step = 1; step <= 8; step++) {
    await page.mouse.move(from.x, from.y + (to.y - from.y) * step / 8);
    await sleep(30);
  }
  await page.mouse.up();
  const wanted = /^set \/controls\/engines\/engine\[0\]\/throttle (-?[0-9.e-]+)$/;
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline && !consoleLines.some((line) => wanted.test(line))) await sleep(100);
  await sleep(500);  // the lever's last place, if the drag sent more than one
  const sets = consoleLines.filter((line) => wanted.test(line)).map((line) => Number(line.match(wanted)[1]));
  const knobMoved = changedShare(knob, await pixels(throttle));
  check(knobMoved > 0.02, `the drag moves the throttle knob (${(knobMoved * 100).toFixed(1)} % of its pixels)`);
  // FlightGear's throttle runs 0..1: the lever's place over its full
  // travel (16384), sent to six digits.
  const inLeverUnits = (value) => Math.abs(value * 16384 - Math.round(value * 16384)) < 0.02;
  check(sets.length > 0 && sets.at(-1) >= 0 && sets.at(-1) < 0.9 && sets.every(inLeverUnits) &&
        sets.every((value, i) => i === 0 || value < sets[i - 1]),
        `a drag down pulls the lever back: "set /controls/engines/engine[0]/throttle ${sets.at(-1)}" ` +
        `(${sets.length} lines, each lower: ${sets.join(", ")})`);
  // The console in data mode first (no prompts), then the lever alone: each
  // value to the engine's throttle and, the line after it, to the
  // aircraft's own lever (the c172p copies that one over the engine's).
  const own = /^set \/controls\/engines\/current-engine\/throttle (-?[0-9.e-]+)$/;
  const pairs = consoleLines.slice(1);
  check(consoleLines[0] === "data" && pairs.length === 2 * sets.length &&
        pairs.every((line, i) => (i % 2 === 0 ? wanted.test(line)
                                              : own.test(line) && line.match(own)[1] === pairs[i - 1].match(wanted)[1])),
        `only the throttle went to the console, after "data", to both of its properties (${consoleLines.length} lines)`);
} catch (error) {
  failed = true;
  console.error(error.message);
} finally {
  sender.close();
  await browser.close();
  server.kill("SIGTERM");
  standIn.close();
}
process.exit(failed ? 1 : 0);
