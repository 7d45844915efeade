import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { renderBox } from '../testing/renderBox';
import { DialogFoot } from './DialogFoot';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const at = renderBox();

describe('dialog foot', () => {
  // Which button is pressed, whether the foot has its own confirm handler, and what follows.
  it.each([
    ['确认', false, { submits: 1, confirms: 0, cancels: 0 }],
    ['确认', true, { submits: 0, confirms: 1, cancels: 0 }],
    ['取消', false, { submits: 0, confirms: 0, cancels: 1 }],
    ['取消', true, { submits: 0, confirms: 0, cancels: 1 }],
  ])('pressing %s with a confirm handler: %s', (label, handled, expected) => {
    const onSubmit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    act(() =>
      at.root.render(
        <form onSubmit={onSubmit}>
          <DialogFoot onCancel={onCancel} onConfirm={handled ? onConfirm : undefined}>
            <button type="button">恢复默认</button>
          </DialogFoot>
        </form>,
      ),
    );
    const buttons = [...at.box.querySelectorAll('button')];
    expect(buttons.map((b) => b.textContent)).toEqual(['恢复默认', '取消', '确认']);
    act(() => buttons.find((b) => b.textContent === label)!.click());
    expect({ submits: onSubmit.mock.calls.length, confirms: onConfirm.mock.calls.length, cancels: onCancel.mock.calls.length }).toEqual(expected);
  });

  it('shows its own confirm label and disables each button on its own', () => {
    act(() => at.root.render(<DialogFoot onCancel={() => {}} confirm="保存" confirmDisabled cancelDisabled={false} />));
    const [cancel, confirm] = at.box.querySelectorAll('button');
    expect([cancel.textContent, cancel.disabled, confirm.textContent, confirm.disabled]).toEqual(['取消', false, '保存', true]);
  });
});
