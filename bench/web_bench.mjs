// The browser build's figures, each beside its anchor in the same run:
//   node bench/web_bench.mjs [BUILD]   (after make web; bench/run.sh runs it)
// - the site's size: each file and gzipped (goal: under 1 MiB gzipped);
// - load to the first frame: page asked for → first picture on the canvas,
//   from the server, and again with the server stopped (the service worker's
//   copy); natively, program started → its window on the (Xvfb) screen;
// - CPU over 10 s (the lower of two runs), all of Chromium's processes: the still title, standing in
//   level 1, walking there; beside the same browser showing a static page
//   with one canvas of the picture's size (the floor). Goals: the title and
//   standing at most 1.5 times the floor, walking at most 3 times; and walking
//   beside the same canvas given a new picture as often as walking draws one
//   (what the browser's drawing alone costs); the still title beside the
//   floor's page with an empty timer firing as often as the title's timers
//   (what the wakes alone cost), and the browser's gamepad polling in it.
//   Natively, the still title: the game and the X server together.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { chromiumPath, launchChromium, serve, stop } from "../tests/web/harness.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const build = resolve(process.argv[2] || "build");
const site = join(build, "web");
const sleep = ms => new Promise(r => setTimeout(r, ms));
const kib = bytes => (bytes / 1024).toFixed(1).padStart(7) + " KiB";

// ---- size: what is to be copied to a server (the test routes are not) ----
console.log(`== the site (${site})`);
const siteFiles = (dir, prefix = "") => readdirSync(dir).sort().flatMap(name =>
  statSync(join(dir, name)).isDirectory() ? siteFiles(join(dir, name), prefix + name + "/")
                                          : name.endsWith(".script") ? [] : [prefix + name]);
