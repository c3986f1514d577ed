// The browser build beside the desktop build, on this machine (make bench-web):
//   - download: what a player's browser fetches (page, program, packed assets), as it is and
//     compressed the way a web server sends it (gzip, brotli);
//   - time to the garage: from the page's navigation (the process's start) to the garage's first
//     frame;
//   - a race's frame rate at 1280 × 720: headless Chromium drawing through its software WebGL,
//     and the desktop build's window under Xvfb drawing through Mesa's software GL.
// Each figure is taken RUNS times, alternating the two builds, and printed as min / median / max.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require(require.resolve('playwright-core', { paths: [path.join(__dirname, '..', '..', 'tests', 'web')] }));

const repo = path.resolve(__dirname, '..', '..');
const webDir = process.env.KM_WEB_DIR || path.join(repo, 'build-web');
const desktopBin = path.join(repo, 'build', 'kotamoto');
const runs = parseInt(process.env.RUNS || '3', 10);
const raceSeconds = parseInt(process.env.RACE_SECONDS || '20', 10);
const chromiumArgs = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];

function spread(values) {
  const s = [...values].sort((a, b) => a - b);
  const f = (v) => v.toFixed(1);
  return `${f(s[0])} / ${f(s[Math.floor(s.length / 2)])} / ${f(s[s.length - 1])}`;
}

function downloadSizes() {
  const files = ['index.html', 'kotamoto.js', 'kotamoto.worker.js', 'kotamoto.wasm', 'kotamoto.data'];
  let raw = 0, gz = 0, br = 0;
  console.log('download (bytes)            as is       gzip -9     brotli');
  for (const f of files) {
    const data = fs.readFileSync(path.join(webDir, f));
    const g = zlib.gzipSync(data, { level: 9 }).length;
    const b = zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    raw += data.length; gz += g; br += b;
    console.log(`  ${f.padEnd(22)} ${String(data.length).padStart(10)} ${String(g).padStart(11)} ${String(b).padStart(10)}`);
  }
  const mb = (n) => (n / 1048576).toFixed(2) + ' MiB';
  console.log(`  ${'all'.padEnd(22)} ${mb(raw).padStart(10)} ${mb(gz).padStart(11)} ${mb(br).padStart(10)}`);
}

function serve() {
  return new Promise((resolve) => {
    const server = spawn('python3', [path.join(repo, 'scripts', 'serve-web'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.once('data', (d) => resolve({ server, address: d.toString().trim() }));
  });
}

async function browserGarage(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(address);
  // The first animation frame after the garage opened is its first drawn frame.
  await page.waitForFunction(() => window.kmLines && window.kmLines.some((l) => l.startsWith('running "Garage"')),
                             null, { polling: 'raf', timeout: 180000 });
  const ms = await page.evaluate(() => performance.now());
  await context.close();
  return ms / 1000;
}

async function browserRace(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${address}?scene=GamePlay1&autopilot&seed=3`);
  await page.waitForFunction(() => window.kmRunning, null, { timeout: 180000 });
  await page.waitForFunction(() => JSON.parse(Module.ccall('km_probe', 'string', ['string'], [''])).race?.started,
                             null, { polling: 500, timeout: 180000 });
  const fps = await page.evaluate((seconds) => new Promise((done) => {
    let frames = 0;
    const start = performance.now();
    const count = (now) => {
      ++frames;
      if (now - start < seconds * 1000) requestAnimationFrame(count);
      else done(frames / ((now - start) / 1000));
    };
    requestAnimationFrame(count);
  }), raceSeconds);
  await context.close();
  return fps;
}

// The desktop window (under Xvfb: make bench-web runs this inside xvfb-run), paced as it would be
// on a screen. Its report says how many frames it drew and, on the machine's monotonic clock that
// this process shares, when its first frame was done.
function desktopRun(args) {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY for the desktop window: run under xvfb-run (make bench-web)');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kotamoto-bench-web-'));
  const report = path.join(dir, 'report.json');
  const started = Number(process.hrtime.bigint()) / 1e9;
  const r = spawnSync(desktopBin, ['--size', '1280x720', '--data-dir', dir, '--report', report, ...args],
                      { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`the desktop build failed: ${r.stderr}`);
  const result = JSON.parse(fs.readFileSync(report, 'utf8'));
  fs.rmSync(dir, { recursive: true, force: true });
  return { ...result, startUpSeconds: result.firstFrameSteadyClock - started };
}

async function main() {
  if (!fs.existsSync(path.join(webDir, 'kotamoto.wasm'))) throw new Error(`no web build in ${webDir}: run make web`);
  console.log(`machine: ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}; ${runs} runs each`);
  downloadSizes();
  const { server, address } = await serve();
  const browser = await chromium.launch({ executablePath: process.env.KM_CHROMIUM || '/usr/bin/chromium', args: chromiumArgs });
  const garage = { web: [], desktop: [] }, race = { web: [], desktop: [], desktopCapacity: [] };
  for (let i = 0; i < runs; ++i) {
    garage.web.push(await browserGarage(browser, address));
    garage.desktop.push(desktopRun(['--frames', '2']).startUpSeconds);
    race.web.push(await browserRace(browser, address));
    const d = desktopRun(['--scene', 'GamePlay1', '--autopilot', '--seed', '3', '--seconds', String(raceSeconds + 10)]);
    race.desktop.push(d.framesDrawn / d.wallSeconds);
    race.desktopCapacity.push(d.frameTimes.medianFps);
  }
  await browser.close();
  server.kill();
  console.log('time to the garage (s)       min / median / max');
  console.log(`  browser (page load)        ${spread(garage.web)}`);
  console.log(`  desktop (process start)    ${spread(garage.desktop)}`);
  console.log(`race at 1280 x 720 (fps)     min / median / max`);
  console.log(`  browser, frames shown      ${spread(race.web)}   (headless Chromium, software WebGL 2)`);
  console.log(`  desktop, frames shown      ${spread(race.desktop)}   (window under Xvfb, Mesa software GL, paced to 60)`);
  console.log(`  desktop, unpaced capacity  ${spread(race.desktopCapacity)}   (1 / median working time of a frame)`);
}

main().catch((e) => { console.error(e); process.exit(1); });
