// The checks of a number field, with the page's own texts: the forms turn the browser's
// validation off, so no bubble in the browser's language shows.

export interface NumberRule {
  label: string; // names the field in the texts, e.g. "警报阈值"
  required?: boolean;
  step?: number; // counted from `min` when given, else from 0
  min?: number;
}

// `badInput`: the browser holds text that is not a number (its value then reads empty).
export function numberFieldProblem(text: string, rule: NumberRule, badInput = false): string | null {
  const t = text.trim();
  if (badInput) return `${rule.label}必须是数字`;
  if (t === '') return rule.required ? `请输入${rule.label}` : null;
  const v = Number(t);
  if (!Number.isFinite(v)) return `${rule.label}必须是数字`;
  if (rule.min !== undefined && v < rule.min) return `${rule.label}不能小于 ${rule.min}`;
  if (rule.step !== undefined && rule.step > 0) {
    const units = (v - (rule.min ?? 0)) / rule.step;
    if (Math.abs(units - Math.round(units)) > 1e-7 * Math.max(1, Math.abs(units)))
      return rule.step === 1 ? `${rule.label}必须是整数` : `${rule.label}须为 ${rule.step} 的整数倍`;
  }
  return null;
}
