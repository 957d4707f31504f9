// Starts `panelhost serve PANEL_DIR` on a free port with the given extra
// arguments and waits for its first line, the JSON that names its address.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export function startServer(panelhost, panelDir, extraArgs = []) {
  const server = spawn(panelhost, ["serve", panelDir, "--port", "0", ...extraArgs], { stdio: ["ignore", "pipe", "inherit"] });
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
