// Plays the browser build in headless Chromium as a player on a phone would, by touch:
// menu, Start, the intro, level 1 won by taps, a reload that finds the progress kept, the
// corners, the sound button and the level select; a damaged store starts from defaults.
// Prints what it measured (start-up, frame times at 1080x1920, download, memory).
//
//   node tests/web/browser_test.js BUILD_WEB_DIR [--only REGEX]
// --only runs the checks whose names match (each needs those before it that lead to its scene):
// --only 'shows the menu|intro|frame times' is the quick way to the measurements.
// CHROMIUM names the browser (default /usr/bin/chromium); ALPACA_BINARY the desktop game, whose
// `alpaca run` answers the corner taps are compared with (default build/alpaca, when built).
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');
const {decodePng} = require('./png.js');

const root = path.resolve(__dirname, '../..');
const argv = process.argv.slice(2);
const onlyAt = argv.indexOf('--only');
const only = onlyAt >= 0 ? new RegExp(argv.splice(onlyAt, 2)[1]) : null;
const buildDir = path.resolve(argv[0] || path.join(root, 'build-web'));
const shots = path.join(buildDir, 'test-shots');
// A phone in portrait: 405x720 CSS pixels at a pixel ratio of 8/3 is 1080x1920 pixels.
const phone = {viewport: {width: 405, height: 720}, deviceScaleFactor: 1080 / 405, hasTouch: true, isMobile: true};

let page, browserPid = 0;
const results = [];

