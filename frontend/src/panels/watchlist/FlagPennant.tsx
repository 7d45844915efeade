// The pennant of a colour flag (14 x 14).
export function FlagPennant({ color }: { color?: string }) {
  return (
    <svg width={14} height={14} viewBox="0 0 14 14" aria-hidden="true">
      <path d="M2 2h10l-2.5 5L12 12H2V2z" fill={color ?? 'currentColor'} />
    </svg>
  );
}
