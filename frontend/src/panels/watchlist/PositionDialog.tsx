import { useState } from 'react';
import { numberFieldProblem } from '../../lib/numberField';
import type { PositionRecord, WatchlistItem } from '../../types';
import { DialogFoot } from '../../ui/DialogFoot';

const COST_RULE = { label: '持仓成本价', required: true, step: 0.001 };
const QUANTITY_RULE = { label: '持仓股数', step: 1, min: 0 };

export interface PositionDialogProps {
  item: WatchlistItem;
  position: PositionRecord | undefined;
  lastPrice: number | undefined;
  onSave(input: { cost_price: number; quantity: number; note: string }): void;
  onClear(): void;
  onClose(): void;
}

const initialCost = (p: PositionRecord | undefined, last: number | undefined) =>
  p ? String(p.cost_price) : typeof last === 'number' && Number.isFinite(last) ? last.toFixed(2) : '';

// The local cost, quantity and remark of one holding.
export function PositionDialog({ item, position, lastPrice, onSave, onClear, onClose }: PositionDialogProps) {
  const [cost, setCost] = useState(() => initialCost(position, lastPrice));
  const [quantity, setQuantity] = useState(() => (position && position.quantity > 0 ? String(position.quantity) : ''));
  const [note, setNote] = useState(() => position?.note ?? '');
  const [problems, setProblems] = useState<{ cost: string | null; quantity: string | null }>({
    cost: null,
    quantity: null,
  });
  const save = (form: HTMLFormElement) => {
    const field = (name: string) => form.elements.namedItem(name) as HTMLInputElement | null;
    const found = {
      cost: numberFieldProblem(cost, COST_RULE, field('cost')?.validity?.badInput ?? false) ?? (Number(cost) > 0 ? null : '持仓成本价必须大于 0'),
      quantity: numberFieldProblem(quantity, QUANTITY_RULE, field('quantity')?.validity?.badInput ?? false),
    };
    setProblems(found);
    if (found.cost || found.quantity) {
      field(found.cost ? 'cost' : 'quantity')?.focus();
      return;
    }
    const price = Number(cost);
    if (cost.trim() === '' || !Number.isFinite(price) || price <= 0) return;
    const qty = Number(quantity);
    onSave({ cost_price: price, quantity: quantity.trim() !== '' && Number.isFinite(qty) && qty > 0 ? qty : 0, note });
    onClose();
  };
  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <form
        className="modal position-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="本地持仓成本"
        data-testid="position-dialog"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          save(e.currentTarget);
        }}
      >
        <header className="modal-head">
          <div className="modal-title">
            本地持仓成本 · {item.name} ({item.ticker})
          </div>
        </header>
        <div className="modal-body form-body">
          <label className="form-field">
            <span>持仓成本价 *</span>
            <input
              className="text-field"
              type="number"
              step="0.001"
              required
              autoFocus
              name="cost"
              aria-invalid={problems.cost ? true : undefined}
              value={cost}
              onChange={(e) => {
                setCost(e.target.value);
                setProblems((p) => ({ ...p, cost: null }));
              }}
            />
            {problems.cost && (
              <span className="form-problem" role="alert">
                {problems.cost}
              </span>
            )}
          </label>
          <label className="form-field">
            <span>持仓股数（可选，用于计算浮盈金额）</span>
            <input
              className="text-field"
              type="number"
              step="1"
              min="0"
              placeholder="例如：1000"
              name="quantity"
              aria-invalid={problems.quantity ? true : undefined}
              value={quantity}
              onChange={(e) => {
                setQuantity(e.target.value);
                setProblems((p) => ({ ...p, quantity: null }));
              }}
            />
            {problems.quantity && (
              <span className="form-problem" role="alert">
                {problems.quantity}
              </span>
            )}
          </label>
          <label className="form-field">
            <span>备注（可选）</span>
            <input className="text-field" placeholder="例如：底仓" value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
        </div>
        <DialogFoot onCancel={onClose} confirm="保存">
          {position && (
            <button
              type="button"
              className="btn danger-text"
              onClick={() => {
                onClear();
                onClose();
              }}
            >
              清除持仓
            </button>
          )}
        </DialogFoot>
      </form>
    </div>
  );
}
