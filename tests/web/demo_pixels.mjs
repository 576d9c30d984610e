// Plays the demo in the browser build in headless Chromium and in the desktop build under SDL's
// dummy drivers with the same scripted input and virtual clock, and requires the screen dumps at
// the demo's key scenes to be byte-identical, every run to end at its frame limit, and the
// browser console to show no error; also for a save loaded after the page's reload and for a game
// folder given through the page's folder chooser; the saves' zip export is read by Python's
// zipfile and a zip Python wrote imports.
//
// node demo_pixels.mjs SITE_DIR NATIVE_ENGINE DEMO_GAME_DIR WORK_DIR [SCREENSHOT.png]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [site, nativeEngine, demoGame, work, screenshot] = process.argv.slice(2);
const cache = process.env.ENGINE_WEB_CACHE ||
  path.join(process.env.XDG_CACHE_HOME || path.join(process.env.HOME, '.cache'), 'engine-web');
const require = createRequire(path.join(cache, 'node', 'package.json'));
const puppeteer = require('puppeteer-core');

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch {}
  }
  return null;
}

// The walk of the demo's own test: clicks as move, down two frames later, up two frames later.
const events = [];
const click = (f, x, y) => events.push(`${f} move ${x} ${y}`, `${f + 2} down left`, `${f + 4} up left`);
click(60, 190, 325);
for (const f of [140, 180, 220, 260, 300, 340]) click(f, 300, 200);
click(380, 300, 432);
click(470, 300, 200);
click(510, 466, 357); click(550, 320, 175); click(590, 468, 370);
click(630, 300, 200); click(670, 300, 200);
click(710, 538, 357); click(750, 320, 175);
for (const f of [840, 880, 920, 960, 1060, 1100, 1140, 1180]) click(f, 300, 200);
click(1270, 450, 325);
click(1300, 516, 175); click(1320, 516, 175);
click(1340, 276, 245);
click(1380, 320, 360);
click(1420, 190, 413);
click(1470, 480, 156); click(1550, 480, 252);
click(1620, 572, 447);
events.push('1680 close');
click(1720, 387, 277);
const eventText = events.join('\n') + '\n';

// Title with the hovered button, a meadow page, the choice glowing, the save panel, the loaded
// forest, the night page, the settings, a gallery transition, the game's close dialog (modal).
const frames = [61, 178, 383, 585, 860, 1100, 1370, 1500, 1715];
const failures = [];
fs.mkdirSync(work, { recursive: true });
fs.writeFileSync(path.join(work, 'events.txt'), eventText);

// Runs the desktop build on a copy of the demo (or on `game` as it is, with its own settings
// folder, when given) to `frame` with the events of `eventsFile`; returns the screen dump.
function nativeDump(frame, eventsFile = path.join(work, 'events.txt'), game = null) {
  const tag = game ? path.basename(game) : `native-game-${frame}`;
  const home = path.join(work, `${tag}-home`);
  if (!game) {
    game = path.join(work, tag);
    fs.rmSync(game, { recursive: true, force: true });
    fs.cpSync(demoGame, game, { recursive: true });
    fs.rmSync(home, { recursive: true, force: true });
  }
  const dump = path.join(work, `${tag}-${frame}.bmp`);
  fs.rmSync(dump, { force: true });
  const r = spawnSync(nativeEngine, [game], {
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', ENGINE_DIALOGS: '',
           ENGINE_FRAME_MS: '16', ENGINE_EVENTS: eventsFile,
           ENGINE_MAX_FRAMES: String(frame), ENGINE_DUMP_SCREEN: dump,
           XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'data'),
           XDG_RUNTIME_DIR: path.join(home, 'run') },
    encoding: 'utf8' });
  if (r.status !== 3) failures.push(`native run to frame ${frame}: status ${r.status}: ${r.stderr}`);
  return fs.existsSync(dump) ? fs.readFileSync(dump) : null;
}

// Compares a web dump with the desktop's; `again` gives the desktop's dump once more, for when
// the wall clock's minute (shown in the save slots) turned during the web run.
function compare(label, dump, native, again) {
  if (dump) fs.writeFileSync(path.join(work, `web-${label}.bmp`), dump);
  if (!dump || !native) return failures.push(`${label}: a dump is missing`);
  if (dump.equals(native) || dump.equals(again())) return;
  let differ = 0;
  for (let i = 54; i < Math.min(dump.length, native.length); ++i) if (dump[i] !== native[i]) ++differ;
  failures.push(`${label}: the screens differ (${dump.length} / ${native.length} bytes, ${differ} bytes differ)`);
}

const server = spawn('python3', [path.join(path.dirname(new URL(import.meta.url).pathname),
                                            '../../scripts/serve-web'), site, '0']);
