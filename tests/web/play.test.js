// The browser build played in headless Chromium on loopback, by touch as a player would: the
// garage (intro, racing name typed on the page's keyboard, START RACE), track select, the loading
// screen, a one-lap race (steering and gas held at once), the finish panel, back to the garage;
// on the way the page is hidden (the race pauses) and the WebGL context is taken away and given
// back (the same picture); then a reload finds what was stored, and a pad steers. The profile goes to the online
// database (kotamoto-server of the desktop build, another origin) through the page's fetch.
// Any console error fails it.
//
//   node --test tests/web/        (after make web and make build; screenshots go to shots/ or
//                                  $KM_SHOTS)
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const repo = path.resolve(__dirname, '..', '..');
const webDir = process.env.KM_WEB_DIR || path.join(repo, 'build-web');
const serverBin = process.env.KM_SERVER_BIN || path.join(repo, 'build', 'kotamoto-server');
const shots = process.env.KM_SHOTS || path.join(repo, 'shots');
// WebGL 2 in a headless browser without a GPU: Chromium's software rasteriser.
const chromiumArgs = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                      '--autoplay-policy=no-user-gesture-required'];

let server, address, database, databaseAddress, browser, context, page, cdp;
const problems = [];

function serve() {
  return new Promise((resolve, reject) => {
    server = spawn('python3', [path.join(repo, 'scripts', 'serve-web'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.on('error', reject);
    server.stdout.once('data', (d) => resolve(d.toString().trim()));
  });
}

// The online database on a free loopback port, its records in a fresh folder.
async function startDatabase() {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'kotamoto-web-db-'));
  const portFile = path.join(dir, 'port');
  database = spawn(serverBin, ['--port', '0', '--port-file', portFile, '--db', path.join(dir, 'records.db')],
                   { stdio: 'ignore', env: { ...process.env, KOTAMOTO_ADS_DB: path.join(dir, 'ads.db') } });
  for (let i = 0; i < 100 && !fs.existsSync(portFile); ++i) await new Promise((ok) => setTimeout(ok, 100));
  return `http://127.0.0.1:${fs.readFileSync(portFile, 'utf8').trim()}`;
}

async function probe(...names) {
  return JSON.parse(await page.evaluate((n) => Module.ccall('km_probe', 'string', ['string'], [n]), names.join(',')));
}

// Waits until `check(probe)` holds, asking a few times a second.
async function until(what, names, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < end) {
    last = await probe(...names);
    if (check(last)) return last;
    await page.waitForTimeout(250);
  }
  throw new Error(`waited ${seconds} s for ${what}; the game says ${JSON.stringify(last)}`);
}

