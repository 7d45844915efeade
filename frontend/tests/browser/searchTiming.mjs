// The symbol search timing shared by the timing tools of the page and of the binary: each
// query typed into an empty field of the open search dialog, from its last keystroke to
// the first frame painted after the list shows that query's answer.

export const SEARCH_QUERIES = ['6', '600', '300750', '00700', 'AAPL', '宁德', '茅台', 'HOLD', '8300', '51'];

// "median …, p90 …, max … (n=…)" of a list of milliseconds.
export function timingStats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${s.at(-1).toFixed(1)} ms (n=${s.length})`;
}

// Milliseconds of each query of `rounds` passes over `queries`.
export async function timeSearch(page, rounds, queries = SEARCH_QUERIES) {
  const field = page.getByLabel('搜索标的');
  const times = [];
  for (let r = 0; r < rounds; r++) {
    for (const q of queries) {
      await field.fill('');
      await page.locator('[data-testid="search-results"][data-query=""]').waitFor();
      await page.evaluate((query) => {
        const list = document.querySelector('[data-testid="search-results"]');
        window.__bench = new Promise((done) => {
          let last = 0;
          const onKey = () => void (last = performance.now());
          // Each typed character (also one an input method commits) is an input event.
          document.addEventListener('input', onKey, true);
          const seen = new MutationObserver(() => {
            if (list.dataset.query !== query || last === 0) return;
            seen.disconnect();
            document.removeEventListener('input', onKey, true);
            requestAnimationFrame(() => setTimeout(() => done(performance.now() - last), 0));
          });
          seen.observe(list, { attributes: true, attributeFilter: ['data-query'] });
        });
      }, q);
      await field.pressSequentially(q, { delay: 20 });
      times.push(await page.evaluate(() => window.__bench));
    }
  }
  return times;
}
