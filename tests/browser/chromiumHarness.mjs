// What both browser suites share: headless Chromium (/usr/bin/chromium, never downloaded)
// launched the same way, the guards a page runs under and the polling helper. Each suite
// passes its own playwright-core `chromium`, so this module imports no package.
import assert from 'node:assert/strict';

export const CHROMIUM_FLAGS = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchChromium(chromium) {
  const args = process.getuid?.() === 0 ? [...CHROMIUM_FLAGS, '--no-sandbox'] : CHROMIUM_FLAGS;
  return chromium.launch({ executablePath: '/usr/bin/chromium', args });
}

// Collects what the page does wrong: throwing, logging an error, breaking its
// content-security policy or reaching anything but `origin` (such requests are aborted).
// `checkPage` fails the test when anything was collected.
export async function guardPage(page, origin) {
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url.startsWith('data:')) return route.continue();
    problems.push(`outside request: ${url}`);
    return route.abort();
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`csp violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  return problems;
}

export function checkPage(problems) {
  assert.deepEqual(problems, [], 'the page reported problems');
}

// Polls a condition until it holds and answers its value; the limit only stops a hang, it
// measures nothing.
export async function until(what, check, limitMs = 30000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