let total = 0, totalGz = 0;
for (const name of siteFiles(site)) {
  const bytes = readFileSync(join(site, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGz += gz;
  if (!name.startsWith("icons/")) console.log(`${name.padEnd(22)} ${kib(bytes.length)}  gzipped ${kib(gz)}`);
}
console.log(`${"all (icons too)".padEnd(22)} ${kib(total)}  gzipped ${kib(totalGz)}  (goal: under 1024 KiB gzipped)`);

// CPU seconds used so far by these processes, all their threads, to the
// nanosecond (the scheduler's own account: a tick's hundredth of a second is
// the size of the still page's whole figure).
function cpuOf(pids) {
  let ns = 0;
  for (const pid of pids) {
    try {
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        ns += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
      }
    } catch {}
  }
  return ns / 1e9;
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
// CPU seconds so far of the threads of `pids` whose name starts so.
function threadCpuOf(pids, name) {
  let ns = 0;
  for (const pid of pids) {
    try {
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        if (!readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").startsWith(name)) continue;
        ns += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
      }
    } catch {}
  }
  return ns / 1e9;
}
// CPU as a share of one core over `seconds`, while `meanwhile` runs; and
// the share of it the browser's gamepad polling took.
async function cpuShareOnce(pids, seconds, meanwhile) {
  const before = cpuOf(pids()), padBefore = threadCpuOf(pids(), "Gamepad");
  const started = Date.now();
  await Promise.all([sleep(seconds * 1000), meanwhile(seconds * 1000)]);
  const took = (Date.now() - started) / 1000;
  return { all: (cpuOf(pids()) - before) / took * 100, pad: (threadCpuOf(pids(), "Gamepad") - padBefore) / took * 100 };
}
// The browser's own housekeeping (its storage, its collector) now and then
// costs a still page several times its figure for a second or two: each
// figure is the lower of two runs, the floor's as the game's.
async function cpuShareOf(pids, seconds, meanwhile = async () => {}) {
  const first = await cpuShareOnce(pids, seconds, meanwhile);
  const second = await cpuShareOnce(pids, seconds, meanwhile);
  return first.all <= second.all ? first : second;
}
const cpuShare = async (...args) => (await cpuShareOf(...args)).all;

// ---- the browser ----
// The floor: one canvas of the picture's size, drawn once; with fps, a new
// picture put on it that many times a second, as walking changes the game's;
// with wakes, an empty timer that many times a second, as the still game's.
const floorPage = (width, height) => `<!doctype html><html><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;background:#000;height:100vh;display:flex;align-items:center;justify-content:center">
<canvas id="c" width="320" height="200" style="width:${width}px;height:${height}px;image-rendering:pixelated"></canvas>
<script>
const c = document.getElementById("c").getContext("2d", { alpha: false });
const fps = Number(new URLSearchParams(location.search).get("fps")) || 0;
const wakes = Number(new URLSearchParams(location.search).get("wakes")) || 0;
const wake = () => setTimeout(wake, 1000 / wakes);
if (wakes) wake();
const image = new ImageData(320, 200);
let n = 0, due = 0;
function put(t) {
  if (t >= due) {
    due = t + 1000 / fps;
    ++n;
    for (let i = 0; i < image.data.length; i += 4) { image.data[i] = (i >> 6) + n; image.data[i + 3] = 255; }
    c.putImageData(image, 0, 0);
  }
  requestAnimationFrame(put);
}
if (fps) requestAnimationFrame(put); else { c.fillStyle = "#58f"; c.fillRect(40, 30, 240, 140); }
</script></body></html>`;
const extra = {};
let server = await serve(site, extra);
const port = server.address().port;
const base = `http://127.0.0.1:${port}/`;
const executable = chromiumPath();
if (!executable) throw new Error("no chromium on PATH (set CHROMIUM)");
const chromium = await launchChromium(executable);
const { browser } = chromium;
const browserPids = () => descendants(browser.process().pid);
const viewport = { width: 960, height: 760 };
// A page that notes when its first picture reached the canvas.
async function openGame() {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  // A new game each time: the one left by the page before is not offered.
  await page.evaluateOnNewDocument(() => localStorage.removeItem("zindrel.run"));
  // The page's timers counted as they fire: how often the still game wakes.
  await page.evaluateOnNewDocument(() => {
    window.timersFired = 0;
    const setTimer = window.setTimeout;
    window.setTimeout = function (callback, ...rest) {
      return setTimer.call(this, (...args) => { ++window.timersFired; return callback(...args); }, ...rest);
    };
  });
  await page.evaluateOnNewDocument(() => {
    const first = () => {
      if (window.zindrelFrames && !window.firstFrameAt) window.firstFrameAt = performance.now();
      if (!window.firstFrameAt) requestAnimationFrame(first);
    };
    requestAnimationFrame(first);
  });
  await page.goto(base, { waitUntil: "load" });
  await page.waitForFunction(() => window.firstFrameAt, { timeout: 20000 });
  return { page, first: await page.evaluate(() => window.firstFrameAt) };
}
const tap = async (page, code) => { await page.keyboard.down(code); await sleep(80); await page.keyboard.up(code); };
// Back and forth along the floor of level 1.
async function walk(page, ms) {
  const until = Date.now() + ms;
  for (let i = 0; Date.now() < until; ++i) {
    const code = i % 2 ? "ArrowRight" : "ArrowLeft";
    await page.keyboard.down(code);
    await sleep(Math.min(1200, Math.max(0, until - Date.now())));
    await page.keyboard.up(code);
  }
}

const { page, first: webFirst } = await openGame();
const shown = await page.evaluate(() => {
  const r = document.getElementById("screen").getBoundingClientRect();
  return { width: Math.round(r.width), height: Math.round(r.height) };
});
await sleep(12000);  // the start-up screen and the title's fade
const cpu = {};
const timersBefore = await page.evaluate(() => window.timersFired);
const titleFrom = Date.now();
const title = await cpuShareOf(browserPids, 10);
const titleWakes = (await page.evaluate(() => window.timersFired) - timersBefore) / ((Date.now() - titleFrom) / 1000);
cpu.title = title.all;
await tap(page, "Space");
await sleep(8500);  // the title's fade out, the credits' fade in
await tap(page, "Space");
await sleep(9500);  // level 1's fade in
cpu.standing = await cpuShare(browserPids, 10);
const framesBefore = await page.evaluate(() => window.zindrelFrames);
const walkingFrom = Date.now();
cpu.walking = await cpuShare(browserPids, 10, ms => walk(page, ms));
const walkingFps = (await page.evaluate(() => window.zindrelFrames) - framesBefore) / ((Date.now() - walkingFrom) / 1000);
// The service worker has kept the site by now.
await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, { timeout: 20000 })
  .catch(() => console.log("(no service worker took the page)"));
await page.close();

extra["/floor.html"] = floorPage(shown.width, shown.height);
const floor = await browser.newPage();
await floor.setViewport(viewport);
await floor.goto(`${base}floor.html`, { waitUntil: "load" });
await sleep(3000);
cpu.floor = await cpuShare(browserPids, 10);
await floor.goto(`${base}floor.html?wakes=${titleWakes}`, { waitUntil: "load" });
await sleep(2000);
cpu.waking = await cpuShare(browserPids, 10);
await floor.goto(`${base}floor.html?fps=${walkingFps}`, { waitUntil: "load" });
await sleep(2000);
cpu.drawing = await cpuShare(browserPids, 10);
await floor.close();

await stop(server);
let offlineFirst = NaN;
try {
  const offline = await openGame();
  offlineFirst = offline.first;
  await offline.page.close();
} catch (error) {
  console.log(`(offline: ${String(error).split("\n")[0]})`);
}
await chromium.close();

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

const ms = value => Number.isNaN(value) ? "   n/a" : value.toFixed(0).padStart(6);
console.log("== load to the first frame");
console.log(`browser  ${ms(webFirst)} ms  (page asked for → first picture on the canvas)`);
console.log(`offline  ${ms(offlineFirst)} ms  (the same with the server stopped: the service worker's copy)`);
console.log(`window   ${ms(nativeFirst)} ms  (program started → window on the screen; Xvfb)`);
console.log(`== CPU over 10 s (the lower of two runs), of a core: all of Chromium's processes, headless, the picture ${shown.width} x ${shown.height}`);
const share = value => value.toFixed(1).padStart(5) + " %";
console.log(`floor      ${share(cpu.floor)}  (a static page with one canvas of that size)`);
console.log(`waking     ${share(cpu.waking)}  the floor's page with an empty timer ${titleWakes.toFixed(1)} times a second, ` +
            `as often as the still title's timers fire`);
for (const [name, what, goal] of [["title", "the still title", 1.5], ["standing", "standing in level 1", 1.5],
                                  ["walking", "walking in level 1", 3]]) {
  const times = cpu[name] / Math.max(cpu.floor, 0.1);
  console.log(`${name.padEnd(10)} ${share(cpu[name])}  ${times.toFixed(2)} x the floor (goal: at most ${goal}), ${what}`);
  if (name === "title") {
    console.log(`${"".padEnd(18)} of which the browser's gamepad polling ${share(title.pad).trim()}; ` +
                `${(cpu.title / Math.max(cpu.waking, 0.1)).toFixed(2)} x waking`);
  }
}
console.log(`drawing    ${share(cpu.drawing)}  the floor's canvas given a new picture ${walkingFps.toFixed(0)} times a ` +
            `second, as walking draws it: walking is ${(cpu.walking / Math.max(cpu.drawing, 0.1)).toFixed(2)} x that`);
console.log(`window     ${Number.isNaN(nativeCpu) ? "  n/a" : share(nativeCpu)}  the still title natively (the game and Xvfb)`);