async function shot(name) {
  const file = path.join(shots, `web-${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// Fingers on the screen through the browser's own touch input, several at once.
const fingers = new Map();
async function touch(type) {
  const touchPoints = [...fingers.entries()].map(([id, [x, y]]) => ({ id, x, y }));
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
}
async function fingerDown(id, at) { fingers.set(id, at); await touch('touchStart'); }
async function fingerUp(id) { fingers.delete(id); await touch('touchEnd'); }
async function tap(p, name) {
  const at = p.nodes[name];
  assert.ok(at, `no "${name}" on the screen: ${JSON.stringify(p)}`);
  await fingerDown(1, at);
  await page.waitForTimeout(80);
  await fingerUp(1);
}
// Taps `name` once it is on the screen, and again while `done` does not follow: a tap that lands
// while a screen still fades in is one a player would repeat too.
async function tapUntil(name, done, seconds = 60) {
  await until(`"${name}" on the screen`, [name], (q) => q.nodes[name], seconds);
  for (let attempt = 0; attempt < 8; ++attempt) {
    await page.waitForTimeout(700);  // the screen's opening animation settles first
    const p = await probe(name);
    if (await done(p)) return p;
    if (p.nodes[name]) await tap(p, name);
    for (let i = 0; i < 12; ++i) {
      await page.waitForTimeout(250);
      const after = await probe(name);
      if (await done(after)) return after;
    }
  }
  throw new Error(`tapping "${name}" led nowhere: ${JSON.stringify(await probe(name))}`);
}

// How alike two screenshots are: the share of pixels whose colour moved by more than a little.
async function changedShare(a, b) {
  const blank = await context.newPage();
  const share = await blank.evaluate(async ([x, y]) => {
    const load = (src) => new Promise((ok) => { const i = new Image(); i.onload = () => ok(i); i.src = src; });
    const [ia, ib] = await Promise.all([load(x), load(y)]);
    const read = (img) => {
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const pa = read(ia), pb = read(ib);
    let changed = 0;
    for (let i = 0; i < pa.length; i += 4)
      if (Math.abs(pa[i] - pb[i]) + Math.abs(pa[i + 1] - pb[i + 1]) + Math.abs(pa[i + 2] - pb[i + 2]) > 60) ++changed;
    return changed / (pa.length / 4);
  }, [a, b].map((f) => 'data:image/png;base64,' + fs.readFileSync(f).toString('base64')));
  await blank.close();
  return share;
}

async function hidePage(hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

async function openPage(url) {
  page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  cdp = await context.newCDPSession(page);
  await page.goto(url);
  await page.waitForFunction(() => window.kmRunning, null, { timeout: 120000 });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, 'kotamoto.wasm')), `no web build in ${webDir}: run make web`);
  fs.mkdirSync(shots, { recursive: true });
  assert.ok(fs.existsSync(serverBin), `no ${serverBin}: run make build`);
  address = await serve();
  databaseAddress = await startDatabase();
  browser = await chromium.launch({ executablePath: process.env.KM_CHROMIUM || '/usr/bin/chromium', args: chromiumArgs });
  context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (database) database.kill();
});

test('garage, track select, a race by touch, the finish, and what a reload finds', { timeout: 600000 }, async () => {
  await openPage(`${address}?laps=1&autopilot&seed=3&db=${encodeURIComponent(databaseAddress)}`);

  // The first garage visit: the intro, then the racing name on the phone's keyboard.
  await until('the garage', ['GoButton'], (p) => p.nodes.GoButton, 120);
  await page.waitForTimeout(1000);
  await shot('garage');
  await tapUntil('GoButton', (p) => !p.nodes.GoButton);
  await tapUntil('Btn_ConsentNo', (p) => !p.nodes.Btn_ConsentNo);
  const keyboardUp = () => page.evaluate(() => document.activeElement && document.activeElement.id === 'keyboard');
  await tapUntil('Input', keyboardUp);
  await page.keyboard.type('Riderx');
  await page.waitForTimeout(300);
  await page.keyboard.press('Backspace');  // the editing keys reach the field as keys
  await page.waitForTimeout(500);
  await tapUntil('SaveButton', (p) => !p.nodes.SaveButton);
  assert.ok(await page.evaluate(() => document.activeElement.id !== 'keyboard'), 'the keyboard stays up after SAVE');

  // The profile reached the online database through the browser.
  let users = {};
  for (let i = 0; i < 40 && !Object.values(users || {}).some((u) => u.name === 'Rider'); ++i) {
    await page.waitForTimeout(250);
    users = await (await fetch(`${databaseAddress}/users.json`)).json();
  }
  assert.ok(Object.values(users || {}).some((u) => u.name === 'Rider' && u.named === true), `the server holds ${JSON.stringify(users)}`);

  await tapUntil('Btn_Start', (p) => p.scene === 'TrackSelect');
  await until('track select', ['Card_1'], (p) => p.nodes.Card_1);
  await page.waitForTimeout(1500);
  const select = await shot('trackselect');

  // The WebGL context taken away and given back: the same screen comes back.
  await page.evaluate(() => { window.kmLoseContext = Module.canvas.getContext('webgl2').getExtension('WEBGL_lose_context'); window.kmLoseContext.loseContext(); });
  await page.waitForFunction(() => window.kmLines.includes('page: the WebGL context is lost'));
  await page.waitForTimeout(500);
  await page.evaluate(() => window.kmLoseContext.restoreContext());
  await page.waitForFunction(() => window.kmLines.includes('page: the WebGL context is back'));
  await page.waitForTimeout(1500);
  const restored = await shot('trackselect-restored');
  const share = await changedShare(select, restored);
  assert.ok(share < 0.02, `${(share * 100).toFixed(1)} % of the screen changed across the context loss`);

  await tapUntil('Card_1', (p) => p.scene !== 'TrackSelect');
  await shot('loading');
  await until('the race to start', [], (p) => p.race && p.race.started, 180);

  // Two thumbs at once: steer left and gas.
  const pads = await probe('Btn_TurnLeft', 'Btn_Gas');
  await fingerDown(2, pads.nodes.Btn_Gas);
  await fingerDown(3, pads.nodes.Btn_TurnLeft);
  const held = await until('both buttons held', [], (p) => p.buttons.steer < 0 && p.buttons.throttle > 0, 5);
  assert.ok(held.buttons.steer < 0 && held.buttons.throttle > 0);
  await fingerUp(3);
  await fingerUp(2);
  await until('the buttons released', [], (p) => p.buttons.steer === 0 && p.buttons.throttle === 0, 5);
  await page.waitForTimeout(3000);
  await shot('race');

  // Hidden, the page pauses the race and saves; shown again, RESUME by touch.
  const saved = await page.evaluate(() => window.kmSaved || 0);
  await hidePage(true);
  await page.waitForFunction((n) => (window.kmSaved || 0) > n, saved);
  await hidePage(false);
  await tapUntil('Btn_PauseResume', (p) => !p.nodes.Btn_PauseResume, 10);

  const finish = await until('the finish panel', ['GarageButton'], (p) => p.race && p.race.finished && p.nodes.GarageButton, 400);
  // The advert after the race: its cross, once it shows; then the finish panel it covered.
  const advert = await until('the advert after the race', [], (p) => p.ad && p.ad.close, 60);
  await shot('advert');
  for (let i = 0; i < 8 && (await probe()).ad; ++i) {
    const p = await probe();
    if (p.ad.close) { await fingerDown(1, p.ad.close); await fingerUp(1); }
    await page.waitForTimeout(1500);
  }
  await page.waitForTimeout(1000);
  await shot('finish');
  const home = await tapUntil('GarageButton', (p) => p.scene === 'Garage');
  await page.waitForFunction(() => (window.kmSaved || 0) > 0);
  await page.waitForTimeout(1500);  // the last save reaches the page's store

  // A reload: the name was answered (no prompt), the progress is the same.
  await page.close();
  await openPage(`${address}?seed=3&db=${encodeURIComponent(databaseAddress)}`);
  await until('the garage', ['GoButton'], (p) => p.nodes.GoButton, 120);
  await tapUntil('GoButton', (p) => !p.nodes.GoButton);
  await page.waitForTimeout(3000);
  const again = await probe('NamePromptCanvas', 'Btn_ConsentNo', 'Btn_Start');
  assert.ok(again.nodes.Btn_Start && !again.nodes.NamePromptCanvas && !again.nodes.Btn_ConsentNo,
            `after the reload: ${JSON.stringify(again)}`);
  assert.strictEqual(again.unlocked, home.unlocked, 'the unlocked tracks after the reload');
  assert.ok(home.races >= 1 && again.races === home.races, `races started: ${home.races}, after the reload ${again.races}`);
  await shot('garage-reloaded');

  // A pad through the browser's gamepad API: a standard-mapping pad plugged in, then its stick
  // pushed left (its state is read again when its time stamp moves, as a real pad's does).
  await page.evaluate(() => {
    const pad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                  get timestamp() { return performance.now(); }, axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    window.kmPad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
    const connected = new Event('gamepadconnected');
    connected.gamepad = pad;
    window.dispatchEvent(connected);
  });
  await page.waitForFunction(() => window.kmLines.some((l) => l.startsWith('pad: ')));
  await page.evaluate(() => { window.kmPad.axes[0] = -1; });
  await until('the pad\'s stick', [], (p) => p.axes.horizontal < -0.5, 10);
  console.log(`finished the race with ${finish.unlocked} track(s) unlocked; after the reload ${again.unlocked}`);

  assert.deepStrictEqual(problems, []);
});

test('a phone held upright is asked to turn; held sideways the game fills the screen', { timeout: 120000 }, async () => {
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const upright = await phone.newPage();
  upright.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await upright.goto(address);
  await upright.waitForFunction(() => window.kmRunning, null, { timeout: 120000 });
  const shown = () => upright.evaluate(() => getComputedStyle(document.getElementById('rotate')).display !== 'none');
  assert.ok(await shown(), 'no request to turn the phone');
  await upright.screenshot({ path: path.join(shots, 'web-phone-upright.png') });
  await upright.setViewportSize({ width: 844, height: 390 });
  await upright.waitForTimeout(1500);
  assert.ok(!(await shown()), 'the request to turn stays up in landscape');
  const canvas = await upright.evaluate(() => [Module.canvas.clientWidth, Module.canvas.clientHeight]);
  assert.deepStrictEqual(canvas, [844, 390]);
  await upright.screenshot({ path: path.join(shots, 'web-phone-landscape.png') });
  await phone.close();
  assert.deepStrictEqual(problems, []);
});