async function check(name, fn) {
  if (only && !only.test(name)) return;
  const t = Date.now();
  try {
    await fn();
    results.push({name, ok: true});
    console.log(`ok   ${name} (${((Date.now() - t) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push({name, ok: false});
    console.log(`FAIL ${name}: ${e.stack || e}`);
    if (page) await page.screenshot({path: path.join(shots, `failed-${name.replace(/\W+/g, '_')}.png`)}).catch(() => {});
  }
}

// ---- the game's side ------------------------------------------------------------------------

async function call(fn, arg) {
  const text = await page.evaluate(([f, a]) => {
    if (!window.alpacaPage || !alpacaPage.ready) return 'null';
    return a === undefined ? Module.UTF8ToString(Module['_' + f]())
                           : Module.UTF8ToString(Module.ccall(f, 'number', ['string'], [a]));
  }, [fn, arg]);
  return JSON.parse(text);
}
const state = () => call('alpaca_state');
const info = () => call('alpaca_info');
const element = (name) => call('alpaca_element', name);

// The page's own errors; once the game has aborted, nothing it is waited for will come.
const errors = [];
const aborted = () => errors.find((e) => /Aborted/.test(e));

async function until(what, test, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    if (aborted()) throw new Error(`the game stopped while waiting for ${what}: ${aborted()}`);
    last = await test();
    if (last) return last;
    await page.waitForTimeout(everyMs);
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function sceneIs(name, timeoutMs) {
  return until(`scene ${name}`, async () => {
    const s = await state();
    return s && (name instanceof RegExp ? name.test(s.scene) : s.scene === name) ? s : null;
  }, timeoutMs);
}

// A finger on the centre of a user-interface element.
async function tapElement(name) {
  const r = await until(`element ${name}`, async () => {
    const e = await element(name);
    return e && e.active ? e : null;
  }, 10000);
  await page.touchscreen.tap(r.x + r.w / 2, r.y + r.h / 2);
}

// A finger on the centre of screen quarter k (0 top left, 1 top right, 2 bottom right, 3 bottom left).
async function tapQuadrant(k) {
  const vp = page.viewportSize();
  const qx = [0.25, 0.75, 0.75, 0.25], qy = [0.25, 0.25, 0.75, 0.75];
  await page.touchscreen.tap(vp.width * qx[k], vp.height * qy[k]);
}

// Waits until `frames` frames have passed and the alpaca stands still.
async function settle(frames) {
  const start = (await state()).frame;
  let still = 0;
  return until('the alpaca to stand still', async () => {
    const s = await state();
    const a = s.alpaca;
    still = a && !a.walking && !a.falling && s.frame >= start + frames ? still + 1 : 0;
    return still >= 3 ? s : null;
  }, 20000, 50);
}

// Restarts the level with its button (confirming when moves were made) and waits for its start.
async function restartLevel(level) {
  const before = (await state()).frame;
  await tapElement('Reset Butt');
  await until(`level ${level} to start again`, async () => {
    const yes = await element('ConfirmYes');
    if (yes && yes.active) {
      await page.touchscreen.tap(yes.x + yes.w / 2, yes.y + yes.h / 2);
      return null;
    }
    const s = await state();
    return s.scene === level && s.frame > before + 10 && s.moves === 0 && s.alpaca ? s : null;
  });
  return settle(30);
}

// ---- pictures -------------------------------------------------------------------------------

async function shot(name) {
  const file = path.join(shots, `${name}.png`);
  const buf = await page.screenshot({path: file});
  return decodePng(buf);
}

function region(img, x0, y0, x1, y1) {
  // CSS pixels in, picture pixels out.
  const s = img.width / page.viewportSize().width;
  const out = {n: 0, r: 0, g: 0, b: 0, dark: 0, colours: new Set(), green: 0};
  for (let y = Math.max(0, Math.floor(y0 * s)); y < Math.min(img.height, Math.ceil(y1 * s)); y++)
    for (let x = Math.max(0, Math.floor(x0 * s)); x < Math.min(img.width, Math.ceil(x1 * s)); x++) {
      const o = (y * img.width + x) * 4, r = img.pixels[o], g = img.pixels[o + 1], b = img.pixels[o + 2];
      out.n++;
      out.r += r; out.g += g; out.b += b;
      if (0.3 * r + 0.59 * g + 0.11 * b < 120) out.dark++;
      if (g > r + 20 && g > b + 10) out.green++;
      out.colours.add((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
    }
  out.r /= out.n; out.g /= out.n; out.b /= out.n;
  out.light = 0.3 * out.r + 0.59 * out.g + 0.11 * out.b;
  return out;
}

function whole(img) {
  const vp = page.viewportSize();
  return region(img, 0, 0, vp.width, vp.height);
}

// ---- the desktop's answers ------------------------------------------------------------------

function desktopCorners() {
  const bin = process.env.ALPACA_BINARY || path.join(root, 'build/alpaca');
  if (!fs.existsSync(bin)) return null;
  const answers = [];
  for (let k = 0; k < 4; k++) {
    const script = `wait 60\nclick Reset Butt\nwait 60\nquad ${k}\nwait 40\ndump\nquad ${k}\nwait 60\ndump\n`;
    const out = execFileSync(bin, ['run', '--scene', 'B1', '--script', '-', '--dump', '-'],
                             {input: script, env: {...process.env, SDL_AUDIODRIVER: 'dummy'}}).toString();
    const dumps = out.trim().split('\n').map((l) => JSON.parse(l));
    answers.push([dumps[0].alpaca, dumps[1].alpaca]);
  }
  return answers;
}

// ---- the run --------------------------------------------------------------------------------

function memoryOfTabs() {
  // Resident memory of this run's browser processes, in MiB (found from the browser, which
  // carries the test's mark, down through its children): the largest page process is the tab.
  const procs = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kb = Number((/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8')) || [0, 0])[1]);
      procs.set(Number(pid), {ppid, cmd, kb});
    } catch (e) {
      // gone meanwhile
    }
  }
  const ours = new Set([...procs].filter(([, p]) => p.cmd.includes(`--alpaca-test=${browserPid}`)).map(([pid]) => pid));
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, p] of procs)
      if (!ours.has(pid) && ours.has(p.ppid)) { ours.add(pid); grew = true; }
  }
  let tab = 0, all = 0;
  for (const pid of ours) {
    const p = procs.get(pid);
    all += p.kb;
    if (p.cmd.includes('--type=renderer')) tab = Math.max(tab, p.kb);
  }
  return {tab: tab / 1024, browser: all / 1024};
}

async function main() {
  if (!fs.existsSync(path.join(buildDir, 'alpaca.wasm'))) {
    console.error(`browser test: no page in ${buildDir}; build it with: bash scripts/setup.sh web --no-serve`);
    process.exit(2);
  }
  fs.mkdirSync(shots, {recursive: true});
  const server = await new Promise((resolve) => serve(buildDir, 0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  browserPid = process.pid;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // No GPU here: WebGL is drawn by SwiftShader, as on a machine without a graphics driver.
    // The mark finds this run's processes for the memory figure.
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', `--alpaca-test=${browserPid}`],
  });
  const context = await browser.newContext(phone);
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (/Aborted|exception/i.test(m.text())) errors.push(m.text()); });
  const figures = {};

  await check('the page loads and shows the menu', async () => {
    // Nothing is asked of the page until the game runs: a question from the test counts as a
    // touch for the browser, and the sound would start without one.
    const started = page.waitForEvent('console', {predicate: (m) => m.text().startsWith('drawing with'), timeout: 30000});
    await page.goto(url);
    await started;
    assert.equal(await page.title(), 'Alpaca');
    const icon = await page.evaluate(() => document.querySelector('link[rel=icon]').href);
    const iconText = await (await fetch(icon)).text();
    assert.match(iconText, /<svg/, 'the tab icon is a picture');
    const loading = await page.$('#loading');
    assert.ok(loading, 'a loading bar is there while the game downloads');
    assert.ok(await page.$('#loading-logo svg'), 'the loading screen shows the studio logo');
    await sceneIs('B0 - Menu', 30000);
    const i = await info();
    figures.firstMenuMs = i.first_menu_ms;
    figures.firstFrameMs = i.first_frame_ms;
    figures.splashLastMs = i.splash_last_ms;
    figures.splash = i.splash;
    figures.menuWarm = i.warm;
    assert.ok(i.first_menu_ms > 0, 'the menu was drawn');
    // The logo has been on the page since its first paint: the splash screen holds only what
    // is left of the logo's time, and its sparkle still comes when it is on screen long enough.
    assert.ok(i.splash.logo_shown_ms >= 0 && i.splash.logo_shown_ms < i.first_frame_ms, `the logo shown before the game (${JSON.stringify(i.splash)})`);
    assert.ok(i.splash.hold >= 0 && i.splash.hold <= i.splash.logo_seconds, `the splash holds what is left of the logo's time (${i.splash.hold} s)`);
    if (i.splash.frames >= 3) assert.ok(i.splash.sparkled, `the logo sparkled in the splash's ${i.splash.frames} frames`);
    assert.deepEqual(i.css, [405, 720], 'the canvas fills the phone screen');
    assert.deepEqual(i.pixels, [1080, 1920], 'the canvas has a pixel for each of the device\'s pixels');
    await until('the loading bar to go', () => page.evaluate(() => document.getElementById('loading').classList.contains('done')));
    const net = await page.evaluate(() => performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
      .map((e) => ({name: e.name, transfer: e.transferSize, body: e.decodedBodySize})));
    figures.downloadMiB = net.reduce((s, e) => s + e.transfer, 0) / 1048576;
    figures.unpackedMiB = net.reduce((s, e) => s + e.body, 0) / 1048576;
    await page.waitForTimeout(1500);  // the menu's pictures settle
    const img = await shot('menu');
    // A small copy at CSS pixels, as the README shows the page.
    await page.screenshot({path: path.join(shots, 'web-menu.png'), scale: 'css'});
    const all = whole(img);
    assert.ok(all.colours.size > 300, `the menu is drawn (${all.colours.size} colours)`);
    const sky = region(img, 0, 0, 405, 30);
    assert.ok(sky.b > sky.r, 'a sky at the top of the menu');
    const start = await element('StartButton');
    const button = region(img, start.x + start.w * 0.1, start.y + start.h * 0.2, start.x + start.w * 0.9, start.y + start.h * 0.8);
    assert.ok(button.light > 180 && button.dark > 10, 'the Start button, light with its dark word, where the game says it is');
  });

  await check('sound starts with the first tap', async () => {
    const states = (touched) => page.evaluate((t) => alpacaPage.sound.filter((e) => e.touched === t).map((e) => e.state), touched);
    const before = await states(false);
    assert.ok(before.includes('suspended') && !before.includes('running'), `silent until touched: ${before}`);
    await page.touchscreen.tap(200, 60);  // the title: nothing to press there
    await until('the sound to start', async () => (await states(true)).includes('running'), 5000);
    // The menu's music, rendered after the menu came up, plays.
    await until('the menu music to play', async () => (await info()).channels_playing > 0, 10000);
  });

  await check('the sound button cycles the volume', async () => {
    const seen = [(await info()).volume];
    for (let n = 0; n < 3; n++) {
      await tapElement('Music Butt');
      const before = seen[seen.length - 1];
      seen.push((await until('the volume to change', async () => {
        const i = await info();
        return i.volume !== before ? i : null;
      }, 5000)).volume);
    }
    assert.deepEqual(seen, [1, 0.5, 0, 1], 'full, half, off and full again');
  });

  let start;
  await check('Start and the intro lead to level 1', async () => {
    await tapElement('StartButton');
    await sceneIs('B0.5 - Intro', 10000);
    // The story goes on by taps.
    await until('level 1', async () => {
      const s = await state();
      if (s.scene === 'B1') return s;
      await page.touchscreen.tap(200, 400);
      await page.waitForTimeout(400);
      return null;
    }, 60000, 0);
    start = await settle(30);
    assert.ok(start.alpaca && !start.alpaca.dead, 'the alpaca stands in level 1');
  });

  await check('a level is drawn', async () => {
    await page.waitForTimeout(1000);
    const img = await shot('level1');
    const all = whole(img);
    assert.ok(all.colours.size > 300, `the level is drawn (${all.colours.size} colours)`);
    const board = region(img, 100, 250, 305, 470);
    assert.ok(board.green > board.n * 0.1, 'grass blocks in the middle of the screen');
    const home = await element('Home Butt');
    const b = region(img, home.x + home.w * 0.3, home.y + home.h * 0.3, home.x + home.w * 0.7, home.y + home.h * 0.7);
    assert.ok(b.light > 150 && b.dark > 5, 'the home button where the game says it is');
  });

  await check('a tap in each corner turns or walks the alpaca as on the desktop', async () => {
    const desktop = desktopCorners();
    const seen = [];
    for (let k = 0; k < 4; k++) {
      const s0 = await restartLevel('B1');
      await tapQuadrant(k);
      const turned = (await settle(20)).alpaca;
      await tapQuadrant(k);
      const walked = (await settle(30)).alpaca;
      seen.push([turned, walked]);
      if (desktop) {
        assert.deepEqual([turned.dir, turned.cell], [desktop[k][0].dir, desktop[k][0].cell], `corner ${k}, first tap`);
        assert.deepEqual([walked.dir, walked.cell], [desktop[k][1].dir, desktop[k][1].cell], `corner ${k}, second tap`);
      } else {
        assert.deepEqual(turned.cell, s0.alpaca.cell, `corner ${k}: the first tap only turns`);
      }
    }
    assert.equal(new Set(seen.map(([t]) => t.dir)).size, 4, 'each corner faces its own way');
    if (!desktop) console.log('     (no desktop build to compare with: build/alpaca)');
  });

  let won;
  await check('level 1 is won by taps', async () => {
    await restartLevel('B1');
    const script = fs.readFileSync(path.join(root, 'content/solutions/B1.script'), 'utf8').split('\n')
      .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);
    for (let i = 0; i < script.length; i++) {
      const [cmd, ...rest] = script[i].split(/\s+/);
      const next = (script[i + 1] || '').split(/\s+/);
      const frames = next[0] === 'wait' ? Number(next[1]) : 8;
      if (cmd === 'quad') await tapQuadrant(Number(rest[0]));
      else if (cmd === 'click') await tapElement(rest.join(' '));
      else continue;
      await settle(frames);
    }
    won = await until('the level complete screen', async () => {
      const s = await state();
      return s.won && s.complete_screen && s.complete_screen.active ? s : null;
    }, 10000);
    const par = Number(/(\d+) moves/.exec(fs.readFileSync(path.join(root, 'content/solutions/B1.script'), 'utf8'))[1]);
    assert.equal(won.moves, par, 'won in the moves of the shortest way');
    await shot('level1-won');
  });

  await check('the progress is kept across a reload', async () => {
    assert.ok(won, 'level 1 was won');
    // The last write is in the browser's storage once a copy started after it has ended.
    await until('the progress to be stored', () => page.evaluate(() => alpacaPage.persistedThrough >= alpacaPage.savedAt), 10000);
    const kept = won.settings;
    assert.ok(Object.keys(kept.ints).length + Object.keys(kept.strings).length > 0, 'the win stored something');
    await page.reload();
    const s = await sceneIs(/^(B0 - Menu|Splash Screen)$/, 30000);
    for (const kind of ['ints', 'floats', 'strings'])
      for (const [key, value] of Object.entries(kept[kind]))
        assert.deepEqual(s.settings[kind][key], value, `${kind} ${key} after the reload`);
  });

  await check('a level select press loads its level', async () => {
    await sceneIs('B0 - Menu', 20000);
    await tapElement('LevelSelectButton');
    const select = await sceneIs(/Level Select/, 10000);
    const b2 = await element('B2Button');
    if (b2 && b2.active) {
      await tapElement('B2Button');
      await sceneIs('B2', 10000);
    } else {
      await tapElement('PlayLevelButton');
      const s = await sceneIs(/^B\d+$/, 10000);
      assert.notEqual(s.scene, select.scene);
    }
    const s = await settle(30);
    assert.ok(s.alpaca && s.blocks.length > 0, 'the level stands there with its alpaca');
  });

  await check('a hint is found on the page\'s one thread', async () => {
    await tapElement('Hint Butt');
    const s = await until('the hint', async () => {
      const t = await state();
      return t.hint && t.hint.action ? t : null;
    }, 15000);
    assert.match(s.hint.action, /^(quad [0-3]|BlockButt)$/);
    assert.ok(s.hint.moves_left > 0);
  });

  await check('frame times of a level at 1080x1920', async () => {
    const s = await state();
    assert.match(s.scene, /^B\d+$/);
    await page.evaluate(() => Module._alpaca_measure(1));
    const t0 = Date.now();
    // Turning about and looking: the alpaca and the interface move while frames are counted.
    for (let k = 0; k < 4; k++) {
      await tapQuadrant(k);
      await page.waitForTimeout(1200);
    }
    await page.waitForTimeout(1000);
    // A busy machine draws few frames a second: the count goes on until there are enough.
    await until('frames to count', async () => (await info()).work.frames > 30, 30000, 250);
    await page.evaluate(() => Module._alpaca_measure(0));
    const seconds = (Date.now() - t0) / 1000;
    const i = await info();
    assert.deepEqual(i.pixels, [1080, 1920]);
    assert.ok(i.work.frames > 30, `frames were measured (${i.work.frames})`);
    figures.fps = i.work.frames / seconds;
    figures.work = i.work;
    figures.whole = i.whole;
    figures.renderer = i.renderer;
    figures.slow = i.slow;
    figures.levelWarm = i.warm;
    figures.memory = memoryOfTabs();
    figures.jsHeapMiB = await page.evaluate(() => (performance.memory ? performance.memory.usedJSHeapSize : 0) / 1048576);
    figures.wasmHeapMiB = await page.evaluate(() => Module.HEAP8.length / 1048576);
  });

  await check('a damaged store starts from defaults', async () => {
    await page.evaluate(() => {
      FS.writeFile('/data/alpaca/settings.json', '{"ints": {"broken');
      return new Promise((resolve, reject) => FS.syncfs(false, (err) => (err ? reject(err) : resolve())));
    });
    await page.reload();
    const s = await sceneIs(/^(Splash Screen|B0 - Menu)$/, 30000);
    assert.deepEqual(s.settings.ints, {}, 'no progress read from the damaged file');
    assert.ok(s.log.some((l) => /settings/.test(l) && /bad|damaged/.test(l)), `the log says so: ${s.log.join(' | ')}`);
    const aside = await page.evaluate(() => FS.readdir('/data/alpaca').filter((n) => n.startsWith('settings.json.bad')));
    assert.ok(aside.length > 0, 'the damaged file is kept aside');
  });

  await check('on a desktop the game is a portrait column, and the mouse plays it', async () => {
    const desk = await browser.newContext({viewport: {width: 1920, height: 1080}, deviceScaleFactor: 1});
    const phonePage = page;
    page = await desk.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    try {
      await page.goto(url);
      await sceneIs('B0 - Menu', 30000);
      const i = await info();
      assert.deepEqual(i.css, [608, 1080], 'nine by sixteen, the screen\'s height');
      const box = await page.locator('#canvas').boundingBox();
      assert.ok(Math.abs(box.x - (1920 - 608) / 2) <= 1 && box.y === 0, `in the middle (${box.x}, ${box.y})`);
      await page.waitForTimeout(1000);
      const img = await shot('desktop-menu');
      const bars = region(img, 0, 0, box.x - 2, 1080), game = region(img, box.x, 0, box.x + box.width, 1080);
      assert.ok(bars.colours.size <= 4 && game.colours.size > 300, 'plain bars beside the drawn game');
      const r = await element('StartButton');
      await page.mouse.click(box.x + r.x + r.w / 2, box.y + r.y + r.h / 2);
      await sceneIs('B0.5 - Intro', 10000);
    } finally {
      await page.close();
      page = phonePage;
    }
  });

  await check('no errors on the page', async () => {
    assert.deepEqual(errors, []);
  });

  await browser.close();
  server.close();

  const f = (v, d = 1) => (typeof v === 'number' ? v.toFixed(d) : '?');
  console.log('\nmeasured in headless Chromium (software WebGL, this machine):');
  // The logo shows from the page's first paint (its loading screen), then on the splash screen,
  // which holds only what is left of the logo's time; then the menu loads.
  const sp = figures.splash || {};
  console.log(`  page load to the first drawn menu frame: ${f(figures.firstMenuMs, 0)} ms = the logo from the page's first paint ` +
              `at ${f(sp.logo_shown_ms, 0)} ms, ${f(sp.logo_seconds)} s of it in all (the game's first frame at ${f(figures.firstFrameMs, 0)} ms, ` +
              `then the splash screen held ${f(sp.hold, 2)} s in ${sp.frames} frames${sp.sparkled ? ' and sparkled' : ''}; ` +
              `on screen until ${f(figures.splashLastMs, 0)} ms) + the menu's loading ${f(figures.firstMenuMs - figures.splashLastMs, 0)} ms`);
  if (figures.menuWarm)
    console.log(`  after the menu's first frame its hidden pictures were rasterized: ${figures.menuWarm.pictures} in ${f(figures.menuWarm.ms, 0)} ms`);
  if (figures.work)
    console.log(`  game work per frame at 1080x1920 (${figures.renderer}): mean ${f(figures.work.mean, 2)} ms, ` +
                `p95 ${f(figures.work.p95, 2)} ms, longest ${f(figures.work.longest, 2)} ms over ${figures.work.frames} frames; ` +
                `with the present: mean ${f(figures.whole.mean, 2)}, p95 ${f(figures.whole.p95, 2)} ms; ${f(figures.fps)} frames a second`);
  if (figures.levelWarm)
    console.log(`  the level's hidden pictures (poses, arrows, highlights, panels) rasterized after its first frame: ` +
                `${figures.levelWarm.pictures} in ${f(figures.levelWarm.ms, 0)} ms`);
  if (figures.slow && figures.slow.length)
    console.log(`  frames over 8 ms of work: ` + figures.slow.map((s) => `#${s.frame} ${f(s.work)} ms (drawing ${f(s.draw)}, jobs ${f(s.jobs)}, ` +
                `${s.loads} pictures made${s.stand_ins ? `, ${s.stand_ins} stand-ins` : ''})`).join('; '));
  console.log(`  download: ${f(figures.downloadMiB, 2)} MiB compressed (${f(figures.unpackedMiB, 2)} MiB unpacked)`);
  if (figures.memory)
    console.log(`  memory: the tab's process ${f(figures.memory.tab)} MiB resident (wasm heap ${f(figures.wasmHeapMiB)} MiB, ` +
                `JS heap ${f(figures.jsHeapMiB)} MiB); the whole browser ${f(figures.memory.browser)} MiB`);
  const failed = results.filter((r) => !r.ok);
  console.log(`\n${results.length - failed.length} of ${results.length} passed; screenshots in ${shots}`);
  process.exit(failed.length ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
