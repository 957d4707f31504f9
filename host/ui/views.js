// The start page: every view of the panel (the whole screen, each window,
// each gauge) with a thumbnail drawn by the host (GET /api/view.png) and
// the address that opens it.
"use strict";

function card(href, label, picture, shape) {
  const link = document.createElement("a");
  link.className = "view";
  link.href = href;
  const image = document.createElement("img");
  image.loading = "lazy";
  image.alt = label;
  image.src = picture;
  image.style.setProperty("--shape", String(shape));
  const name = document.createElement("span");
  name.textContent = label;
  const url = document.createElement("span");
  url.className = "url";
  url.textContent = href;
  link.append(image, name, url);
  return link;
}

async function start() {
  const layout = await (await fetch("/api/layout")).json();
  const windows = document.getElementById("windows");
  windows.append(card("/", "The whole screen", `/api/view.png?width=320&height=200`, layout.width / layout.height));
  // Windows sharing an ident are one view; a window without one goes by its number.
  const seen = new Set();
  for (const win of layout.windows) {
    const name = win.ident_name || (win.ident !== null ? String(win.ident) : String(win.number));
    if (seen.has(name)) continue;
    seen.add(name);
    const query = `window=${encodeURIComponent(name)}`;
    windows.append(card(`/?${query}`, win.title, `/api/view.png?${query}&width=320&height=200`, win.box[2] / win.box[3]));
  }
  const gauges = document.getElementById("gauges");
  const named = new Set();
  for (const win of layout.windows)
    for (const gauge of win.gauges) {
      const name = `${gauge.module}!${gauge.gauge}`;
      if (named.has(name)) continue;
      named.add(name);
      const query = `gauge=${encodeURIComponent(name)}`;
      gauges.append(card(`/?${query}`, gauge.gauge, `/api/view.png?${query}&width=160&height=160`, gauge.box[2] / gauge.box[3]));
    }
  window.viewsListed = { windows: windows.children.length, gauges: gauges.children.length };
}
start();
