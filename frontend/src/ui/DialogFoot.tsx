import type { ReactNode } from 'react';

// The button row at the foot of a dialog: what the dialog adds on the left, then 取消 and
// the confirming button on the right. Without `onConfirm` the confirming button submits
// the dialog's form.
export function DialogFoot({
  children,
  onCancel,
  cancelDisabled,
  confirm = '确认',
  onConfirm,
  confirmDisabled,
}: {
  children?: ReactNode;
  onCancel(): void;
  cancelDisabled?: boolean;
  confirm?: ReactNode;
  onConfirm?(): void;
  confirmDisabled?: boolean;
}) {
  return (
    <footer className="modal-foot">
      {children}
      <span className="spacer" />
      <button type="button" className="btn" disabled={cancelDisabled} onClick={onCancel}>
        取消
      </button>
      <button type={onConfirm ? 'button' : 'submit'} className="btn btn-primary" disabled={confirmDisabled} onClick={onConfirm}>
        {confirm}
      </button>
    </footer>
  );
}
