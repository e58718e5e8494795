// The print preview page in a real headless Chromium, served by the developer tool print_serve
// on a design of three colour blocks. Run by CTest:
//     node test_print_page.mjs PRINT_SERVE DESIGN.svg [SCREENSHOT.png]
// Chromium and node come from the system packages that the bootstrap installs; a missing one
// fails the test.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, 'package.json'));
const { chromium } = require('playwright-core');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'];

const [tool, design, screenshot] = process.argv.slice(2);
assert.ok(tool && design, 'usage: test_print_page.mjs PRINT_SERVE DESIGN.svg [SCREENSHOT.png]');
assert.ok(existsSync(CHROMIUM), `${CHROMIUM} is missing: the bootstrap installs the package chromium`);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let passed = 0;
let failed = 0;

async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}

// Starts the tool on the design with a home of its own; resolves with its URL.
function serve(home) {
  const child = spawn(tool, [design], {
    env: { ...process.env, HOME: home, ASAN_OPTIONS: 'detect_leaks=0' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const run = { child, stdout: '', stderr: '', exited: null };
  child.stdout.on('data', (d) => { run.stdout += d; });
  run.ended = new Promise((resolve) => child.on('exit', (code) => { run.exited = code; resolve(code); }));
  run.url = new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      run.stderr += d;
      const found = run.stderr.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) resolve(found[0]);
    });
    run.ended.then(() => reject(new Error(`print_serve ended (${run.exited}): ${run.stderr}`)));
    setTimeout(() => reject(new Error(`no URL after 120 s: ${run.stderr}`)), 120000);
  });
  return run;
}

async function alive(url) {
  try {
    return (await fetch(url + 'ping')).ok;
  } catch {
    return false;
  }
}

