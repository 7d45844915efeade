import type { ReactNode } from 'react';

// Where a screen built elsewhere is mounted (its component takes this place).
export function MountPoint({ name, className, children }: { name: string; className?: string; children?: ReactNode }) {
  return (
    <div className={`mount-point${className ? ` ${className}` : ''}`} data-slot={name}>
      {children}
    </div>
  );
}