const base = await new Promise((resolve, reject) => {
  server.stdout.on('data', (d) => { const m = String(d).match(/(http:\/\/\S+)/); if (m) resolve(m[1]); });
  server.on('exit', () => reject(new Error('the server did not start')));
});

const browser = await puppeteer.launch({
  executablePath: onPath('chromium') || onPath('chromium-browser'),
  headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--autoplay-policy=no-user-gesture-required'],
});

// Opens the page with the automation variables and waits for the engine to end; returns its exit
// status, the files it dumped and how long it ran.
// Each run gets a fresh browser profile (its own IndexedDB) unless a page is given.
async function webRun(params, timeoutMs, given = null, folder = null) {
  const context = given ? null : await browser.createBrowserContext();
  const page = given || await context.newPage();
  const consoleErrors = [];
  const onConsole = (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); };
  const onError = (e) => consoleErrors.push(String(e));
  page.on('console', onConsole);
  page.on('pageerror', onError);
  // The text feed's events, recorded from before the page's own scripts run.
  await page.evaluateOnNewDocument(() => {
    window.engineTexts = [];
    window.addEventListener('engine-text', (e) => window.engineTexts.push(e.detail));
  });
  const start = Date.now();
  await page.goto(base + '?' + new URLSearchParams(params).toString());
  if (folder) {
    // The player's own folder, through the page's folder chooser.
    const input = await page.waitForSelector('#folder', { visible: true, timeout: 30000 });
    await input.uploadFile(folder);
  }
  let status = null;
  try {
    await page.waitForFunction('window.engine && window.engine.exited !== null', { timeout: timeoutMs, polling: 100 });
    status = await page.evaluate('window.engine.exited');
  } catch (e) {
    consoleErrors.push(`no exit within ${timeoutMs} ms`);
  }
  const elapsed = Date.now() - start;
  const files = status === null ? {} : await page.evaluate("window.engine.readFiles('/dumps')");
  const stderr = await page.evaluate('window.engine ? window.engine.stderr : []');
  const texts = await page.evaluate('window.engineTexts');
  page.off('console', onConsole);
  page.off('pageerror', onError);
  if (context) await context.close();
  return { status, files, elapsed, consoleErrors, stderr, texts };
}

function check(label, web, frame) {
  console.log(`${label}: web run ${web.elapsed} ms, status ${web.status}`);
  if (web.status !== 3) failures.push(`${label}: web status ${web.status}; stderr: ${web.stderr.join(' | ')}`);
  for (const e of web.consoleErrors) failures.push(`${label}: console: ${e}`);
  return web.files['screen.bmp'] ? Buffer.from(web.files['screen.bmp'], 'base64') : null;
}

