// Checks a Pine source before the engine sees it. The engine runs any text without a
// Pine version line (and text marked //@PineTS) as JavaScript, so such text never reaches
// it as it stands: a missing version line is supplied (v5, after the last line, so error
// line numbers stay), other versions than 5 and 6 are refused.

const VERSION_LINE = /^\s*\/\/\s*@version\s*=\s*(\d+)\s*$/im;

export type SourceCheck = { ok: true; code: string } | { ok: false; error: string };

export function checkPineSource(source: string): SourceCheck {
  if (typeof source !== 'string' || source.trim() === '') return { ok: false, error: 'Pine 脚本为空' };
  if (/^\s*\/\/\s*@pinets/i.test(source)) return { ok: false, error: '不支持以 //@PineTS 开头的 JavaScript 脚本，请使用 Pine Script v5/v6' };
  const m = VERSION_LINE.exec(source);
  if (!m) return { ok: true, code: `${source}\n//@version=5\n` };
  const version = Number(m[1]);
  if (version !== 5 && version !== 6) return { ok: false, error: `不支持 Pine Script v${version}，请使用 //@version=5 或 //@version=6` };
  return { ok: true, code: source };
}
