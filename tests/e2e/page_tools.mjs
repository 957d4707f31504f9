// What the end-to-end tests share: their checks, and the live page's picture
// read in the view's units (screen pixels for the whole screen), whatever
// scale the page draws it at.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Prints "ok: WHAT", or ends the test with "FAILED: WHAT".
export function check(condition, what) {
  if (!condition) throw new Error("FAILED: " + what);
  console.log("ok: " + what);
}

// A check on the page that may take a moment: `predicate(arg)` run in the
// page until it holds (Playwright's waitForFunction), or the test fails.
export async function checkSoon(page, predicate, arg, what, timeout = 5000) {
  try {
    await page.waitForFunction(predicate, arg, { timeout });
  } catch {
    throw new Error(`FAILED: ${what} (not within ${timeout / 1000} s)`);
  }
  console.log("ok: " + what);
}

// The canvas' pixels (RGBA) inside a box in the view's units.
export const pixelsOn = (page, box) =>
  page.evaluate(({ x, y, width, height }) => {
    const canvas = document.getElementById("panel");
    const scale = canvas.width / window.panelView.unit_width;
    return Array.from(canvas.getContext("2d").getImageData(Math.round(x * scale), Math.round(y * scale),
      Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))).data);
  }, box);

// The share of the pixels of two pictures of one box that differ clearly
// (more than 30 over the three colours).
export function changedShare(before, after) {
  let changed = 0;
  for (let i = 0; i < before.length; i += 4)
    if (Math.abs(before[i] - after[i]) + Math.abs(before[i + 1] - after[i + 1]) + Math.abs(before[i + 2] - after[i + 2]) > 30) changed++;
  return changed / (before.length / 4);
}

// Page coordinates of a point in the view's units.
export const toPage = (page, x, y) =>
  page.evaluate(([x, y]) => {
    const rect = document.getElementById("panel").getBoundingClientRect();
    const view = window.panelView;
    return { x: rect.left + x * rect.width / view.unit_width, y: rect.top + y * rect.height / view.unit_height };
  }, [x, y]);
