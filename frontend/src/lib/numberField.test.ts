import { describe, expect, it } from 'vitest';
import { numberFieldProblem } from './numberField';

describe('numberFieldProblem', () => {
  const threshold = { label: '警报阈值', required: true, step: 0.01 };
  const quantity = { label: '持仓股数', step: 1, min: 0 };
  it.each([
    ['12.34', threshold, false, null],
    ['-3', threshold, false, null],
    ['0.07', threshold, false, null],
    ['', threshold, false, '请输入警报阈值'],
    ['  ', threshold, false, '请输入警报阈值'],
    ['12.345', threshold, false, '警报阈值须为 0.01 的整数倍'],
    ['', threshold, true, '警报阈值必须是数字'],
    ['1e400', threshold, false, '警报阈值必须是数字'],
    ['', quantity, false, null],
    ['1000', quantity, false, null],
    ['1.5', quantity, false, '持仓股数必须是整数'],
    ['-1', quantity, false, '持仓股数不能小于 0'],
  ])('%j', (text, rule, bad, expected) => {
    expect(numberFieldProblem(text, rule, bad)).toBe(expected);
  });
});