try {
  for (const frame of frames) {
    const native = nativeDump(frame);
    const web = await webRun({ ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: String(frame), ENGINE_DIALOGS: '',
                               ENGINE_EVENTS: eventText, ENGINE_DUMP_SCREEN: '/dumps/screen.bmp' }, 120000);
    compare(`frame ${frame}`, check(`frame ${frame}`, web, frame), native, () => nativeDump(frame));
    if (web.texts.length) failures.push(`frame ${frame}: text events without ?text-feed: ${web.texts[0]}`);
  }

  // The text feed: with ?text-feed the page gets each message as an `engine-text` event, the same
  // messages in the same order as the desktop's feed file of the same run.
  {
    const feedFrames = 400;
    const game = path.join(work, 'feed-game');
    fs.rmSync(game, { recursive: true, force: true });
    fs.cpSync(demoGame, game, { recursive: true });
    const feedFile = path.join(work, 'feed.txt');
    fs.rmSync(feedFile, { force: true });
    const home = path.join(work, 'feed-home');
    const r = spawnSync(nativeEngine, [`--text-feed=${feedFile}`, game], {
      env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', ENGINE_DIALOGS: '',
             ENGINE_FRAME_MS: '16', ENGINE_EVENTS: path.join(work, 'events.txt'),
             ENGINE_MAX_FRAMES: String(feedFrames), XDG_CONFIG_HOME: path.join(home, 'config'),
             XDG_DATA_HOME: path.join(home, 'data'), XDG_RUNTIME_DIR: path.join(home, 'run') },
      encoding: 'utf8' });
    if (r.status !== 3) failures.push(`native feed run: status ${r.status}: ${r.stderr}`);
    const nativeTexts = fs.existsSync(feedFile) ? fs.readFileSync(feedFile, 'utf8').split('\n').slice(0, -1) : [];
    const web = await webRun({ 'text-feed': '1', ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: String(feedFrames),
                               ENGINE_DIALOGS: '', ENGINE_EVENTS: eventText }, 120000);
    check('text feed', web, feedFrames);
    console.log(`text feed: ${web.texts.length} events, ${nativeTexts.length} lines in the desktop's file`);
    if (nativeTexts.length < 2) failures.push(`text feed: the desktop's feed has ${nativeTexts.length} messages`);
    if (JSON.stringify(web.texts) !== JSON.stringify(nativeTexts))
      failures.push(`text feed: the events ${JSON.stringify(web.texts.slice(0, 3))}… differ from the desktop's ` +
                    `${JSON.stringify(nativeTexts.slice(0, 3))}…`);
  }

  // A save made in one visit is loaded in the next: play to the save panel's return, reload the
  // page, choose Load on the title and slot 1. The desktop does the same on one game folder.
  const saveFrames = 600, loadFrames = 200;
  const loadEvents = ['60 move 190 369', '62 down left', '64 up left',
                      '100 move 320 175', '102 down left', '104 up left'].join('\n') + '\n';
  fs.writeFileSync(path.join(work, 'load-events.txt'), loadEvents);
  const kept = path.join(work, 'kept-game');
  fs.rmSync(kept, { recursive: true, force: true });
  fs.rmSync(kept + '-home', { recursive: true, force: true });
  fs.cpSync(demoGame, kept, { recursive: true });
  nativeDump(saveFrames, path.join(work, 'events.txt'), kept);
  const nativeLoaded = nativeDump(loadFrames, path.join(work, 'load-events.txt'), kept);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  check('save run', await webRun({ ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: String(saveFrames), ENGINE_DIALOGS: '',
                                   ENGINE_EVENTS: eventText }, 120000, page), saveFrames);
  // The exported zip, read by Python's zipfile, holds the save as the desktop wrote it.
  const exported = path.join(work, 'export.zip');
  fs.writeFileSync(exported, Buffer.from(await page.evaluate(async () => {
    const bytes = new Uint8Array(await engineSaves.archive().arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }), 'base64'));
  const listed = spawnSync('python3', ['-c', `import sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None
sys.stdout.buffer.write(z.read('game/save1.dat'))`, exported]);
  const desktopSave = () => fs.readFileSync(path.join(kept, 'save1.dat'));
  if (listed.status !== 0) failures.push(`export: zipfile cannot read it: ${listed.stderr}`);
  else if (!listed.stdout.equals(desktopSave())) {
    nativeDump(saveFrames, path.join(work, 'events.txt'), kept);  // the minute may have turned
    if (!listed.stdout.equals(desktopSave())) failures.push('export: the save differs from the desktop\'s');
  }
  const loaded = check('load run after a reload', await webRun({
    ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: String(loadFrames), ENGINE_DIALOGS: '', ENGINE_EVENTS: loadEvents,
    ENGINE_DUMP_SCREEN: '/dumps/screen.bmp' }, 120000, page), loadFrames);
  compare('the loaded save', loaded, nativeLoaded, () => nativeLoaded);
  await context.close();

  // A zip made by Python (deflated) imported into a browser that never saw the game: after the
  // page's reload the save loads.
  const importZip = path.join(work, 'import.zip');
  const made = spawnSync('python3', ['-c', `import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.write(sys.argv[2], 'game/save1.dat')`,
    importZip, path.join(kept, 'save1.dat')]);
  if (made.status !== 0) failures.push(`import: python could not write the zip: ${made.stderr}`);
  const fresh = await browser.createBrowserContext();
  const importer = await fresh.newPage();
  check('before the import', await webRun({ ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: '1' }, 60000, importer), 1);
  const reloaded = importer.waitForNavigation();
  await (await importer.$('#import')).uploadFile(importZip);
  await reloaded;
  compare('a save imported from a zip', check('load run after the import', await webRun({
    ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: String(loadFrames), ENGINE_DIALOGS: '', ENGINE_EVENTS: loadEvents,
    ENGINE_DUMP_SCREEN: '/dumps/screen.bmp' }, 120000, importer), loadFrames), nativeLoaded, () => nativeLoaded);
  await fresh.close();

  // A game folder chosen by the player plays like the bundled one.
  const picked = check('picked folder', await webRun({
    game: 'pick', ENGINE_FRAME_MS: '16', ENGINE_MAX_FRAMES: '61', ENGINE_DIALOGS: '', ENGINE_EVENTS: eventText,
    ENGINE_DUMP_SCREEN: '/dumps/screen.bmp' }, 120000, null, demoGame), 61);
  compare('the picked folder at frame 61', picked, nativeDump(61), () => nativeDump(61));

  // Movies of every container and codec play to their end, as in the desktop build: the same
  // reports in the same order, about 33 rounds of three 20 ms frames each (the decoding threads
  // set the exact count), and the last (blue) picture stays on the screen.
  if (process.env.ENGINE_WEB_MOVIES) {
    const movies = process.env.ENGINE_WEB_MOVIES;
    const answers = Array(40).fill('yes').join(',');
    const reports = (lines) => lines.filter((l) => l.startsWith('dialog:')).map((l) => l.replace(/^.*Filename = /, ''));
    const home = path.join(work, 'movies-home');
    const r = spawnSync(nativeEngine, [movies], {
      env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', ENGINE_DIALOGS: answers,
             ENGINE_FRAME_MS: '20', ENGINE_MAX_FRAMES: '5000', XDG_CONFIG_HOME: path.join(home, 'c'),
             XDG_DATA_HOME: path.join(home, 'd'), XDG_RUNTIME_DIR: path.join(home, 'r') }, encoding: 'utf8' });
    const desktop = reports(r.stderr.split('\n'));
    const web = await webRun({ game: 'pick', ENGINE_FRAME_MS: '20', ENGINE_MAX_FRAMES: '5000', ENGINE_DIALOGS: answers,
                               ENGINE_DUMP_SCREEN: '/dumps/screen.bmp' }, 240000, null, movies);
    console.log(`movies: web run ${web.elapsed} ms, status ${web.status}`);
    for (const e of web.consoleErrors) failures.push(`movies: console: ${e}`);
    if (r.status !== 0 || web.status !== 0) failures.push(`movies: status ${r.status} (desktop), ${web.status} (web)`);
    const got = reports(web.stderr);
    console.log('movies: ' + got.join(' | '));
    const shape = (l) => l.replace(/^(rounds \S+\\nFileNo = )\d+/, '$1N');
    if (desktop.length < 18 || got.map(shape).join('|') !== desktop.map(shape).join('|'))
      failures.push(`movies: reports differ:\n  desktop ${desktop.join(' | ')}\n  web     ${got.join(' | ')}`);
    for (const l of got) {
      const m = l.match(/^rounds (\S+)\\nFileNo = (\d+)/);
      if (m && (Number(m[2]) < 30 || Number(m[2]) > 140)) failures.push(`movies: ${m[1]} ended after ${m[2]} rounds`);
    }
    const dump = web.files['screen.bmp'] ? Buffer.from(web.files['screen.bmp'], 'base64') : null;
    if (!dump) failures.push('movies: no screen dump');
    else {
      const off = dump.readUInt32LE(10), at = off + (479 - 240) * 640 * 3 + 320 * 3;
      const [b, g, rr] = [dump[at], dump[at + 1], dump[at + 2]];
      if (rr > 24 || g > 24 || b < 231) failures.push(`movies: the last picture is ${rr},${g},${b}, not blue`);
    }
  }

  // A player's real click on the real clock, with the screen scaled to a larger page: Start on
  // the title leads to the meadow, whose daylight sky fills the top of the screen.
  {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1400, height: 1040 });
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(base + '?ENGINE_MAX_FRAMES=400&ENGINE_DUMP_SCREEN=/dumps/screen.bmp');
    await page.waitForFunction('window.Module && Module.calledRun', { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1500));
    const box = await (await page.$('#canvas')).boundingBox();
    if (Math.round(box.width) !== 1280) failures.push(`scaled page: the screen is ${box.width} wide, not 1280`);
    await page.mouse.move(box.x + 190 * box.width / 640, box.y + 325 * box.height / 480);
    await new Promise((r) => setTimeout(r, 200));
    await page.mouse.down();
    await new Promise((r) => setTimeout(r, 80));
    await page.mouse.up();
    await page.waitForFunction('window.engine.exited !== null', { timeout: 60000 });
    const dump = Buffer.from((await page.evaluate("window.engine.readFiles('/dumps')"))['screen.bmp'] || '', 'base64');
    let sky = 0;
    if (dump.length > 54) {
      const off = dump.readUInt32LE(10);
      for (let y = 0; y < 100; ++y)
        for (let x = 0; x < 640; ++x) {
          const at = off + (479 - y) * 640 * 3 + 3 * x;
          if (dump[at] > 200 && dump[at] > dump[at + 2] + 40) ++sky;
        }
    }
    console.log(`real click: ${sky} sky pixels`);
    if (sky < 50000) failures.push(`real click: the meadow's sky is not shown (${sky} pixels)`);
    for (const e of errors) failures.push(`real click: console: ${e}`);
    await context.close();
  }

  if (screenshot) {
    // The title screen as a player sees it, real clock.
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 640 });
    const start = Date.now();
    await page.goto(base);
    await page.waitForFunction('window.Module && Module.calledRun', { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 2500));
    await page.screenshot({ path: screenshot });
    console.log(`screenshot after ${Date.now() - start} ms`);
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
}
for (const f of failures) console.log('FAIL: ' + f);
process.exit(failures.length ? 1 : 0);
