// What the browser test and the browser benchmark share: the site served on
// 127.0.0.1, and Debian's chromium started headless through puppeteer-core
// (nothing downloads a browser).
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import puppeteer from "puppeteer-core";

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".webmanifest": "application/manifest+json", ".png": "image/png" };
const typeOf = path => types[extname(path)] || "application/octet-stream";

// Serves the folder `site` (at / and again at /copy/, a second copy of the
// site on one server), and the texts of `extra` at their paths (looked up
// at each request, so a test may change them); the server once it listens,
// on `port` or else a port of its own.
export function serve(site, extra = {}, port = 0) {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    if (extra[path] !== undefined) {
      response.writeHead(200, { "content-type": extname(path) === ".script" ? "text/plain" : typeOf(path) });
      response.end(extra[path]);
      return;
    }
    if (path.startsWith("/copy/")) path = path.slice("/copy".length);
    const file = join(site, path === "/" ? "index.html" : path);
    if (!file.startsWith(site) || !existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "content-type": typeOf(file) });
    response.end(readFileSync(file));
  });
  return new Promise(done => server.listen(port, "127.0.0.1", () => done(server)));
}

// Stops a server at once: the connections a browser keeps open go too.
export function stop(server) {
  return new Promise(done => {
    server.close(() => done());
    server.closeAllConnections();
  });
}

// $CHROMIUM, else the first chromium on PATH; null for none.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
    if (found) return found;
  }
  return null;
}

// Chromium headless on a profile of its own, with `extraArgs` besides the
// quiet ones: { browser, close } where close() ends it and removes the
// profile. Throws, leaving nothing behind, where it cannot start.
export async function launchChromium(executable, extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), "zindrel-chromium-"));
  const args = ["--headless=new", "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic", `--user-data-dir=${profile}`, ...extraArgs];
  // Chromium refuses to start as root with its sandbox; the project's users are not root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const removeProfile = () => rmSync(profile, { recursive: true, force: true });
  try {
    const browser = await puppeteer.launch({ executablePath: executable, args, headless: true });
    return { browser, close: async () => { await browser.close(); removeProfile(); } };
  } catch (error) {
    removeProfile();
    throw error;
  }
}
