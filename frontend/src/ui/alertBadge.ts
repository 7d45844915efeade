// The count on the alerts badge: none without enabled alerts, at most "99+".
export function alertBadgeText(enabled: number): string | null {
  if (enabled <= 0) return null;
  return enabled > 99 ? '99+' : String(enabled);
}
