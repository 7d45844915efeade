// Date labels of the small charts: "{weekday} {YYYY}-{MM}-{DD}" in China time.

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
const pad2 = (n: number) => String(n).padStart(2, '0');

export function miniChartDate(time: unknown): string {
  if (typeof time === 'number' && Number.isFinite(time)) {
    const d = new Date((time + 8 * 3600) * 1000);
    return `${WEEKDAYS[d.getUTCDay()]} ${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
  }
  if (time && typeof time === 'object') {
    const { year, month, day } = time as { year?: number; month?: number; day?: number };
    if (typeof year === 'number' && typeof month === 'number' && typeof day === 'number') {
      const d = new Date(Date.UTC(year, month - 1, day));
      return `${WEEKDAYS[d.getUTCDay()]} ${year}-${pad2(month)}-${pad2(day)}`;
    }
  }
  return time === undefined || time === null ? '' : String(time);
}
