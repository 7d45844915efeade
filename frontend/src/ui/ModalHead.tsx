import { X } from 'lucide-react';
import type { ReactNode } from 'react';

// The title row of a dialog with its close button.
export function ModalHead({ children, onClose }: { children: ReactNode; onClose(): void }) {
  return (
    <header className="modal-head">
      <div className="modal-title">{children}</div>
      <button type="button" className="icon-button" title="关闭" onClick={onClose}>
        <X size={16} />
      </button>
    </header>
  );
}
