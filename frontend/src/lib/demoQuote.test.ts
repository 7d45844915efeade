import { describe, expect, it } from 'vitest';
import type { QuoteSnapshot } from '../types';
import { referencePrice } from './demoQuote';

const quote = (last_price: number, demo?: boolean) => ({ last_price, ...(demo === undefined ? {} : { demo }) }) as QuoteSnapshot;

describe('the price a distance is measured against', () => {
  it.each([
    ['a live quote beside real bars', quote(1300), 'cache', 1257.12, 1300],
    ['a demo quote beside real bars', quote(2068.83, true), 'cache', 1257.12, 1257.12],
    ['a demo quote beside demo bars', quote(2068.83, true), 'demo', 2000, 2068.83],
    ['a demo quote and no bars', quote(2068.83, true), 'tickflow', null, 2068.83],
    ['no quote', undefined, 'tickflow', 12, 12],
    ['an unusable quote', quote(0), 'tickflow', 12, 12],
    ['nothing', undefined, 'demo', null, null],
  ])('%s', (_name, q, source, close, expected) => {
    expect(referencePrice(q, source, close)).toBe(expected);
  });
});
