import { Search } from 'lucide-react';
import type { InputHTMLAttributes, ReactNode, Ref } from 'react';

// The search line under a dialog's header: an icon, the field and an optional control after it.
export function DialogSearchField({ ref, trailing, ...input }: InputHTMLAttributes<HTMLInputElement> & { ref?: Ref<HTMLInputElement>; trailing?: ReactNode }) {
  return (
    <div className="dialog-search-row">
      <Search size={16} className="dialog-search-icon" />
      <input ref={ref} className="dialog-search" spellCheck={false} autoComplete="off" {...input} />
      {trailing}
    </div>
  );
}
