// The browser build in a real browser: Debian's chromium, headless, driven
// through the DevTools protocol (puppeteer-core; nothing downloads a browser).
//   node tests/web/browser_test.mjs [BUILD]   (BUILD defaults to build)
// It serves BUILD/web/ on 127.0.0.1 and checks that the game starts with the
// page, shows its start-up screen, the title, the credits after Space, and
// level 1 with the player walking after arrow keys; that the page's own keys
// hold the machine (Pause, a hidden page, a page left), save the picture and
// reach the sound's volume; that the page leaves the picture alone at a
// desktop's and a phone's sizes, with touch controls on the phone that play
// the game as a gamepad does; that the site plays with its server gone; all
// without console errors. Then that the playthrough of all three levels,
// played by script in the page, gives the very trace a native headless run
// gives.
// Exit status: 0 passed, 1 failed, 77 skipped (no chromium that starts).
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { deflateSync, inflateSync } from "node:zlib";
import { chromiumPath, launchChromium, serve, stop } from "./harness.mjs";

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

// The trace of a game played in the page (?trace): its lines so far, and the
// bytes the keyboard sent in them (the 0xe0 prefixes left out).
const traceOf = page => page.evaluate(() => window.zindrelTraceSoFar().split("\n").filter(line => line));
const keyBytes = lines => lines.map(line => line.split(" ")).filter(([, kind, byte]) => kind === "key" && byte !== "0xe0")
                              .map(([, , byte]) => byte);
const msOf = line => Number(line.split(" ")[0]);

// Every output node joined to the speakers, as the page builds its sound.
function watchAudio() {
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) (window.zindrelOutputs = window.zindrelOutputs || []).push(this);
    return connect.call(this, target, ...rest);
  };
}
const outputGain = page => page.evaluate(() => {
  const gain = (window.zindrelOutputs || []).find(node => node instanceof GainNode);
  return gain ? gain.gain.value : null;
});
// What the page hands the browser to download, by name and content.
function watchDownloads() {
  window.zindrelDownloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download) window.zindrelDownloads.push({ name: this.download, href: this.href });
    return click.call(this);
  };
}
// A gamepad of the standard layout that the test moves: navigator.getGamepads
// gives it.
function virtualGamepad() {
  const pad = { index: 0, id: "virtual", connected: true, mapping: "standard", timestamp: 0, axes: [0, 0, 0, 0],
                buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  window.zindrelPad = pad;
  navigator.getGamepads = () => {
    window.zindrelPadReads = (window.zindrelPadReads || 0) + 1;
    return [pad, null, null, null];
  };
}
// A browser without the element full-screen API (an iPhone's).
function noFullScreenApi() {
  for (const name of ["fullscreenEnabled", "webkitFullscreenEnabled"]) {
    Object.defineProperty(Document.prototype, name, { get: () => false, configurable: true });
  }
  delete Element.prototype.requestFullscreen;
  delete Element.prototype.webkitRequestFullscreen;
}

// Where the picture stands and what else is on the page: nothing may lie
// over the picture, outside the page, or wrap in the bar.
const layoutOf = page => page.evaluate(() => {
  const canvas = document.getElementById("screen");
  const c = canvas.getBoundingClientRect();
  const width = innerWidth, height = innerHeight;
  const over = new Set();
  for (let i = 1; i < 10; ++i) {
    for (let j = 1; j < 10; ++j) {
      const e = document.elementFromPoint(c.left + c.width * i / 10, c.top + c.height * j / 10);
      if (e !== canvas) over.add(e ? e.id || e.getAttribute("aria-label") || e.tagName : "nothing");
    }
  }
  const shown = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const named = e => e.getAttribute("aria-label") || e.id || e.textContent.trim();
  const boxes = [...document.querySelectorAll("#bar > *, .pad button")].filter(shown)
                                                                       .map(e => ({ e, r: e.getBoundingClientRect() }));
  const bar = boxes.filter(({ e }) => e.parentElement.id === "bar").map(({ r }) => (r.top + r.bottom) / 2);
  return {
    ratio: c.width / c.height,
    share: c.width * c.height / (width * height),
    inside: c.left >= -0.5 && c.top >= -0.5 && c.right <= width + 0.5 && c.bottom <= height + 0.5,
    offCentre: Math.abs(c.left - (width - c.right)),
    over: [...over],
    overlapping: boxes.filter(({ r }) => r.right > c.left && r.left < c.right && r.bottom > c.top && r.top < c.bottom)
                      .map(({ e }) => named(e)),
    outside: boxes.filter(({ r }) => r.left < -0.5 || r.top < -0.5 || r.right > width + 0.5 || r.bottom > height + 0.5)
                  .map(({ e }) => named(e)),
    barRows: bar.length ? Math.max(...bar) - Math.min(...bar) : 0,
    controls: [...document.querySelectorAll(".pad button")].filter(shown).length,
  };
});
const touchNames = ["Left", "Right", "Up", "Down", "Dig", "Enter", "Esc"];
// The touch button of that accessible name, as assistive technology finds it.
const touchButton = (page, name) => page.$(`::-p-aria([name="${name}"][role="button"])`);
// Fingers on the named buttons, held for `ms`.
async function touchHold(page, names, ms) {
  const fingers = [];
  for (const name of names) {
    const box = await (await touchButton(page, name)).boundingBox();
    fingers.push(await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2));
  }
  await sleep(ms);
  for (const finger of fingers) await finger.end();
}

