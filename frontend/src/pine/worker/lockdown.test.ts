// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { BLOCKED_GLOBALS, lockDown } from './lockdown';

describe('worker lockdown', () => {
  it('removes network and worker APIs from the scope and its prototypes', () => {
    class Base {}
    for (const name of BLOCKED_GLOBALS) (Base.prototype as Record<string, unknown>)[name] = () => 'reached';
    const scope = Object.create(Base.prototype) as Record<string, unknown>;
    scope.fetch = () => 'own';
    scope.console = { log: () => 'kept' };
    expect(lockDown(scope)).toEqual([]);
    for (const name of BLOCKED_GLOBALS) {
      expect(scope[name]).toBeUndefined();
      expect((Base.prototype as Record<string, unknown>)[name]).toBeUndefined();
    }
    expect(() => {
      scope.fetch = () => 'again';
    }).toThrow();
    expect(typeof (scope.console as { log: unknown }).log).toBe('function');
  });
});
