// The browser build's figures beside the native window's:
//   node bench/web_bench.mjs [BUILD]   (after make web; bench/run.sh runs it)
// - the site's size: each file and gzipped;
// - load to the first frame: page asked for → first picture on the canvas;
//   natively, program started → its window on the (Xvfb) screen;
// - CPU while the title stands still, over 10 s: all of Chromium's processes;
//   natively the game and the X server together.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { chromiumPath, launchChromium, serve } from "../tests/web/harness.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const build = resolve(process.argv[2] || "build");
const site = join(build, "web");
const sleep = ms => new Promise(r => setTimeout(r, ms));
const kib = bytes => (bytes / 1024).toFixed(1).padStart(7) + " KiB";

// ---- size ----
console.log("== the site (build/web)");
let total = 0, totalGz = 0;
for (const name of readdirSync(site).filter(n => /\.(html|js|wasm|data)$/.test(n)).sort()) {
  const bytes = readFileSync(join(site, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGz += gz;
  console.log(`${name.padEnd(14)} ${kib(bytes.length)}  gzipped ${kib(gz)}`);
}
console.log(`${"all".padEnd(14)} ${kib(total)}  gzipped ${kib(totalGz)}`);

// CPU seconds used so far by these processes and their children.
const ticksPerSecond = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout.trim()) || 100;
function cpuOf(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {}
  }
  return ticks / ticksPerSecond;
}
function descendants(root) {
  const all = [root];
  for (let i = 0; i < all.length; ++i) {
    try {
      const children = readFileSync(`/proc/${all[i]}/task/${all[i]}/children`, "utf8").trim();
      if (children) all.push(...children.split(/\s+/).map(Number));
    } catch {}
  }
  return all;
}
async function cpuShare(pids, seconds) {
  const before = cpuOf(pids());
  await sleep(seconds * 1000);
  return (cpuOf(pids()) - before) / seconds * 100;
}

// ---- the browser ----
const server = await serve(site);
const executable = chromiumPath();
if (!executable) throw new Error("no chromium on PATH (set CHROMIUM)");
const chromium = await launchChromium(executable);
const { browser } = chromium;
const page = await browser.newPage();
await page.setViewport({ width: 960, height: 760 });
await page.evaluateOnNewDocument(() => {
  const first = () => {
    if (window.zindrelFrames && !window.firstFrameAt) window.firstFrameAt = performance.now();
    if (!window.firstFrameAt) requestAnimationFrame(first);
  };
  requestAnimationFrame(first);
});
await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: "load" });
await page.waitForFunction(() => window.firstFrameAt, { timeout: 20000 });
const webFirst = await page.evaluate(() => window.firstFrameAt);
await sleep(12000);  // the start-up screen and the title's fade
const browserPid = browser.process().pid;
const webCpu = await cpuShare(() => descendants(browserPid), 10);
await chromium.close();
server.close();

// ---- the native window, under a private Xvfb (the benches' own starter) ----
let nativeFirst = NaN, nativeCpu = NaN;
// A shell that starts it, says its display and waits, ending it when ended.
const xvfbShell = '. bench/xvfb.sh && trap stop_xvfb TERM && start_xvfb 1280x1024x24 && echo "$DISPLAY" && wait';
const x = spawn("bash", ["-c", xvfbShell], { cwd: root, stdio: ["ignore", "pipe", "ignore"] });
const display = await new Promise(done => {
  let said = "";
  x.stdout.on("data", data => {
    said += data;
    if (said.includes("\n")) done(said.trim());
  });
  x.on("exit", () => done(""));
});
if (display) {
  const env = { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: "dummy" };
  const started = Date.now();
  const game = spawn(join(build, "bin", "game"), [], { cwd: join(build, "bin"), env, stdio: "ignore" });
  const found = spawnSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "Zindrel"], { env, timeout: 20000 });
  nativeFirst = found.status === 0 ? Date.now() - started : NaN;
  await sleep(12000);
  nativeCpu = await cpuShare(() => [game.pid, ...descendants(x.pid)], 10);
  game.kill("SIGTERM");
  await sleep(500);
}
x.kill("SIGTERM");

console.log("== load to the first frame");
console.log(`browser  ${webFirst.toFixed(0).padStart(6)} ms  (page asked for → first picture on the canvas)`);
console.log(`window   ${String(Number.isNaN(nativeFirst) ? "n/a" : nativeFirst).padStart(6)} ms  (program started → window on the screen; Xvfb)`);
console.log("== CPU while the title stands still, 10 s");
console.log(`browser  ${webCpu.toFixed(1).padStart(6)} %  of a core (all of Chromium's processes, headless)`);
console.log(`window   ${Number.isNaN(nativeCpu) ? "   n/a" : nativeCpu.toFixed(1).padStart(6)} %  of a core (the game and Xvfb)`);