const executable = chromiumPath();
if (!executable) {
  console.log("SKIP: no chromium on PATH (set CHROMIUM)");
  process.exit(77);
}
const { script, trace: nativeTrace } = nativePlaythrough();
const extra = { "/playthrough.script": script };
let server = await serve(site, extra);
const port = server.address().port;
const base = `http://127.0.0.1:${port}/`;
let chromium;
try {
  chromium = await launchChromium(executable, ["--disable-gpu", "--autoplay-policy=user-gesture-required"]);
} catch (error) {
  console.log(`SKIP: chromium cannot start here (${String(error).split("\n")[0]})`);
  server.close();
  process.exit(77);
}
const { browser } = chromium;
// Console errors of every page but the first, which checks its own.
const pageErrors = [];
async function open(context, path, { viewport = { width: 960, height: 760 }, touch = false, before = [] } = {}) {
  const page = await context.newPage();
  page.on("console", message => { if (message.type() === "error") pageErrors.push(`${path}: ${message.text()}`); });
  page.on("pageerror", error => pageErrors.push(`${path}: ${error}`));
  await page.setViewport({ ...viewport, hasTouch: touch, isMobile: touch });
  // Each page starts a new game: no game left by an earlier page is offered.
  await page.evaluateOnNewDocument(() => localStorage.removeItem("zindrel.run"));
  for (const script of before) await page.evaluateOnNewDocument(script);
  await page.goto(base + path, { waitUntil: "load" });
  await page.waitForFunction(() => (window.zindrelFrames || 0) > 0, { timeout: 10000 });
  return page;
}

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 760 });
  const errors = [];
  page.on("console", message => { if (message.type() === "error") errors.push(message.text()); });
  page.on("pageerror", error => errors.push(String(error)));
  await page.evaluateOnNewDocument(watchAudio);
  await page.evaluateOnNewDocument(watchDownloads);
  // Its reload starts a new game (the game left is offered later, below).
  await page.evaluateOnNewDocument(() => localStorage.removeItem("zindrel.run"));

  const loaded = Date.now();
  await page.goto(`${base}?trace`, { waitUntil: "load" });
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
  await page.focus("#screen");

  // The page's pause holds the whole machine: a key held goes up as it
  // begins, no key reaches the program and no frame is drawn while it
  // lasts, the machine's clock leaves it out, and the game goes on after.
  const hidden = hide => {
    Object.defineProperty(document, "visibilityState", { value: hide ? "hidden" : "visible", configurable: true });
    Object.defineProperty(document, "hidden", { value: hide, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  };
  const windowEvent = type => window.dispatchEvent(new Event(type));
  const pausedNow = async () => ({ lines: await traceOf(page), frames: (await look(page)).frames,
                                   shown: await page.evaluate(() => !document.getElementById("paused").hidden) });
  for (const [name, begin, end] of [
    ["the Pause key", () => page.keyboard.press("Pause"), () => page.keyboard.press("Pause")],
    ["a hidden page", () => page.evaluate(hidden, true), () => page.evaluate(hidden, false)],
    ["the page's window left", () => page.evaluate(windowEvent, "blur"), () => page.evaluate(windowEvent, "focus")],
  ]) {
    await page.keyboard.down("ArrowLeft");
    await sleep(300);
    const began = Date.now();
    await begin();
    await sleep(300);
    const start = await pausedNow();
    await page.keyboard.up("ArrowLeft");
    await press(page, "ArrowRight", 200);
    await sleep(1500);
    const held = await pausedNow();
    await end();
    await sleep(200);
    const resumed = Date.now();
    await press(page, "ArrowLeft", 300);
    await sleep(400);
    const after = await pausedNow();
    const added = after.lines.slice(held.lines.length);
    // Left, let go as the pause began, reaches the program as it goes on;
    // then the Left pressed after it, and never the Right of the pause.
    const typed = keyBytes(added).join(" ");
    const machine = added.length ? msOf(added[0]) - msOf(start.lines[start.lines.length - 1]) : NaN;
    check(start.shown && held.shown && !after.shown && held.lines.length === start.lines.length &&
          held.frames === start.frames && typed === "0xcb 0x4b 0xcb" && machine < resumed - began - 1000,
          `${name} holds the machine (said ${start.shown && held.shown}, ` +
          `${held.lines.length - start.lines.length} lines and ${held.frames - start.frames} frames meanwhile, ` +
          `then ${typed || "no keys"}; ${machine.toFixed(0)} ms of the machine's over ${resumed - began} ms)`);
  }

  // Print Screen and the Picture button save the picture as drawn: level
  // 1's here, the start-up screen of a new page. What each hands the
  // browser to download is looked at, and the first download kept (later
  // ones a browser may hold for the player to allow).
  const downloads = mkdtempSync(join(tmpdir(), "zindrel-shots-"));
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  const fresh = await open(browser.defaultBrowserContext(), "", { before: [watchDownloads] });
  for (const [name, from, save, size] of [
    ["Print Screen in level 1", page, () => page.keyboard.press("PrintScreen"), "320 x 200"],
    ["the Picture button on the start-up screen", fresh, () => fresh.click("#shot"), "720 x 400"],
  ]) {
    await save();
    await sleep(300);
    const [given] = await from.evaluate(() => window.zindrelDownloads.splice(0));
    const png = Buffer.from(given ? given.href.replace(/^data:image\/png;base64,/, "") : "", "base64");
    const shape = png.length > 24 && png.toString("latin1", 1, 4) === "PNG" ?
      `${png.readUInt32BE(16)} x ${png.readUInt32BE(20)}` : "no PNG";
    check(given && /^zindrel-\d{4}(-\d\d){5}\.png$/.test(given.name) && shape === size,
          `${name} saves the picture (${given ? given.name : "nothing"}, ${shape})`);
  }
  let files = [];
  for (let i = 0; i < 50 && !files.length; ++i) {
    await sleep(100);
    files = readdirSync(downloads).filter(file => file.endsWith(".png"));
  }
  check(files.length >= 1, `the browser keeps it as a download (${files.join(", ") || "nothing"})`);
  await fresh.close();
  rmSync(downloads, { recursive: true, force: true });

  // Mute and the volume reach the gain the sound goes out through, and are
  // kept for the next visit.
  const ctrlM = async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("KeyM");
    await page.keyboard.up("Control");
  };
  const volumeDown = async steps => {
    await page.focus("#volume");
    for (let i = 0; i < steps; ++i) await page.keyboard.press("ArrowLeft");
    await page.focus("#screen");
  };
  const reload = async () => {
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => (window.zindrelFrames || 0) > 0, { timeout: 10000 });
    await page.keyboard.press("ShiftLeft");  // a gesture, for the sound
  };
  for (const [name, act, gain] of [["at first", async () => {}, 1], ["Ctrl+M mutes", ctrlM, 0],
                                   ["Ctrl+M again unmutes", ctrlM, 1], ["the volume slider at 40", () => volumeDown(12), 0.4],
                                   ["the Mute button", () => page.click("#mute"), 0], ["a reload keeps it muted", reload, 0],
                                   ["unmuted, the volume kept at 40", () => page.click("#mute"), 0.4]]) {
    await act();
    const value = await outputGain(page);
    check(value !== null && Math.abs(value - gain) < 1e-6, `${name}: the sound goes out at ${value} (${gain})`);
  }
  // Silent for a second, the sound rests (its context suspended, a thread
  // of the browser's less), still counted on; a sound wakes it.
  const soundState = () => page.evaluate(() => {
    const gain = (window.zindrelOutputs || []).find(node => node instanceof GainNode);
    return { state: gain && gain.context.state, note: document.getElementById("sound-note").style.visibility };
  });
  await sleep(1500);
  const resting = await soundState();
  await page.evaluate(() => Zindrel.play(new Int16Array(4800).fill(4000), 48000));
  await sleep(300);
  const woken = await soundState();
  check(resting.state === "suspended" && resting.note === "hidden" && woken.state === "running",
        `the sound rests in silence and a sound wakes it (${resting.state}, note ${resting.note}; then ${woken.state})`);
  // By now its service worker runs the page: the browser would install it.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
  const { installabilityErrors } = await (await page.createCDPSession()).send("Page.getInstallabilityErrors");
  check(installabilityErrors.length === 0, `the site is installable as an app` +
        `${installabilityErrors.length ? " but for " + installabilityErrors.map(e => e.errorId).join(", ") : ""}`);
  check(errors.length === 0, `no errors in the console${errors.length ? ": " + errors.join(" | ") : ""}`);
  await page.close();

  // The picture at 4:3, whole, centred and uncovered, on a desktop and a
  // phone either way up; the touch controls only on the phone, each by its
  // name; the bar in one row, all of it on the page.
  const context = browser.defaultBrowserContext();
  for (const [name, viewport, touch, before, setUp] of [
    ["a desktop, 1280 x 800", { width: 1280, height: 800 }, false],
    ["a desktop, 960 x 720", { width: 960, height: 720 }, false],
    ["a phone upright, 390 x 844", { width: 390, height: 844 }, true],
    ["a small phone upright, 360 x 640", { width: 360, height: 640 }, true],
    ["a phone across, 844 x 390", { width: 844, height: 390 }, true],
    ["a phone without the full-screen API, in the page's own full screen", { width: 390, height: 844 }, true,
     [noFullScreenApi], async page => {
       await page.tap("#full");
       return page.evaluate(() => document.documentElement.classList.contains("full-page"));
     }],
  ]) {
    const phone = await open(context, "", { viewport, touch, before });
    const ready = setUp ? await setUp(phone) : true;
    const at = await layoutOf(phone);
    const named = await Promise.all(touchNames.map(label => touchButton(phone, label)));
    const found = touchNames.filter((_, i) => named[i]);
    check(ready && Math.abs(at.ratio - 4 / 3) < 0.01 && at.inside && at.offCentre <= 2 && at.share > 0.3 &&
          at.over.length === 0 && at.overlapping.length === 0 && at.outside.length === 0 && at.barRows <= 2 &&
          at.controls === (touch ? 7 : 0) && found.length === (touch ? 7 : 0),
          `${name}: the picture at ${at.ratio.toFixed(3)}, ${(at.share * 100).toFixed(0)} % of the page, ` +
          `${at.offCentre.toFixed(1)} px off centre, covered by [${at.over}], overlapped by [${at.overlapping}], ` +
          `off the page [${at.outside}], the bar's middles ${at.barRows.toFixed(0)} px apart, ` +
          `${at.controls} controls shown, named [${found}]`);
    await phone.close();
  }

  // On a phone the touch controls play: Enter and Dig get through the title
  // and the credits, Left walks, two fingers hold two arrows, a finger slid
  // off lets go; then a gamepad's stick (half its travel presses, a third
  // lets go), D-pad and buttons type the window's keys.
  const phone = await open(context, "?trace", { viewport: { width: 390, height: 844 }, touch: true,
                                                 before: [virtualGamepad] });
  await phone.waitForFunction(() => document.getElementById("screen").width === 320, { timeout: 15000 });
  await sleep(4500);
  const phoneTitle = await look(phone);
  await touchHold(phone, ["Enter"], 80);
  await sleep(8500);
  const phoneCredits = await look(phone);
  await touchHold(phone, ["Dig"], 80);
  await sleep(9000);
  const phoneLevel = await look(phone);
  check(phoneCredits.hash !== phoneTitle.hash && phoneLevel.hash !== phoneCredits.hash && phoneLevel.lit > 5000,
        "on a phone, Enter and Dig get through the title and the credits");
  await touchHold(phone, ["Left"], 400);
  await sleep(600);
  await touchHold(phone, ["Left"], 400);
  await sleep(600);
  check((await look(phone)).hash !== phoneLevel.hash, "holding Left walks the player");
  let lines = (await traceOf(phone)).length;
  await touchHold(phone, ["Up", "Left"], 300);
  await sleep(200);
  const both = keyBytes((await traceOf(phone)).slice(lines));
  const firstUp = both.findIndex(byte => byte === "0xc8" || byte === "0xcb");
  check(firstUp >= 0 && ["0x48", "0x4b"].every(byte => both.slice(0, firstUp).includes(byte)),
        `Up and Left held together are both down (${both.join(" ")})`);
  lines = (await traceOf(phone)).length;
  const left = await (await touchButton(phone, "Left")).boundingBox();
  const finger = await phone.touchscreen.touchStart(left.x + left.width / 2, left.y + left.height / 2);
  await sleep(200);
  await finger.move(left.x + left.width / 2, left.y - 100);
  await sleep(200);
  const slid = keyBytes((await traceOf(phone)).slice(lines));
  await finger.end();
  check(slid.join(" ") === "0x4b 0xcb", `a finger slid off Left lets it go (${slid.join(" ")})`);

  // The pad shows as a button held on it would: the page listens for pads a
  // second in every ten, and reads this one once it heard of it.
  await phone.waitForFunction(() => {
    if (!window.zindrelPadReads) window.dispatchEvent(new Event("gamepadconnected"));
    return window.zindrelPadReads > 0;
  }, { polling: 200, timeout: 12000 });
  const padStart = await look(phone);
  const moved = [];
  for (const [name, change, bytes] of [
    ["the stick at 0.4 to the right presses nothing", pad => { pad.axes[0] = 0.4; }, ""],
    ["at 0.6 it holds Right", pad => { pad.axes[0] = 0.6; }, "0x4d"],
    ["back at 0.4 it still holds it", pad => { pad.axes[0] = 0.4; }, ""],
    ["at 0.2 it lets go", pad => { pad.axes[0] = 0.2; }, "0xcd"],
    ["the D-pad's left is Left", pad => { pad.buttons[14].pressed = true; }, "0x4b"],
    ["let go", pad => { pad.buttons[14].pressed = false; }, "0xcb"],
    ["the south button is Space", pad => { pad.buttons[0].pressed = true; }, "0x39"],
    ["let go", pad => { pad.buttons[0].pressed = false; }, "0xb9"],
    ["Start is Enter", pad => { pad.buttons[9].pressed = true; }, "0x1c"],
    ["let go", pad => { pad.buttons[9].pressed = false; }, "0x9c"],
  ]) {
    lines = (await traceOf(phone)).length;
    await phone.evaluate(`(${change})(window.zindrelPad)`);
    await sleep(bytes === "0x4d" ? 600 : 250);
    const typed = keyBytes((await traceOf(phone)).slice(lines)).join(" ");
    if (typed !== bytes) moved.push(`${name}: ${typed || "nothing"}`);
    if (bytes === "0x4d") padStart.walked = (await look(phone)).hash !== padStart.hash;
  }
  check(moved.length === 0, `a gamepad types the window's keys${moved.length ? " (" + moved.join("; ") + ")" : ""}`);
  check(padStart.walked, "a gamepad's stick walks the player");
  // The right shoulder held fast-forwards, as in the window.
  const fastAfter = async pressed => {
    await phone.evaluate(pressed => { window.zindrelPad.buttons[5].pressed = pressed; }, pressed);
    await sleep(250);
    return phone.evaluate(() => document.getElementById("fast").getAttribute("aria-pressed"));
  };
  const shoulder = [await fastAfter(true), await fastAfter(false)];
  check(shoulder.join() === "true,false", `the right shoulder fast-forwards while held (${shoulder.join(", ")})`);
  // Upright, the bar has no room for Share replay: the Keys panel has it.
  await phone.click("#help");
  await phone.click("#panel-share");
  const sharedLink = await phone.waitForFunction(() => window.zindrelShared, { timeout: 5000 })
    .then(h => h.jsonValue(), () => "");
  check(sharedLink.includes("#replay="), "a phone held upright shares the replay from the Keys panel");
  await phone.close();

  // After one visit the site plays with its server gone; a new build's
  // service worker replaces the old cache. In a profile of its own.
  const offline = await browser.createBrowserContext();
  const visit = await open(offline, "");
  await visit.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
  // The caches of the site at / (by build), and of its copy at /copy/.
  const kept = () => visit.evaluate(async () => {
    const names = await caches.keys();
    const mine = names.filter(name => name.endsWith(" " + location.origin + "/"));
    const files = mine.length ? (await (await caches.open(mine[0])).keys()).map(r => new URL(r.url).pathname) : [];
    const copies = names.filter(name => name.endsWith(" " + location.origin + "/copy/"));
    return { names, mine: mine.map(name => name.split(" ")[0]), copies, files };
  });
  const worker = readFileSync(join(site, "sw.js"), "utf8");
  const cacheName = worker.match(/const CACHE = "([^"]+)"/)[1];
  const visited = await kept();
  check(visited.mine.join() === cacheName && ["/index.html", "/zindrel.js", "/zindrel.wasm", "/zindrel.data",
        "/manifest.webmanifest"].every(file => visited.files.includes(file)),
        `one visit keeps the site in ${visited.names.join(", ")} (${visited.files.length} files)`);
  // A second copy of the site on the server keeps a cache of its own, and
  // leaves the first one's.
  const copy = await open(offline, "copy/");
  // Its own worker (the first one's scope holds the copy's page too).
  await copy.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return !!registration && registration.scope.endsWith("/copy/") && registration.active !== null &&
           (await caches.keys()).some(name => name.endsWith("/copy/"));
  }, { timeout: 20000, polling: 200 });
  await copy.close();
  const twoCopies = await kept();
  check(twoCopies.mine.join() === cacheName && twoCopies.copies.length === 1,
        `a copy of the site in another folder keeps its own cache beside the first (${twoCopies.names.join(", ")})`);
  await stop(server);
  await visit.reload({ waitUntil: "load" });
  const played = await visit.waitForFunction(() => document.getElementById("screen").width === 320, { timeout: 15000 })
    .then(() => true, () => false);
  check(played, "with the server stopped, a reload plays: the title comes up");
  extra["/sw.js"] = worker.replace(cacheName, "zindrel-0123456789abcdef");
  server = await serve(site, extra, port);
  await visit.reload({ waitUntil: "load" });
  let now = visited;
  for (let i = 0; i < 100 && now.mine.join() !== "zindrel-0123456789abcdef"; ++i) {
    await sleep(200);
    // The reload looks for a new worker; a busy browser may look late, so
    // the page asks too, as a page left open would in time.
    if (i % 10 === 9) await visit.evaluate(() => navigator.serviceWorker.getRegistration().then(r => r && r.update())).catch(() => {});
    now = await kept();
  }
  check(now.mine.join() === "zindrel-0123456789abcdef" && now.copies.length === 1,
        `a new build's cache replaces the old, the copy's left as it was (${now.names.join(", ")})`);
  delete extra["/sw.js"];
  await offline.close();
  check(pageErrors.length === 0, `no errors in the console of any page${pageErrors.length ? ": " + pageErrors.join(" | ") : ""}`);

  // The run kept as it goes: fast-forward through the start-up, the credits
  // reached; a link to replay it, which plays it in the page to the picture
  // a native headless replay of the same recording shows; a reload offers
  // to continue it and goes on where it was; a rewind goes back 5 s.
  {
    const runs = await browser.createBrowserContext();
    const moment = page => page.evaluate(() => Module._zindrel_moment_ms());
    const atLeast = (page, ms) => page.waitForFunction(
      ms => typeof Module !== "undefined" && Module._zindrel_moment_ms && Module._zindrel_moment_ms() >= ms,
      { timeout: 30000, polling: 50 }, ms);
    // Ctrl+F held half a second: the start-up and the fades, 18 s, pass.
    const raceContext = await browser.createBrowserContext();
    const racing = await open(raceContext, "");
    await racing.keyboard.down("Control");
    await racing.keyboard.down("KeyF");
    await sleep(500);
    await racing.keyboard.up("KeyF");
    await racing.keyboard.up("Control");
    const raced = await moment(racing);
    check(raced > 18000, `Ctrl+F held half a second runs the game ${Math.round(raced)} ms on`);
    await raceContext.close();
    const game = await runs.newPage();
    await game.setViewport({ width: 960, height: 760 });
    await game.goto(base + "?trace", { waitUntil: "load" });
    const fastButton = await game.$('::-p-aria([name="Fast forward"][role="button"])');
    const rewindButton = await game.$('::-p-aria([name="Rewind"][role="button"])');
    check(fastButton !== null && rewindButton !== null, "the bar has Fast forward and Rewind buttons");
    await atLeast(game, 8000);  // the title, standing
    await press(game, "Space");  // to the credits, which stand still once their colours are full
    await game.waitForFunction(() => window.zindrelTraceSoFar().includes(" key 0xb9"), { timeout: 5000 });
    const pressedAt = msOf((await traceOf(game)).filter(line => line.endsWith(" key 0xb9")).pop());
    await atLeast(game, pressedAt + 8000);
    const credits = await look(game);
    await game.click("#share");
    const link = await game.waitForFunction(() => window.zindrelShared, { timeout: 5000 }).then(h => h.jsonValue());
    const recording = inflateSync(Buffer.from(link.split("#replay=")[1], "base64url")).toString("utf8");
    const snapAt = pressedAt + 8000;
    const nativeDir = mkdtempSync(join(tmpdir(), "zindrel-replay-"));
    for (const name of ["SLD.DAT", "SLD1.DAT", "SLD2.DAT"]) copyFileSync(join(build, "bin", name), join(nativeDir, name));
    writeFileSync(join(nativeDir, "run.script"), recording + `${snapAt} snap final.png\n${snapAt + 1} quit\n`);
    spawnSync(join(build, "bin", "game"), [], {
      cwd: nativeDir, stdio: "ignore", env: { ...process.env, ZINDREL_VIDEO: "headless", ZINDREL_SCRIPT: "run.script" },
    });
    extra["/final.png"] = readFileSync(join(nativeDir, "final.png"));
    rmSync(nativeDir, { recursive: true, force: true });
    const replay = await runs.newPage();
    await replay.goto(link.replace("?trace", "?"), { waitUntil: "load" });
    await replay.bringToFront();
    await atLeast(replay, snapAt + 500);
    // The game's own run, kept as its page was left for the replay's.
    const keptRun = () => game.evaluate(() => localStorage.getItem("zindrel.run"));
    const keptBefore = await keptRun();
    const same = await replay.evaluate(async () => {
      // Its pixels as written, no colour management between.
      const image = await createImageBitmap(await (await fetch("final.png")).blob(),
                                            { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      const native = new OffscreenCanvas(image.width, image.height).getContext("2d");
      native.drawImage(image, 0, 0);
      const canvas = document.getElementById("screen");
      if (canvas.width !== image.width || canvas.height !== image.height) return "a picture of another size";
      const a = native.getImageData(0, 0, image.width, image.height).data;
      const b = canvas.getContext("2d").getImageData(0, 0, image.width, image.height).data;
      let differ = 0;
      for (let i = 0; i < a.length; i += 4) differ += a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2];
      return differ === 0 ? "" : `${differ} pixels differ`;
    });
    check(same === "", `a replay link (${link.length} characters) plays the run to the native replay's picture` +
          (same ? ` (${same})` : ""));
    await replay.close();
    delete extra["/final.png"];
    check(keptBefore !== null && await keptRun() === keptBefore,
          "a replay only watched keeps nothing: the player's own kept run stays");

    // A reload offers the game left; Continue goes on where it was.
    const left = await moment(game);
    await game.bringToFront();
    await game.goto(base + "?trace", { waitUntil: "load" });
    const offered = await game.waitForFunction(() => !document.getElementById("resume").hidden &&
                                                     !!document.getElementById("new-game"), { timeout: 10000 })
      .then(() => true, () => false);
    check(offered, "a reload offers Continue and New game");
    // By the keyboard: the Enter is the focused Continue's, and never reaches
    // the game (which would be past the credits then).
    await game.keyboard.press("Enter");
    await atLeast(game, left);
    await sleep(300);  // drawn at the next frame
    const continued = await look(game);
    check(continued.hash === credits.hash,
          `Continue, by Enter, goes on where the game was left (at ${Math.round(left)} ms)`);
    // Ctrl+R: the page goes back 5 s of the game and plays on from there.
    const before = await moment(game);
    const pressed = Date.now();
    await Promise.all([game.waitForNavigation({ waitUntil: "load" }), (async () => {
      await game.keyboard.down("Control");
      await game.keyboard.press("KeyR");
      await game.keyboard.up("Control");
    })()]);
    await atLeast(game, before - 5000);  // caught up
    const after = await moment(game);
    const since = Date.now() - pressed;
    check(after >= before - 5000 && after <= before - 5000 + since + 200,
          `Ctrl+R goes back 5 s (${Math.round(before)} ms to ${Math.round(after)} ms, ${since} ms later)`);
    await runs.close();

    // Keys go up in the game whatever happens meanwhile: let go while the
    // volume slider has the focus, or let go in the span a rewind undoes
    // (the rewound run goes on with the keys the player holds: none). And
    // Ctrl+R twice before the page has loaded again goes back twice.
    const keys = await browser.createBrowserContext();
    const held = await keys.newPage();
    await held.setViewport({ width: 960, height: 760 });
    await held.goto(base + "?trace", { waitUntil: "load" });
    await atLeast(held, 8000);  // the title, standing
    await held.keyboard.down("ArrowLeft");
    const downAt = await moment(held);
    await atLeast(held, downAt + 5500);
    await held.focus("#volume");
    await held.keyboard.up("ArrowLeft");
    await held.waitForFunction(() => window.zindrelTraceSoFar().includes(" key 0xcb"), { timeout: 5000 }).catch(() => {});
    check(keyBytes(await traceOf(held)).slice(-1)[0] === "0xcb",
          "a key let go while the volume slider has the focus goes up in the game");
    await held.focus("#screen");
    const rewoundFrom = await moment(held);
    await Promise.all([held.waitForNavigation({ waitUntil: "load" }), (async () => {
      await held.keyboard.down("Control");
      await held.keyboard.press("KeyR");
      await held.keyboard.up("Control");
    })()]);
    await atLeast(held, rewoundFrom - 5000 + 300);
    const again = keyBytes(await traceOf(held));
    check(again.includes("0x4b") && again.slice(-1)[0] === "0xcb",
          `a key let go in the span a rewind undoes is up in the rewound game (${again.join(" ")})`);
    await atLeast(held, 11000);  // more than the two rewinds take back
    const twiceFrom = await moment(held);
    // Both presses reach the page being left, one right after the other.
    await Promise.all([held.waitForNavigation({ waitUntil: "load" }), held.evaluate(() => {
      for (let i = 0; i < 2; ++i) window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyR", ctrlKey: true }));
    })]);
    await held.waitForFunction(() => typeof Module !== "undefined" && Module._zindrel_moment_ms, { timeout: 20000 });
    await sleep(500);
    const twiceTo = await held.evaluate(() => JSON.parse(localStorage.getItem("zindrel.run") || "{}").at);
    check(twiceTo <= twiceFrom - 10000 + 100,
          `Ctrl+R twice at once goes back 10 s (from ${Math.round(twiceFrom)} ms to ${Math.round(twiceTo)} ms)`);
    await keys.close();

    // The page left while a rewind still catches up keeps the rewound run,
    // not the part caught up so far; and a replay only watched to its end
    // leaves the player's own kept run as it was.
    const kept = await browser.createBrowserContext();
    const long = await kept.newPage();
    await long.goto(base, { waitUntil: "load" });
    await long.waitForFunction(() => (window.zindrelFrames || 0) > 0, { timeout: 10000 });
    await long.keyboard.down("Control");
    await long.keyboard.down("KeyF");
    await sleep(3000);  // some 20 minutes of the game on
    await long.keyboard.up("KeyF");
    const ahead = await moment(long);
    await Promise.all([long.waitForNavigation({ waitUntil: "load" }), long.keyboard.press("KeyR")]);
    await long.keyboard.up("Control");
    const storage = await kept.newPage();
    await storage.goto(base + "manifest.webmanifest");
    const keptNow = () => storage.evaluate(() => localStorage.getItem("zindrel.run"));
    const catchingUp = () => long.waitForFunction(() => Module._zindrel_catching_up && Module._zindrel_catching_up(),
                                                  { timeout: 5000, polling: 10 }).then(() => true, () => false);
    // Ctrl+R again while it catches up goes back 5 s more, from where it was kept.
    const catching = await catchingUp();
    await long.keyboard.down("Control");
    await Promise.all([long.waitForNavigation({ waitUntil: "load" }), long.keyboard.press("KeyR")]);
    await long.keyboard.up("Control");
    // Left while it catches up again, where the machine is slow enough to
    // show it (the run kept stays the rewound one either way).
    await catchingUp();
    await long.close();
    const rewound = await keptNow();
    const keptAt = rewound === null ? NaN : JSON.parse(rewound).at;
    check(catching && keptAt >= ahead - 10000 - 1 && keptAt <= ahead - 5000,
          `a rewind pressed twice goes back twice, and a page left while it catches up keeps the rewound run ` +
          `whole (at ${Math.round(keptAt)} ms, gone back from ${Math.round(ahead)} ms)`);
    const version = recording.split("\n")[0].split(" ").pop();
    const ending = `0 start 1997-03-14 12:00:00 ${version}\n8000 press space\n8100 release space\n` +
                   "17000 press space\n17100 release space\n30000 press esc\n31000 release esc\n";
    const watched = await kept.newPage();
    const watchedErrors = [];
    watched.on("pageerror", error => watchedErrors.push(String(error)));
    watched.on("console", message => { if (message.type() === "error") watchedErrors.push(message.text()); });
    await watched.goto(base + "#replay=" + deflateSync(Buffer.from(ending)).toString("base64url"), { waitUntil: "load" });
    // The Rewind button while only watching keeps nothing either (Ctrl+R's
    // Ctrl would take the replay over, making it the player's run).
    await watched.waitForFunction(() => (window.zindrelFrames || 0) > 0, { timeout: 10000 });
    await watched.click("#rewind");
    await sleep(500);
    const fast = await (await watched.waitForSelector("#fast")).boundingBox();
    await watched.mouse.move(fast.x + fast.width / 2, fast.y + fast.height / 2);
    await watched.mouse.down();
    const ended = await watched.waitForFunction(() => getComputedStyle(document.getElementById("ended")).display !== "none",
                                                { timeout: 30000 }).then(() => true, () => false);
    await watched.mouse.up();
    check(ended && await keptNow() === rewound, "a replay watched to its end leaves the player's kept run as it was");
    check(watchedErrors.length === 0, `a game's end (Esc) is no error in the console${watchedErrors.length ? ": " +
          watchedErrors.join(" | ") : ""}`);
    // Play again is a new game, not the replay again.
    await Promise.all([watched.waitForNavigation({ waitUntil: "load" }), watched.click("#again")]);
    check(await watched.evaluate(() => location.hash) === "", "Play again after a replay leaves its link");
    await watched.close();
    // A replay a key took over is the player's run: Rewind goes back 5 s of
    // it, and the page goes on with it, not with the replay from its start.
    const takenOver = await kept.newPage();
    await takenOver.goto(base + "#replay=" + deflateSync(Buffer.from(ending)).toString("base64url"), { waitUntil: "load" });
    await atLeast(takenOver, 3000);
    await takenOver.keyboard.press("ArrowLeft");
    await atLeast(takenOver, 9000);
    const leftAt = await moment(takenOver);
    await Promise.all([takenOver.waitForNavigation({ waitUntil: "load" }), takenOver.click("#rewind")]);
    await atLeast(takenOver, leftAt - 5000);
    // The run gone on with is the replay's, with the key that took it over.
    const goneOn = await takenOver.evaluate(() => ({
      hash: location.hash, watching: Module._zindrel_watching(),
      run: (JSON.parse(localStorage.getItem("zindrel.run") || "{}").text || ""),
    }));
    const goneTo = await moment(takenOver);
    check(goneOn.hash === "" && goneOn.watching === 0 && goneTo < leftAt && / press left\n/.test(goneOn.run),
          `Rewind on a replay taken over goes back in it (${Math.round(leftAt)} ms to ${Math.round(goneTo)} ms, ` +
          `watching ${goneOn.watching}, "${goneOn.hash.slice(0, 20)}")`);
    await kept.close();

    // Where the browser keeps nothing for the page (its storage full), there
    // is no rewind to go on from: Ctrl+R leaves the page and the game as
    // they are, with no error.
    const full = () => { Storage.prototype.setItem = () => { throw new DOMException("full", "QuotaExceededError"); }; };
    const unkept = await open(context, "?trace", { before: [full] });
    await sleep(1500);
    await unkept.evaluate(() => { window.zindrelStayed = true; });
    const at = await moment(unkept);
    await unkept.keyboard.down("Control");
    await unkept.keyboard.press("KeyR");
    await unkept.keyboard.up("Control");
    await sleep(1000);
    const stayed = await unkept.evaluate(() => window.zindrelStayed === true);
    const on = await moment(unkept);
    check(stayed && on > at + 500 && pageErrors.length === 0,
          `with nothing kept, Ctrl+R does not reload, the game goes on (${Math.round(at)} ms to ${Math.round(on)} ms)` +
          (pageErrors.length ? ": " + pageErrors.join(" | ") : ""));
    await unkept.close();
  }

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
  // A replay's link that holds no recording, or one that swells past what
  // the game reads (64 MiB), is said on the page; the second is not
  // inflated further.
  for (const [name, data, said] of [["a damaged replay link", "AAAA", "damaged"],
                                    ["a replay link swelling past 64 MiB",
                                     deflateSync(Buffer.alloc(65 << 20, 10)).toString("base64url"), "larger than 64 MiB"]]) {
    const refused = await browser.newPage();
    await refused.goto(`${base}#replay=${data}`, { waitUntil: "load" });
    await refused.waitForFunction(() => window.zindrelRefused !== undefined, { timeout: 20000 }).catch(() => {});
    const shown = await refused.evaluate(() => window.zindrelRefused || "");
    check(shown.includes(said), `${name} is said on the page (${shown || "nothing shown"})`);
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
