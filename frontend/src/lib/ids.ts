// Identifiers made by the page: a prefix, the epoch milliseconds, "_" and random base-36
// characters.

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

export function randomBase36(count: number, random: () => number = Math.random): string {
  let out = '';
  for (let i = 0; i < count; i++) out += BASE36[Math.min(35, Math.floor(random() * 36))];
  return out;
}

type IdPrefix = 'drw_' | 'pine_' | 'ov_' | 'alt_' | 'lay_';

export function makeId(prefix: IdPrefix, now = Date.now(), random: () => number = Math.random): string {
  return `${prefix}${now}_${randomBase36(prefix === 'drw_' ? 6 : 4, random)}`;
}

export function indicatorInstanceId(kind: string, now = Date.now()): string {
  return `ind_${kind}_${now}`;
}