const home = mkdtempSync(join(tmpdir(), 'korvanell-print-page-'));
const run = serve(home);
let browser;
try {
  const url = await run.url;
  browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS, headless: true });
  const page = await browser.newPage({ viewport: { width: 1100, height: 1400 } });
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(String(error)));
  // The print dialog is a stub that stays open for 4 s, longer than the server's idle limit;
  // the page's own requests are logged around it.
  await page.addInitScript(() => {
    window.__log = [];
    const originalFetch = window.fetch.bind(window);
    window.fetch = (resource, options) => {
      window.__log.push(String(resource));
      return originalFetch(resource, options);
    };
    window.print = () => {
      window.__log.push('print');
      const end = Date.now() + 4000;
      while (Date.now() < end) { /* the dialog is open */ }
    };
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => Array.from(document.querySelectorAll('img.plain')).every((img) => img.complete && img.naturalWidth > 0));

  await check('one section per colour block, each with its picture and thread', async () => {
    assert.equal(await page.locator('section.color-block').count(), 3);
    assert.equal(await page.locator('section.color-block .swatch').count(), 3);
    const sizes = await page.$$eval('img.plain', (imgs) => imgs.map((img) => img.naturalWidth));
    assert.equal(sizes.length, 4);
    assert.ok(sizes.every((w) => w > 0), `pictures: ${sizes}`);
  });

  await check('operator fields are stored in the document', async () => {
    await page.click('[data-setting="operator"]');
    await page.keyboard.type('Ann');
    await page.click('h2');
    await page.waitForFunction(async () => (await (await fetch('/settings/operator')).json()) === 'Ann');
  });

  await check('the realistic view shows the server\'s pictures', async () => {
    const ticked = Date.now();
    await page.check('#realistic');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('img.realistic')).every((img) => img.complete && img.naturalWidth > 0));
    // Painting a page of pictures, not running a filter per stitch: well within seconds even
    // on a loaded machine and a sanitized server.
    await page.screenshot();
    const took = Date.now() - ticked;
    assert.ok(took < 15000, `the realistic pictures took ${took} ms`);
    assert.equal(await page.locator('img.realistic').first().isVisible(), true);
    await page.uncheck('#realistic');
  });

  await check('the realistic pictures are images for print, drawn on the plain pictures\' frame', async () => {
    const sources = await page.$$eval('img.realistic', (imgs) => imgs.map((img) => img.getAttribute('src')));
    assert.equal(sources.length, 4);
    for (const source of sources) {
      const response = await fetch(new URL(source, url));
      assert.equal(response.headers.get('content-type'), 'image/png', source);
      const bytes = Buffer.from(await response.arrayBuffer());
      assert.equal(bytes.subarray(1, 4).toString(), 'PNG', source);
    }
    const sizes = await page.$$eval('figure.preview', (figures) => figures.map((figure) => {
      const plain = figure.querySelector('img.plain');
      const realistic = figure.querySelector('img.realistic');
      // The share of the realistic picture's pixels that are drawn on.
      const canvas = document.createElement('canvas');
      canvas.width = realistic.naturalWidth;
      canvas.height = realistic.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(realistic, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let drawn = 0;
      for (let i = 3; i < pixels.length; i += 4) drawn += pixels[i] > 0;
      return { plain: [plain.naturalWidth, plain.naturalHeight], realistic: [realistic.naturalWidth, realistic.naturalHeight],
        drawn: drawn / (pixels.length / 4) };
    }));
    for (const size of sizes) {
      const [pw, ph] = size.plain;
      const [rw, rh] = size.realistic;
      assert.ok(rw >= 4 * pw, JSON.stringify(size));
      assert.ok(Math.abs(rw / rh - pw / ph) < 0.01, JSON.stringify(size));
      assert.ok(size.drawn > 0.001 && size.drawn < 0.5, JSON.stringify(size));
    }
  });

  await check('a palette choice shows the new thread names', async () => {
    const before = await page.$$eval('.thread-name', (names) => names.map((n) => n.textContent));
    const choice = await page.$eval('#palette', (select) =>
      Array.from(select.options).map((o) => o.value).filter((v) => v && v !== select.value)[0]);
    await page.selectOption('#palette', choice);
    await page.waitForFunction((old) => {
      const now = Array.from(document.querySelectorAll('.thread-name')).map((n) => n.textContent);
      return now.join('|') !== old.join('|') && now.every((n) => n.length > 0);
    }, before);
    const threads = await (await fetch(url + 'threads')).json();
    const shown = await page.$$eval('.thread-name', (names) => names.map((n) => n.textContent));
    assert.deepEqual(shown, threads.map((t) => t.name));
  });

  await check('the server stays up while the page is open', async () => {
    // Five of the page's pings, a second apart: longer than the server's idle limit.
    const pings = () => page.evaluate(() => window.__log.filter((u) => u === '/ping').length);
    const before = await pings();
    await page.waitForFunction((n) => window.__log.filter((u) => u === '/ping').length >= n, before + 5,
      { timeout: 120000 });
    assert.ok(await alive(url));
  });

  await check('printing is bracketed by the printing routes and outlasts the idle limit', async () => {
    await page.click('#print-button');
    await page.waitForFunction(() => window.__log.includes('/printing/end'));
    const log = await page.evaluate(() => window.__log.filter((u) => u !== '/ping'));
    const start = log.indexOf('/printing/start');
    const print = log.indexOf('print');
    const end = log.indexOf('/printing/end');
    assert.ok(start >= 0 && start < print && print < end, JSON.stringify(log));
    assert.ok(await alive(url));
  });

  await check('a script in the drawing never runs', async () => {
    assert.equal(await (await fetch(url + 'settings/pwned')).json(), null);
  });

  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  await check('no console errors', async () => {
    assert.deepEqual(problems, []);
  });

  await check('closing the page stops the server and the document keeps the settings', async () => {
    await page.close({ runBeforeUnload: true });
    const code = await Promise.race([run.ended, sleep(30000).then(() => 'still running')]);
    assert.equal(code, 0, run.stderr);
    assert.match(run.stdout, /<korvanell:operator>"Ann"<\/korvanell:operator>/);
    assert.doesNotMatch(run.stdout, /<korvanell:pwned/);
  });
} catch (error) {
  failed++;
  console.log(`not ok - ${error.stack}`);
} finally {
  if (browser) await browser.close();
  if (run.exited === null) run.child.kill();
  rmSync(home, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
