// The browser build in a real browser: Debian's chromium, headless, driven
// through the DevTools protocol (puppeteer-core; nothing downloads a browser).
//   node tests/web/browser_test.mjs [BUILD]   (BUILD defaults to build)
// It serves BUILD/web/ on 127.0.0.1 and checks that the game starts with the
// page, shows its start-up screen, the title, the credits after Space, and
// level 1 with the player walking after arrow keys, without console errors;
// then that the playthrough of all three levels, played by script in the
// page, gives the very trace a native headless run gives.
// Exit status: 0 passed, 1 failed, 77 skipped (no chromium that starts).
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromiumPath, launchChromium, serve } from "./harness.mjs";

const build = resolve(process.argv[2] || "build");
const site = join(build, "web");
const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
};
const sleep = ms => new Promise(r => setTimeout(r, ms));

// The playthrough's script, as the whole-program test writes it, and the
// native headless trace of it.
function nativePlaythrough() {
  const work = mkdtempSync(join(tmpdir(), "zindrel-web-"));
  execFileSync(join(build, "bin", "program_tests"), ["--gtest_filter=Playthrough.*", "--gtest_brief=1"],
               { env: { ...process.env, TEST_TMPDIR: work + "/" }, stdio: "ignore" });
  const dir = join(work, "game_playthrough");
  const script = readFileSync(join(dir, "run.script"), "utf8");
  spawnSync(join(build, "bin", "game"), [], {
    cwd: dir, stdio: "ignore",
    env: { ...process.env, ZINDREL_VIDEO: "headless", ZINDREL_SCRIPT: "run.script", ZINDREL_TRACE: "native.trace" },
  });
  const trace = readFileSync(join(dir, "native.trace"), "utf8");
  rmSync(work, { recursive: true, force: true });
  return { script, trace };
}

// What the canvas shows: its size and a few facts about its pixels.
const look = page => page.evaluate(() => {
  const canvas = document.getElementById("screen");
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let lit = 0, hash = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] | data[i + 1] | data[i + 2]) ++lit;
    hash = (hash * 31 + data[i] * 7 + data[i + 1] * 3 + data[i + 2]) >>> 0;
  }
  return { width: canvas.width, height: canvas.height, lit, hash, corner: Array.from(data.slice(0, 3)),
           frames: window.zindrelFrames || 0 };
});

async function press(page, code, ms = 80) {
  await page.keyboard.down(code);
  await sleep(ms);
  await page.keyboard.up(code);
}

