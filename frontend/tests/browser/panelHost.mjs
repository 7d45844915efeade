// Record commands of the back end kept in memory, for the panel tests: the watchlist, alerts,
// positions and notes answer what was saved, positions refuse a cost that is not above 0 as
// the back end does, and quotes and fundamentals come from fixtures.
import { readFileSync } from 'node:fs';

export const fixture = (name) => JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8'));

const item = (w) => ({ thscode: w.thscode, ticker: w.ticker, name: w.name, exchange: w.exchange, asset_type: w.asset_type });

export function withRecords(host, { watchlist = fixture('watchlist.json'), quotes = fixture('quotes.json') } = {}) {
  const db = { watchlist: watchlist.map(item), alerts: [], positions: new Map(), notes: new Map() };
  host.db = db;
  host.on('get_watchlist', () => db.watchlist);
  host.on('save_watchlist', (a) => {
    const codes = a.items.map((w) => w.thscode);
    if (new Set(codes).size !== codes.length) throw 'UNIQUE constraint failed: watchlist.thscode';
    db.watchlist = a.items.map(item);
    return db.watchlist;
  });
  host.on('get_alerts', () => [...db.alerts].sort((x, y) => y.created_at - x.created_at));
  host.on('upsert_alert', (a) => {
    const at = db.alerts.findIndex((x) => x.id === a.alert.id);
    if (at >= 0) db.alerts[at] = { ...a.alert, created_at: db.alerts[at].created_at };
    else db.alerts.push(a.alert);
    return null;
  });
  host.on('delete_alert', (a) => void (db.alerts = db.alerts.filter((x) => x.id !== a.id)));
  host.on('get_positions', () => [...db.positions.values()]);
  host.on('upsert_position', (a) => {
    if (!(a.position.cost_price > 0)) throw '持仓成本价必须大于 0';
    db.positions.set(a.position.symbol, a.position);
    return null;
  });
  host.on('delete_position', (a) => void db.positions.delete(a.symbol));
  host.on('get_symbol_note', (a) => db.notes.get(a.symbol) ?? null);
  host.on('save_symbol_note', (a) => void db.notes.set(a.note.symbol, a.note));
  host.on('poll_snapshots_now', () => quotes);
  host.on('get_fundamental_overview', (a) => ({ ...fixture('fundamentals.json'), thscode: a.thscode }));
  return db;
}