const executable = chromiumPath();
if (!executable) {
  console.log("SKIP: no chromium on PATH (set CHROMIUM)");
  process.exit(77);
}
const { script, trace: nativeTrace } = nativePlaythrough();
const server = await serve(site, { "/playthrough.script": script });
const base = `http://127.0.0.1:${server.address().port}/`;
let chromium;
try {
  chromium = await launchChromium(executable, ["--disable-gpu", "--autoplay-policy=user-gesture-required"]);
} catch (error) {
  console.log(`SKIP: chromium cannot start here (${String(error).split("\n")[0]})`);
  server.close();
  process.exit(77);
}
const { browser } = chromium;

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 760 });
  const errors = [];
  page.on("console", message => { if (message.type() === "error") errors.push(message.text()); });
  page.on("pageerror", error => errors.push(String(error)));

  const loaded = Date.now();
  await page.goto(base, { waitUntil: "load" });
  await page.waitForFunction(() => (window.zindrelFrames || 0) > 0, { timeout: 10000 });
  console.log(`     first frame ${Date.now() - loaded} ms after the page was asked for`);
  await sleep(2000);
  const startUp = await look(page);
  check(startUp.width === 720 && startUp.height === 400 && startUp.lit > 2000,
        `the start-up screen in text mode at about 2 s (${startUp.width} x ${startUp.height}, ${startUp.lit} lit)`);
  check(startUp.corner[2] > 100 && startUp.corner[0] < 60, `its banner is white on blue (${startUp.corner})`);

  // The start-up takes about 3.5 s, the title's fade 3.65 s.
  await page.waitForFunction(() => document.getElementById("screen").width === 320, { timeout: 15000 });
  await sleep(4500);
  const title = await look(page);
  check(title.width === 320 && title.lit > 20000, `the title after its fade (${title.lit} of 64000 lit)`);

  await press(page, "Space");
  await sleep(8500);  // the title's fade out, then the credits' fade in
  const credits = await look(page);
  check(credits.width === 320 && credits.hash !== title.hash && credits.lit > 1000,
        "Space moves on to the credits");

  await press(page, "Space");
  await sleep(9000);  // the fade to white, level 1's set-up and its fade in
  const level = await look(page);
  check(level.hash !== credits.hash && level.lit > 5000, "level 1 is up");
  await press(page, "ArrowLeft", 400);
  await sleep(800);
  await press(page, "ArrowLeft", 400);
  await sleep(800);
  const walked = await look(page);
  check(walked.hash !== level.hash, "the player walks after arrow keys");
  const scrolled = await page.evaluate(() => window.scrollY);
  check(scrolled === 0, "the page does not scroll");
  // The game has no use for Tab: it moves the keyboard focus on, as on any page.
  await page.focus("#screen");
  await page.keyboard.press("Tab");
  const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  check(focused !== "screen", `Tab takes the focus off the game (to ${focused || "nothing"})`);
  check(errors.length === 0, `no errors in the console${errors.length ? ": " + errors.join(" | ") : ""}`);
  await page.close();

  // The same route on the page's headless machine gives the same trace.
  const scripted = await browser.newPage();
  const scriptErrors = [];
  scripted.on("pageerror", error => scriptErrors.push(String(error)));
  await scripted.goto(`${base}?script=playthrough.script`, { waitUntil: "load" });
  await scripted.waitForFunction(() => window.zindrelEnded !== undefined, { timeout: 180000, polling: 500 });
  const pageTrace = await scripted.evaluate(() => window.zindrelTrace);
  const a = nativeTrace.split("\n"), b = pageTrace.split("\n");
  const first = a.findIndex((line, i) => line !== b[i]);
  check(pageTrace === nativeTrace,
        `the playthrough's trace in the page is the native one (${b.length - 1} lines` +
        (first >= 0 ? `; first difference at line ${first + 1}: "${a[first]}" / "${b[first]}")` : ")"));
  check(scriptErrors.length === 0, "no errors while the script plays");
  await scripted.close();

  // Only a plain name of a file beside the page is played; anything else,
  // and a script that is not there, is said on the page and nothing is
  // fetched from elsewhere.
  const port = server.address().port;
  for (const [name, given] of [["another site's address", `http://localhost:${port}/playthrough.script`],
                               ["a data: address", "data:text/plain,0%20quit"],
                               ["a path out of the page's folder", "../playthrough.script"],
                               ["a script that is not there", "missing.script"]]) {
    const refused = await browser.newPage();
    const fetched = [];
    refused.on("request", request => fetched.push(request.url()));
    await refused.goto(`${base}?script=${encodeURIComponent(given)}`, { waitUntil: "load" });
    await refused.waitForFunction(() => window.zindrelRefused !== undefined, { timeout: 10000 }).catch(() => {});
    const shown = await refused.evaluate(() => ({
      said: window.zindrelRefused || "",
      visible: getComputedStyle(document.getElementById("ended")).display !== "none",
      text: document.getElementById("ended-text").textContent,
    }));
    const elsewhere = fetched.filter(url => !url.startsWith(base));
    check(shown.said !== "" && shown.visible && shown.text === shown.said && elsewhere.length === 0,
          `${name} is said on the page (${shown.text || "nothing shown"}), nothing fetched elsewhere` +
          (elsewhere.length ? ` (fetched ${elsewhere.join(", ")})` : ""));
    await refused.close();
  }
} finally {
  await chromium.close();
  server.close();
}
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log("all passed");
